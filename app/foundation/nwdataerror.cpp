#include "nwdataerror.h"

#include <QDebug>
#include <QObject>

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
    case FileCopyError:
        break;
    }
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
