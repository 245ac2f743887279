#pragma once

// A fixture program of a real toolkit (tests/support/gtk/: a calculator on
// GTK 3 or GTK 4 through PyGObject) as a running process on the session's
// display and D-Bus session. It speaks as the accessible fixture does (lines
// out, commands in; see gtk/fixture.py) and gives its widgets' frames
// relative to its X window (or to a pop-up's own, which it names), which
// this turns into screen coordinates with the X server's own answer. Waits
// turn the event loop and are bounded.

#include "accessiblefixtureprocess.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

typedef struct _XDisplay Display;

class GtkFixtureProcess
{
public:
    GtkFixtureProcess() = default;
    ~GtkFixtureProcess();
    GtkFixtureProcess(const GtkFixtureProcess &) = delete;
    GtkFixtureProcess &operator=(const GtkFixtureProcess &) = delete;

    // Starts the script (a file of tests/support/gtk/, or one given by its
    // path, which names its X window as they do) with the system's Python
    // and waits until its window shows and the accessibility bus publishes
    // its tree, with an object named `published` in it.
    bool start(const QString &script, const QStringList &arguments, const QString &published,
               QString *error = nullptr);
    void stop() { m_process.stop(); }

    int pid() const { return m_process.pid(); }
    unsigned long window() const { return m_window; }

    // Sends a command and waits for its answer.
    bool command(const QString &command);
    // Sends a command without waiting, and waits for the answer of one sent
    // so (as the accessible fixture's process does).
    int send(const QString &command) { return m_process.send(command); }
    bool answered(const QString &command, int sent) { return m_process.answered(command, sent); }
    bool waitForLine(const QString &line, int timeoutMs = hangTimeoutMs) { return m_process.waitForLine(line, timeoutMs); }
    QStringList lines() const { return m_process.lines(); }
    void clearLines() { m_process.clearLines(); }

    // Where a named widget is on screen now; null when it is not known.
    QRect geometry(const QString &name);
    // Where the X window is on screen now, and its size.
    QRect windowRect() const;
    // Asks the window manager to put the window's outer corner at `topLeft`,
    // and waits until it is there.
    bool moveTo(const QPoint &topLeft);

    // Whether the accessibility bus publishes a tree of the process with an
    // object of that name in it.
    bool treeHolds(const QString &name) const;

private:
    QRect windowRect(unsigned long window) const;

    AccessibleFixtureProcess m_process;
    unsigned long m_window = 0;
    Display *m_display = nullptr;
};
