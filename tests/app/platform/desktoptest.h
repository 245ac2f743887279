#pragma once

#include "platform.h"
#include "simulateddesktop.h"
#include "testdata.h"

#include <gtest/gtest.h>

// A fresh simulated desktop, installed as the platform backend for the test.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
    }

    void TearDown() override
    {
        deinitializeKeycodeTranslation();
        setPlatformBackend(nullptr);
    }

    void loadFixture(const QString &name)
    {
        QString error;
        ASSERT_TRUE(desktop.loadFixture(testDataPath("platform/" + name), &error)) << qPrintable(error);
    }

    SimulatedDesktop desktop;
};

// Compact form of one posted event for entry-by-entry comparison.
struct EventRow
{
    int type;
    int keyCode;
    quint64 flags;
    QPointF location;
    int button;
    int clickCount;

    friend bool operator==(const EventRow &a, const EventRow &b)
    {
        return a.type == b.type && a.keyCode == b.keyCode && a.flags == b.flags
            && a.location == b.location && a.button == b.button && a.clickCount == b.clickCount;
    }
    friend std::ostream &operator<<(std::ostream &os, const EventRow &r)
    {
        return os << "{type " << r.type << ", key " << r.keyCode << ", flags 0x" << std::hex
                  << r.flags << std::dec << ", at " << r.location.x() << "," << r.location.y()
                  << ", button " << r.button << ", clicks " << r.clickCount << "}";
    }
};

inline std::vector<EventRow> eventRows(const QList<PostedEvent> &events)
{
    std::vector<EventRow> rows;
    for (const PostedEvent &e : events)
        rows.push_back({e.type, e.keyCode, e.flags, e.location, e.button, e.clickCount});
    return rows;
}

// Collects the log messages written while it lives.
class LogCapture
{
public:
    LogCapture() { m_previous = qInstallMessageHandler(&LogCapture::handler); instance() = this; }
    ~LogCapture() { qInstallMessageHandler(m_previous); instance() = nullptr; }

    QStringList messages() const { return m_messages; }
    int count(const QString &fragment) const
    {
        int n = 0;
        for (const QString &m : m_messages)
            n += m.contains(fragment) ? 1 : 0;
        return n;
    }

private:
    static LogCapture *&instance() { static LogCapture *c = nullptr; return c; }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (instance())
            instance()->m_messages << message;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};
