#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Records every Qt log message while it lives (from any thread) and restores
// the previous handler afterwards. One capture at a time: a message that
// another thread logs while the capture ends is recorded before it ends, or
// not at all.
class LogCapture
{
public:
    LogCapture()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex());
            current() = this;
        }
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        const std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const
    {
        const std::lock_guard<std::mutex> lock(mutex());
        return m_messages;
    }
    // Those of that type alone.
    QStringList messages(QtMsgType type) const
    {
        const std::lock_guard<std::mutex> lock(mutex());
        QStringList ofType;
        for (int i = 0; i < m_messages.size(); ++i) {
            if (m_types.at(i) == type)
                ofType.append(m_messages.at(i));
        }
        return ofType;
    }
    int count(const QString &message) const { return messages().count(message); }
    bool contains(const QString &message) const { return count(message) > 0; }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        m_messages.clear();
        m_types.clear();
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    // Guards the current capture and its records.
    static std::mutex &mutex()
    {
        static std::mutex guard;
        return guard;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        const std::lock_guard<std::mutex> lock(mutex());
        if (LogCapture *capture = current()) {
            capture->m_messages.append(message);
            capture->m_types.append(type);
        }
    }

    QStringList m_messages;
    QList<QtMsgType> m_types;
    QtMessageHandler m_previous = nullptr;
};
