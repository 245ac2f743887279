#pragma once

// The commands that a test writes to a fixture application's standard
// input, a line each, handed over on the main thread; the application quits
// at the end of its input.

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

#include <unistd.h>

// Whether the input has ended. Once it has, exec() of a dialog returns at
// once: a loop that shows one again and again ends then too, or it spins
// after the test has gone.
inline bool &inputEnded()
{
    static bool ended = false;
    return ended;
}

inline void takeCommands(const std::function<void(const QString &line)> &handle)
{
    auto *commands = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(commands, &QSocketNotifier::activated, [commands, pending, handle] {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            inputEnded() = true;
            commands->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, int(got));
        int end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            handle(line);
        }
    });
}
