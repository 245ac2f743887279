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

// Drops the log lines that hostile input provokes.
void silenceLogs();
