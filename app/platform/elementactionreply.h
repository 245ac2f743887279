#pragma once

#include <memory>

// The answer to an action sent to an element of another application. Some
// toolkits (Qt) carry the action out before they answer, so an action that
// opens a modal dialog is answered only once the dialog closes: waiting for
// the answer tells that the application is acting on it meanwhile. Any
// thread may wait.
class ElementActionReply
{
public:
    enum Outcome {
        Answered,      // `error` holds the answer: 0 done, else why not
        Acting,        // still carrying the action out, and answering other requests meanwhile
        NotAnswered,   // no answer within the time
    };

    virtual ~ElementActionReply() = default;
    // Waits at most `timeoutMs` for the answer.
    virtual Outcome wait(int timeoutMs, int &error) = 0;

    // A reply that is known at once.
    static std::shared_ptr<ElementActionReply> answered(int error);
};
