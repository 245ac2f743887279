#pragma once

#include <QFileDevice>
#include <QString>

// Result of every load, save, copy and file operation of the model.
enum NWDataError {
    NoError = 0,
    UnknownError = 1,
    AccessDenied = 2,
    InvalidFormat = 3,
    InvalidData = 4,
    FileNotFound = 5,
    NoConnection = 6,
    IOError = 7,
    FileCopyError = 8,
};

QString dataErrorName(NWDataError error);
NWDataError qtFileErrorToNWDataError(QFileDevice::FileError fileError);
