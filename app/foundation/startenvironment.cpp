#include "startenvironment.h"

#include "processlookup.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The most of an opener's reason that is kept.
constexpr int reasonLength = 1000;
// The most of what an opener says on standard error that is held back
// until its verdict.
constexpr int heldBackLength = 64 * 1024;
// How often the processes that an opener started are looked at.
constexpr int openerWatchInterval = 20;
// How long a program that is none of the opener's known helpers must run to
// count as the one that opens the target: a helper of another version of
// the opener ends at once.
constexpr qint64 openingProgramRunTime = 100;

QString text(const char *source)
{
    return QCoreApplication::translate("OpeningFiles", source);
}

// Qt's first choice too; it hands the address over encoded.
QString desktopOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// A verdict comes on a pass of the main thread's event loop of its own, so
// that whoever hears it may ask the user.
void deliver(const OpeningVerdict &verdict, bool opened, const QString &failure)
{
    executeInMainThreadLater([verdict, opened, failure] { verdict(opened, failure); });
}

// Qt's other handlers: a desktop's own launcher, or a web browser.
void openWithoutDesktopOpener(const QUrl &url, const OpeningVerdict &verdict)
{
    if (QDesktopServices::openUrl(url))
        deliver(verdict, true, QString());
    else
        deliver(verdict, false, text(QT_TRANSLATE_NOOP("OpeningFiles", "no program opens it here: xdg-open "
                                                                        "(package xdg-utils) is not installed")));
}

// What an opener says once its verdict is out, its own lines and those of
// the program that opens the target, is for developers: a failure of the
// opening has been told by then, or is no one's to tell.
void logOpenerLines(const QString &opener, const QByteArray &text)
{
    const QString name = opener.section(QLatin1Char('/'), -1);
    for (const QByteArray &line : text.split('\n')) {
        const QString trimmed = QString::fromLocal8Bit(line).trimmed();
        if (!trimmed.isEmpty())
            qDebug().noquote() << QStringLiteral("NB: %1: %2").arg(name, trimmed);
    }
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = QString::fromLocal8Bit(*line).trimmed();
        if (!trimmed.isEmpty())
            return trimmed.left(reasonLength);
    }
    return QString();
}

// Shells and script interpreters: the opener's own, on their own or
// running commands inline.
const QSet<QString> &interpreters()
{
    static const QSet<QString> names = {
        QStringLiteral("sh"),   QStringLiteral("dash"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("ksh"),  QStringLiteral("mksh"), QStringLiteral("perl"), QStringLiteral("python"),
        QStringLiteral("python3"),
    };
    return names;
}

// The program a command line runs: a script's own name where an
// interpreter runs it, the interpreter's where it runs commands given
// inline (-c, -e).
QString programOf(const QStringList &commandLine)
{
    const auto nameOf = [](const QString &path) {
        QString name = path.section(QLatin1Char('/'), -1);
        // A login shell's name starts with a dash.
        if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        return name;
    };
    const QString program = nameOf(commandLine.value(0));
    if (!interpreters().contains(program))
        return program;
    for (int i = 1; i < commandLine.size(); ++i) {
        const QString &argument = commandLine.at(i);
        if (argument == QLatin1String("-c") || argument == QLatin1String("-e"))
            return program;
        if (!argument.startsWith(QLatin1Char('-')))
            return nameOf(argument);
    }
    return program;
}

// One opener at work, on the main thread: it decides once, and then lets
// the opener run until it ends. What the opener says on standard error is
// held back until then: a failure's last line is its reason.
class OpenerWatch : public QObject
{
public:
    OpenerWatch(const QString &opener, const QUrl &url, int limitMs, const OpeningVerdict &verdict)
        : m_opener(opener)
        , m_verdict(verdict)
        , m_process(new QProcess(this))
    {
        m_process->setProgram(opener);
        m_process->setArguments({QString::fromUtf8(url.toEncoded())});
        useStartEnvironment(*m_process);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        connect(m_process, &QProcess::readyReadStandardError, this, &OpenerWatch::takeStandardError);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            decide(false, text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 could not be started")).arg(m_opener));
            deleteLater();
        });
        connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                &OpenerWatch::onFinished);
        // Until the opener runs, the process is a copy of this program.
        m_poll.setInterval(openerWatchInterval);
        connect(&m_poll, &QTimer::timeout, this, &OpenerWatch::lookForOpeningProgram);
        connect(m_process, &QProcess::started, &m_poll, qOverload<>(&QTimer::start));
        // Without a known desktop the opener's search for a program may take
        // long on a busy machine; one that still searches by then is stuck.
        QTimer::singleShot(limitMs, this, [this, limitMs] { giveUp(limitMs); });
        m_process->start(QIODevice::ReadOnly);
    }

private:
    bool decided() const { return !m_verdict; }

    void decide(bool opened, const QString &failure)
    {
        if (decided())
            return;
        m_poll.stop();
        const OpeningVerdict verdict = std::move(m_verdict);
        m_verdict = nullptr;
        if (opened)
            logOpenerLines(m_opener, std::exchange(m_said, QByteArray()));
        deliver(verdict, opened, failure);
    }

    void takeStandardError()
    {
        const QByteArray said = m_process->readAllStandardError();
        if (decided()) {
            logOpenerLines(m_opener, said);
            return;
        }
        m_said = (m_said + said).right(heldBackLength);
    }

    void lookForOpeningProgram()
    {
        const qint64 pid = m_process->processId();
        if (pid <= 0)
            return;
        if (!m_running.isValid())
            m_running.start();
        const qint64 now = m_running.elapsed();
        QHash<int, Candidate> seen;
        for (const ProcessCommandLine &process : commandLinesOfProcessTree(int(pid))) {
            if (isOpenerHelper(process.arguments))
                continue;
            Candidate candidate = m_candidates.value(process.pid);
            if (candidate.arguments != process.arguments)
                candidate = {process.arguments, now};
            if (now - candidate.since >= openingProgramRunTime) {
                decide(true, QString());
                return;
            }
            seen.insert(process.pid, candidate);
        }
        m_candidates = seen;
    }

    // The opening fails, and the opener and its helpers end, so that nothing
    // opens after the failure has been told.
    void giveUp(int limitMs)
    {
        if (decided() || m_process->state() == QProcess::NotRunning)
            return;
        const int seconds = (limitMs + 999) / 1000;
        decide(false, text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 started no program to open it within %2 seconds "
                                                             "and was stopped"))
                          .arg(m_opener.section(QLatin1Char('/'), -1), QString::number(seconds)));
        const qint64 pid = m_process->processId();
        if (pid <= 0)
            return;
        // The opener first, so that it starts nothing once a helper has ended.
        for (const ProcessCommandLine &process : commandLinesOfProcessTree(int(pid)))
            ::kill(process.pid, SIGKILL);
    }

    void onFinished(int code, QProcess::ExitStatus status)
    {
        takeStandardError();
        if (status == QProcess::NormalExit && code == 0)
            decide(true, QString());
        else
            decide(false, failureReason(code, status));
        deleteLater();
    }

    QString failureReason(int code, QProcess::ExitStatus status) const
    {
        const QString reason = lastLine(m_said);
        if (!reason.isEmpty())
            return reason;
        if (status == QProcess::CrashExit)
            return text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 crashed")).arg(m_opener);
        return text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 ended with the status %2"))
            .arg(m_opener, QString::number(code));
    }

    // A program that may be the one that opens the target, since when.
    struct Candidate
    {
        QStringList arguments;
        qint64 since = 0;
    };

    const QString m_opener;
    OpeningVerdict m_verdict;
    QProcess *m_process;
    QTimer m_poll;
    QElapsedTimer m_running;
    QHash<int, Candidate> m_candidates;
    QByteArray m_said;
};

// Signals whose action at the start the programs that the program starts
// get, whatever the program does with them itself.
const int recordedSignals[] = {SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int recordedSignalCount = int(sizeof recordedSignals / sizeof recordedSignals[0]);
// Those whose default action ends the program on a failed write.
const int failedWriteSignals[] = {SIGPIPE, SIGXFSZ};

bool hasAction(int signal, void (*action)(int))
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO)
        && current.sa_handler == action;
}

// What the program was started with.
struct Start
{
    Start()
        : environment(QProcessEnvironment::systemEnvironment())
    {
        for (int i = 0; i < recordedSignalCount; ++i)
            ignored[i] = hasAction(recordedSignals[i], SIG_IGN);
    }

    QProcessEnvironment environment;
    bool ignored[recordedSignalCount] = {};
};

const Start &start()
{
    static const Start started;
    return started;
}

void failedWriteSignalHandler(int)
{
}

} // namespace

const QProcessEnvironment &startEnvironment()
{
    return start().environment;
}

bool startedIgnoring(int signal)
{
    for (int i = 0; i < recordedSignalCount; ++i) {
        if (recordedSignals[i] == signal)
            return start().ignored[i];
    }
    return false;
}

void catchFailedWriteSignals()
{
    struct sigaction caught = {};
    caught.sa_handler = &failedWriteSignalHandler;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    for (const int signal : failedWriteSignals) {
        // Left alone: a handler that someone else installed.
        if (!startedIgnoring(signal) && (hasAction(signal, SIG_DFL) || hasAction(signal, SIG_IGN)))
            ::sigaction(signal, &caught, nullptr);
    }
}

void useStartEnvironment(QProcess &process)
{
    process.setProcessEnvironment(startEnvironment());
}

ExecArguments::ExecArguments(const QByteArray &file, const QStringList &arguments,
                             const QProcessEnvironment &environment)
{
    m_texts << file;
    for (const QString &argument : arguments)
        m_texts << argument.toLocal8Bit();
    const QStringList variables = environment.toStringList();
    for (const QString &variable : variables)
        m_texts << variable.toLocal8Bit();
    const int argumentCount = int(arguments.size()) + 1;
    for (int i = 0; i < m_texts.size(); ++i)
        (i < argumentCount ? m_argv : m_envp).push_back(m_texts[i].data());
    m_argv.push_back(nullptr);
    m_envp.push_back(nullptr);
}

bool startDetachedInStartEnvironment(const QString &program, const QStringList &arguments, qint64 *pid)
{
    // QProcess::startDetached() hands SIGPIPE on ignored: a started program
    // writing into a closed pipe would go on. This start hands on the actions
    // that the program was started with.
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    // Everything the children use is made before the fork: between fork and
    // exec only async-signal-safe calls run.
    const ExecArguments exec(QFile::encodeName(path), arguments, startEnvironment());
    struct sigaction actions[recordedSignalCount] = {};
    for (int i = 0; i < recordedSignalCount; ++i) {
        actions[i].sa_handler = start().ignored[i] ? SIG_IGN : SIG_DFL;
        sigemptyset(&actions[i].sa_mask);
    }

    // The program's pid from the middle child, and from the program, the
    // errno of an exec that failed (nothing once the exec closed the pipe).
    int pidPipe[2];
    int execPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return false;
    }
    // Started by a child that ends at once, the program is not this
    // program's child: nothing need wait for it.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0) {
            for (int i = 0; i < recordedSignalCount; ++i)
                ::sigaction(recordedSignals[i], &actions[i], nullptr);
            ::execve(exec.file(), exec.argv(), exec.envp());
            const int error = errno;
            (void)!::write(execPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        (void)!::write(pidPipe[1], &started, sizeof started);
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    ::close(execPipe[1]);
    const auto readWhole = [](int fd, void *data, size_t size) {
        ssize_t count;
        do
            count = ::read(fd, data, size);
        while (count < 0 && errno == EINTR);
        return count == ssize_t(size);
    };
    pid_t started = -1;
    int execError = 0;
    const bool ok = middle > 0 && readWhole(pidPipe[0], &started, sizeof started) && started > 0
        && !readWhole(execPipe[0], &execError, sizeof execError);
    ::close(pidPipe[0]);
    ::close(execPipe[0]);
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (ok && pid)
        *pid = started;
    return ok;
}

void openInStartEnvironment(const QUrl &url, int limitMs, const OpeningVerdict &verdict)
{
    // The opener and its watch live with the main thread's event loop,
    // which lasts as long as the program.
    executeInMainThread([url, limitMs, verdict] {
        if (!url.isValid()) {
            deliver(verdict, false, text(QT_TRANSLATE_NOOP("OpeningFiles", "the address is not valid")));
            return;
        }
        const QString opener = desktopOpener();
        if (opener.isEmpty())
            openWithoutDesktopOpener(url, verdict);
        else
            new OpenerWatch(opener, url, limitMs, verdict);
    });
}

bool isOpenerHelper(const QStringList &commandLine)
{
    // xdg-utils' scripts, the shell and the tools they call, and the
    // desktops' own openers, which hand the target over and end: their
    // failure is the opener's.
    static const QSet<QString> helpers = {
        // The tools that the scripts call.
        QStringLiteral("env"), QStringLiteral("which"), QStringLiteral("sed"), QStringLiteral("grep"),
        QStringLiteral("egrep"),
        QStringLiteral("fgrep"), QStringLiteral("awk"), QStringLiteral("mawk"), QStringLiteral("gawk"),
        QStringLiteral("cut"), QStringLiteral("tr"), QStringLiteral("head"), QStringLiteral("tail"),
        QStringLiteral("cat"), QStringLiteral("sort"), QStringLiteral("uniq"), QStringLiteral("wc"),
        QStringLiteral("printf"), QStringLiteral("echo"), QStringLiteral("test"), QStringLiteral("["),
        QStringLiteral("expr"), QStringLiteral("readlink"), QStringLiteral("realpath"), QStringLiteral("dirname"),
        QStringLiteral("basename"), QStringLiteral("id"), QStringLiteral("whoami"), QStringLiteral("uname"),
        QStringLiteral("ls"), QStringLiteral("mkdir"), QStringLiteral("mktemp"), QStringLiteral("touch"),
        QStringLiteral("rm"), QStringLiteral("mv"), QStringLiteral("cp"), QStringLiteral("file"),
        QStringLiteral("mimetype"), QStringLiteral("update-mime-database"), QStringLiteral("xprop"),
        QStringLiteral("dbus-send"), QStringLiteral("gdbus"), QStringLiteral("qtpaths"),
        QStringLiteral("kde-config"), QStringLiteral("kde4-config"), QStringLiteral("kreadconfig5"),
        QStringLiteral("ktraderclient5"), QStringLiteral("kmimetypefinder"), QStringLiteral("kmimetypefinder5"),
        QStringLiteral("gvfs-info"), QStringLiteral("gvfs-mime"), QStringLiteral("gnomevfs-info"),
        // Launchers that find the program, and the desktops' own openers.
        QStringLiteral("mimeopen"), QStringLiteral("run-mailcap"), QStringLiteral("gio"),
        QStringLiteral("gvfs-open"), QStringLiteral("gnome-open"), QStringLiteral("mate-open"),
        QStringLiteral("kde-open"), QStringLiteral("kde-open5"), QStringLiteral("kfmclient"),
        QStringLiteral("kioclient"), QStringLiteral("kioclient5"), QStringLiteral("exo-open"),
        QStringLiteral("enlightenment_open"), QStringLiteral("dde-open"),
    };
    const QString program = programOf(commandLine);
    return program.startsWith(QLatin1String("xdg-")) || interpreters().contains(program)
        || helpers.contains(program);
}
