/* Preloaded into the program by a test, which names in the environment where
 * the program is held:
 *
 * QUINTARO_TEST_LOCK_PAUSE names a folder: after the program's first failed
 * try to take a write lock that another process holds, "paused" appears in
 * it, and the program waits until "go" is there (at most a minute), so that
 * the test can let the lock go at that very moment.
 *
 * QUINTARO_TEST_STOP_AT lists moments, separated by commas, at each of which
 * the program stops itself once (SIGSTOP, as Ctrl+Z stops it) until the test
 * lets it go on (SIGCONT):
 *   lock     it has just taken a write lock (the instance lock);
 *   listen   it is about to bind a local socket;
 *   signals  its handler of SIGINT, the last of its terminating signals, is
 *            installed;
 *   driver   the driver library's start-up has begun (it names its data
 *            folder in the environment);
 *   save     a project file (.qnproj) is about to take its place;
 *   lockfile it is about to lock a file as a whole (flock), as a writer of
 *            the preferences locks the lock file that it has just made;
 *   lockbusy it found the name of a lock file taken (a link failed, as the
 *            preferences' lock is taken while another writer holds it);
 *   preferences  a preferences file (.conf) is about to take its place;
 *   ack      it is about to acknowledge a request that it has read (it
 *            writes the 3 bytes "ack" to a socket).
 *
 * QUINTARO_TEST_REFUSED names a folder in which the file "refused" grows by
 * a byte each time a connection to a local socket is refused.
 *
 * QUINTARO_TEST_LOCK_TRIES names a folder in which the file "held" grows by
 * a byte each time a try to take a write lock finds it held by another. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int paused;

static void *real(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

/* Makes the file `name` in `folder`, and adds `byte` to it unless it is 0. */
static void mark(const char *folder, const char *name, char byte)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    const int file = open(path, O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    if (byte && write(file, &byte, 1) != 1)
        perror("holdpoints_preload");
    close(file);
}

static void pause_until_go(const char *folder)
{
    char path[4096];
    mark(folder, "paused", 0);
    snprintf(path, sizeof path, "%s/go", folder);
    const struct timespec tick = {0, 10 * 1000 * 1000};
    struct stat status;
    for (int i = 0; i < 6000 && stat(path, &status) != 0; ++i)
        nanosleep(&tick, NULL);
}

/* Stops the process at `moment` when the test asked for it, once. */
static void stop_at(const char *moment)
{
    static char stopped[256]; /* ",lock,driver," for those passed */
    const char *wanted = getenv("QUINTARO_TEST_STOP_AT");
    char list[512];
    char marked[64];
    if (!wanted || snprintf(list, sizeof list, ",%s,", wanted) >= (int)sizeof list)
        return;
    snprintf(marked, sizeof marked, ",%s,", moment);
    if (!strstr(list, marked) || strstr(stopped, marked) || strlen(stopped) + strlen(marked) >= sizeof stopped)
        return;
    strcat(stopped, marked);
    const int error = errno;
    raise(SIGSTOP);
    errno = error;
}

int fcntl(int fd, int cmd, ...)
{
    static int (*next)(int, int, ...);
    if (!next)
        next = (int (*)(int, int, ...))real("fcntl");
    va_list list;
    va_start(list, cmd);
    void *argument = va_arg(list, void *);
    va_end(list);
    const int result = next(fd, cmd, argument);
    const int error = errno;
    const int tryLock = cmd == F_OFD_SETLK || cmd == F_SETLK;
    if (!tryLock || ((struct flock *)argument)->l_type != F_WRLCK)
        return result;
    if (result == 0) {
        stop_at("lock");
        return result;
    }
    const char *tries = getenv("QUINTARO_TEST_LOCK_TRIES");
    if (tries && (error == EAGAIN || error == EACCES))
        mark(tries, "held", 'h');
    const char *folder = getenv("QUINTARO_TEST_LOCK_PAUSE");
    if (paused || !folder || (error != EAGAIN && error != EACCES))
        return result;
    paused = 1;
    pause_until_go(folder);
    errno = error;
    return result;
}

int bind(int fd, const struct sockaddr *address, socklen_t length)
{
    static int (*next)(int, const struct sockaddr *, socklen_t);
    if (!next)
        next = (int (*)(int, const struct sockaddr *, socklen_t))real("bind");
    if (address && address->sa_family == AF_UNIX)
        stop_at("listen");
    return next(fd, address, length);
}

int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    static int (*next)(int, const struct sockaddr *, socklen_t);
    if (!next)
        next = (int (*)(int, const struct sockaddr *, socklen_t))real("connect");
    const int result = next(fd, address, length);
    const int error = errno;
    const char *folder = getenv("QUINTARO_TEST_REFUSED");
    if (result != 0 && error == ECONNREFUSED && folder && address && address->sa_family == AF_UNIX)
        mark(folder, "refused", 'r');
    errno = error;
    return result;
}

int sigaction(int signal, const struct sigaction *action, struct sigaction *previous)
{
    static int (*next)(int, const struct sigaction *, struct sigaction *);
    if (!next)
        next = (int (*)(int, const struct sigaction *, struct sigaction *))real("sigaction");
    const int result = next(signal, action, previous);
    if (result == 0 && signal == SIGINT && action && !(action->sa_flags & SA_SIGINFO)
        && action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN)
        stop_at("signals");
    return result;
}

int setenv(const char *name, const char *value, int overwrite)
{
    static int (*next)(const char *, const char *, int);
    if (!next)
        next = (int (*)(const char *, const char *, int))real("setenv");
    if (name && strcmp(name, "KVFDATAFOLDER") == 0)
        stop_at("driver");
    return next(name, value, overwrite);
}

int rename(const char *from, const char *to)
{
    static int (*next)(const char *, const char *);
    if (!next)
        next = (int (*)(const char *, const char *))real("rename");
    const size_t length = to ? strlen(to) : 0;
    if (length > 7 && strcmp(to + length - 7, ".qnproj") == 0)
        stop_at("save");
    if (length > 5 && strcmp(to + length - 5, ".conf") == 0)
        stop_at("preferences");
    return next(from, to);
}

int flock(int fd, int operation)
{
    static int (*next)(int, int);
    if (!next)
        next = (int (*)(int, int))real("flock");
    if (operation & LOCK_EX)
        stop_at("lockfile");
    return next(fd, operation);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    static int (*next)(int, const char *, int, const char *, int);
    if (!next)
        next = (int (*)(int, const char *, int, const char *, int))real("linkat");
    const int result = next(fromFolder, from, toFolder, to, flags);
    if (result != 0 && errno == EEXIST)
        stop_at("lockbusy");
    return result;
}

/* The acknowledgement of a request: 3 bytes "ack" on a socket. */
static void before_writing(int fd, const void *data, size_t length)
{
    struct stat status;
    if (length == 3 && data && memcmp(data, "ack", 3) == 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode))
        stop_at("ack");
}

ssize_t write(int fd, const void *data, size_t length)
{
    static ssize_t (*next)(int, const void *, size_t);
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t))real("write");
    before_writing(fd, data, length);
    return next(fd, data, length);
}

ssize_t send(int fd, const void *data, size_t length, int flags)
{
    static ssize_t (*next)(int, const void *, size_t, int);
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t, int))real("send");
    before_writing(fd, data, length);
    return next(fd, data, length, flags);
}
