#pragma once

// The accessible fixture application (accessiblefixture/) as a running
// process: what it reports, line by line, and the commands it takes. Waits
// turn the event loop and are bounded; it ends with the test's process.

#include "eventloopwait.h"
#include "tiedprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRect>
#include <QStringList>
#include <QTimer>

class AccessibleFixtureProcess
{
public:
    ~AccessibleFixtureProcess() { stop(); }

    // Starts it and waits until it has shown its window.
    bool start(const QString &program, const QStringList &arguments = {}, QString *error = nullptr,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000) || !waitForLine(QStringLiteral("ready"), hangTimeoutMs)) {
            if (error)
                *error = QStringLiteral("the fixture did not start: ") + m_process.errorString();
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();   // it quits at the end of its input
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int pid() const { return int(m_process.processId()); }

    // Whether a line equal to `line` came (or comes within the time), from
    // the line numbered `from` on.
    bool waitForLine(const QString &line, int timeoutMs = hangTimeoutMs, int from = 0)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_lines.indexOf(line, from) < 0) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    // Sends a command and waits for its answer, not that of an earlier one.
    bool command(const QString &command) { return answered(command, send(command)); }

    // Sends a command without waiting; the number of the line from which
    // its answer is looked for.
    int send(const QString &command)
    {
        const int sent = int(m_lines.size());
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(hangTimeoutMs);
        return sent;
    }

    // Whether the command sent so has been answered (or is within the time).
    bool answered(const QString &command, int sent)
    {
        return waitForLine(QStringLiteral("ok ") + command, hangTimeoutMs, sent);
    }

    // The last reported screen frame of a widget (by object name).
    QRect geometry(const QString &name) const
    {
        for (int i = m_lines.size() - 1; i >= 0; --i) {
            const QStringList parts = m_lines.at(i).split(QLatin1Char(' '));
            if (parts.size() == 6 && parts.at(0) == QLatin1String("geometry") && parts.at(1) == name)
                return QRect(parts.at(2).toInt(), parts.at(3).toInt(), parts.at(4).toInt(), parts.at(5).toInt());
        }
        return {};
    }

    QStringList lines() const { return m_lines; }
    void clearLines() { m_lines.clear(); }

private:
    TiedProcess m_process;
    QStringList m_lines;
};
