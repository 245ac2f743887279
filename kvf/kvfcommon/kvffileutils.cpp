/*
 * Hashes files, changes their write permission, removes and copies folder trees, fetches a page
 * over HTTP and paints image strips. Work on permission bits goes through one helper that opens
 * the file, waits for its lock and passes on the descriptor, so that the test and the change
 * concern the same file. The tree functions look at links before anything else, because Qt's
 * folder test follows them. The HTTP call blocks its caller by running a nested event loop, so
 * other events of that thread are handled meanwhile.
 */
#include "kvffileutils.h"

#include "kvflog.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The three write bits together are 0222.
constexpr mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
// Longest wait for another process's lock on a file whose mode changes.
constexpr int LockWaitMs = 5000;

QString fileDigest(const QString &path, QCryptographicHash::Algorithm algorithm, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    // `ok` tells an unreadable file from an empty one, which still has a digest of its own.
    if (!*ok)
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), algorithm).toHex());
}

// Opens the file read-only under an exclusive advisory lock and hands its
// descriptor and status to `work`; false when it cannot be opened, locked
// within the time-out or examined.
bool withLockedFile(const QString &path, const std::function<bool(int, const struct stat &)> &work)
{
    if (!KVFIsUsableFilePath(path))
        return false;
    // Non-blocking, so that a FIFO or a device cannot hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // Stays false when fstat fails, so `work` runs only with a filled status.
    bool ok = false;
    QElapsedTimer waited;
    waited.start();
    // flock itself has no time-out, hence the non-blocking attempts every 10 ms. Only a lock held
    // elsewhere is worth waiting for; any other error ends the attempt at once. The lock is
    // advisory and holds back only those who also call flock.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || waited.elapsed() > LockWaitMs) {
            ::close(fd);
            return false;
        }
        QThread::msleep(10);
    }
    struct stat status;
    if (::fstat(fd, &status) == 0)
        ok = work(fd, status);
    ::close(fd);
    // Closing the descriptor has released the lock, so the result must not be used as if the file
    // were still locked.
    return ok;
}

// `change` maps the old permission bits to the wanted ones. The change is made on the open
// descriptor, so it reaches the file that was examined even if the path has since been given to
// another.
bool changeWriteBits(const QString &path, const std::function<mode_t(mode_t)> &change)
{
    return withLockedFile(path, [&](int fd, const struct stat &status) {
        // Drops the file type and keeps the permission bits with set-user-id, set-group-id and
        // sticky.
        const mode_t mode = status.st_mode & 07777;
        const mode_t wanted = change(mode);
        // Bits that are already right count as success without a system call, which would fail for
        // a user who does not own the file.
        return wanted == mode || ::fchmod(fd, wanted) == 0;
    });
}

bool isSymLink(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Looks at the entry itself, so a link whose target is gone still exists here.
bool pathExists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Makes the same link at `to` as at `from`, unless something is there.
void copyLink(const QString &from, const QString &to)
{
    if (pathExists(to))
        return;
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(from).constData(), target.data(), size_t(target.size()));
    // readlink cuts a long target silently. A result that fills all 4096 bytes may be such a cut,
    // so no link is made from it.
    if (length <= 0 || length >= target.size())
        return;
    // readlink writes no terminating zero; truncating gives the array its end. The text is copied
    // as it stands, so a relative link is resolved from its new folder.
    target.truncate(int(length));
    ::symlink(target.constData(), QFile::encodeName(to).constData());
}

// Makes sure the owner may list and change the folder.
void letOwnerChange(const QString &folder)
{
    struct stat status;
    const QByteArray name = QFile::encodeName(folder);
    // lstat keeps a link from passing as a folder, since chmod would change what it points at.
    // Bits are only added: 0500 becomes 0700, and 0755 is left alone.
    if (::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && (status.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(name.constData(), (status.st_mode & 07777) | S_IRWXU);
}

// A strip filled with faint white, the images painted left to right.
QPixmap paintStrip(const std::vector<QImage> &images, int gapAfterFirst)
{
    // Widths add up and the tallest image sets the height. Images of 13 and 16 pixels with a gap
    // of 2 give 13 + 16 + 2 = 31, and the second one is drawn at x = 15.
    int width = 0;
    int height = 0;
    for (const QImage &image : images) {
        width += image.width();
        height = qMax(height, image.height());
    }
    if (images.size() >= 2)
        width += gapAfterFirst;
    // No images, or only null ones without a gap, give a null pixmap.
    if (width <= 0 || height <= 0)
        return QPixmap();
    QImage strip(width, height, QImage::Format_ARGB32);
    strip.fill(0x13FFFFFFu);
    QPainter painter(&strip);
    int x = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        painter.drawImage(x, 0, images[i]);
        x += images[i].width() + (i == 0 ? gapAfterFirst : 0);
    }
    // The painter must let go of the image before it is converted.
    painter.end();
    return QPixmap::fromImage(strip);
}

} // namespace

bool KVFIsUsableFilePath(const QString &path)
{
    if (!path.contains(QChar(0)))
        return true;
    QString shown = path;
    // Makes the zero byte visible, as the two characters "\0", in the log line.
    shown.replace(QChar(0), QLatin1String("\\0"));
    KVFLog(KVFLog::Errors) << "Refused the path \"" << shown << "\": it holds a zero byte";
    return false;
}

QByteArray KVFGetFileHash(const QString &path)
{
    bool ok = false;
    const QString hex = fileDigest(path, QCryptographicHash::Sha1, &ok);
    // Turns the 40 hexadecimal digits back into 20 bytes.
    return ok ? QByteArray::fromHex(hex.toLatin1()) : QByteArray();
}

QString KVFGetFileHash256(const QString &path)
{
    bool ok = false;
    return fileDigest(path, QCryptographicHash::Sha256, &ok);
}

bool KVFIsFileWriteable(const QString &path)
{
    // Tells what the mode says, not whether this process may write: 0464 & 0222 is 0020, so the
    // answer is true. A file that cannot be opened or locked also answers false.
    return withLockedFile(path, [](int, const struct stat &status) {
        qDebug() << int(status.st_mode);
        qDebug() << int(AnyWrite);
        return (status.st_mode & AnyWrite) != 0;
    });
}

bool KVFSetFileReadOnly(const QString &path)
{
    // For example 0664 becomes 0444.
    return changeWriteBits(path, [](mode_t mode) { return mode_t(mode & ~AnyWrite); });
}

bool KVFSetFileWriteable(const QString &path)
{
    // For example 0444 becomes 0644, so a file that was 0664 before KVFSetFileReadOnly does not
    // get its group bit back.
    return changeWriteBits(path, [](mode_t mode) { return mode_t(mode | S_IWUSR); });
}

// Works depth first and stops at the first entry that cannot be removed, leaving the rest in
// place. A folder that does not exist counts as removed.
bool KVFRemoveDirAndContents(const QString &folder)
{
    if (!pathExists(folder))
        return true;
    // The link test comes first because isDir() follows links; a link to a folder is deleted as a
    // single entry.
    if (isSymLink(folder) || !QFileInfo(folder).isDir())
        return QFile::remove(folder);
    // Without the owner's read, write and search bits the entries could be neither listed nor
    // deleted.
    letOwnerChange(folder);
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Must precede the other branches: isDir() would lead into the target, and
        // KVFSetFileWriteable would change the target's mode.
        if (entry.isSymLink()) {
            if (!QFile::remove(path))
                return false;
        } else if (entry.isDir()) {
            if (!KVFRemoveDirAndContents(path))
                return false;
        } else {
            // The result is not needed, as the removal below decides.
            KVFSetFileWriteable(path);
            if (!QFile::remove(path))
                return false;
        }
    }
    return QDir().rmdir(folder);
}

void KVFCopyFolder(const QString &source, const QString &destination)
{
    KVFLog(KVFLog::Trace) << "KVFCopyFolder " << source << " -> " << destination;
    // Creates missing parents too, and must come before the copies, which do not create folders.
    QDir().mkpath(destination);
    const QDir dir(source);
    // QDir::System is what makes the listing include links whose target is missing.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo &file : files) {
        const QString from = KVFAppendPath(source, file.fileName());
        const QString to = KVFAppendPath(destination, file.fileName());
        KVFLog(KVFLog::Trace) << "copy " << from << " -> " << to;
        if (file.isSymLink()) {
            copyLink(from, to);
            continue;
        }
        // QFile::copy refuses an existing target, which is how files already there are kept.
        QFile::copy(from, to);
    }
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        const QString from = KVFAppendPath(source, folder.fileName());
        const QString to = KVFAppendPath(destination, folder.fileName());
        // Recursing into a link would copy its target's contents, and a link to a parent folder
        // would never end.
        if (folder.isSymLink()) {
            copyLink(from, to);
            continue;
        }
        KVFCopyFolder(from, to);
    }
}

QString KVFGetAppData()
{
    static std::mutex theMutex;
    static QString theAppData;
    std::lock_guard<std::mutex> lock(theMutex);
    // Only a non-empty value is kept, so the variable is read again on each call until it is set.
    if (theAppData.isEmpty())
        theAppData = qEnvironmentVariable("APPDATA");
    return theAppData;
}

QString KVFGetTempFileName()
{
    QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + _KVFGetProgramNameBase()
                        + QStringLiteral("-XXXXXX.tmp"));
    // The file stays on disk when the object goes, which keeps the name taken. Deleting it is up
    // to the caller.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

QByteArray KVFExecHttpGet(QObject *parent, const QString &path, bool *ok, int timeoutMs)
{
    // Read once, on the first call; a later change of the setting has no effect in this process.
    static const QString theHost =
        KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("regserver"), QStringLiteral("localhost"));
    if (ok)
        *ok = false;
    // The text is a path with an optional query; the host cannot change.
    const int question = path.indexOf(QLatin1Char('?'));
    QUrl url(QStringLiteral("http://") + theHost + QLatin1Char('/'));
    // "a/b?x=1" is cut at index 3 into the path "/a/b" and the query "x=1". In decoded mode a
    // percent sign in the path is an ordinary character.
    url.setPath(QLatin1Char('/') + (question < 0 ? path : path.left(question)), QUrl::DecodedMode);
    if (question >= 0)
        url.setQuery(path.mid(question + 1), QUrl::TolerantMode);
    KVFLog(KVFLog::Http) << url.toString(QUrl::FullyEncoded);
    if (!url.isValid() || url.host().isEmpty()) {
        KVFLog(KVFLog::Errors) << "QNetworkReply invalid address";
        return QByteArrayLiteral("<error>");
    }

    // The manager is a child of the caller's object, which may go while the
    // nested loop runs: the request then goes with it.
    const QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager(parent);
    const QPointer<QNetworkReply> reply = manager->get(QNetworkRequest(url));
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        // Set before abort(), which reports the reply as finished with a cancellation error; the
        // flag lets the log show a time-out instead.
        timedOut = true;
        if (reply)
            reply->abort();
        loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait when the caller's object is deleted and takes manager and reply with it.
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    guard.stop();

    QByteArray body = QByteArrayLiteral("<error>");
    // The guarded pointer is null once the reply has been destroyed, so this test must come before
    // any use of it.
    if (!reply) {
        KVFLog(KVFLog::Errors) << "QNetworkReply " << int(QNetworkReply::OperationCanceledError);
    } else if (timedOut || reply->error() != QNetworkReply::NoError) {
        KVFLog(KVFLog::Errors) << "QNetworkReply " << (timedOut ? int(QNetworkReply::TimeoutError) : int(reply->error()));
    } else {
        body = reply->readAll();
        if (ok)
            *ok = true;
    }
    // The reply is a child of the manager and goes first. Deleting a null pointer does nothing,
    // which covers the case where both are gone.
    delete reply.data();
    delete manager.data();
    return body;
}

QPixmap KVFConcatPixmaps(const std::vector<QString> &names)
{
    static std::map<QString, QPixmap> theCache;
    QString key;
    // The separator keeps lists apart: {"a", "b"} gives "a:b:" and {"ab"} gives "ab:".
    for (const QString &name : names)
        key += name + QLatin1Char(':');
    const auto cached = theCache.find(key);
    if (cached != theCache.end())
        return cached->second;
    std::vector<QImage> images;
    for (size_t i = 0; i < names.size(); ++i) {
        QImage image(QStringLiteral(":/") + names[i]);
        // The first image is forced to 13 by 13 whatever its shape. An image that cannot be loaded
        // stays in the list with no width.
        if (i == 0 && !image.isNull())
            image = image.scaled(13, 13, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        images.push_back(image);
    }
    const QPixmap strip = paintStrip(images, 2);
    theCache[key] = strip;
    return strip;
}

// Paints afresh on each call, without a cache and without a gap.
QPixmap KVFConcatPixmaps(const std::vector<QPixmap> &pixmaps)
{
    std::vector<QImage> images;
    for (const QPixmap &pixmap : pixmaps)
        images.push_back(pixmap.toImage());
    return paintStrip(images, 0);
}
