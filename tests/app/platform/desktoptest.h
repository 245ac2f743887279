/*
 * Gives the platform tests a fixture that loads desktops from their own folder, and helpers that
 * turn posted events and log messages into values that are easy to compare.
 */
#pragma once

#include "logcapture.h"
#include "simulateddesktopfixture.h"

// The platform tests' desktop, with their fixtures under tests/data/platform.
class DesktopTest : public SimulatedDesktopTest
{
protected:
    void loadFixture(const QString &name) { loadDesktop("platform/" + name); }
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

    // The location uses QPointF's own equality, which allows for tiny rounding differences; the
    // other fields must match exactly.
    friend bool operator==(const EventRow &a, const EventRow &b)
    {
        return a.type == b.type && a.keyCode == b.keyCode && a.flags == b.flags
            && a.location == b.location && a.button == b.button && a.clickCount == b.clickCount;
    }
    // GoogleTest prints rows with this when a comparison fails. The stream is set back to decimal
    // because std::hex would otherwise stay in force.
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

// Number of log messages that contain the fragment.
inline int countContaining(const LogCapture &log, const QString &fragment)
{
    // The match is case-sensitive, and a message that holds the fragment twice counts once.
    return log.messages().filter(fragment).size();
}
