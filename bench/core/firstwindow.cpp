// Starts a program on the X display and reports how long it takes until its
// first top-level window is mapped, and its resident memory and the processor
// time it has used (user and system, all its threads) once it has been idle
// for a while; then ends it with SIGTERM. Run by hand, through startup.py, on
// a display where nothing else maps windows:
//   bench_first_window [--idle-ms N] [--timeout-ms N] [--title PREFIX] program [arguments...]
// With a title prefix it waits for the first window whose title begins with
// it, else for the first window of any title.
// prints one line: "first_window_ms=<ms> rss_kb=<kB> cpu_ms=<ms> window=<its title>"
// (exit code 0), or the reason on standard error (exit code 1).

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// VmRSS of the process in kB; -1 when it cannot be read.
long residentKilobytes(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *status = std::fopen(path.c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kilobytes = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kilobytes;
}

// The user and system time of the process in ms; -1 when it cannot be read.
double processorMilliseconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *stat = std::fopen(path.c_str(), "r");
    if (!stat)
        return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The fields after the command name, which is in parentheses: the
    // state is the 3rd field, utime and stime the 14th and 15th.
    const char *rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0, system = 0;
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void endProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    const Clock::time_point asked = Clock::now();
    while (millisecondsSince(asked) < 5000) {
        if (exited(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A window may go before its title is read.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// A top-level window, not a popup, mapped on the display where it can be
// seen (windows mapped far outside the screen and closed at once do not
// count).
bool isApplicationWindowMap(Display *display, const XEvent &event, Window root)
{
    if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect)
        return false;
    XWindowAttributes window;
    XWindowAttributes screen;
    if (!XGetWindowAttributes(display, event.xmap.window, &window) || !XGetWindowAttributes(display, root, &screen))
        return false;
    return window.x + window.width > 0 && window.y + window.height > 0 && window.x < screen.width
           && window.y < screen.height;
}

} // namespace

int main(int argc, char **argv)
{
    int idleMs = 3000;
    int timeoutMs = 60000;
    std::string wantedTitle;
    int first = 1;
    for (; first + 1 < argc; first += 2) {
        if (std::strcmp(argv[first], "--idle-ms") == 0)
            idleMs = std::atoi(argv[first + 1]);
        else if (std::strcmp(argv[first], "--timeout-ms") == 0)
            timeoutMs = std::atoi(argv[first + 1]);
        else if (std::strcmp(argv[first], "--title") == 0)
            wantedTitle = argv[first + 1];
        else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--idle-ms N] [--timeout-ms N] [--title PREFIX] program [arguments...]\n",
                     argv[0]);
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("exec");
        _exit(127);
    }

    double firstWindowMs = -1;
    std::string title;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    while (firstWindowMs < 0) {
        while (XPending(display) && firstWindowMs < 0) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = millisecondsSince(start);
            if (!isApplicationWindowMap(display, event, root))
                continue;
            char *name = nullptr;
            std::string mapped;
            if (XFetchName(display, event.xmap.window, &name) && name) {
                mapped = name;
                XFree(name);
            }
            if (mapped.compare(0, wantedTitle.size(), wantedTitle) == 0) {
                firstWindowMs = at;
                title = mapped;
            }
        }
        if (firstWindowMs >= 0)
            break;
        if (exited(pid)) {
            std::fprintf(stderr, "the program ended before it showed a window\n");
            return 1;
        }
        if (millisecondsSince(start) > timeoutMs) {
            std::fprintf(stderr, "no window within %d ms\n", timeoutMs);
            endProgram(pid);
            return 1;
        }
        poll(&connection, 1, 50);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    const long rss = residentKilobytes(pid);
    const double cpuMs = processorMilliseconds(pid);
    endProgram(pid);
    XCloseDisplay(display);
    std::printf("first_window_ms=%.1f rss_kb=%ld cpu_ms=%.0f window=%s\n", firstWindowMs, rss, cpuMs, title.c_str());
    return rss < 0 || cpuMs < 0 ? 1 : 0;
}
