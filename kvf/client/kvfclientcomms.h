#pragma once

#include "kvferror.h"

#include <QString>
#include <QThread>

#include <atomic>

#include <map>
#include <vector>

class ClientSocket;
class KVFParsedArgs;

// The thread of one client connection: it owns the server's ClientSocket and
// runs its event loop, timers, send passes and reader.
class ClientCommsThread : public QThread
{
    Q_OBJECT

public:
    explicit ClientCommsThread(const QString &aServer);
    ~ClientCommsThread() override;

    ClientSocket *Socket() const { return theSocket; }
    bool IsReady() const { return theReady; }

    static std::map<QString, ClientCommsThread *> theInstances;
    // Longest waits of the start-up and of the termination.
    static int theReadyWaitMs;
    static int theTerminateWaitMs;

signals:
    void sigReady();
    void sigTerminate();

public slots:
    void OnStarted();
    void OnTerminate();
    void OnQuit();
    static ClientCommsThread *Instance(const QString &aServer);
    static void TerminateAll();

protected:
    void run() override;

private:
    void _DeleteSocket();

    ClientSocket *theSocket = nullptr;
    std::atomic<bool> theReady{false};
    QString theServer;
};

bool ClientCommsInit(unsigned int aFlags, const QString &aServer);
void ClientCommsTerminate();
// Sends a file to the default server as base64 block commands, then the
// closing command with the block count.
KVFError LegacyTransmitClientFileRequest(unsigned long aMessageType, const std::vector<QString> &anArgs,
                                         const QString &aFileName, KVFParsedArgs &aReply);
// Makes the framework's start-up run the request machinery and the client
// communications of this library.
void KVFInstallClientStartupServices();
