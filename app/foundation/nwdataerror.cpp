/*
 * Translates Qt file errors and errno values into NWDataError, and NWDataError into text for the
 * user. An errno with no result of its own travels as an offset above SystemErrorBase, so the
 * number survives until dataErrorName gets it back through systemErrorOf and lets KVFSaveFile word
 * it.
 */
#include "nwdataerror.h"

#include "kvfsavefile.h"

#include <QDebug>
#include <QObject>

#include <cerrno>

QString dataErrorName(NWDataError error)
{
    switch (error) {
    case NoError:
        return QObject::tr("No error");
    case UnknownError:
        return QObject::tr("Unknown error");
    case AccessDenied:
        return QObject::tr("Access is denied");
    case InvalidFormat:
        return QObject::tr("Invalid format");
    case InvalidData:
        return QObject::tr("Invalid data");
    case FileNotFound:
        return QObject::tr("File not found");
    case NoConnection:
        return QObject::tr("No connection");
    case IOError:
        return QObject::tr("IO error");
    case NoSpace:
        return QObject::tr("No space left on the disk");
    case ReadOnlyFileSystem:
        return QObject::tr("Read-only file system");
    case FolderNotFound:
        return QObject::tr("Folder not found");
    case FileSizeLimitExceeded:
        return QObject::tr("File size limit exceeded");
    case FileTooLargeToOpen:
        return QObject::tr("File too large to open");
    case NameTooLong:
        return QObject::tr("File name too long");
    case TooManyLinks:
        return QObject::tr("Too many levels of links");
    case WrittenButNotSynced:
        return QObject::tr("Written, but not confirmed by the disk");
    case FileCopyError:
    case SystemErrorBase:
    case SystemErrorLast:
        break;
    }
    // The switch has no default, so a carried number matches no label and arrives here: 0x1005
    // gives 5. SystemErrorLast has a label but is a valid carrier too, of 4095, and must also
    // reach this lookup.
    if (const int systemError = systemErrorOf(error))
        return KVFSaveFile::ErrorText(systemError);
    qWarning() << "Warning: tried to get name of unknown NWDataError value:" << int(error);
    return QObject::tr("Undefined error");
}

NWDataError qtFileErrorToNWDataError(QFileDevice::FileError fileError)
{
    switch (fileError) {
    case QFileDevice::NoError:
        return NoError;
    case QFileDevice::ReadError:
    case QFileDevice::WriteError:
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return AccessDenied;
    case QFileDevice::CopyError:
        return FileCopyError;
    default:
        return UnknownError;
    }
}

NWDataError writeErrorToNWDataError(int systemError)
{
    switch (systemError) {
    case 0:
        return NoError;
    case ENOSPC:
    case EDQUOT:
        return NoSpace;
    case EROFS:
        return ReadOnlyFileSystem;
    case ENOENT:
    case ENOTDIR:
        return FolderNotFound;
    case EFBIG:
        return FileSizeLimitExceeded;
    case EACCES:
    case EPERM:
    case EISDIR:
        return AccessDenied;
    case ENAMETOOLONG:
        return NameTooLong;
    case ELOOP:
        return TooManyLinks;
    default:
        return systemDataError(systemError);
    }
}

NWDataError readErrorToNWDataError(int systemError)
{
    // ENOENT has to be caught before delegating, because the write mapping would turn it into
    // FolderNotFound. ENOTDIR still becomes that for reads.
    return systemError == ENOENT ? FileNotFound : writeErrorToNWDataError(systemError);
}

NWDataError systemDataError(int systemError)
{
    // Only 1 to 4095 fit between the base and the last value. Zero would give SystemErrorBase
    // itself, which carries no number, and 4096 would give 0x2000, past the range that
    // systemErrorOf accepts.
    if (systemError <= 0 || systemError > SystemErrorLast - SystemErrorBase)
        return IOError;
    return NWDataError(SystemErrorBase + systemError);
}

int systemErrorOf(NWDataError error)
{
    // The lower bound is exclusive to match systemDataError. A plain result such as IOError, 7,
    // lies below it and gives 0.
    return error > SystemErrorBase && error <= SystemErrorLast ? int(error) - SystemErrorBase : 0;
}

