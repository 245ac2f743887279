/*
 * Asks the user in a dialog whether to go on and turns the answer into one finished signal, 1 or
 * 0. show() fills a DialogRequest and blocks in askDialog; meanwhile cancel() can end the dialog
 * through the `showing` pointer, which is set only for that time. A silenced message skips the
 * dialog and goes on at once. Calls from another thread are logged and dropped, with no signal.
 */
#include "nativemessagebox.h"

#include "apppreferences.h"
#include "dialogresponder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {

// False without an application object too, so no box is shown before one exists.
bool onMainThread()
{
    QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

NativeMessageBox::NativeMessageBox(QObject *parent)
    : QObject(parent)
{
}

NativeMessageBox::~NativeMessageBox()
{
    delete showing.data();
}

void NativeMessageBox::show(const QString &title, const QString &text, const QIcon &icon,
                            const QString &dontShowAgainKey, bool showCancelButton, bool offerDontShowAgain,
                            QPoint position)
{
    if (!onMainThread()) {
        qDebug() << "Error: trying to create NativeMessageBox outside of the main thread";
        return;
    }
    // Only an identifier of its own can remember the choice.
    const bool offered = offerDontShowAgain && isMessageBoxIdentifier(dontShowAgainKey);
    if (offered && getMessageBoxActionDontShowAgain(dontShowAgainKey)) {
        // Emitted inside show(), so a receiver must be connected before the call.
        emit finished(1);
        return;
    }
    DialogRequest request;
    request.title = title;
    request.text = text;
    request.iconImage = icon;
    request.buttonList = {{tr("OK"), QMessageBox::AcceptRole}};
    if (showCancelButton)
        request.buttonList.append({tr("Cancel Macro"), QMessageBox::RejectRole});
    request.defaultIndex = 0;
    if (offered) {
        request.checkBoxes = QStringList{tr("Don't show this message again")};
        request.checked = {false};
    }
    request.placeAtPoint = true;
    request.centre = position;
    auto *cancellation = new DialogCancellation;
    showing = cancellation;
    request.cancellation = cancellation;
    const DialogReply reply = askDialog(request);
    showing.clear();
    delete cancellation;
    // The first button goes on; "Cancel Macro", Escape and a cancel end the
    // macro.
    const bool goOn = reply.role == QMessageBox::AcceptRole;
    // A ticked box counts only with OK: ticking it and then cancelling leaves the message to
    // appear again. value(0) gives false when the reply carries no check boxes.
    if (goOn && offered && reply.checked.value(0))
        setMessageBoxActionDontShowAgain(dontShowAgainKey, true);
    emit finished(goOn ? 1 : 0);
}

void NativeMessageBox::cancel()
{
    if (!onMainThread()) {
        qDebug() << "Error: trying to cancel NativeMessageBox outside of the main thread";
        return;
    }
    if (showing)
        showing->cancel();
}
