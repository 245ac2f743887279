#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <optional>
#include <random>

// Runs a command-line tool with the given standard input; its standard output
// when it ran and exited with 0, nothing otherwise.
inline std::optional<QByteArray> runTool(const QString &program, const QStringList &args,
                                         const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

inline QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 engine(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(engine() & 0xff);
    return bytes;
}
