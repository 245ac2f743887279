/*
 * Two commands prepare the receive folder for incoming files. The setup command checks whether a
 * target could be written and creates nothing, though it may make an existing file writeable; the
 * other one goes on to create the file with no content. Both demand a login from a peer of this
 * program's server, confine the target to the receive folder and compare the lock code. A refusal
 * is raised as an error.
 */
#include "commonsocket.h"
#include "kvfargs.h"
#include "kvffileutils.h"
#include "kvfparsedargs.h"
#include "kvfplatform.h"
#include "kvfserver.h"
#include "kvfutil.h"
#include "messagedispatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The target with its references expanded and its separators normalised.
QString expandedTarget(const QString &aTarget)
{
    // Expansion comes first, so that separators brought in by the expanded values are normalised
    // as well.
    QString path = KVFExpandEnvironmentStrings(aTarget);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// Where the target lands: inside the receive folder; an absolute target or
// one that climbs out of it is refused.
QString destinationOf(const QString &aTarget)
{
    const QString destination = CommonSocket::ConfinedReceivePath(expandedTarget(aTarget));
    if (destination.isEmpty())
        KVFThrow(MessageDispatcher::tr("Update failed, invalid client file"));
    return destination;
}

// The file name of a path, a trailing separator ignored, cut before its last "#".
QString plainFileName(QString aPath)
{
    // For "in\a.txt#3\" the trailing separator goes, "a.txt#3" is left as the name and the result
    // is "a.txt". Without a separator both searches give -1, so the name starts at 0.
    while (aPath.endsWith(QLatin1Char('/')) || aPath.endsWith(QLatin1Char('\\')))
        aPath.chop(1);
    QString name = aPath.mid(qMax(aPath.lastIndexOf(QLatin1Char('/')), aPath.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int hash = name.lastIndexOf(QLatin1Char('#'));
    return hash >= 0 ? name.left(hash) : name;
}

void checkLockCode(const KVFParsedArgs &anArgs)
{
    // The code is the process id of the running program, so one handed out before a restart
    // normally no longer fits. An empty code skips the check.
    const QString code = anArgs.NamedScalar(QStringLiteral("file_lock_code"));
    if (!code.isEmpty() && code != QString::number(QCoreApplication::applicationPid()))
        KVFThrow(MessageDispatcher::tr("The file lock has expired, please close and reopen the dialog"));
}

// An existing destination may be replaced when it is read-only or may be
// overwritten; it is then made writeable.
void checkWriteable(const QString &aDestination, bool aClobberable)
{
    if (!aClobberable && KVFIsFileWriteable(aDestination))
        KVFThrow(MessageDispatcher::tr("Update failed, client file is writeable"));
    if (!KVFSetFileWriteable(aDestination))
        KVFThrow(MessageDispatcher::tr("Unable to set writeable"));
}

} // namespace

void MessageDispatcher::SetupFileTransferCmd()
{
    const QString target = args.NamedScalar(QStringLiteral("target"));
    const bool clobberable = args.NamedBool(QStringLiteral("clobberable"));
    const QString fileId = args.NamedScalar(QStringLiteral("file_id"));
    if (gTestFailFileLocation == QLatin1String("MessageDispatcher::SetupFileTransferCmd")
        && plainFileName(target) == gTestFailFile) {
        // Both settings are cleared before the error is raised, so the forced failure happens once
        // and a repeated transfer goes through.
        gTestFailFileLocation.clear();
        gTestFailFile.clear();
        KVFThrow(QStringLiteral("TEST ERROR STC"));
    }
    // A peer of this program's server may send files only once logged in.
    if (KVFIsServerSide(*this))
        AuthoriseCommand(false);
    const QString destination = destinationOf(target);
    const QFileInfo info(destination);
    if (info.exists() && info.isDir())
        KVFThrow(tr("Update failed, client file exists as folder"));
    if (info.exists()) {
        checkWriteable(destination, clobberable);
    } else {
        // Only the direct parent is looked at. A missing folder is no error here, and it is not
        // created either.
        const QFileInfo folder(info.absolutePath());
        if (folder.exists() && !folder.isDir())
            KVFThrow(tr("Update failed, client folder exists as file"));
    }
    checkLockCode(args);
    ClearResult();
    // The answer carries the target as the caller sent it, not the expanded path inside the
    // receive folder.
    KVFArgs::MakeArg(SQLResult(), QStringLiteral("target"), target);
    KVFArgs::MakeArg(SQLResult(), QStringLiteral("debugtag"), QStringLiteral("c"));
    Q_UNUSED(fileId);
}

void MessageDispatcher::EmptyFileTransferCmd()
{
    const QString target = args.NamedScalar(QStringLiteral("target"));
    const bool clobberable = args.NamedBool(QStringLiteral("clobberable"));
    const QString fileId = args.NamedScalar(QStringLiteral("file_id"));
    if (KVFIsServerSide(*this))
        AuthoriseCommand(false);
    checkLockCode(args);
    const QString destination = destinationOf(target);
    // Must come before the file is opened, because a read-only file could not be opened for
    // writing.
    if (QFileInfo::exists(destination))
        checkWriteable(destination, clobberable);
    // Opening a file does not create missing folders, so they are made first. Truncating and
    // closing at once then leaves a file of length zero, whatever it held before.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        KVFThrow(tr("Unable to open file"));
    file.close();
    // The presence of "ro" counts, not its value. The flag is set after the file is closed, when
    // nothing more has to be written to it.
    if (args.HasNamedArg(QStringLiteral("ro")) && !KVFSetFileReadOnly(destination))
        KVFThrow(tr("Unable to set readonly"));
    CommonSocket::LockFile(target);
    ClearResult();
    KVFArgs::MakeArg(SQLResult(), QStringLiteral("file_id"), fileId);
    KVFArgs::MakeArg(SQLResult(), QStringLiteral("debugtag"), QStringLiteral("b"));
}
