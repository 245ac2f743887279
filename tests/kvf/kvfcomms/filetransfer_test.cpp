/*
 * Sends files over a connected socket pair and checks what the receiving side ran, wrote to disk
 * and acknowledged. The fixture installs fileRunner as the static command runner, points the
 * static receive folder at a temporary one and only then connects. A successful file send returns
 * before the receiver has handled the file, so the tests wait on the list of seen types, and a
 * later command collects the file's response. The list is filled by the dispatch thread and read
 * by the test's thread, always under theTypesMutex.
 */
#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfdispatchthread.h"
#include "kvfparsedargs.h"
#include "kvflog.h"
#include "sockettestkit.h"
#include "wirerecords.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The types the receiving dispatch thread ran, read by the test's thread.
std::mutex theTypesMutex;
std::vector<int> theTypesSeenList;

// Hands out a copy made under the lock, so a test can compare it while the dispatch thread goes on
// appending.
std::vector<int> typesSeen()
{
    std::lock_guard<std::mutex> lock(theTypesMutex);
    return theTypesSeenList;
}

// The receiving side's handlers: the setup command names the target, the
// file message answers with its id.
KVFError fileRunner(KVFDispatchThread &aThread, const KVFMessageType &aType, const KVFParsedArgs &anArgs,
                    std::vector<QString> &aReply)
{
    {
        // The inner block releases the mutex before the transfer is set up and the reply is built.
        std::lock_guard<std::mutex> lock(theTypesMutex);
        theTypesSeenList.push_back(aType.id);
    }
    if (aType.id == KVFMessageType::eMsgSetupFileTransfer) {
        // No test passes file_size, so the sending side adds it to the setup command. Some tests
        // leave out nfile and nfiles; toInt() gives 0 for text that is not a number.
        aThread.SetFileTransfer(anArgs.NamedScalar(QStringLiteral("target")),
                                anArgs.NamedScalar(QStringLiteral("file_size")).toLongLong(),
                                anArgs.NamedScalar(QStringLiteral("nfile"), true).toInt(),
                                anArgs.NamedScalar(QStringLiteral("nfiles"), true).toInt());
        KVFArgs::MakeArg(aReply, QStringLiteral("ready"), QStringLiteral("y"));
        return KVFError();
    }
    if (aType.id == KVFMessageType::eMsgFileTransfer) {
        KVFArgs::MakeArg(aReply, QStringLiteral("file_id"), QStringLiteral("F1"));
        return KVFError();
    }
    // Every other type ends here, among them eMsgPing and the eMsgEmptyFileTransfer sent for a
    // file without bytes.
    KVFArgs::MakeArg(aReply, QStringLiteral("pong"), QStringLiteral("y"));
    return KVFError();
}

// A file whose reading fails once the given number of bytes was read.
class FailingFile : public QFile
{
public:
    FailingFile(const QString &aPath, qint64 aReadable)
        : QFile(aPath)
        , theReadable(aReadable)
    {
    }

protected:
    // The read that would cross the limit is cut short and the one after it fails. With a limit of
    // 100 and requests of 64 bytes, the calls return 64, 36 and then -1.
    qint64 readData(char *aData, qint64 aMax) override
    {
        if (theRead >= theReadable)
            return -1;
        const qint64 got = QFile::readData(aData, qMin(aMax, theReadable - theRead));
        // A failed read returns -1, which must not lower the count of bytes read.
        theRead += qMax<qint64>(got, 0);
        return got;
    }

private:
    qint64 theReadable;
    qint64 theRead = 0;
};

class FileTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(theTypesMutex);
        theTypesSeenList.clear();
        // The runner and the folder are set before Connect(), so they are in place before a
        // command can come in.
        KVFDispatchThread::theCommandRunner = &fileRunner;
        CommonSocket::theReceiveFolder = theReceived.path();
        ASSERT_TRUE(thePair.Connect());
    }
    // The folder is static and would otherwise go on naming this fixture's deleted temporary
    // directory.
    void TearDown() override { CommonSocket::theReceiveFolder.clear(); }

    QString sourcePath(const QByteArray &aBytes)
    {
        const QString path = theSource.filePath(QStringLiteral("source.bin"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(aBytes);
        // The local QFile closes as it goes out of scope, so the bytes are written out before the
        // caller opens the path. Each call overwrites the same source.bin.
        return path;
    }

    // The QFile is returned unopened; the tests pass it to send() and do not delete it themselves.
    QFile *sourceFile(const QByteArray &aBytes) { return new QFile(sourcePath(aBytes)); }

    KVFError send(int aType, const std::vector<QString> &anArgs, QFile *aFile = nullptr)
    {
        return runServed([&] {
            KVFParsedArgs reply;
            return thePair.theClient._SendCommand(KVFMessageType(aType), anArgs, &reply, KVFNODE(), aFile);
        });
    }

    // Members are destroyed in reverse order, so the sockets go before the two folders are
    // removed.
    QTemporaryDir theSource;
    QTemporaryDir theReceived;
    SocketPair thePair;
};

} // namespace

TEST_F(FileTransferTest, FileTravelsInBlocksAndItsResponseIsCollectedLater)
{
    QByteArray bytes;
    // The values run 0, 131, 11 and so on and repeat after 251 bytes, so blocks that were swapped
    // or shifted would normally show up in the comparison.
    for (int i = 0; i < 150000; ++i)
        bytes.append(char(i * 131 % 251));
    const int filesBefore = CommonSocket::theFilesSent;
    EXPECT_FALSE(send(KVFMessageType::eMsgFileTransfer,
                      {"target=docs/report.txt#17", "nfiles=1", "nfile=1", "file_id=F1"}, sourceFile(bytes)));
    // send() has returned by now, but the file message is run only after its last block arrived.
    ASSERT_TRUE(serveUntil([&] { return typesSeen().size() == 2; }));
    EXPECT_EQ(typesSeen(), (std::vector<int>{KVFMessageType::eMsgSetupFileTransfer, KVFMessageType::eMsgFileTransfer}));
    // The bytes lie under the target's name with "~~~" appended. The docs folder did not exist in
    // the fresh receive folder, so the receiver made it.
    QFile received(theReceived.filePath(QStringLiteral("docs/report.txt#17~~~")));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), bytes);
    EXPECT_TRUE(thePair.theClient.theProgress.contains(QStringLiteral("report.txt 150000/150000")));

    // The next command collects the file's response first.
    EXPECT_FALSE(send(KVFMessageType::eMsgPing, {"x=1"}));
    EXPECT_EQ(CommonSocket::theFilesSent, filesBefore + 1);
    QStringList ids;
    thePair.theClient._PopAckedSentFiles(KVFNODE(), ids, false);
    EXPECT_EQ(ids, QStringList{"F1"});
    // The first call took the id out, so a second one finds nothing.
    ids.clear();
    thePair.theClient._PopAckedSentFiles(KVFNODE(), ids, false);
    EXPECT_TRUE(ids.isEmpty());
}

TEST_F(FileTransferTest, EmptyFileIsAnnouncedOnly)
{
    EXPECT_FALSE(send(KVFMessageType::eMsgFileTransfer, {"target=empty.txt", "file_id=E1"}, sourceFile(QByteArray())));
    // An empty file causes one message in place of the setup and file pair, and its id can be
    // fetched without a further command.
    EXPECT_EQ(typesSeen(), std::vector<int>{KVFMessageType::eMsgEmptyFileTransfer});
    QStringList ids;
    thePair.theClient._PopAckedSentFiles(KVFNODE(), ids, false);
    EXPECT_EQ(ids, QStringList{"E1"});
}

TEST_F(FileTransferTest, MissingFileIsAFileError)
{
    // A path that does not exist and a missing QFile object give the same error.
    EXPECT_EQ(send(KVFMessageType::eMsgFileTransfer, {"target=x"}, new QFile(theSource.filePath("absent"))).message(),
              QStringLiteral("File error"));
    EXPECT_EQ(send(KVFMessageType::eMsgFileTransfer, {"target=x"}).message(), QStringLiteral("File error"));
}

TEST_F(FileTransferTest, TargetOutsideTheReceiveFolderIsRefused)
{
    // The receiver aborts its side and never acknowledges; the sender's wait
    // for the file's response ends with the response time-out.
    const KVFError queued = send(KVFMessageType::eMsgFileTransfer, {"target=../escape.txt", "file_id=X"}, sourceFile("abc"));
    EXPECT_FALSE(queued) << queued.message().toStdString();
    ASSERT_TRUE(serveUntil([&] { return typesSeen().size() == 1; }));
    EXPECT_FALSE(QFile::exists(QDir(theReceived.path()).filePath(QStringLiteral("../escape.txt~~~"))));
    const int saved = CommonSocket::theResponseTimeoutSecs;
    // The static time-out is shortened so that the ping, which first waits for the missing file
    // response, fails after one second.
    CommonSocket::theResponseTimeoutSecs = 1;
    EXPECT_TRUE(send(KVFMessageType::eMsgPing, {"x=1"}));
    CommonSocket::theResponseTimeoutSecs = saved;
}

TEST_F(FileTransferTest, BlockThatCannotBeReadLeavesThePeerInStep)
{
    // Nothing of the unreadable block's unit reaches the peer, so the link
    // carries the next commands as before.
    QTemporaryDir logDir;
    captureErrorLog(logDir.path());
    const int savedTimeout = CommonSocket::theResponseTimeoutSecs;
    CommonSocket::theResponseTimeoutSecs = 5;
    // Kept for the comparison at the end: the same control object means the link was not dropped
    // and made anew.
    const auto serverSide = thePair.theServer.ControlFor(thePair.ClientNode());
    const QString path = sourcePath(QByteArray(150000, 'x'));

    // One full block can be read and the next read fails, so the error strikes in the middle of
    // the file.
    EXPECT_FALSE(send(KVFMessageType::eMsgFileTransfer, {"target=cut.bin", "nfiles=1", "nfile=1", "file_id=F2"},
                      new FailingFile(path, Wire::BlockSize)));
    EXPECT_TRUE(serveUntil([&] {
        return errorLogHolds(QStringLiteral("Error reading ") + path + QStringLiteral(" payload size"));
    })) << readErrorLog().toStdString();
    // The first ping collects the outcome of the broken file and reports it as its own error; the
    // second one finds nothing outstanding and succeeds.
    EXPECT_EQ(send(KVFMessageType::eMsgPing, {"x=1"}).message(), QStringLiteral("Cancelled by user"));
    const KVFError ping = send(KVFMessageType::eMsgPing, {"x=2"});
    EXPECT_FALSE(ping) << ping.message().toStdString();
    EXPECT_EQ(thePair.theServer.ControlFor(thePair.ClientNode()), serverSide);
    EXPECT_EQ(serverSide->thePeerInfo.theDropouts, 0);
    EXPECT_FALSE(readErrorLog().contains(QStringLiteral("out of sequence")));
    CommonSocket::theResponseTimeoutSecs = savedTimeout;
    KVFLog::SetOptions(0);
}
