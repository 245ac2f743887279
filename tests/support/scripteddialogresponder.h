#pragma once

#include "dialogresponder.h"

#include <QList>
#include <QQueue>

#include <gtest/gtest.h>

#include <functional>

// Stands in for the user at every dialog of the application while it lives:
// records each request and answers with the scripted answers in order, then
// as a user who takes the defaults: the default button (or the first one),
// the check boxes as they are, and Cancel in text and file dialogs. Tests
// that use it link q_foundation.
class ScriptedDialogResponder : public DialogResponder
{
public:
    ScriptedDialogResponder() { m_previous = DialogResponder::install(this); }
    ~ScriptedDialogResponder() override { DialogResponder::install(m_previous); }
    ScriptedDialogResponder(const ScriptedDialogResponder &) = delete;
    ScriptedDialogResponder &operator=(const ScriptedDialogResponder &) = delete;

    // A standard button; in a box with a button list, the button that plays
    // its part (Yes/Ok/Save: accept, No/Discard: decline, Cancel: reject).
    void answerNext(QMessageBox::StandardButton button)
    {
        DialogReply answer;
        answer.button = button;
        m_answers.enqueue({answer, true, false, {}});
    }
    // The button of the list with that text (an unknown text closes the box
    // without a button), with the check boxes set as given (else left).
    void answerNextButton(const QString &text, const QList<bool> &checked = {})
    {
        DialogReply answer;
        answer.checked = checked;
        m_answers.enqueue({answer, false, false, text});
    }
    // Text or a file path entered and accepted (a null text cancels), with
    // the check boxes set as given (else left).
    void answerNextText(const QString &text, const QList<bool> &checked = {})
    {
        DialogReply answer;
        answer.text = text;
        answer.checked = checked;
        m_answers.enqueue({answer, false, true, {}});
    }
    // Runs while the next dialog is shown, before it is answered.
    void whileShowing(const std::function<void(const DialogRequest &)> &action) { m_whileShowing = action; }

    const QList<DialogRequest> &requests() const { return m_requests; }
    int count() const { return m_requests.size(); }
    // The latest dialog; none shown fails the test, which reads on in an
    // empty request.
    const DialogRequest &last() const
    {
        static const DialogRequest none;
        if (m_requests.isEmpty()) {
            ADD_FAILURE() << "no dialog was shown";
            return none;
        }
        return m_requests.constLast();
    }
    QStringList titles() const
    {
        QStringList list;
        for (const DialogRequest &request : m_requests)
            list.append(request.title);
        return list;
    }

    QMessageBox::StandardButton respond(const DialogRequest &request) override { return reply(request).button; }

    DialogReply reply(const DialogRequest &request) override
    {
        m_requests.append(request);
        if (m_whileShowing) {
            auto action = m_whileShowing;
            m_whileShowing = nullptr;
            action(request);
        }
        DialogReply answer;
        answer.checked = request.checked;
        // Cancelled while it showed: closed without a button.
        if (request.cancellation && request.cancellation->isCancelled())
            return answer;
        if (m_answers.isEmpty())
            return defaultAnswer(request, answer);
        const Scripted scripted = m_answers.dequeue();
        if (!scripted.reply.checked.isEmpty())
            answer.checked = scripted.reply.checked;
        if (scripted.isText) {
            answer.text = scripted.reply.text;
        } else if (scripted.isStandard) {
            answer.button = scripted.reply.button;
            if (request.hasButtonList())
                answer.role = roleForStandardButton(request, answer.button);
        } else {
            for (const DialogButton &button : request.buttonList) {
                if (button.text == scripted.buttonText) {
                    answer.role = button.role;
                    break;
                }
            }
        }
        return answer;
    }

private:
    struct Scripted
    {
        DialogReply reply;
        bool isStandard = false;
        bool isText = false;
        QString buttonText;
    };

    static DialogReply defaultAnswer(const DialogRequest &request, DialogReply answer)
    {
        if (request.kind != DialogRequest::MessageBox)
            return answer;
        if (request.hasButtonList()) {
            const int index = request.defaultIndex >= 0 && request.defaultIndex < request.buttonList.size()
                ? request.defaultIndex : 0;
            answer.role = request.buttonList.at(index).role;
            return answer;
        }
        if (request.defaultButton != QMessageBox::NoButton) {
            answer.button = request.defaultButton;
            return answer;
        }
        for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (request.buttons.testFlag(QMessageBox::StandardButton(bit))) {
                answer.button = QMessageBox::StandardButton(bit);
                break;
            }
        }
        return answer;
    }

    DialogResponder *m_previous = nullptr;
    QList<DialogRequest> m_requests;
    QQueue<Scripted> m_answers;
    std::function<void(const DialogRequest &)> m_whileShowing;
};
