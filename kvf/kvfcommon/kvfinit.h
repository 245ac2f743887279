#pragma once

#include <QString>
#include <QThread>

class QObject;
class QTcpServer;
class QWidget;

enum KVFAppType {
    eKVFWindowlessApp = 0,
    eKVFGuiApp = 1,
    eKVFCoreApp = 2,
};

// Enters the framework's built-in command handlers into the dispatcher's table.
void KVFRegisterBuiltinHandlers();

// What the start-up and shutdown need of the messaging, the requests, the
// desktop shell, the service wrapper and the backup. Each of those fills its
// own entries; an entry left null is skipped.
struct KVFStartupServices
{
    // Registers the command handlers of the built-in message types.
    void (*registerBuiltinHandlers)() = &KVFRegisterBuiltinHandlers;
    // The framework's default listening port.
    int (*defaultPort)() = nullptr;
    QTcpServer *(*createServerSocket)() = nullptr;
    // A framework main window, for a graphical program whose hook gives none.
    QObject *(*createMainWindow)() = nullptr;
    // Initialises a main object; without one the start-up only records that it ran.
    void (*mainObjectInit)(QObject *mainObject) = nullptr;
    void (*requestStart)(QObject *mainObject) = nullptr;
    void (*requestStarted)(QObject *mainObject) = nullptr;
    void (*requestStop)(QObject *mainObject) = nullptr;
    bool (*clientCommsInit)(unsigned int unused, const QString &serverName) = nullptr;
    void (*clientCommsTerminate)() = nullptr;
    void (*createBackupAgent)() = nullptr;
    // Runs the program as a service and answers its exit code.
    int (*runService)(int argc, char **argv, bool hasGui, bool serverSocket, bool clientComms,
                      bool database, bool backup, bool reserved) = nullptr;
    // Registers the command handlers of the server side, after the built-in ones.
    void (*registerServerHandlers)() = nullptr;
    // Shows a warning box (the desktop shell's) and returns once it is closed.
    void (*warningBox)(QWidget *parent, const QString &text) = nullptr;
};

KVFStartupServices &KVFGetStartupServices();

void KVFInit(const QString &build, const QString &release);
int KVFExec(int argc, char **argv, bool initDbms, bool clientComms, bool serverSocket,
            KVFAppType appType, bool serviceMode, bool backup, bool reserved1,
            int (*mainFunction)(), bool reserved2, bool reserved3);
bool start_with_exceptions(bool initDbms, bool clientComms, bool serverSocket, KVFAppType appType,
                           bool backup, bool unused);
void terminate_with_exceptions();
void KVFSetApplicationProxy();
void qm_loader();

// The primary thread, recorded by KVFInit.
extern Qt::HANDLE kvfMainThread;
bool KVFIsPrimaryThread();
// Set once a main object was initialised.
extern bool kvfMainObjectInitCalled;
extern QTcpServer *kvfServerSocket;
