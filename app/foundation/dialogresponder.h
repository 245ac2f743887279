#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>

// One message box that the application asks the user.
struct DialogRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Labels that replace the standard ones, and buttons shown disabled.
    QMap<QMessageBox::StandardButton, QString> buttonTexts;
    QMessageBox::StandardButtons disabledButtons;
};

// The one seam through which every dialog of the application is shown: the
// installed responder answers each request with the button the user chose.
// Tests install a scripted responder; the application shows message boxes.
class DialogResponder
{
public:
    virtual ~DialogResponder() = default;
    virtual QMessageBox::StandardButton respond(const DialogRequest &request) = 0;

    // Installs `responder` (not owned; null restores the message boxes) and
    // returns the one it replaces.
    static DialogResponder *install(DialogResponder *responder);
    static DialogResponder *current();
};

// Shows the request as a modal QMessageBox.
class MessageBoxDialogResponder : public DialogResponder
{
public:
    QMessageBox::StandardButton respond(const DialogRequest &request) override;
};

// Asks the current responder; call on the main thread.
QMessageBox::StandardButton showDialog(const DialogRequest &request);
