#include "synchronousdlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace {

const QString kSource = QStringLiteral("../client/synchronousdlg");

QString dialogText(const char *text)
{
    return QCoreApplication::translate("SynchronousDlg", text);
}

} // namespace

void Ui::SynchronousDlg::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SynchronousDlg"));
    dialog->resize(414, 66);
    dialog->setStyleSheet(QStringLiteral("background-color: rgb();\ncolor: rgb(230, 230, 230);"));
    horizontalLayout = new QHBoxLayout(dialog);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(12, 0, 0, 12);
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
    gridLayout->addWidget(label, 0, 0);
    theBtnCancel = new QToolButton(dialog);
    theBtnCancel->setObjectName(QStringLiteral("theBtnCancel"));
    theBtnCancel->setIcon(QIcon(QStringLiteral(":/images/Red_Delete_16_h_p.png")));
    theBtnCancel->setIconSize(QSize(8, 8));
    gridLayout->addWidget(theBtnCancel, 0, 1);
    progressBar = new QProgressBar(dialog);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMaximumHeight(8);
    progressBar->setMaximum(1000);
    progressBar->setValue(999);
    progressBar->setTextVisible(false);
    gridLayout->addWidget(progressBar, 1, 0);
    horizontalLayout->addLayout(gridLayout);
    retranslateUi(dialog);
}

void Ui::SynchronousDlg::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(dialogText("Dialog"));
    label->setText(dialogText("Synchronizing..."));
    theBtnCancel->setText(dialogText("..."));
}

SynchronousDlg::SynchronousDlg(const QString &aServer, QObject *anOwner)
    : QDialog(qobject_cast<QWidget *>(_KVFGetMainWindow(anOwner)), Qt::SplashScreen)
    , SynchronousObj(aServer)
{
    theError = KVFError(QStringLiteral("working"), kSource, 14);
    setAttribute(Qt::WA_ShowWithoutActivating);
    theUi.setupUi(this);
    if (auto *window = qobject_cast<QWidget *>(_KVFGetMainWindow(anOwner))) {
        const QRect frame = window->geometry();
        move(frame.right() - width(), frame.bottom() - height());
    }
    connect(theUi.theBtnCancel, &QToolButton::clicked, this, &SynchronousDlg::OnCancel);
}

SynchronousDlg::~SynchronousDlg() = default;

int SynchronousDlg::exec()
{
    Q_ASSERT_X(false, "SynchronousDlg::exec", "use SynchronousObj::Exec");
    return QDialog::Rejected;
}

void SynchronousDlg::OnCommand()
{
    SynchronousRequest::Factory(this, theArgs, theMsgType, this, theServer);
}

void SynchronousDlg::OnCancel()
{
    KVFRequest::Abort(this);
    {
        std::lock_guard<std::mutex> lock(theMutex);
        theError = KVFError(dialogText("Cancelled by user"), kSource, 76).WithCode(KVFError::eCancelled);
        theCondition.notify_all();
    }
    reject();
}

void SynchronousDlg::Epilog(const KVFError &anError, const KVFParsedArgs &aResult)
{
    SynchronousObj::Epilog(anError, aResult);
    if (anError)
        reject();
    else
        accept();
}

void SynchronousDlg::languageChange()
{
    theUi.retranslateUi(this);
}
