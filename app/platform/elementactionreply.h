#pragma once

#include <QString>

#include <memory>

// The answer to an action sent to an element of another application. Some
// toolkits (Qt) carry the action out before they answer, so an action that
// opens a modal dialog is answered only once the dialog closes: waiting for
// the answer tells that the application is acting on it meanwhile. Others
// (GTK) answer first and act after, so their silence means that the action
// has not begun. Any thread may wait.
class ElementActionReply
{
public:
    enum Outcome {
        Answered,      // `error` holds the answer: 0 done, else why not
        Refused,       // the application answered that it did not carry the action out
        Acting,        // still carrying the action out, and answering other requests meanwhile
        NotAnswered,   // no answer within the time, to the action nor to a question after it
        Left,          // the application quit before it answered
    };

    // What came of the action, as its caller tells it.
    enum class Verdict {
        Done,            // done, being carried out, or sent and not refused where silence says nothing
        Failed,          // not done, for the error given
        Refused,         // the application said that it did not do it
        NotResponding,   // the application does not respond: it has not begun the action
        Quit,            // the application quit before it answered
    };

    virtual ~ElementActionReply() = default;
    // Waits at most `timeoutMs` for the answer.
    virtual Outcome wait(int timeoutMs, int &error) = 0;

    // What counts as done, waiting at most `timeoutMs`: done when the
    // action was done, or is being carried out, or was sent and not refused
    // by an application that acts before it answers (the log says which);
    // `error` holds the error of a failure. An answer known at once of
    // kAXErrorCannotComplete tells an application that does not respond.
    Verdict verdict(int timeoutMs, const QString &action, int &error);
    // The same as an error code: 0 when done, kAXErrorCannotComplete where
    // the application does not respond or refused, kAXErrorInvalidUIElement
    // where it quit.
    int result(int timeoutMs, const QString &action);

    // The action as the application names it ("Press", "click",
    // "Klicken"), which the log and failures show; else as it was asked for.
    QString shownAction(const QString &action) const { return m_shownAction.isEmpty() ? action : m_shownAction; }
    void setShownAction(const QString &name) { m_shownAction = name; }

    // A reply that is known at once.
    static std::shared_ptr<ElementActionReply> answered(int error);

protected:
    // Whether the application answers an action before it carries it out.
    virtual bool answersBeforeActing() const { return false; }

private:
    QString m_shownAction;
};
