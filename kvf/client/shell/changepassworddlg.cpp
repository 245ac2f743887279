/*
 * Takes the old password and a new one typed twice, and sends digests of both with the user's id
 * as a login request in "changepassword" mode. OnChange() keeps the button disabled until the
 * entries fit together, and OnLogin() builds and sends the arguments. While it lives, the dialog
 * is reachable through theCHPDialog. Closing the window leads to KVFMainWindow::DoExit().
 */
#include "changepassworddlg.h"

#include "kvfargs.h"
#include "kvfloginrequest.h"
#include "kvfmainwindow.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

// Changing a character here changes each digest that PasswordDigest() returns.
const char *const kClientSalt = "~]@?#=+;:";

} // namespace

ChangePasswordDlg::ChangePasswordDlg(QWidget *parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setupUi(this);
    // The style's own apply icon, which a form cannot name.
    loginButton->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    connect(loginButton, &QPushButton::clicked, this, &ChangePasswordDlg::OnLogin);
    for (QLineEdit *edit : {oldPassword, newPassword, confirmPassword})
        connect(edit, &QLineEdit::textChanged, this, &ChangePasswordDlg::OnChange);
    // Called from the constructor, so this class's init() runs even for a derived object; the same
    // holds for destroy() in the destructor.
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
    // A dialog made later may have taken over the pointer, which then must stay.
    if (theCHPDialog == this)
        theCHPDialog = nullptr;
}

void ChangePasswordDlg::_accept()
{
    QDialog::accept();
}

// The login name is part of the hashed text, so one password gives two users different digests.
QString ChangePasswordDlg::PasswordDigest(const QString &aLoginName, const QString &aPassword)
{
    const QByteArray text = (aLoginName + QLatin1String(kClientSalt) + aPassword).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

void ChangePasswordDlg::OnChange()
{
    // Old "a" with new "b" and "b" enables the button; new "a" and "a" does not, being unchanged.
    const QString fresh = newPassword->text();
    loginButton->setEnabled(!fresh.isEmpty() && !confirmPassword->text().isEmpty()
                            && fresh != oldPassword->text() && fresh == confirmPassword->text());
}

void ChangePasswordDlg::OnLogin()
{
    // Without a main window the login name and the user id are both empty.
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
    // Takes the dialog off the screen before DoExit() runs.
    hide();
    event->accept();
    KVFMainWindow::DoExit(this);
}
