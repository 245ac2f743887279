#include "dialogresponder.h"

#include <QAbstractButton>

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
    for (auto it = request.buttonTexts.cbegin(); it != request.buttonTexts.cend(); ++it) {
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    }
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (!request.disabledButtons.testFlag(QMessageBox::StandardButton(bit)))
            continue;
        if (QAbstractButton *button = box.button(QMessageBox::StandardButton(bit)))
            button->setEnabled(false);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton showDialog(const DialogRequest &request)
{
    return DialogResponder::current()->respond(request);
}
