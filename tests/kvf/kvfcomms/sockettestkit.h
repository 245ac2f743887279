#pragma once

// Loopback peers built on the framing core, and helpers that run blocking
// senders on their own threads while the test thread serves the sockets.

#include "commonsocket.h"
#include "kvfdispatchthread.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

class TestServerSocket : public QTcpServer, public CommonSocket
{
public:
    TestServerSocket();
    ~TestServerSocket() override;

    bool event(QEvent *anEvent) override;
    void PostNextSendEvent(bool aTimed) override;
    QString ClassName() const override { return QStringLiteral("ServerSocket"); }
    void DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int, int) override;
    QString GetPwd(const QString &) const override { return thePassword; }

    QString thePassword;
    QStringList theProgress;

protected:
    void incomingConnection(qintptr aDescriptor) override;
};

class TestClientSocket : public QTcpSocket, public CommonSocket
{
public:
    TestClientSocket();
    ~TestClientSocket() override;

    bool event(QEvent *anEvent) override;
    void PostNextSendEvent(bool aTimed) override;
    QString ClassName() const override { return QStringLiteral("ClientSocket"); }
    void DoSigFileProgress(const QString &aName, qint64 aDone, qint64 aTotal, int, int) override;
    QString GetPwd(const QString &) const override { return thePassword; }

    QString thePassword;
    QStringList theProgress;
};

// Serves events until the condition holds; fails the test after a generous
// guard so that a fault shows as a failure instead of a hang.
bool serveUntil(const std::function<bool()> &aCondition, int aGuardMs = 20000);

// Runs a blocking call on its own thread while the test thread serves the
// sockets, and returns its result.
template<typename F>
auto runServed(F &&aCall) -> decltype(aCall())
{
    auto done = std::async(std::launch::async, std::forward<F>(aCall));
    const bool finished = serveUntil([&] {
        return done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }, 60000);
    EXPECT_TRUE(finished) << "blocking call did not return";
    return done.get();
}

// Sends the error log lines to a fresh log file in that folder.
void captureErrorLog(const QString &aFolder);
// What the captured log holds so far.
QString readErrorLog();
// Whether the captured log holds the line as the log writes it: a long one
// (a long file path) in the file lines that it is cut into, behind the mark
// of an error.
bool errorLogHolds(const QString &aLine);

// A server listening on a loopback port and a client connected to it.
class SocketPair
{
public:
    SocketPair();
    ~SocketPair();

    bool Connect();
    KVFNODE ClientNode() const;
    KVFNODE ServerNode() const;

    TestServerSocket theServer;
    TestClientSocket theClient;
};
