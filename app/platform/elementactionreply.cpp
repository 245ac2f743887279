/*
 * Turns what came of waiting for another application's answer into a verdict and an error code
 * that agree with each other, and logs the cases that need explaining. The subclass's wait()
 * supplies the outcome, verdict() judges it, and result() keeps only the code.
 */
#include "elementactionreply.h"

#include "platformbackend.h"   // the error codes

#include <QDebug>

namespace {

// Ignores the timeout and answers at once. Since the outcome is Answered, kAXErrorCannotComplete
// here gives NotResponding, not Refused.
class KnownReply : public ElementActionReply
{
public:
    explicit KnownReply(int error) : m_error(error) {}
    Outcome wait(int, int &error) override
    {
        error = m_error;
        return Answered;
    }

private:
    int m_error;
};

} // namespace

ElementActionReply::Verdict ElementActionReply::verdict(int timeoutMs, const QString &action, int &error)
{
    error = kAXErrorSuccess;
    const QString shown = QStringLiteral("\"%1\"").arg(shownAction(action));
    switch (wait(timeoutMs, error)) {
    case Answered:
        if (error == kAXErrorSuccess)
            return Verdict::Done;
        return error == kAXErrorCannotComplete ? Verdict::NotResponding : Verdict::Failed;
    case Refused:
        // Replaces whatever wait() left in error, so that result() cannot return success for a
        // refusal.
        error = kAXErrorCannotComplete;
        qDebug().noquote() << "Warning: the application answered that it did not carry out the action" << shown;
        return Verdict::Refused;
    case Acting:
        error = kAXErrorSuccess;
        qDebug().noquote() << "Note: the application carries out the action" << shown
                           << "and answers once it is done (it shows a window of its own meanwhile, such as a "
                              "dialog); counted as done";
        return Verdict::Done;
    case Left:
        error = kAXErrorInvalidUIElement;
        qDebug().noquote() << "Warning: the application quit before it answered the action" << shown;
        return Verdict::Quit;
    case NotAnswered:
        break;
    }
    // Silence is judged by the order in which the application works: one that answers first has
    // not begun, so this is a failure. From any other, silence may mean that it is still acting,
    // so the action counts as done.
    if (answersBeforeActing()) {
        qDebug().noquote() << "Warning: the application answered neither the action" << shown
                             << "nor a question after it within" << timeoutMs
                             << "ms; as it answers an action before it acts, it has not begun it";
        error = kAXErrorCannotComplete;
        return Verdict::NotResponding;
    }
    qDebug().noquote() << "Warning: the application did not answer the action" << shown << "within" << timeoutMs
                         << "ms; counted as done, as it was sent and not refused";
    error = kAXErrorSuccess;
    return Verdict::Done;
}

int ElementActionReply::result(int timeoutMs, const QString &action)
{
    int error = kAXErrorSuccess;
    verdict(timeoutMs, action, error);
    return error;
}

std::shared_ptr<ElementActionReply> ElementActionReply::answered(int error)
{
    return std::make_shared<KnownReply>(error);
}
