/*
 * Exercises helpers for file modes, digests, folder removal and copying, the application data
 * folder, HTTP requests and joined images. The file tests build small trees in a temporary folder
 * and compare what is on disk afterwards. The HTTP test points the program's server setting at a
 * small server in the same thread, so requests and replies move only while an event loop runs. The
 * image tests load pictures from the program's resources and check sizes and single pixels.
 */
#include "kvffileutils.h"
#include "kvfsettings.h"
#include "kvftestenv.h"
#include "ordinaryfileaccess.h"
#include "qtprinters.h"

#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives only the permission bits of the file, without its type. A path that cannot be examined
// gives 0. A link is followed, so the mode is that of its target.
mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Sets the mode with chmod() after writing, so the process's umask has no part in it. The
// assertion leaves only this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

} // namespace

TEST(KVFFileUtils, WriteBitsChangeOnlyWhereAllowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    // Making a file writable adds the owner's bit alone: 0400 becomes 0600 and 0444 becomes 0644.
    // Making it read-only clears the write bits of owner, group and others: 0666 becomes 0444.
    struct Case { mode_t initial; bool (*change)(const QString &); mode_t expected; };
    const Case cases[] = {
        {0444, &KVFSetFileWriteable, 0644},
        {0644, &KVFSetFileReadOnly, 0444},
        {0444, &KVFSetFileReadOnly, 0444},   // nothing to change
        {0666, &KVFSetFileReadOnly, 0444},
        {0400, &KVFSetFileWriteable, 0600},  // group and other never gain write
        {0664, &KVFSetFileWriteable, 0664},  // existing bits stay
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.initial);
        writeFile(path, "x", c.initial);
        // The mask 0222 covers the three write bits; 0644 & 0222 leaves 0200, which counts as
        // writeable.
        EXPECT_EQ(KVFIsFileWriteable(path), (c.initial & 0222) != 0);
        EXPECT_TRUE(c.change(path));
        EXPECT_EQ(modeOf(path), c.expected);
        EXPECT_EQ(KVFIsFileWriteable(path), (c.expected & 0222) != 0);
    }
    const QString missing = dir.filePath("missing");
    EXPECT_FALSE(KVFIsFileWriteable(missing));
    EXPECT_FALSE(KVFSetFileWriteable(missing));
    EXPECT_FALSE(KVFSetFileReadOnly(missing));
    // A zero byte would end the path at the file "f", whose mode stays.
    writeFile(path, "x", 0644);
    // QString keeps the zero as an ordinary character, whereas a path handed to the system as a C
    // string stops there. The helpers must therefore refuse such a path before using it.
    const QString cut = path + QChar(0) + QStringLiteral(".other");
    EXPECT_FALSE(KVFIsFileWriteable(cut));
    EXPECT_FALSE(KVFSetFileReadOnly(cut));
    EXPECT_EQ(modeOf(path), mode_t(0644));
}

TEST(KVFFileUtils, DigestsOfWholeFiles)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("empty"), QByteArray());
    writeFile(dir.filePath("abc"), "abc");
    // An empty file still has a digest of 64 hexadecimal characters, so an empty result can stand
    // for a file that could not be read.
    EXPECT_EQ(KVFGetFileHash256(dir.filePath("empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // This function returns the 20 raw bytes, unlike the one above, and needs toHex() for the
    // comparison.
    EXPECT_EQ(KVFGetFileHash(dir.filePath("abc")).toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(KVFGetFileHash(dir.filePath("abc")).size(), 20);
    EXPECT_TRUE(KVFGetFileHash256(dir.filePath("missing")).isEmpty());
    EXPECT_TRUE(KVFGetFileHash(dir.filePath("missing")).isEmpty());
}

TEST(KVFFileUtils, TreeRemovalNeverFollowsLinks)
{
    QTemporaryDir dir;
    // A folder that does not exist counts as removed.
    EXPECT_TRUE(KVFRemoveDirAndContents(dir.filePath("nothing-here")));

    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + "/keep.txt", "keep");
    const QString tree = dir.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/sub/deeper"));
    writeFile(tree + "/.hidden", "h");
    // On Unix, removing a file needs write permission on its folder, not on the file. The mode
    // 0444 here must not stop the removal, while the mode 0555 given to "deeper" below does block
    // it until the folder is made writeable.
    writeFile(tree + "/sub/readonly", "r", 0444);
    writeFile(tree + "/sub/deeper/f", "f");
    // A pipe is neither a regular file nor a folder; opening it for reading could wait for a
    // writer, so it has to be removed by name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside, tree + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", tree + "/sub/link-to-file"));
    ::chmod(QFile::encodeName(tree + "/sub/deeper").constData(), 0555);

    {
        // The read-only folder holds its file for root as for anyone.
        OrdinaryFileAccess asAUser;
        EXPECT_TRUE(KVFRemoveDirAndContents(tree));
    }
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    // A mode change made through link-to-folder would land on the outside folder, so its group and
    // other write bits are checked along with its contents.
    EXPECT_EQ(modeOf(outside) & 0022, 0u);

    // A link given as the folder is removed as a link.
    ASSERT_TRUE(QFile::link(outside, dir.filePath("alias")));
    EXPECT_TRUE(KVFRemoveDirAndContents(dir.filePath("alias")));
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

TEST(KVFFileUtils, FolderCopyMergesAndSkipsHiddenEntries)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    const QString to = dir.filePath("to");
    ASSERT_TRUE(QDir().mkpath(from + "/sub/deeper"));
    ASSERT_TRUE(QDir().mkpath(from + "/.hiddendir"));
    ASSERT_TRUE(QDir().mkpath(to));
    writeFile(from + "/a.txt", "new a");
    writeFile(from + "/b.txt", "b");
    writeFile(from + "/.hidden", "h");
    writeFile(from + "/.hiddendir/x", "x");
    writeFile(from + "/sub/deeper/c.txt", "c");
    // The target already holds a file of this name with other text, which shows that merging
    // leaves existing files alone.
    writeFile(to + "/a.txt", "old a");
    // The link text is relative. Copied unchanged, it names the b.txt beside the new link, in
    // "to"; a copy that stored the resolved path would still point into "from".
    ASSERT_TRUE(QFile::link("b.txt", from + "/link"));

    KVFCopyFolder(from, to);
    auto read = [](const QString &path) {
        QFile f(path);
        // The marker text keeps a file that is absent apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(read(to + "/a.txt"), "old a");
    EXPECT_EQ(read(to + "/b.txt"), "b");
    EXPECT_EQ(read(to + "/sub/deeper/c.txt"), "c");
    EXPECT_FALSE(QFileInfo::exists(to + "/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(to + "/.hiddendir"));
    EXPECT_EQ(QFileInfo(to + "/link").symLinkTarget(), QFileInfo(to + "/b.txt").absoluteFilePath());
}

TEST(KVFFileUtils, AppDataIsReadUntilItHasAValue)
{
    // The order matters: an empty answer is not remembered, but the first value found is kept for
    // the rest of the process. The first expectation therefore holds only if nothing has read a
    // set APPDATA earlier in the same process.
    qunsetenv("APPDATA");
    EXPECT_EQ(KVFGetAppData(), "");
    qputenv("APPDATA", "/first");
    EXPECT_EQ(KVFGetAppData(), "/first");
    qputenv("APPDATA", "/second");
    EXPECT_EQ(KVFGetAppData(), "/first");
    qunsetenv("APPDATA");

    const QString temp = KVFGetTempFileName();
    ASSERT_FALSE(temp.isEmpty());
    // The file is created along with the name, which keeps the next call from choosing the same
    // one.
    EXPECT_TRUE(QFile::exists(temp));
    EXPECT_NE(KVFGetTempFileName(), temp);
    QFile::remove(temp);
}

namespace {

// Answers GET requests on loopback: 200 with the path as the body, 404 for
// "/missing", nothing at all for "/silent".
class TinyHttpServer : public QTcpServer
{
public:
    TinyHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            // The socket is the context object, so the connection ends when the socket is
            // destroyed.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                // The second word of "GET /x HTTP/1.1" is the target; value() gives an empty array
                // if there is none.
                const QByteArray target = request.split(' ').value(1);
                // Recorded before the "/silent" check, so a test can tell that an unanswered
                // request has arrived.
                requests << target;
                if (target == "/silent")
                    return;
                const bool missing = target == "/missing";
                const QByteArray body = missing ? QByteArray("no") : target;
                socket->write((missing ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                              + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                // Qt sends the bytes still waiting to be written before it closes the connection.
                socket->disconnectFromHost();
            });
        });
    }
    QList<QByteArray> requests;
};

class KVFHttpGet : public KVFTestEnv
{
};

} // namespace

TEST_F(KVFHttpGet, PathIsEncodedAndFailuresAreFailures)
{
    startProgram();
    TinyHttpServer server;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    KVFSettings::SetSetting("kvf", "regserver", QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));

    bool ok = false;
    // The space becomes %20 and '#' becomes %23, as a plain '#' would begin a fragment and cut off
    // the rest. The '?' stays, so the query still works as one.
    EXPECT_EQ(KVFExecHttpGet(nullptr, "reg/a b#c?x=1", &ok), "/reg/a%20b%23c?x=1");
    EXPECT_TRUE(ok);
    // The path cannot name another host.
    EXPECT_EQ(KVFExecHttpGet(nullptr, "@evil.example/x", &ok), "/@evil.example/x");
    EXPECT_EQ(server.requests.size(), 2);

    EXPECT_EQ(KVFExecHttpGet(nullptr, "missing", &ok), "<error>");
    EXPECT_FALSE(ok);
    // The server takes this request and never replies; the last argument ends the wait.
    EXPECT_EQ(KVFExecHttpGet(nullptr, "silent", &ok, 300), "<error>");
    EXPECT_FALSE(ok);

    // The caller's object goes while the request waits: the request goes
    // with it, and the call answers an error without touching what went.
    QPointer<QObject> owner = new QObject;
    // The count taken beforehand lets the timer see the new request arrive, so the owner is
    // deleted during the wait and not before it.
    const int asked = server.requests.size();
    QTimer poll;
    // Fires from the event loop that the waiting call runs. Later ticks are harmless, since the
    // QPointer is null after the first deletion and deleting null does nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.requests.size() > asked)
            delete owner.data();
    });
    poll.start(5);
    // Set to true so that the false checked below must come from the call.
    ok = true;
    EXPECT_EQ(KVFExecHttpGet(owner, "silent", &ok, 5000), "<error>");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(owner.isNull());
    EXPECT_EQ(server.requests.size(), asked + 1);
    server.close();
    EXPECT_EQ(KVFExecHttpGet(nullptr, "gone", &ok), "<error>");
    EXPECT_FALSE(ok);
}

TEST(KVFPixmapStrips, StripsOfResourceImages)
{
    const QPixmap one = KVFConcatPixmaps(std::vector<QString>{"images/strip_red.png"});
    EXPECT_EQ(one.size(), QSize(13, 13));

    const std::vector<QString> two{"images/strip_red.png", "images/strip_blue.png"};
    const QPixmap strip = KVFConcatPixmaps(two);
    // The second image starts after a gap of 2 pixels: 13 + 2 + 16 = 31, with the height of the
    // taller image. An image that does not load still leaves its gap, giving 13 + 2 + 0 = 15
    // further down.
    EXPECT_EQ(strip.size(), QSize(31, 13));
    const QImage image = strip.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(14, 0), 0x13FFFFFFu);  // the gap
    EXPECT_EQ(image.pixel(15, 9), qRgba(0, 0, 255, 255));
    EXPECT_EQ(image.pixel(15, 11), 0x13FFFFFFu);  // below the shorter image
    // Equal cache keys mean that the second call returned the same pixmap data instead of painting
    // a new strip.
    EXPECT_EQ(KVFConcatPixmaps(two).cacheKey(), strip.cacheKey());

    EXPECT_TRUE(KVFConcatPixmaps(std::vector<QString>{}).isNull());
    // An image that does not load counts as empty.
    EXPECT_EQ(KVFConcatPixmaps(std::vector<QString>{"images/strip_red.png", "images/none.png"}).width(), 15);

    const QPixmap joined = KVFConcatPixmaps(std::vector<QPixmap>{QPixmap(":/images/strip_blue.png"),
                                                                 QPixmap(":/images/strip_red.png")});
    // The overload for pixmaps uses another layout: the same two images give 36 by 20 here,
    // against 31 by 13 for the overload that takes names.
    EXPECT_EQ(joined.size(), QSize(36, 20));
    EXPECT_TRUE(KVFConcatPixmaps(std::vector<QPixmap>{}).isNull());
}
