#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "commandlineargumentsmanager.h"
#include "coreapplicationmanager.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "qtlocalpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QtEndian>

namespace {

// The running instance: its peer listens, what arrives is executed by the
// command line against one open project with two menus and a short macro.
class RunningInstance
{
public:
    RunningInstance()
    {
        answerDialogs();
        const QString path = QDir(scratchFolder()).filePath(QStringLiteral("Studio.qnproj"));
        {
            NWProject project(path);
            NWMenuMap menus;
            for (const char *name : {"Main", "Left"})
                menus.insert(QLatin1String(name), new NWMenu(QLatin1String(name), &project));
            project.setMenus(menus);
            auto *macro = new NWMacroAction(QStringLiteral("Run"));
            macro->setActions(NWActionList({new NWAction(QStringLiteral("pause"), QStringLiteral("pauseTime"), 1, 1)}));
            project.actionLibrary()->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Tools"))->addItem(macro);
            project.save();
        }
        manager.openProject(path, true);
        if (!peer.isClient())
            peer.listenForMessages();
        QObject::connect(&peer, &QtLocalPeer::messageReceivedWithSocket, &commandLine,
                         &CommandLineArgumentsManager::executeCommandsFromClientInstance);
    }

    // Whether the peer still reads a request.
    bool reading() const { return peer.children().size() > 1; }
    QString socketPath() const { return peer.socketPath(); }

    // Whether a later invocation that lists the menus gets its answer.
    bool answersAListRequest() const
    {
        QLocalSocket client;
        client.connectToServer(socketPath());
        if (!client.waitForConnected(2000))
            return false;
        const QByteArray request = QByteArrayLiteral(R"([{"command":"listMenus"}])");
        QByteArray frame(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(request.size()), frame.data());
        client.write(frame + request);
        QByteArray reply;
        processEventsUntil([&] {
            reply += client.readAll();
            return reply.size() >= 3 + 4 + 5;
        });
        return reply.startsWith("ack") && reply.mid(7, 5) == "json:";
    }

private:
    CoreApplicationManager manager;
    CommandLineArgumentsManager commandLine;
    QtLocalPeer peer{nullptr, QStringLiteral("fuzz.single.instance.%1").arg(QCoreApplication::applicationPid())};
};

} // namespace

int fuzzSingleInstance(const uint8_t *data, size_t size)
{
    static RunningInstance *instance = new RunningInstance;
    QLocalSocket client;
    client.connectToServer(instance->socketPath());
    if (!client.waitForConnected(2000))
        return 0;
    // The bytes as a later process writes them, then the end of the
    // connection: a request cut short is dropped, a whole one executed.
    client.write(reinterpret_cast<const char *>(data), qint64(size));
    client.flush();
    processEventsUntil([&] { return client.bytesToWrite() == 0; });
    // A connection that holds a request back never keeps a later invocation
    // waiting.
    if (!instance->answersAListRequest())
        fuzzFinding(QStringLiteral("a later invocation was not answered while a connection was held"));
    client.disconnectFromServer();
    if (!processEventsUntil([&] { return !instance->reading(); }))
        fuzzFinding(QStringLiteral("the running instance kept reading a request whose sender had gone"));
    // Error boxes come after the reply; a macro's short run ends.
    processEventsUntil([] { return false; }, 5);
    return 0;
}
