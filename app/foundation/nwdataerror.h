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
    // Reasons a write fails, told apart so that the user learns what to do.
    NoSpace = 9,
    ReadOnlyFileSystem = 10,
    FolderNotFound = 11,
    // Past the file system's or the process's file-size limit.
    FileSizeLimitExceeded = 12,
    // Larger than a file that can be opened again.
    FileTooLargeToOpen = 13,
};
constexpr NWDataError lastDataError = FileTooLargeToOpen;

QString dataErrorName(NWDataError error);
NWDataError qtFileErrorToNWDataError(QFileDevice::FileError fileError);
// The reason behind a system error number (errno) of a write.
NWDataError writeErrorToNWDataError(int systemError);
