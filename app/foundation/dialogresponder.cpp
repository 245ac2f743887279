#include "dialogresponder.h"

namespace {

DialogResponder *&installedResponder()
{
    static DialogResponder *responder = nullptr;
    return responder;
}

} // namespace

DialogResponder *DialogResponder::install(DialogResponder *responder)
{
    DialogResponder *previous = installedResponder();
    installedResponder() = responder;
    return previous;
}

DialogResponder *DialogResponder::current()
{
    static MessageBoxDialogResponder messageBoxes;
    DialogResponder *responder = installedResponder();
    return responder ? responder : &messageBoxes;
}

QMessageBox::StandardButton MessageBoxDialogResponder::respond(const DialogRequest &request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton showDialog(const DialogRequest &request)
{
    return DialogResponder::current()->respond(request);
}
