#include "changepassworddlg.h"

#include "kvfargs.h"
#include "kvfloginrequest.h"
#include "kvfmainwindow.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const char *const kClientSalt = "~]@?#=+;:";

QString dialogText(const char *text)
{
    return QCoreApplication::translate("ChangePasswordDlg", text);
}

QLabel *boldLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

void Ui::ChangePasswordDlg::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ChangePasswordDlg"));
    dialog->resize(380, 157);
    dialog->setStyleSheet(QStringLiteral("QDialog{\nbackground-color: rgb(0, 85, 127);\ncolor: rgb(255, 255, 255);\n}"));
    vboxLayout = new QVBoxLayout(dialog);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(11, 11, 11, 11);
    mainLabel = boldLabel(dialog, "mainLabel");
    mainLabel->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    mainLabel->setWordWrap(false);
    vboxLayout->addWidget(mainLabel);

    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    frame3 = new QFrame(dialog);
    frame3->setObjectName(QStringLiteral("frame3"));
    frame3->setFrameShape(QFrame::StyledPanel);
    frame3->setFrameShadow(QFrame::Sunken);
    frame3->setLineWidth(2);
    frame3->setStyleSheet(QStringLiteral("QFrame{\nbackground-color: rgb(84, 84, 84);\ncolor: rgb(255, 255, 255);\n}"));
    hboxLayout = new QHBoxLayout(frame3);
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    hboxLayout->setContentsMargins(11, 11, 11, 11);
    hboxLayout1 = new QHBoxLayout;
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    hboxLayout1->setSpacing(6);
    gridLayout1 = new QGridLayout;
    gridLayout1->setObjectName(QStringLiteral("gridLayout1"));
    gridLayout1->setSpacing(6);
    textLabel1_2 = boldLabel(frame3, "textLabel1_2");
    oldPassword = passwordEdit(frame3, "oldPassword");
    oldPassword->setMinimumWidth(150);
    oldPassword->setFrame(false);
    passwordLabel = boldLabel(frame3, "passwordLabel");
    newPassword = passwordEdit(frame3, "newPassword");
    passwordLabel_2 = boldLabel(frame3, "passwordLabel_2");
    confirmPassword = passwordEdit(frame3, "confirmPassword");
    gridLayout1->addWidget(textLabel1_2, 0, 0);
    gridLayout1->addWidget(oldPassword, 0, 1);
    gridLayout1->addWidget(passwordLabel, 1, 0);
    gridLayout1->addWidget(newPassword, 1, 1);
    gridLayout1->addWidget(passwordLabel_2, 2, 0);
    gridLayout1->addWidget(confirmPassword, 2, 1);
    hboxLayout1->addLayout(gridLayout1);
    hboxLayout->addLayout(hboxLayout1);
    gridLayout->addWidget(frame3, 0, 0);
    spacer1 = new QSpacerItem(20, 16, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(spacer1, 1, 0);

    vboxLayout1 = new QVBoxLayout;
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    vboxLayout1->setSpacing(6);
    loginButton = new QPushButton(dialog);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setFixedSize(32, 32);
    loginButton->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogApplyButton));
    vboxLayout1->addWidget(loginButton);
    spacer2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    vboxLayout1->addItem(spacer2);
    gridLayout->addLayout(vboxLayout1, 0, 1);
    vboxLayout->addLayout(gridLayout);

    QWidget::setTabOrder(oldPassword, newPassword);
    QWidget::setTabOrder(newPassword, confirmPassword);
    QWidget::setTabOrder(confirmPassword, loginButton);
    retranslateUi(dialog);
}

void Ui::ChangePasswordDlg::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(dialogText("Change Password"));
    mainLabel->setText(dialogText("Please change your password below:"));
    textLabel1_2->setText(dialogText("Old Password:"));
    oldPassword->setWhatsThis(dialogText("Your existing password"));
    passwordLabel->setText(dialogText("New Password:"));
    newPassword->setWhatsThis(dialogText("A new password of your choosing"));
    passwordLabel_2->setText(dialogText("Confirm Password:"));
    confirmPassword->setWhatsThis(dialogText("Type your new password here as confirmation"));
    loginButton->setWhatsThis(dialogText("Execute the password change operation."));
}

ChangePasswordDlg::ChangePasswordDlg(QWidget *parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setupUi(this);
    connect(loginButton, &QPushButton::clicked, this, &ChangePasswordDlg::OnLogin);
    for (QLineEdit *edit : {oldPassword, newPassword, confirmPassword})
        connect(edit, &QLineEdit::textChanged, this, &ChangePasswordDlg::OnChange);
    init();
}

ChangePasswordDlg::~ChangePasswordDlg()
{
    destroy();
}

void ChangePasswordDlg::init()
{
    theCHPDialog = this;
    loginButton->setEnabled(false);
}

void ChangePasswordDlg::destroy()
{
    if (theCHPDialog == this)
        theCHPDialog = nullptr;
}

void ChangePasswordDlg::_accept()
{
    QDialog::accept();
}

QString ChangePasswordDlg::PasswordDigest(const QString &aLoginName, const QString &aPassword)
{
    const QByteArray text = (aLoginName + QLatin1String(kClientSalt) + aPassword).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

void ChangePasswordDlg::OnChange()
{
    const QString fresh = newPassword->text();
    loginButton->setEnabled(!fresh.isEmpty() && !confirmPassword->text().isEmpty()
                            && fresh != oldPassword->text() && fresh == confirmPassword->text());
}

void ChangePasswordDlg::OnLogin()
{
    QObject *window = _KVFGetMainWindow(this);
    const QString loginName = window ? window->property("kvfloggedinname").toString() : QString();
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("mode"), QStringLiteral("changepassword"));
    KVFArgs::MakeArg(args, QStringLiteral("userdbid"),
                     window ? window->property("kvfloggedindbid").toString() : QString());
    KVFArgs::MakeArg(args, QStringLiteral("oldpassword"), PasswordDigest(loginName, oldPassword->text()));
    KVFArgs::MakeArg(args, QStringLiteral("newpassword"), PasswordDigest(loginName, newPassword->text()));
    KVFLoginRequest::Factory(this, args);
}

void ChangePasswordDlg::languageChange()
{
    retranslateUi(this);
}

void ChangePasswordDlg::closeEvent(QCloseEvent *event)
{
    hide();
    event->accept();
    KVFMainWindow::DoExit(this);
}
