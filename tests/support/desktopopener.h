#pragma once

// The desktop's opener of files and addresses (xdg-open) as a test wants it
// while the object lives, whatever the machine has installed: a recording
// one first on PATH, which notes each address it is handed and then ends
// (Recording), fails with a message as xdg-open does when nothing opens the
// file (Failing), stays running as a program that opens it (Running), or
// goes on with a script of the test's own; or none at all (Missing: PATH
// names only an empty folder). PATH comes back, and a running opener ends,
// when the object ends.

#include "eventloopwait.h"
#include "startenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <signal.h>

class DesktopOpener
{
public:
    enum Kind { Recording, Failing, Running, Missing };

    // The last line a failing opener writes on standard error; a line
    // before it says something else.
    static QString failureLine() { return QStringLiteral("no method available for opening the file"); }

    explicit DesktopOpener(Kind kind = Recording)
        : m_path(qgetenv("PATH"))
    {
        if (kind == Running)
            install("exec sleep 600\n", true);
        else if (kind == Failing)
            install("echo 'looking for a program' >&2\necho '" + failureLine().toUtf8() + "' >&2\nexit 3\n");
        else if (kind == Recording)
            install(QByteArray());
        qputenv("PATH", kind == Missing ? QFile::encodeName(m_folder.path())
                                        : QFile::encodeName(m_folder.path()) + ':' + m_path);
    }
    // Runs `script` (shell text) once it has noted the address.
    explicit DesktopOpener(const QByteArray &script)
        : m_path(qgetenv("PATH"))
    {
        install(script);
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_path);
    }
    ~DesktopOpener()
    {
        stopRunning();
        qputenv("PATH", m_path);
    }
    DesktopOpener(const DesktopOpener &) = delete;
    DesktopOpener &operator=(const DesktopOpener &) = delete;

    // Shell text that waits in perl, one of the opener's own helpers, until
    // the file `file` exists, while the folder `folder` exists and the test's
    // process runs (both shell words): a test that ends without releasing the
    // wait, failed or killed outright at its time-out (its folders then stay),
    // leaves nothing waiting. However long a busy machine stretches it, a
    // stand-in opener that waits so never seems to have started a program
    // that opens the file.
    static QByteArray waitForFile(const QByteArray &file, const QByteArray &folder)
    {
        return "perl -e 'select(undef, undef, undef, 0.02) until -e $ARGV[0] || !-d $ARGV[1] || !kill(0, $ARGV[2])' "
            + file + ' ' + folder + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    }

    // A file in the opener's folder, for what its script and the test share.
    QString file(const QString &name) const { return QDir(m_folder.path()).filePath(name); }

    // The addresses handed over so far, in the order in which they came.
    QStringList addresses() const { return linesOf(recordFile()); }

    // Waits until `count` addresses have come; only a hang takes the limit.
    bool waitForAddresses(int count) const
    {
        return waitUntil([&] { return addresses().size() >= count; }, 60000);
    }

    // Ends the running openers; their process ids.
    QList<int> stopRunning() const
    {
        QList<int> pids;
        for (const QString &line : linesOf(pidFile())) {
            pids.append(line.toInt());
            if (pids.last() > 0)
                ::kill(pids.last(), SIGTERM);
        }
        QFile::remove(pidFile());
        return pids;
    }

private:
    void install(const QByteArray &script, bool notePid = false)
    {
        QFile opener(QDir(m_folder.path()).filePath(QStringLiteral("xdg-open")));
        if (!opener.open(QIODevice::WriteOnly))
            return;
        opener.write("#!/bin/sh\n");
        if (notePid)
            opener.write("echo $$ >> '" + QFile::encodeName(pidFile()) + "'\n");
        // One write per address: openers started together append whole lines.
        opener.write("printf '%s\\n' \"$1\" >> '" + QFile::encodeName(recordFile()) + "'\n");
        opener.write(script);
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    }

    static QStringList linesOf(const QString &path)
    {
        QFile record(path);
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString recordFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("opened")); }
    QString pidFile() const { return QDir(m_folder.path()).filePath(QStringLiteral("running")); }

    QTemporaryDir m_folder;
    QByteArray m_path;
};

// The system's xdg-open in its generic mode (no known desktop), at the pace
// of a busy machine: its look for a desktop (dbus-send) takes `slowMs` the
// first time. It knows only the test's folders of applications and
// settings, where `addHandler` puts a program that opens files, and no
// viewer or web browser of the machine's. Its helpers' stand-ins run
// first on its own PATH only.
class GenericDesktopOpener : public DesktopOpener
{
public:
    explicit GenericDesktopOpener(int slowMs)
        : DesktopOpener(script(QStandardPaths::findExecutable(QStringLiteral("xdg-open"))))
    {
        QDir(file(QString())).mkpath(QStringLiteral("helpers"));
        QDir(file(QString())).mkpath(QStringLiteral("config"));
        QDir(file(QString())).mkpath(QStringLiteral("data/applications"));
        // It sleeps in perl, a helper of the opener's own: nothing else runs
        // meanwhile, as while a busy machine runs a helper.
        helper("dbus-send", "if [ ! -e \"$0.ran\" ]; then\n    : > \"$0.ran\"\n"
                            "    perl -e 'select(undef, undef, undef, " + QByteArray::number(slowMs / 1000.0)
                                + ")'\nfi\nexit 1\n");
        for (const char *name : {"xprop", "mimetype", "run-mailcap", "mimeopen"})
            helper(name, "exit 1\n");
    }

    // Whether the slow helper has run.
    bool searched() const { return QFile::exists(file(QStringLiteral("helpers/dbus-send.ran"))); }

    // Files (plain text, and any file by its address) open with `program`.
    void addHandler(const QString &program)
    {
        QFile entry(file(QStringLiteral("data/applications/quintaro-test-viewer.desktop")));
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + QFile::encodeName(program)
                        + " %f\n");
        QFile list(file(QStringLiteral("config/mimeapps.list")));
        if (list.open(QIODevice::WriteOnly))
            list.write("[Default Applications]\ntext/plain=quintaro-test-viewer.desktop\n"
                       "x-scheme-handler/file=quintaro-test-viewer.desktop\n");
    }

private:
    static QByteArray script(const QString &system)
    {
        return "here=${0%/*}\n"
               "PATH=\"$here/helpers:$PATH\"\n"
               "XDG_CONFIG_HOME=\"$here/config\" XDG_CONFIG_DIRS=\"$here/config\"\n"
               "XDG_DATA_HOME=\"$here/data\" XDG_DATA_DIRS=\"$here/data\"\n"
               "BROWSER=quintaro-no-such-browser DISPLAY=${DISPLAY:-quintaro-test-display}\n"
               "export PATH XDG_CONFIG_HOME XDG_CONFIG_DIRS XDG_DATA_HOME XDG_DATA_DIRS BROWSER DISPLAY\n"
               "unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID\n"
               "unset MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG WAYLAND_DISPLAY\n"
               "exec '" + QFile::encodeName(system) + "' \"$1\"\n";
    }

    void helper(const char *name, const QByteArray &body)
    {
        QFile stand(file(QStringLiteral("helpers/") + QLatin1String(name)));
        if (!stand.open(QIODevice::WriteOnly))
            return;
        stand.write("#!/bin/sh\n" + body);
        stand.close();
        stand.setPermissions(stand.permissions() | QFileDevice::ExeOwner);
    }
};

// What came of an opening: whether its verdict came, and what it said.
struct OpeningOutcome
{
    bool told = false;
    bool opened = false;
    QString failure;
};

// Starts an opening through `open` and waits for its verdict; only a hang
// takes the limit.
inline OpeningOutcome outcomeOf(const std::function<void(const OpeningVerdict &)> &open)
{
    const auto outcome = std::make_shared<OpeningOutcome>();
    open([outcome](bool opened, const QString &failure) {
        outcome->told = true;
        outcome->opened = opened;
        outcome->failure = failure;
    });
    waitUntil([&] { return outcome->told; });
    return *outcome;
}
