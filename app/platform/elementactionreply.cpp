#include "elementactionreply.h"

#include "platformbackend.h"   // the error codes

#include <QDebug>

namespace {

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

int ElementActionReply::result(int timeoutMs, const QString &action)
{
    int error = kAXErrorSuccess;
    switch (wait(timeoutMs, error)) {
    case Answered:
        return error;
    case Acting:
        qDebug().noquote() << "Note: the application carries out the action" << action
                           << "and answers once it is done (it shows a window of its own meanwhile, such as a "
                              "dialog); counted as done";
        return kAXErrorSuccess;
    case NotAnswered:
        break;
    }
    if (answersBeforeActing()) {
        qWarning().noquote() << "Warning: the application answered neither the action" << action
                             << "nor a question after it within" << timeoutMs
                             << "ms; as it answers an action before it acts, it has not begun it";
        return kAXErrorCannotComplete;
    }
    qWarning().noquote() << "Warning: the application did not answer the action" << action << "within" << timeoutMs
                         << "ms; counted as done, as it was sent and not refused";
    return kAXErrorSuccess;
}

std::shared_ptr<ElementActionReply> ElementActionReply::answered(int error)
{
    return std::make_shared<KnownReply>(error);
}
