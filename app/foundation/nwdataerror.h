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
    // A name longer than the file system takes.
    NameTooLong = 14,
    // Links that lead to each other and never to a file.
    TooManyLinks = 15,
    // The new file took the old one's place, but the disk could not confirm
    // its name: a power cut may still lose it.
    WrittenButNotSynced = 16,
    // Any other reason that the system gives: its error number above the
    // base (see systemDataError).
    SystemErrorBase = 0x1000,
    SystemErrorLast = 0x1FFF,
};
constexpr NWDataError lastDataError = WrittenButNotSynced;

// The result that carries a system error number (errno) of no result of its
// own; systemErrorOf gives the number back (0 for the other results).
NWDataError systemDataError(int systemError);
int systemErrorOf(NWDataError error);

QString dataErrorName(NWDataError error);
NWDataError qtFileErrorToNWDataError(QFileDevice::FileError fileError);
// The reason behind a system error number (errno) of a write.
NWDataError writeErrorToNWDataError(int systemError);
// The reason behind a system error number of opening or reading a file: as
// for a write, but a missing name is a missing file.
NWDataError readErrorToNWDataError(int systemError);
