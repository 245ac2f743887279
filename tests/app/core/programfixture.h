#pragma once

// The quintaro program as a user starts it: a first instance with a private
// home, runtime and temporary folder (so it never meets a user's running
// instance and leaves no lock behind), driven by later invocations. The
// first instance runs on the offscreen platform unless a test says
// otherwise.

#include "applicationidentity.h"
#include "corefixture.h"
#include "filetrailers.h"
#include "processstate.h"
#include "qtlocalpeer.h"
#include "testenvironment.h"
#include "tiedprocess.h"
#include "wireclient.h"
#include "eventloopwait.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

// `environment` with the test's hold points preloaded (holdpoints_preload.c)
// and its `variable` set to `value`.
inline QProcessEnvironment withHoldPoint(QProcessEnvironment environment, const QString &variable,
                                         const QString &value)
{
    environment.insert("LD_PRELOAD", HOLD_POINTS_LIBRARY);
    environment.insert(variable, value);
    return environment;
}

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class Program : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(sockets.isValid());
        runtime = sockets.filePath("runtime");
        QDir().mkpath(runtime + "/quintaro");
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(runtime + "/quintaro",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        // Also the fallback of the single-instance folder stays private.
        temporary = sockets.filePath("tmp");
        QDir().mkpath(temporary);
        environment.insert("TMPDIR", temporary);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DISPLAY");
        preferences().setValue("firstTimeLaunch", false);
    }

    void TearDown() override
    {
        // A test that met the unexpected shows what the instance said.
        if (HasFailure() && !first.program().isEmpty()) {
            const QByteArray state = firstInstanceState().toLocal8Bit();
            const QByteArray log = firstInstanceLog().toLocal8Bit();
            std::fprintf(stderr, "The first instance %s. Its standard error:\n%s\n", state.constData(),
                         log.constData());
        }
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(10000);
        }
        CoreFixture::TearDown();
    }

    QSettings preferences() const
    {
        return QSettings(home.filePath(".config/nordwell/quintaro.conf"), QSettings::IniFormat);
    }

    // Adds the macro to the library of the project saved at `path`.
    static void addMacro(const QString &path, NWMacroAction *macro)
    {
        NWProject project(path);
        QString source;
        bool valid = false;
        ASSERT_EQ(project.load(source, valid), 0);
        project.actionLibrary()->addItem(macro);
        ASSERT_EQ(project.save(), NoError);
    }

    // Starts the first instance with these projects to reopen (the last one
    // active), and these arguments, and waits until it listens.
    void startFirstInstance(const QStringList &projects = {}, const QStringList &arguments = {})
    {
        {
            QSettings settings = preferences();
            settings.setValue("lastOpenedProjects", projects);
        }
        restartFirstInstance(arguments);
    }

    // Starts the first instance again with the preferences the last one left
    // and waits until it listens.
    void restartFirstInstance(const QStringList &arguments = {})
    {
        firstLog.clear();
        QFileSystemWatcher watcher({runtime + "/quintaro"});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
        first.setProcessEnvironment(environment);
        if (launcher.isEmpty())
            first.start(QUINTARO_PROGRAM, arguments);
        else
            first.start(launcher.first(), launcher.mid(1) + QStringList{QUINTARO_PROGRAM} + arguments);
        ASSERT_TRUE(first.waitForStarted(10000));
        auto listening = [this] {
            return QDir(runtime + "/quintaro").entryInfoList(QDir::System).size() > 0;
        };
        while (!listening() && first.state() == QProcess::Running)
            ASSERT_TRUE(changed.wait(hangTimeoutMs)) << "the first instance never listened";
        ASSERT_TRUE(listening()) << first.readAllStandardError().constData();
    }

    Result run(const QStringList &arguments, int timeoutMs = 60000)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QUINTARO_PROGRAM, arguments);
        Result result;
        if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // One request straight on the first instance's socket, as a script
    // would send it; the reply, or a null array.
    QByteArray request(const QJsonArray &commands)
    {
        QLocalSocket socket;
        socket.connectToServer(runtime + "/quintaro/"
                               + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier));
        // Only a hang keeps a loaded machine's answer so long.
        const int hangMs = 30000;
        if (!socket.waitForConnected(hangMs))
            return QByteArray();
        socket.write(wireFrame(QJsonDocument(commands).toJson()));
        QByteArray bytes;
        while (bytes.size() < 3 + 4 || framePayload(bytes.mid(3)).isNull()) {
            if (!socket.waitForReadyRead(hangMs))
                return QByteArray();
            bytes += socket.readAll();
        }
        return bytes.startsWith("ack") ? framePayload(bytes.mid(3)) : QByteArray();
    }

    // A macro file signed as the program signs its files, holding as many
    // comments as a run holds, each with `text`, its lines ended by
    // `lineEnd`: one that the program takes long to read. A text of
    // textReadByQSettings leaves its reading to QSettings, which cannot be
    // stopped.
    // A last action of another `kind` makes the macro one that is refused
    // once it has been read (a kind the program does not know) or that
    // fails; fewer comments (`count`) one that runs in a moment.
    QString writeBigMacroFile(const QString &name, const QByteArray &text, const QByteArray &lineEnd = "\n",
                              const QByteArray &kind = "comment", int count = 99000)
    {
        QByteArray bytes = "[General]\ninfo=\nname=" + name.toUtf8() + "\n\n[actions]\n";
        for (int i = 0; i < count; ++i) {
            const QByteArray index = QByteArray::number(i);
            bytes += index + "\\failureAction=0\n" + index + "\\name=" + (i + 1 < count ? "comment" : kind) + "\n"
                + index + "\\options\\text=" + text + "\n";
        }
        appendSourceHashToData(bytes);
        appendChecksumToData(bytes);
        bytes.replace("\n", lineEnd);
        const QString path = home.filePath(name + QStringLiteral(".qnmacro"));
        EXPECT_EQ(writeWholeFile(path, bytes), NoError);
        return path;
    }

    // A comment's text of about `size` bytes in a form that only QSettings
    // reads (an "@" form that it takes loosely, as text).
    static QByteArray textReadByQSettings(int size)
    {
        return "@Point(" + QByteArray(size, 'c') + ")";
    }

    // The first instance's resident memory in kB.
    qint64 residentKilobytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(first.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // Everything the first instance has logged so far.
    QString firstInstanceLog()
    {
        // What the pipe holds, also where no event loop has run to read it.
        if (first.state() == QProcess::Running)
            QCoreApplication::processEvents();
        firstLog += QString::fromLocal8Bit(first.readAllStandardError());
        return firstLog;
    }

    // Whether the first instance runs, or how it ended.
    QString firstInstanceState()
    {
        if (first.state() != QProcess::NotRunning && !first.waitForFinished(0))
            return QStringLiteral("runs");
        if (first.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("ended by a signal");
        return QStringLiteral("ended with %1").arg(first.exitCode());
    }

    // Whether the reply is an answer of the first instance (it begins with
    // `prefix`); if not, what it was and how the instance is.
    ::testing::AssertionResult answered(const QByteArray &reply, const char *prefix = "json:")
    {
        if (reply.startsWith(prefix))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the first instance, which " << qPrintable(firstInstanceState())
                                             << ", answered \"" << reply.left(200).constData() << "\"";
    }

    QTemporaryDir home;
    // The runtime and temporary folders of the program: short, for its socket.
    QTemporaryDir sockets{QLatin1String(socketFolderTemplate)};
    QString runtime;
    QString temporary;
    QProcessEnvironment environment;
    // Where set, the program and argument that start the first instance, as
    // a script does: the program's path and arguments follow them.
    QStringList launcher;
    TiedProcess first;
    QString firstLog;
};

