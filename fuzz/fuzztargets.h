#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz targets. Each takes one input of any bytes and must neither crash nor
// hang on it. The libFuzzer executables (QUINTARO_FUZZ) and the replay test
// call them once an application object exists and the home folder is a
// private one; each target sets up what else it needs on its first call.

// Object files: the first byte picks a project, a menu, a button or a macro
// file, or clipboard bytes of a library folder; the rest is the file.
int fuzzObjectFiles(const uint8_t *data, size_t size);
// The framework's wire reader: the bytes arrive from a peer on loopback,
// after an introduction unless the first byte is odd.
int fuzzWireReader(const uint8_t *data, size_t size);
// Payload decoding and argument lists.
int fuzzPayloads(const uint8_t *data, size_t size);
// Compressed and encrypted streams.
int fuzzStreams(const uint8_t *data, size_t size);
// The macro library walk over a folder tree that the bytes build, with
// links into itself.
int fuzzLibraryWalk(const uint8_t *data, size_t size);

// INI text read in memory, compared with what QSettings reads from the same
// bytes.
int fuzzIniBytes(const uint8_t *data, size_t size);
// Bytes on the running instance's single-instance socket: the peer's
// framing, then the command execution of a request that arrives whole.
int fuzzSingleInstance(const uint8_t *data, size_t size);
// Bytes on a service's control socket; the first byte sets the service's
// flags and where the rest is cut into two writes.
int fuzzServiceChannel(const uint8_t *data, size_t size);
// A settings file imported through the driver API.
int fuzzSettingsImport(const uint8_t *data, size_t size);
// A server's reply to a login, as the framework's login takes it.
int fuzzLoginReply(const uint8_t *data, size_t size);
// A button label laid out and painted in a radial or a rectangular menu.
int fuzzLabelLayout(const uint8_t *data, size_t size);

// Drops the log lines that hostile input provokes.
void silenceLogs();
