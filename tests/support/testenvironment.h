#pragma once

// The body of every test executable's main(): a private temporary home, the
// QApplication (on QT_QPA_PLATFORM, offscreen when unset) and GoogleTest.
// Executables that prepare something first (an X server) call it from a
// main() of their own.
int quintaroTestMain(int argc, char **argv);

// The pattern of a temporary folder for local sockets, whose paths hold at
// most 107 bytes: in "/tmp", short whatever TMPDIR names.
constexpr const char *socketFolderTemplate = "/tmp/quintaro-test-XXXXXX";
