#pragma once

// The GTK 3 window with a text entry (gtkfixture/gtkentryfixture.py) as a
// running process: on an X server, or in a Wayland session on XWayland or as
// a Wayland client. Waits turn the event loop and are bounded.

#include "accessiblefixtureprocess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class WestonSession;

class GtkEntryWindow
{
public:
    // Starts it and waits until its window shows.
    bool start(const WestonSession &session, const QString &title, bool wayland, bool maximized,
               QString *error = nullptr);
    // The same on the display that `environment` names, as an X11 client.
    bool start(const QProcessEnvironment &environment, const QString &title, QString *error = nullptr);
    void stop() { m_process.stop(); }

    // Whether it has the keyboard, as it was told last.
    bool isActive() const;
    bool becomesActive();
    bool becomesInactive();

    // What the entry holds once what was sent to it has been handled.
    QString text();
    // The presses of the pointer that reached it so far.
    int presses() const;
    // Its X window (on XWayland).
    unsigned long window() const;

private:
    // The last line that is one of `words` or begins with one of them and
    // a blank.
    QString lastOf(const QStringList &words) const;

    AccessibleFixtureProcess m_process;
};
