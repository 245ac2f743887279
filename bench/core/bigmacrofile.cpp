// A big macro file run with -f while a client keeps asking: the slowest
// answer to the client and the running instance's memory at its peak, for
// files of comments (refused above the action limit) and a message box of
// 1 MiB of text. Run by hand: bench_big_macro_file
#include "applicationidentity.h"
#include "filetrailers.h"
#include "qtlocalpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>

namespace {

// Reads one number from the process's status file. The field is passed with its colon: for
// "VmRSS:" the line "VmRSS:   1234 kB" gives 1234. The result is -1 when the file can't be opened
// or has no such line.
qint64 statusKilobytes(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One listMenus request on the instance's socket; its answer time in ms, or
// -1 without an answer.
qint64 askListMenus(const QString &socketPath)
{
    // Started before the connection is made, so an instance too busy to accept it shows in the
    // time as well.
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(120000))
        return -1;
    const QByteArray json = QJsonDocument(QJsonArray{QJsonObject{{"command", "listMenus"}}}).toJson();
    // The request is a 4-byte big-endian length followed by the JSON; 40 bytes of JSON are
    // preceded by 00 00 00 28.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(json.size()), frame.data());
    socket.write(frame + json);
    QByteArray bytes;
    // The answer has a 7-byte header with its payload length, big-endian, at offset 3; a payload
    // of 100 bytes is complete at 107. The first test keeps the length from being read before the
    // header has arrived.
    while (bytes.size() < 7 || bytes.size() < 7 + int(qFromBigEndian<quint32>(bytes.constData() + 3))) {
        if (!socket.waitForReadyRead(120000))
            return -1;
        bytes += socket.readAll();
    }
    return clock.elapsed();
}

QString signedMacro(const QString &path, const QByteArray &actions)
{
    QByteArray text = "[General]\ninfo=\nname=Big\n\n[actions]\n" + actions;
    // The checksum is appended last, to data that already holds the source hash; the reverse order
    // would make a different file.
    appendSourceHashToData(text);
    appendChecksumToData(text);
    writeWholeFile(path, text);
    return path;
}

// Writes three lines for each action: index 0 gives 0\failureAction=0, 0\name=comment and
// 0\options\text=Comment 0.
QByteArray comments(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QByteArray index = QByteArray::number(i);
        text += index + "\\failureAction=0\n" + index + "\\name=comment\n" + index + "\\options\\text=Comment " + index
            + "\n";
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    const QString runtime = home.filePath("runtime");
    QDir().mkpath(runtime + "/quintaro");
    for (const QString &folder : {runtime, runtime + "/quintaro"})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Given to the instance and to each later client alike, so that the clients look in the same
    // runtime folder; this process's own environment stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess instance;
    instance.setProcessEnvironment(environment);
    instance.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    instance.start(QUINTARO_PROGRAM, QStringList());
    const QString socketPath =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    // waitForFinished(50) is the pause between two looks for the socket, and it also ends the loop
    // when the instance exits meanwhile.
    while (!QFileInfo::exists(socketPath) && instance.waitForFinished(50) == false) {
    }
    // One answered request shows that the instance is serving before anything is measured.
    if (askListMenus(socketPath) < 0)
        return 1;

    // With wait set, the client is run with -w as well.
    struct File { const char *name; QByteArray actions; bool wait; };
    const File files[] = {
        {"comments 50,000", comments(50000), false},
        {"comments 300,000", comments(300000), false},
        {"comments 1,000,000", comments(1000000), false},
        {"message box of 1 MiB", "0\\failureAction=0\n0\\name=messageBox\n0\\options\\text=" + QByteArray(1 << 20, 'm')
                                     + "\n",
         true},
    };
    std::printf("%-22s %10s %8s %14s %12s %10s %s\n", "file", "size MB", "asked", "slowest ms", "peak +MB",
                "exit", "");
    for (const File &file : files) {
        const QString path = signedMacro(home.filePath(QStringLiteral("big.qnmacro")), file.actions);
        // Writing 5 to clear_refs makes Linux reset VmHWM to the current resident size; without it
        // the peak of an earlier file would be reported for a later one.
        QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(instance.processId()));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");
        // Closing flushes the buffered write, so the reset happens before the starting size is
        // read.
        clearRefs.close();
        const qint64 before = statusKilobytes(instance.processId(), "VmRSS:");
        QProcess run;
        run.setProcessEnvironment(environment);
        // The queued run of a macro that is taken is not waited for.
        run.start(QUINTARO_PROGRAM, file.wait ? QStringList{"-f", path, "-w", "-s"} : QStringList{"-f", path, "-s"});
        run.waitForStarted();
        int asked = 0;
        qint64 slowest = 0;
        do {
            const qint64 ms = askListMenus(socketPath);
            // 999999 marks a request without an answer; qMax keeps a later, quicker answer from
            // hiding it.
            slowest = ms < 0 ? 999999 : qMax(slowest, ms);
            ++asked;
        } while (!run.waitForFinished(0));
        const qint64 peak = statusKilobytes(instance.processId(), "VmHWM:");
        const QByteArray err = run.readAllStandardError().trimmed();
        // Kilobytes divided by 1024 give the growth in MB: from 80,000 to a peak of 131,200 is
        // 50.0. Only the last 100 bytes of the error output are shown.
        std::printf("%-22s %10.1f %8d %14lld %12.1f %10d %s\n", file.name, QFileInfo(path).size() / 1048576.0, asked,
                    slowest, (peak - before) / 1024.0, run.exitCode(), err.right(100).constData());
        // Shows each row as soon as it is measured, also when the output goes to a pipe or a file.
        std::fflush(stdout);
        // The run of a macro that was taken ends before the next file.
        QProcess cancel;
        cancel.setProcessEnvironment(environment);
        cancel.start(QUINTARO_PROGRAM, {"-x"});
        cancel.waitForFinished(60000);
    }
    instance.terminate();
    instance.waitForFinished(60000);
    return 0;
}
