// Files carried as a sequence of commands: one per block with the block's
// bytes in base64, then an epilog with the block count. The receiving side
// collects the blocks of each peer in a temporary file until the program
// puts the whole file in place.

#include "kvfargs.h"
#include "kvflog.h"
#include "kvfparsedargs.h"
#include "kvfsavefile.h"
#include "kvfserver.h"
#include "kvfsettings.h"
#include "kvfutil.h"
#include "messagedispatcher.h"
#include "serversocket.h"

#include <QTemporaryFile>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Bytes of one block.
constexpr qint64 BlockBytes = 0xFFFFF;
// Longest base64 text of one block.
constexpr int BlockTextLength = int((BlockBytes + 2) / 3 * 4);

using Clock = std::chrono::steady_clock;

struct LegacyTransfer
{
    std::unique_ptr<QTemporaryFile> file;
    int blocks = 0;
    qint64 bytes = 0;
    // The peer that sends the blocks, and when it last sent one.
    KVFNODE peer;
    bool serverSide = false;
    Clock::time_point lastBlock;
};

std::mutex theLegacyMutex;
std::map<KVFNODE, LegacyTransfer> theLegacyFileControl;

const KVFNODE ClientKey(0, QString());

qint64 mostBytes()
{
    return KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("base64maxbytes"), 64 * 1024 * 1024);
}

size_t mostTransfers()
{
    return size_t(qMax(1, KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("base64maxtransfers"), 16)));
}

// A transfer without a block for this long is abandoned.
std::chrono::seconds idleLimit()
{
    return std::chrono::seconds(
        KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("base64idleseconds"), 600));
}

// Frees the transfers that the rule picks; the caller holds the map's lock.
template<typename Rule>
void dropTransfers(Rule aRule)
{
    for (auto it = theLegacyFileControl.begin(); it != theLegacyFileControl.end();)
        it = aRule(it->second) ? theLegacyFileControl.erase(it) : std::next(it);
}

void forgetTransfersOf(const KVFNODE &aPeer, bool aServerSide)
{
    std::lock_guard<std::mutex> lock(theLegacyMutex);
    dropTransfers([&](const LegacyTransfer &t) { return t.peer == aPeer && t.serverSide == aServerSide; });
}

[[maybe_unused]] const bool theForgetInstalled = [] {
    MessageDispatcher::theLegacyTransfersGone = &forgetTransfersOf;
    return true;
}();

[[noreturn]] void internalError()
{
    KVFThrow(MessageDispatcher::tr("Internal error"));
}

// The transfer key of the command: the peer node on a server, whose peers
// must be logged in; the one client key on the client side.
KVFNODE transferKey(MessageDispatcher &d)
{
    if (!KVFIsServerSide(d))
        return ClientKey;
    d.AuthoriseCommand(false);
    return d.node;
}

// Writes the collected file to the destination through a temporary file of
// its folder and a rename; the entry stays when that fails, and so does the
// destination's old file.
bool placeCollected(LegacyTransfer &aTransfer, const QString &aDestination)
{
    QTemporaryFile &collected = *aTransfer.file;
    KVFSaveFile out(aDestination);
    bool written = out.Open() && collected.flush() && collected.seek(0);
    while (written && !collected.atEnd()) {
        const QByteArray chunk = collected.read(1 << 20);
        written = !chunk.isEmpty() && out.Write(chunk);
    }
    if (written && out.Commit())
        return true;
    KVFLog(KVFLog::Errors) << "Unable to write " << aDestination << ": "
                           << (out.Error() ? out.ErrorString() : collected.errorString());
    return false;
}

} // namespace

void MessageDispatcher::LegacyTransmitFileToClient(QFile &aFile)
{
    int block = 0;
    KVFParsedArgs reply;
    auto send = [&](int aType, const std::vector<QString> &anArgs) {
        const KVFError error = ServerSocket::SendCommand(KVFMessageType(aType), anArgs, &reply, node, QString());
        CheckDispatchThread();
        if (error)
            KVFThrow(error.message());
    };
    while (!aFile.atEnd()) {
        const QByteArray bytes = aFile.read(BlockBytes);
        if (bytes.isEmpty())
            break;
        std::vector<QString> blockArgs;
        KVFArgs::MakeArg(blockArgs, QStringLiteral("cmd"), QStringLiteral("sendfileasbase64block"));
        KVFArgs::MakeArg(blockArgs, QStringLiteral("nblock"), QString::number(block));
        KVFArgs::MakeArg(blockArgs, QStringLiteral("encoded"), QString::fromLatin1(bytes.toBase64()));
        send(KVFMessageType::eMsgSendFileAsBase64Block, blockArgs);
        ++block;
    }
    std::vector<QString> epilog;
    KVFArgs::MakeArg(epilog, QStringLiteral("blocks"), QString::number(block));
    send(KVFMessageType::eMsgSendFileAsBase64Epilog, epilog);
}

void MessageDispatcher::SendFileAsBase64BlockCmd()
{
    const KVFNODE key = transferKey(*this);
    const QString number = NamedIdArg(QStringLiteral("nblock"));
    const QString encoded = args.NamedScalar(QStringLiteral("encoded"));
    const int n = number.toInt();
    std::lock_guard<std::mutex> lock(theLegacyMutex);
    const Clock::time_point now = Clock::now();
    const std::chrono::seconds idle = idleLimit();
    dropTransfers([&](const LegacyTransfer &t) { return now - t.lastBlock > idle; });
    if (n == 0)
        theLegacyFileControl.erase(key);
    auto it = theLegacyFileControl.find(key);
    if (it == theLegacyFileControl.end()) {
        // A later block without its transfer starts none.
        if (n != 0)
            internalError();
        if (theLegacyFileControl.size() >= mostTransfers())
            KVFThrow(tr("Too many file transfers"));
        it = theLegacyFileControl.emplace(key, LegacyTransfer()).first;
        it->second.peer = node;
        it->second.serverSide = KVFIsServerSide(*this);
    }
    LegacyTransfer &transfer = it->second;
    transfer.lastBlock = now;
    const int expected = transfer.blocks++;
    if (n != expected)
        internalError();
    if (n == 0) {
        transfer.file = std::make_unique<QTemporaryFile>();
        if (!transfer.file->open())
            KVFThrow(tr("File error"));
    }
    if (!transfer.file || !transfer.file->isOpen())
        internalError();
    if (encoded.size() > BlockTextLength)
        internalError();
    const QByteArray bytes = QByteArray::fromBase64(encoded.toLatin1());
    if (transfer.bytes + bytes.size() > mostBytes()) {
        theLegacyFileControl.erase(it);
        KVFThrow(tr("File too large"));
    }
    if (transfer.file->write(bytes) != bytes.size())
        KVFThrow(tr("File error"));
    transfer.bytes += bytes.size();
}

void MessageDispatcher::SendFileAsBase64EpilogCmd()
{
    transferKey(*this);
    ClearResult();
}

void MessageDispatcher::LegacyCompleteFileReceive(const QString &aDestination)
{
    std::lock_guard<std::mutex> lock(theLegacyMutex);
    const auto it = theLegacyFileControl.find(node);
    // Nothing collected for this peer: the destination stays as it is.
    if (it == theLegacyFileControl.end() || !it->second.file || !it->second.file->isOpen())
        internalError();
    if (args.HasNamedArg(QStringLiteral("blocks"))
        && args.NamedScalar(QStringLiteral("blocks")) != QString::number(it->second.blocks))
        internalError();
    if (!placeCollected(it->second, aDestination))
        KVFThrow(tr("File error"));
    theLegacyFileControl.erase(it);
}

KVFError MessageDispatcher::LegacyClientCompleteFileReceive(const QString &aDestination)
{
    std::lock_guard<std::mutex> lock(theLegacyMutex);
    const auto it = theLegacyFileControl.find(ClientKey);
    if (it == theLegacyFileControl.end() || !it->second.file || !it->second.file->isOpen())
        return KVFError(QStringLiteral("Internal error"), QStringLiteral(__FILE__), __LINE__);
    if (!placeCollected(it->second, aDestination))
        return KVFError(QStringLiteral("File error"), QStringLiteral(__FILE__), __LINE__);
    theLegacyFileControl.erase(it);
    return KVFError();
}
