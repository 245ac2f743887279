#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Records every Qt log message while it lives (from any thread) and restores
// the previous handler afterwards. One capture at a time.
class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // Those of that type alone.
    QStringList messages(QtMsgType type) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
        m_types.clear();
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (LogCapture *capture = current()) {
            std::lock_guard<std::mutex> lock(capture->m_mutex);
            capture->m_messages.append(message);
            capture->m_types.append(type);
        }
    }

    mutable std::mutex m_mutex;
    QStringList m_messages;
    QList<QtMsgType> m_types;
    QtMessageHandler m_previous = nullptr;
};
