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
        Acting,        // still carrying the action out, and answering other requests meanwhile
        NotAnswered,   // no answer within the time, to the action nor to a question after it
    };

    virtual ~ElementActionReply() = default;
    // Waits at most `timeoutMs` for the answer.
    virtual Outcome wait(int timeoutMs, int &error) = 0;

    // What counts as done, waiting at most `timeoutMs`: 0 when the action
    // was done, or is being carried out, or was sent and not refused by an
    // application that acts before it answers (the log says which); else
    // the error, kAXErrorCannotComplete where the application does not
    // respond.
    int result(int timeoutMs, const QString &action);

    // A reply that is known at once.
    static std::shared_ptr<ElementActionReply> answered(int error);

protected:
    // Whether the application answers an action before it carries it out.
    virtual bool answersBeforeActing() const { return false; }
};
