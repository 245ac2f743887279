#pragma once

// A framework client socket on a communications thread of its own, connected
// to a server on a loopback port. Header only: the executables that include
// it link the messaging library.

#include "clientsocket.h"

#include <QThread>

class ClientOnThread
{
public:
    explicit ClientOnThread(quint16 aPort)
    {
        ClientSocket::theTestHost = QStringLiteral("127.0.0.1");
        ClientSocket::theTestPort = aPort;
        socket = new ClientSocket(QString());
        socket->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(socket, "OnOwningThreadReady", Qt::QueuedConnection);
    }
    ~ClientOnThread()
    {
        ClientSocket *doomed = socket;
        QMetaObject::invokeMethod(
            doomed,
            [doomed] {
                doomed->DeleteTimers();
                delete doomed;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        ClientSocket::theTestPort = 0;
    }
    ClientOnThread(const ClientOnThread &) = delete;
    ClientOnThread &operator=(const ClientOnThread &) = delete;

    QThread thread;
    ClientSocket *socket;
};
