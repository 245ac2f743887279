#pragma once

#include "dialogresponder.h"

#include <QList>
#include <QQueue>

// Stands in for the user at every dialog of the application while it lives:
// records each request (icon, title, text, buttons) and answers with the
// scripted buttons in order, then with the request's default button (or its
// first button). Tests that use it link q_foundation.
class ScriptedDialogResponder : public DialogResponder
{
public:
    ScriptedDialogResponder() { m_previous = DialogResponder::install(this); }
    ~ScriptedDialogResponder() override { DialogResponder::install(m_previous); }
    ScriptedDialogResponder(const ScriptedDialogResponder &) = delete;
    ScriptedDialogResponder &operator=(const ScriptedDialogResponder &) = delete;

    void answerNext(QMessageBox::StandardButton button) { m_answers.enqueue(button); }

    const QList<DialogRequest> &requests() const { return m_requests; }
    int count() const { return m_requests.size(); }
    const DialogRequest &last() const { return m_requests.last(); }

    QMessageBox::StandardButton respond(const DialogRequest &request) override
    {
        m_requests.append(request);
        if (!m_answers.isEmpty())
            return m_answers.dequeue();
        if (request.defaultButton != QMessageBox::NoButton)
            return request.defaultButton;
        for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (request.buttons.testFlag(QMessageBox::StandardButton(bit)))
                return QMessageBox::StandardButton(bit);
        }
        return QMessageBox::NoButton;
    }

private:
    DialogResponder *m_previous = nullptr;
    QList<DialogRequest> m_requests;
    QQueue<QMessageBox::StandardButton> m_answers;
};
