/*
 * Ends the process through _exit, which runs no atexit handlers or static destructors, so the
 * clean-up that must still happen is done by hand first.
 */
#include "quickprocessend.h"

#include "privatetemporaryfile.h"

#include <cstdio>

#include <unistd.h>

namespace {

std::function<void()> theCleanup;

} // namespace

void setQuickProcessEndCleanup(std::function<void()> cleanup)
{
    theCleanup = std::move(cleanup);
}

void endProcessQuickly(int exitCode, const QByteArray &line)
{
    if (theCleanup)
        theCleanup();
    removeExistingPrivateTemporaryFiles();
    if (!line.isEmpty()) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fputc('\n', stderr);
    }
    // _exit leaves stdio buffers unwritten; a null argument flushes every open output stream.
    std::fflush(nullptr);
    ::_exit(exitCode);
}
