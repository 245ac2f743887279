/*
 * Shows one blocking server call as a small window in the main window's corner. The inherited
 * Exec() waits for theError to stop reading "working"; OnCancel() ends that wait by aborting the
 * request and storing a cancelled error under theMutex, then closes the window.
 */
#include "synchronousdlg.h"

#include <QCoreApplication>
#include <QToolButton>

namespace {

const QString kSource = QStringLiteral("../client/synchronousdlg");

QString dialogText(const char *text)
{
    return QCoreApplication::translate("SynchronousDlg", text);
}

} // namespace

SynchronousDlg::SynchronousDlg(const QString &aServer, QObject *anOwner)
    : QDialog(qobject_cast<QWidget *>(_KVFGetMainWindow(anOwner)), Qt::SplashScreen)
    , SynchronousObj(aServer)
{
    // Exec() waits for as long as this message reads "working", so the text must match the one in
    // synchronousobj.cpp.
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
    // Runs before theMutex is taken: the mutex is not recursive, and Epilog() locks it too.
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
