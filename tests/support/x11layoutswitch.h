#pragma once

// Another keyboard layout of the X server's (setxkbmap) for a test's
// length, and the U.S. one again afterwards. Each change waits until the
// key-code translation follows it: until the key left of X (key code 6)
// types what it types on that layout.

#include "eventloopwait.h"
#include "platform.h"

#include <QProcess>
#include <QString>

class X11LayoutSwitch
{
public:
    X11LayoutSwitch(const QString &layout, const QString &leftOfX) : m_set(apply(layout, leftOfX)) {}
    ~X11LayoutSwitch() { apply(QStringLiteral("us"), QStringLiteral("z")); }
    X11LayoutSwitch(const X11LayoutSwitch &) = delete;
    X11LayoutSwitch &operator=(const X11LayoutSwitch &) = delete;

    bool isSet() const { return m_set; }

private:
    static bool apply(const QString &layout, const QString &leftOfX)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0
            && waitUntil([&] { return nativeKeyCodeToStringRepresentation(6) == leftOfX; }, 60000);
    }

    bool m_set;
};
