// CommonSocket's files: paths locked against receiving, and compression.

#include "commonsocket_p.h"

#include "kvfutil.h"
#include "qtiocompressor.h"

#include <QCoreApplication>

#include <memory>
#include <set>

#include <zlib.h>

using namespace CommonSocketInternals;

namespace {

std::mutex theLockedPathsMutex;
std::set<QString> theLockedPaths;

// Builds a complete gzip stream that holds no data. With no input, one deflate call with Z_FINISH
// writes the header, an empty last block and the trailer; 10 + 2 + 8 bytes fit easily in the 64
// set aside. The result is empty if zlib cannot start.
QByteArray emptyGzipStream()
{
    z_stream zs{};
    QByteArray out(64, Qt::Uninitialized);
    // The 16 added to the window bits of 15 makes zlib write a gzip wrapper instead of its own.
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

// Moves the lane's sent file ids to the end of the caller's list under theMutex, so an id is
// handed out once. An unknown node leaves the list as it was.
void CommonSocket::_PopAckedSentFiles(const KVFNODE &aNode, QStringList &anIds, bool aServerLane)
{
    Lock lock(theMutex);
    const std::shared_ptr<SocketControl> control = _FindControl(aNode);
    if (!control)
        return;
    DataChannel &lane = aServerLane ? control->theServerChannel : control->theClientChannel;
    anIds.append(lane.theSentFileIds);
    lane.theSentFileIds.clear();
}

void CommonSocket::LockFile(const QString &aPath)
{
    Lock lock(theLockedPathsMutex);
    if (theLockedPaths.count(aPath.toLower()))
        _KVFThrow(QCoreApplication::translate("CommonSocket",
                                              "One or more files have been locked, please close and reopen the dialog"),
                  __FILE__, __LINE__);
}

bool CommonSocket::Compress(QIODevice &anIn, QIODevice &anOut, const std::function<bool(qint64, qint64)> &aProgress)
{
    Q_ASSERT(anIn.isOpen() && !anOut.isOpen());
    const qint64 total = anIn.size();
    std::function<bool(qint64)> progress;
    if (aProgress)
        progress = [&](qint64 aDone) { return aProgress(aDone, total); };
    // Asked before the copy, because afterwards the input stands at its end whatever it held.
    const bool empty = anIn.atEnd();
    if (!gzipCopy(&anIn, &anOut, progress))
        return false;
    // The compressor writes no stream at all for no input.
    if (empty && anOut.open(QIODevice::WriteOnly)) {
        const QByteArray stream = emptyGzipStream();
        const bool written = anOut.write(stream) == stream.size();
        anOut.close();
        return written;
    }
    return true;
}

bool CommonSocket::Uncompress(QIODevice &anIn, QIODevice &anOut)
{
    // The reverse of Compress: here the input comes closed and the output open.
    Q_ASSERT(!anIn.isOpen() && anOut.isOpen());
    return gunzipCopy(&anIn, &anOut);
}
