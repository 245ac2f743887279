#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <vector>

class QProcess;
class QUrl;

// The environment the program was started with. The program sets variables
// for itself as it runs (the driver library its data folder, Qt's
// integrations); the programs it starts get the user's environment instead.
// The first call remembers it: main makes that call before anything sets a
// variable or a signal's action.
const QProcessEnvironment &startEnvironment();

// Gives the process the start environment; call before it starts.
void useStartEnvironment(QProcess &process);

// Whether the program was started with SIGHUP, SIGPIPE or SIGXFSZ ignored
// (nohup ignores hang-ups): it keeps ignoring it, and so do the programs it
// starts. The first call of startEnvironment() remembers it.
bool startedIgnoring(int signal);

// The default actions of SIGPIPE (a write to a pipe whose reader has gone,
// as standard error on the pipe of a terminal that closed) and SIGXFSZ (a
// write past the file-size limit) end the program with its users' unsaved
// work. Unless the program was started ignoring them, catches them with a
// handler that does nothing: the write fails as a write. Unlike an ignored
// signal, a caught one is not handed on: the programs that the program
// starts get the default action again (Qt ignores SIGPIPE once it writes to
// a socket; QProcess::start() and startDetachedInStartEnvironment() still
// hand on the default).
void catchFailedWriteSignals();

// A program's file, arguments and environment as execve() takes them, all
// made before a fork: between fork and exec nothing need be allocated.
class ExecArguments
{
public:
    ExecArguments(const QByteArray &file, const QStringList &arguments, const QProcessEnvironment &environment);
    ExecArguments(const ExecArguments &) = delete;
    ExecArguments &operator=(const ExecArguments &) = delete;

    const char *file() const { return m_argv.front(); }
    char *const *argv() const { return m_argv.data(); }
    char *const *envp() const { return m_envp.data(); }

private:
    QByteArrayList m_texts;
    std::vector<char *> m_argv;
    std::vector<char *> m_envp;
};

// Starts a program of its own, in the start environment and with the
// actions of SIGHUP, SIGPIPE and SIGXFSZ that the program was started with.
// False when it cannot start.
bool startDetachedInStartEnvironment(const QString &program, const QStringList &arguments, qint64 *pid = nullptr);

// What came of handing a file, folder or address to the desktop's handler:
// opened (being opened), or not, and why.
using OpeningVerdict = std::function<void(bool opened, const QString &failure)>;

// Opens a file, folder or address with the desktop's handler, as
// QDesktopServices::openUrl does (xdg-open), in the start environment.
// Without xdg-open, Qt's own choice of handler opens it. Callable on any
// thread; the verdict comes once, on a later pass of the main thread's event
// loop. The target is being opened once xdg-open has ended well, or has
// started a program other than its own helpers that runs for a moment
// (where it runs the program that opens the target and waits for it). It
// fails when xdg-open fails, its last line on standard error saying why, or
// when it has run only its helpers for `limitMs`; it is then stopped.
void openInStartEnvironment(const QUrl &url, int limitMs, const OpeningVerdict &verdict);

// Whether a process that the desktop's opener started, by its command line,
// is one of the opener's own helpers rather than the program that opens the
// target.
bool isOpenerHelper(const QStringList &commandLine);
