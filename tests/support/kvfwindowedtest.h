#pragma once

// A windowed framework program whose session talks to a scripted server on
// loopback, for tests that link kvf_client. The server is the stand-in
// daemon answering each message type through a handler of the test; every
// framework message box is answered by a responder.

#include "clientsocket.h"
#include "kvfclientcomms.h"
#include "kvfprogram.h"
#include "msgboxresponder.h"
#include "request.h"
#include "standindaemon.h"

#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

class ScriptedServer : public StandInDaemon
{
public:
    using Handler = std::function<DaemonReply(const DaemonMessage &)>;

    ScriptedServer()
    {
        SetReplier([this](const DaemonMessage &aMessage) {
            Handler handler;
            {
                std::lock_guard<std::mutex> lock(theMutex);
                const auto it = theHandlers.find(aMessage.type);
                if (it != theHandlers.end())
                    handler = it->second;
            }
            // The test's fixture, which handlers read, changes between
            // requests: Settle() orders those changes after the handler.
            std::lock_guard<std::mutex> running(theHandlerRunning);
            return handler ? handler(aMessage) : DaemonReply::Ok();
        });
    }

    // Waits for a handler that is running; what the test does next comes
    // after it.
    void Settle() { std::lock_guard<std::mutex> running(theHandlerRunning); }

    // Down before the handlers go: the daemon's thread reads them until then.
    ~ScriptedServer() override { Stop(); }

    void On(int aType, const Handler &aHandler)
    {
        std::lock_guard<std::mutex> lock(theMutex);
        theHandlers[aType] = aHandler;
    }

    QList<DaemonMessage> CommandsOfType(int aType) const
    {
        QList<DaemonMessage> found;
        for (const DaemonMessage &message : Commands()) {
            if (message.type == aType)
                found << message;
        }
        return found;
    }

private:
    std::mutex theMutex;
    std::mutex theHandlerRunning;
    std::map<int, Handler> theHandlers;
};

class WindowedProgramTest : public ::testing::Test
{
protected:
    void TearDown() override { stopProgram(); }

    // Makes the window the primary main object and runs its session and
    // client connection against the server.
    void startProgram(QMainWindow *aWindow)
    {
        theWindow = aWindow;
        theKVFMainObject = aWindow;
        ASSERT_TRUE(theServer.Start());
        ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
        ClientSocket::theTestPort = theServer.Port();
        KVFRequest::Start(aWindow);
        ASSERT_TRUE(ClientCommsInit(0, QString()));
        KVFRequest::Started(aWindow);
        ASSERT_TRUE(waitFor([] { return KVFRequest::theConnected.load(); }));
    }

    void stopProgram()
    {
        ClientCommsTerminate();
        KVFRequest::Stop(theWindow);
        ClientSocket::theTestPort = 0;
        if (theKVFMainObject == theWindow)
            theKVFMainObject = nullptr;
        delete theWindow;
        theWindow = nullptr;
        KVFRequest::theConnected = false;
    }

    static bool waitFor(const std::function<bool()> &aCondition, int aGuardMs = 20000)
    {
        return StandInDaemon::WaitFor(aCondition, aGuardMs);
    }

    // Waits until the session has run every request it was given.
    bool waitIdle(int aSession = 0)
    {
        const bool idle = waitFor([aSession] {
            std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
            return KVFRequest::theRequests[aSession].empty();
        });
        theServer.Settle();
        return idle;
    }

    ScriptedServer theServer;
    QMainWindow *theWindow = nullptr;
    MsgBoxResponder theBoxes;
};
