#pragma once

#include "dialogresponder.h"
#include "nwprojectentity.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

class NWMacroAction;
class QApplication;
class QLocalSocket;
class QtLocalPeer;

// The program's command line: the options with their rules, help and
// version, the JSON command array that a later invocation sends to the
// running instance, and the running instance's execution of such an array.
class CommandLineArgumentsManager : public QObject
{
    Q_OBJECT
public:
    explicit CommandLineArgumentsManager(QObject *parent = nullptr);
    ~CommandLineArgumentsManager() override;

    // False when the process must end with exit code 1; the reason has been
    // printed. `isClient` tells whether another instance runs.
    bool parseCommandLineArguments(int argc, char **argv, bool isClient);
    bool parseCommandLineArguments(const QStringList &arguments, bool isClient);
    QJsonArray constructCommandsFromParser() const;
    bool isHelpOrVersionArgumentSet() const;
    // Prints the version, or the help and ends the process; false for neither.
    bool handleHelpOrVersionArguments(QApplication &application);
    // A first start through the desktop's launcher entry opens the files it
    // was given once the projects of the last run are open.
    void openLauncherFilesOfFirstStart();

    // The arguments without those the system adds when it starts a program.
    static QStringList filteredArguments(const QStringList &arguments);

    // The reply documents.
    QByteArray listAllMenusAsJson() const;
    QByteArray listAllMacrosAsJson() const;

    // The files given to the launcher option, absolute.
    QStringList launcherFiles() const;
    // The line a later invocation prints on standard error when the running
    // instance did not carry out `commands`: the options and values that
    // failed and why, as far as the reply tells (a bare "fail" names all).
    static QString failureLine(const QJsonArray &commands, const QString &reply);
    // The line a later invocation prints when no instance takes its request
    // or answers it, after the peer's wait, request or reply failed.
    static QString unreachableInstanceLine(const QtLocalPeer &peer);

    static bool sendReturnMessage(QSharedPointer<QLocalSocket> &socket, const QByteArray &message);
    static void sendJsonReturnMessage(QSharedPointer<QLocalSocket> socket, const QByteArray &document);

    // How many error boxes of failed requests may wait while one is shown.
    static constexpr int maximumWaitingErrors = 16;

    // How long the program's end waits for the reads of macro files that the
    // quit stopped: a read stops between its steps, but one step (a big
    // file's parse) may take longer.
    static constexpr int macroFileReadStopWaitMs = 1000;
    // At the program's end: waits up to `timeoutMs` for the reads of macro
    // files on other threads to end; false when one still runs. The quit
    // has stopped them: none hands a macro on any more.
    bool macroFileReadsEnded(int timeoutMs);

public slots:
    // Executes one command array in the running instance and replies on the
    // socket. While the projects of the last run are being reopened, arrays
    // wait for them.
    void executeCommandsFromClientInstance(QSharedPointer<QLocalSocket> socket, QString commandsAsJson);

private:
    struct MacroFileReads;

    void executeQueuedCommands();
    void stopMacroFileReads();
    // Works through `commands` from `from` on, then replies "done" unless a
    // command replied or handed the reply on.
    void executeCommands(QSharedPointer<QLocalSocket> socket, const QJsonArray &commands, int from,
                         NWProjectSharedPtr project);
    // A command that replies itself, or hands the reply to a waiting
    // signaller, clears `sendDone`.
    // The named menus that do not exist in the project (each logged); the
    // others are acted on all the same.
    QStringList executeMenuCommand(NWProjectSharedPtr &project, const QString &command, const QJsonArray &menus);
    void executeMacroActionCommand(const QJsonObject &command, QSharedPointer<QLocalSocket> socket,
                                   NWProjectSharedPtr &project, bool &sendDone);
    // The file is read, checked and read as a macro on another thread, so
    // that a big file never keeps the program from answering; its run and
    // the rest of `commands` follow once it is ready, unless a later macro
    // request or a cancel came first.
    void executeMacroActionFromFileCommand(QSharedPointer<QLocalSocket> socket, const QJsonArray &commands,
                                           int index, NWProjectSharedPtr project);
    void startMacro(NWMacroAction *macro, const QJsonObject &command, QSharedPointer<QLocalSocket> socket,
                    NWProjectSharedPtr &project, bool &sendDone);
    NWProjectSharedPtr setProject(const QJsonObject &command, QSharedPointer<QLocalSocket> socket, bool &sendDone);

    // The error boxes of failed requests, shown one after another once the
    // reply is out, each when the one before has been answered: a request
    // that arrives while a box is shown never opens a box inside it. A box
    // runs no loop of its own, so no other dialog's loop can keep the next
    // one waiting after it closed; one that went out of view comes back
    // with the next failure.
    struct ErrorBox
    {
        QString title;
        QString text;
        bool operator==(const ErrorBox &other) const { return title == other.title && text == other.text; }
    };
    void showErrorWhenFree(const QString &title, const QString &text);
    void showWaitingErrors();
    void errorBoxClosed();
    void closeErrorBoxes();

    QCommandLineParser parser;
    QCommandLineOption helpOption;
    QCommandLineOption versionOption;
    QCommandLineOption openOption;
    QCommandLineOption openPersistentlyOption;
    QCommandLineOption closeOption;
    QCommandLineOption toggleOption;
    QCommandLineOption macroOption;
    QCommandLineOption macroFileOption;
    QCommandLineOption cancelOption;
    QCommandLineOption waitOption;
    QCommandLineOption suppressErrorsOption;
    QCommandLineOption projectOption;
    QCommandLineOption softMatchProjectOption;
    QCommandLineOption listMenusOption;
    QCommandLineOption listMacrosOption;
    QCommandLineOption launcherOption;
    bool optionsRegistered = false;
    bool parsed = false;

    QList<QPair<QSharedPointer<QLocalSocket>, QString>> waitingArrays;
    // Counts the requests that start or cancel a macro: a macro file whose
    // reading a later one overtook does not run.
    int macroRequests = 0;
    QList<ErrorBox> waitingErrors;
    ErrorBox shownError;
    bool showingError = false;
    bool errorsScheduled = false;
    bool openingErrors = false;
    QPointer<DialogCancellation> shownErrorCancellation;
    DialogAttention shownErrorAttention;
    // Shared with the reads under way, which may outlive this object.
    std::shared_ptr<MacroFileReads> macroFileReads;
};

// Waits for the end of one macro run that a client waits for, replies with
// its end status and deletes itself; it keeps the client's socket until then.
// It listens from its creation, so a run that ends before its id is known is
// still answered.
class ClientInstanceSignaller : public QObject
{
    Q_OBJECT
public:
    // `command` is the one whose macro runs, told in a failure's reply.
    ClientInstanceSignaller(QSharedPointer<QLocalSocket> socket, const QJsonObject &command);

    void setExecutionId(int executionId);

signals:
    void finished();

public slots:
    void onMacroActionFailed(int inExecutionId, const QString &reason);
    void onMacroActionFinished(int inExecutionId, int endStatus);

private:
    void reply(int endStatus, const QString &reason);

    int executionId = 0;
    QSharedPointer<QLocalSocket> clientSocket;
    QJsonObject command;
    QList<QPair<int, int>> endedBeforeIdKnown;
    // Why runs failed, by execution id, until their end is told.
    QHash<int, QString> failureReasons;
};

// Later invocation: sends the array to the running instance, waits for the
// reply (without limit when a macro is waited for) and returns the exit code.
int sendCommandsToRunningInstance(const QJsonArray &commands, QtLocalPeer *peer);
