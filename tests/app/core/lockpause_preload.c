/* Preloaded into the program by a test: after the program's first try to
 * take a write lock that another process holds, the program waits until the
 * test says go, so that the test can let the lock go at that very moment.
 * QUINTARO_TEST_LOCK_PAUSE names a folder: "paused" appears in it when the
 * program waits, and the program goes on once "go" is there (at most a
 * minute). */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int paused;

static void pause_until_go(const char *folder)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/paused", folder);
    const int signal = open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (signal >= 0)
        close(signal);
    snprintf(path, sizeof path, "%s/go", folder);
    const struct timespec tick = {0, 10 * 1000 * 1000};
    struct stat status;
    for (int i = 0; i < 6000 && stat(path, &status) != 0; ++i)
        nanosleep(&tick, NULL);
}

int fcntl(int fd, int cmd, ...)
{
    static int (*real)(int, int, ...);
    if (!real)
        real = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
    va_list list;
    va_start(list, cmd);
    void *argument = va_arg(list, void *);
    va_end(list);
    const int result = real(fd, cmd, argument);
    const int error = errno;
    const char *folder = getenv("QUINTARO_TEST_LOCK_PAUSE");
    const int tryLock = cmd == F_OFD_SETLK || cmd == F_SETLK;
    if (result == 0 || paused || !folder || !tryLock || ((struct flock *)argument)->l_type != F_WRLCK
        || (error != EAGAIN && error != EACCES))
        return result;
    paused = 1;
    pause_until_go(folder);
    errno = error;
    return result;
}
