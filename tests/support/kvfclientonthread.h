#pragma once

// A framework client socket on a communications thread of its own, connected
// to a server on a loopback port; the thread ends the socket there once its
// loop is over. Header only: the executables that include it link the
// messaging library.

#include "clientsocket.h"

#include <QThread>

#include <atomic>
#include <mutex>

class ClientOnThread : public QThread
{
public:
    explicit ClientOnThread(quint16 aPort)
    {
        ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
        ClientSocket::theTestPort = aPort;
        socket = new ClientSocket(QString());
        // Connected before the thread starts, counted on the socket's thread.
        QObject::connect(
            socket, &ClientSocket::ConnectStateChange, socket,
            [this](bool aConnected) {
                if (!aConnected)
                    ++disconnections;
            },
            Qt::DirectConnection);
        socket->moveToThread(this);
        start();
        QMetaObject::invokeMethod(socket, "OnOwningThreadReady", Qt::QueuedConnection);
    }
    ~ClientOnThread() override
    {
        // What this thread did with the socket comes before its end there.
        {
            std::lock_guard<std::mutex> lock(theEnding);
        }
        quit();
        wait();
        // And the socket's end comes before this object's.
        std::lock_guard<std::mutex> lock(theEnding);
        ClientSocket::theTestPort = 0;
    }
    ClientOnThread(const ClientOnThread &) = delete;
    ClientOnThread &operator=(const ClientOnThread &) = delete;

    ClientSocket *socket;
    std::atomic<int> disconnections{0};

protected:
    void run() override
    {
        exec();
        std::lock_guard<std::mutex> lock(theEnding);
        socket->DeleteTimers();
        delete socket;
    }

private:
    std::mutex theEnding;
};
