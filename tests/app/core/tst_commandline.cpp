/*
 * Checks the command line from both ends: how options turn into a JSON array of commands or are
 * refused, and how that array travels to a running instance and comes back as an exit code. The
 * parsing tests work in memory, reading the built array and the captured log. The sending tests
 * put a small thread-backed server in the place of the running instance, on the lock and socket
 * paths of the same QtLocalPeer the client uses. A peer therefore has to exist before the server,
 * and the server has to be listening before anything is sent. The failure texts are checked apart
 * from the socket, from a request and a reply string alone.
 */
#include "commandlineargumentsmanager.h"
#include "qtlocalpeer.h"
#include "wireclient.h"

#include <logcapture.h>
#include <qtprinters.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Text that does not parse, or whose top level is not an array, gives an empty array here rather
// than an error, so a typo in an expected literal shows up as "[]" in the comparison.
QJsonArray json(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

// Expected and actual arrays both pass through this before they are compared. QJsonObject keeps
// its keys sorted, so the key order written in the expected literals does not matter, while the
// order of the commands in the array does.
QString printed(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A first instance written from the wire form: it holds the instance lock,
// listens on the socket, acknowledges one request and answers it.
class FakeFirstInstance
{
public:
    // Returns only once the worker has tried to listen, so a client may connect straight after
    // construction. With sendReply false the client gets the acknowledgement and then a closed
    // connection.
    FakeFirstInstance(const QtLocalPeer &peer, const QByteArray &reply, bool sendReply = true)
    {
        lockFd = ::open(QFile::encodeName(peer.lockFilePath()).constData(), O_RDWR | O_CREAT, 0600);
        // With l_start and l_len at zero and SEEK_SET the lock covers the whole file however long
        // it grows. Open file description locks also require l_pid to be zero, which the memset
        // provides. This kind of lock belongs to the open description and not to the process, so
        // it conflicts with another open of the file even within this test process.
        struct flock lock;
        std::memset(&lock, 0, sizeof lock);
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(lockFd, F_OFD_SETLK, &lock);
        // A socket file left behind by an earlier run would make listen() fail with the address in
        // use.
        QFile::remove(peer.socketPath());
        const QString path = peer.socketPath();
        // The worker holds this promise by reference although it lives on the constructor's stack,
        // so the constructor must not return before the value is set.
        std::promise<void> listening;
        auto ready = listening.get_future();
        // The server and its socket are created and used in this one thread, as Qt's sockets
        // expect. The blocking waitFor calls stand in for an event loop, which the thread does not
        // run.
        worker = std::thread([this, path, reply, sendReply, &listening] {
            QLocalServer server;
            server.listen(path);
            listening.set_value();
            // The limit lets the join in the destructor come to an end when no client connects;
            // the received request then stays empty.
            if (!server.waitForNewConnection(10000))
                return;
            QLocalSocket *socket = server.nextPendingConnection();
            // Bytes may arrive in pieces, so this goes on until the whole length prefix is there
            // or five seconds pass with nothing new.
            while (socket->bytesAvailable() < 4 && socket->waitForReadyRead(5000)) {
            }
            const QByteArray header = socket->read(4);
            // The length comes most significant byte first: 00 00 01 2C gives 256 + 44 = 300. The
            // casts to quint8 matter where char is signed, since a byte such as 0x90 would
            // otherwise be sign-extended and spoil the higher bits.
            const int length = (quint8(header[0]) << 24) | (quint8(header[1]) << 16) | (quint8(header[2]) << 8)
                | quint8(header[3]);
            while (socket->bytesAvailable() < length && socket->waitForReadyRead(5000)) {
            }
            received = socket->read(length);
            // The acknowledgement goes out as three bare bytes without a length prefix; only the
            // reply after it is framed.
            socket->write("ack");
            if (sendReply)
                socket->write(wireFrame(reply));
            socket->waitForBytesWritten(5000);
            socket->disconnectFromServer();
            // The disconnect may already have completed, and waitForDisconnected() warns when it
            // is called on an unconnected socket.
            if (socket->state() != QLocalSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
        });
        ready.wait();
    }
    // Joining comes first because destroying a std::thread that is still joinable ends the
    // program. Closing the descriptor then releases the lock, so the next instance can take it.
    ~FakeFirstInstance()
    {
        if (worker.joinable())
            worker.join();
        ::close(lockFd);
    }

    // The request, once the instance has served it.
    QByteArray request()
    {
        // The join also makes the worker's write to the received bytes visible to this thread;
        // reading them earlier would be a data race. A second call, or the destructor afterwards,
        // finds nothing left to join.
        if (worker.joinable())
            worker.join();
        return received;
    }

private:
    QByteArray received;
    // The lock lasts as long as this descriptor stays open.
    int lockFd = -1;
    std::thread worker;
};

struct ParseCase
{
    const char *name;
    QStringList arguments;
    // Passed on as the second argument of the parse: true when another instance is already running
    // to take the commands.
    bool isClient;
    const char *commands;  // null: refused
    // Looked at only when the row expects a refusal; accepted rows leave it empty.
    const char *message;
};

} // namespace

TEST(CommandLine, OptionsBecomeTheCommandArrayOrAreRefused)
{
    const QString absolute = QDir::current().absoluteFilePath("rel.qnmacro");
    // Commands come out in a fixed order, not as typed: -x -c A --project P -r B -p Q yields
    // project Q, then the -r menu, the -c menu and the cancel last. Repeating a menu option
    // gathers the names into one command, while repeating -p keeps the last project. An empty
    // array is still an accepted parse, as with -w alone.
    const ParseCase cases[] = {
        {"menus in option order", {"-o", "Left", "-o", "Right", "-t", "Top"}, true,
         R"([{"command":"openMenu","menus":["Left","Right"]},{"command":"toggleMenu","menus":["Top"]}])", ""},
        {"project first", {"-t", "Main", "-p", "Studio"}, true,
         R"([{"command":"project","project":"Studio","suppressErrors":false,"softMatchProject":false},)"
         R"({"command":"toggleMenu","menus":["Main"]}])", ""},
        {"table order, last project", {"-x", "-c", "A", "--project", "P", "-r", "B", "-p", "Q", "--soft-match-project", "-s"}, true,
         R"([{"command":"project","project":"Q","suppressErrors":true,"softMatchProject":true},)"
         R"({"command":"persistentlyOpenMenu","menus":["B"]},{"command":"closeMenu","menus":["A"]},)"
         R"({"command":"cancelMacroAction"}])", ""},
        {"waited macro", {"-m", "Tools/Run", "-w"}, true,
         R"([{"command":"executeMacroAction","action":"Tools/Run","wait":true,"suppressErrors":false}])", ""},
        {"wait alone", {"-w"}, true, "[]", ""},
        {"lists", {"--list-menus"}, true, R"([{"command":"listMenus"}])", ""},
        {"added by the system", {"-psn_0_4711", "-NSDocumentRevisionsDebugMode", "YES", "-t", "A"}, true,
         R"([{"command":"toggleMenu","menus":["A"]}])", ""},
        {"help and version", {"-v", "-h"}, true, "[]", ""},
        {"menus without instance", {"-o", "Main"}, false, R"([{"command":"openMenu","menus":["Main"]}])", ""},
        {"list twice", {"--list-menus", "--list-menus"}, true, nullptr,
         "--list-menus cannot be combined with other options"},
        {"list with more", {"--list-macros", "-w"}, true, nullptr,
         "--list-macros cannot be combined with other options"},
        {"two macros", {"-m", "a", "-m", "b"}, true, nullptr, "Only one macro can be executed per invocation"},
        {"macro and file", {"-m", "a", "-f", "b"}, true, nullptr, "Only one macro can be executed per invocation"},
        {"cancel and macro", {"-x", "-m", "a"}, true, nullptr, "-x cannot be combined with -m or -f"},
        {"unknown option", {"--bogus"}, true, nullptr, "Unknown option 'bogus'."},
        {"missing value", {"-o"}, true, nullptr, "Missing value after '-o'."},
        {"macro needs instance", {"-m", "a"}, false, nullptr, "-m requires there to be a running instance of Quintaro"},
        {"wait needs instance", {"-w"}, false, nullptr, "-w requires there to be a running instance of Quintaro"},
        {"list needs instance", {"--list-menus"}, false, nullptr,
         "--list-menus requires there to be a running instance of Quintaro"},
        {"macros list needs instance", {"--list-macros"}, false, nullptr,
         "--list-macros requires there to be a running instance of Quintaro"},
        // The desktop's launcher entry: the reopen, or its files made absolute.
        {"launcher", {"--launcher"}, true, R"([{"command":"reopenApplication"}])", ""},
        {"launcher without instance", {"--launcher", "/p/A.qnproj"}, false,
         R"([{"command":"openFiles","files":["/p/A.qnproj"]}])", ""},
        {"files without launcher", {"-t", "A", "/p/B.qnmenu"}, true, R"([{"command":"toggleMenu","menus":["A"]}])",
         ""},
        {"list with launcher", {"--list-menus", "--launcher"}, true, nullptr,
         "--list-menus cannot be combined with other options"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so a message logged by an earlier row cannot satisfy this
        // one.
        LogCapture log;
        CommandLineArgumentsManager manager;
        // The program name takes the first place, as in argv, and is not treated as an argument.
        const bool parsed = manager.parseCommandLineArguments(QStringList{"quintaro"} + c.arguments, c.isClient);
        EXPECT_EQ(parsed, c.commands != nullptr);
        if (c.commands)
            EXPECT_EQ(printed(manager.constructCommandsFromParser()), printed(json(c.commands)));
        else
            EXPECT_TRUE(log.contains(c.message)) << qPrintable(log.messages().join('|'));
    }

    CommandLineArgumentsManager file;
    ASSERT_TRUE(file.parseCommandLineArguments({"quintaro", "-f", "rel.qnmacro", "-s"}, true));
    // The running instance works in another folder: the path goes absolute.
    EXPECT_EQ(file.constructCommandsFromParser().at(0).toObject().value("action").toString(), absolute);

    // With files given, a running instance gets openFiles instead of the plain reopen. The
    // relative path is resolved and the absolute one passes through unchanged, in the order given.
    CommandLineArgumentsManager launcher;
    ASSERT_TRUE(launcher.parseCommandLineArguments({"quintaro", "--launcher", "rel.qnproj", "/abs/b.qnmacros"}, true));
    EXPECT_EQ(launcher.constructCommandsFromParser().at(0).toObject().value("files").toArray(),
              (QJsonArray{QDir::current().absoluteFilePath("rel.qnproj"), "/abs/b.qnmacros"}));

    CommandLineArgumentsManager help;
    ASSERT_TRUE(help.parseCommandLineArguments({"quintaro", "-psn_0_1", "--help"}, true));
    EXPECT_TRUE(help.isHelpOrVersionArgumentSet());
}

// A start that waited for another to end, and became the first instance,
// parses its command line again: the same options, quietly.
TEST(CommandLine, ASecondParseRegistersNothingAgain)
{
    CommandLineArgumentsManager manager;
    const QStringList arguments{"quintaro", "-o", "Main", "--launcher", "/p/A.qnproj"};
    ASSERT_TRUE(manager.parseCommandLineArguments(arguments, true));
    const QJsonArray commands = manager.constructCommandsFromParser();
    // Capturing starts after the first parse, so the log holds only what the later two parses say.
    LogCapture log;
    ASSERT_TRUE(manager.parseCommandLineArguments(arguments, false));
    EXPECT_EQ(log.messages(), QStringList());
    EXPECT_EQ(manager.constructCommandsFromParser(), commands);
    EXPECT_FALSE(manager.parseCommandLineArguments({"quintaro", "-w"}, false));
    EXPECT_TRUE(log.contains("-w requires there to be a running instance of Quintaro"));
    // The count covers both later parses, so the refusal must be the only line and must be logged
    // once.
    EXPECT_EQ(log.messages().size(), 1) << qPrintable(log.messages().join('|'));
}

// Pins the exact bytes of the request, including the four-space indentation, the sorted keys and
// the final newline. Repeated -o options share one command.
TEST(CommandLine, AFakeFirstInstanceReceivesExactlyTheArray)
{
    CommandLineArgumentsManager manager;
    ASSERT_TRUE(manager.parseCommandLineArguments({"quintaro", "-o", "Left", "-o", "Right", "-t", "Top"}, true));
    QtLocalPeer peer(nullptr, QStringLiteral("test.fake.instance"));
    FakeFirstInstance instance(peer, "done");
    EXPECT_EQ(sendCommandsToRunningInstance(manager.constructCommandsFromParser(), &peer), 0);
    EXPECT_EQ(instance.request(), QByteArray("[\n"
                                            "    {\n"
                                            "        \"command\": \"openMenu\",\n"
                                            "        \"menus\": [\n"
                                            "            \"Left\",\n"
                                            "            \"Right\"\n"
                                            "        ]\n"
                                            "    },\n"
                                            "    {\n"
                                            "        \"command\": \"toggleMenu\",\n"
                                            "        \"menus\": [\n"
                                            "            \"Top\"\n"
                                            "        ]\n"
                                            "    }\n"
                                            "]\n"));
}

// Replies are matched by exact case, so "Done" counts as a failure. "canceled" has a code of its
// own, and "json:" succeeds even with nothing after the prefix.
TEST(CommandLine, TheReplyBecomesTheExitCode)
{
    struct Case { QByteArray reply; int exitCode; };
    const Case cases[] = {{"done", 0},  {"canceled", 2}, {"fail", 1}, {"fail:{\"reason\":\"noProject\"}", 1},
                          {"json:{}", 0}, {"json:", 0},     {"Done", 1}};
    const QJsonArray commands = json(R"([{"command":"cancelMacroAction"}])");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.constData());
        // Peer and instance are rebuilt for each reply under the same name. The instance goes
        // first at the end of a pass, joining its thread and releasing the lock before the next
        // one claims both paths.
        QtLocalPeer peer(nullptr, QStringLiteral("test.fake.instance"));
        FakeFirstInstance instance(peer, c.reply);
        EXPECT_EQ(sendCommandsToRunningInstance(commands, &peer), c.exitCode);
    }
}

TEST(CommandLine, AFailureIsToldInOneLineNamingTheOptionsAndWhy)
{
    struct Case { const char *commands; const char *reply; const char *line; };
    const Case cases[] = {
        {R"([{"command":"toggleMenu","menus":["NoSuchMenu"]}])",
         R"(fail:{"command":"toggleMenu","arguments":["NoSuchMenu"],"reason":"menuNotFound","project":"Studio"})",
         R"(-t NoSuchMenu: the project "Studio" has no menu of that name)"},
        {R"([{"command":"project","project":"Live"},{"command":"openMenu","menus":["A","B c","D"]}])",
         R"(fail:{"command":"openMenu","arguments":["B c","D"],"reason":"menuNotFound","project":"Live"})",
         R"(-o "B c" -o D: the project "Live" has no menus of those names)"},
        {R"([{"command":"closeMenu","menus":["Main"]}])",
         R"(fail:{"command":"closeMenu","arguments":["Main"],"reason":"noProject"})", "-c Main: no project is open"},
        {R"([{"command":"executeMacroAction","action":"Tools/Run","wait":true}])",
         R"(fail:{"command":"executeMacroAction","arguments":["Tools/Run"],"reason":"macroNotFound","project":"S"})",
         R"(-m Tools/Run: the project "S" has no macro at that path)"},
        {R"([{"command":"executeMacroAction","action":"@global/X"}])",
         R"(fail:{"command":"executeMacroAction","arguments":["@global/X"],"reason":"macroNotFound"})",
         "-m @global/X: no macro has that path"},
        {R"([{"command":"executeMacroActionFromFile","action":"/m/a.qnmacro"}])",
         R"(fail:{"command":"executeMacroActionFromFile","arguments":["/m/a.qnmacro"],"reason":"fileError",)"
         R"("detail":"The file was not found."})",
         "-f /m/a.qnmacro: could not open the macro: The file was not found."},
        // Numbers stay as the locale groups them (U+202F in French, U+00A0
        // in Russian); only the box's line breaks become spaces.
        {R"([{"command":"executeMacroActionFromFile","action":"/m/a.qnmacro"}])",
         R"(fail:{"command":"executeMacroActionFromFile","arguments":["/m/a.qnmacro"],"reason":"fileError",)"
         R"("detail":"The macro has more than 100\u202f000 actions:\r\n\tQuintaro runs macros of at most 100\u00a0000.\n"})",
         "-f /m/a.qnmacro: could not open the macro: The macro has more than 100\u202F000 actions: Quintaro runs "
         "macros of at most 100\u00A0000."},
        {R"([{"command":"project","project":"Elsewhere"},{"command":"toggleMenu","menus":["Main"]}])",
         R"(fail:{"command":"project","arguments":["Elsewhere"],"reason":"projectNotFound"})",
         "-p Elsewhere: no open project matches it"},
        {R"([{"command":"executeMacroAction","action":"Long"}])",
         R"(fail:{"command":"executeMacroAction","arguments":["Long"],"reason":"macroFailed"})",
         "-m Long: the macro failed"},
        {R"([{"command":"executeMacroAction","action":"Long","wait":true}])",
         R"(fail:{"command":"executeMacroAction","arguments":["Long"],"reason":"macroFailed",)"
         R"("detail":"An error has occurred while trying to send a command to a UI element.\n\nThe application )"
         R"(refused the action \"click\"."})",
         "-m Long: the macro failed: An error has occurred while trying to send a command to a UI element. "
         "The application refused the action \"click\"."},
        {R"([{"command":"openFiles","files":["/p/a.qnproj","/p/b c.qnmenu"]}])",
         R"(fail:{"reason":"unknownCommand"})",
         R"(--launcher /p/a.qnproj "/p/b c.qnmenu": the running instance of Quintaro does not understand this request)"},
        {R"([{"command":"openFiles","files":["/p/a.qnproj","/p/b c.qnmenu"]}])",
         R"(fail:{"command":"openFiles","arguments":["/p/b c.qnmenu"],"reason":"filesNotOpened",)"
         R"("detail":"no project is open"})",
         R"(--launcher "/p/b c.qnmenu": no project is open)"},
        // An instance that says no more: the whole request is named.
        {R"([{"command":"project","project":"P"},{"command":"toggleMenu","menus":["A"]},{"command":"reopenApplication"}])",
         "fail", "-p P -t A --launcher: the running instance of Quintaro could not carry it out"},
        {R"([{"command":"cancelMacroAction"}])", "Done", "-x: the running instance of Quintaro could not carry it out"},
        {R"([{"command":"toggleMenu","menus":["A"]}])", "fail:not json",
         "-t A: the running instance of Quintaro could not carry it out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(CommandLineArgumentsManager::failureLine(json(c.commands), QString::fromUtf8(c.reply)),
                  QString::fromUtf8(c.line));
    }
}

TEST(CommandLine, NoInstanceOrNoReplyEndsWithOne)
{
    QtLocalPeer peer(nullptr, QStringLiteral("test.fake.instance"));
    const QJsonArray commands = json(R"([{"command":"cancelMacroAction"}])");
    {
        // Acknowledged, then the instance goes away without a reply.
        FakeFirstInstance instance(peer, QByteArray(), false);
        EXPECT_EQ(sendCommandsToRunningInstance(commands, &peer), 1);
    }
    // No instance is started under this name, so the send has nothing to connect to and must also
    // end with 1.
    QtLocalPeer nobody(nullptr, QStringLiteral("test.nobody.runs"));
    EXPECT_EQ(sendCommandsToRunningInstance(commands, &nobody), 1);
}
