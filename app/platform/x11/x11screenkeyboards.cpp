// The on-screen keyboards of a Linux desktop: a separate keyboard program
// (a setting: a .desktop id, a command or a path; "onboard" by default),
// found and watched through its windows (EWMH: the client list, their class
// and hidden state), and the desktop's own screen keyboard where it has one
// (GNOME's accessibility setting). Whether a keyboard shows is asked of it
// each time.

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "apppreferences.h"
#include "desktopentry.h"
#include "processlookup.h"
#include "x11desktop_p.h"
#include "x11gsettings.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace {

const char screenKeyboardSchema[] = "org.gnome.desktop.a11y.applications";
const char screenKeyboardKey[] = "screen-keyboard-enabled";

// How long a started keyboard program has to show its window: while it
// runs, a minute (a busy machine takes many seconds to start one; one that
// shows none in a minute is stuck); once it has ended (a launcher that
// handed the keyboard on, or one that failed), ten seconds from its start.
constexpr int programWindowTimeoutMs = 60000;
constexpr int endedProgramWindowTimeoutMs = 10000;
constexpr int programWindowPollMs = 100;

QString keyboardProgramSetting()
{
    return appSettingValue(QStringLiteral("onScreenKeyboardProgram"), QStringLiteral("onboard")).toString().trimmed();
}

bool desktopIsGnome()
{
    const QStringList desktops = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    for (const QString &desktop : desktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString warned(const QString &failure)
{
    qWarning().noquote() << failure;
    return failure;
}

} // namespace

struct X11Desktop::KeyboardProgram
{
    QString name;         // as the setting names it
    QString launchPath;   // its .desktop file or executable; empty when not found
    QStringList classes;  // window classes that are its windows
};

X11Desktop::KeyboardProgram X11Desktop::keyboardProgram() const
{
    KeyboardProgram program;
    program.name = keyboardProgramSetting();
    const QString &name = program.name;
    if (name.isEmpty())
        return program;
    QString entry;
    if (name.endsWith(QLatin1String(".desktop")) && QFileInfo(name).isAbsolute())
        entry = QFileInfo::exists(name) ? name : QString();
    else if (!name.contains(QLatin1Char('/')))
        entry = absolutePathForAppBundleWithIdentifier(name);
    if (!entry.endsWith(QLatin1String(".desktop")))
        entry.clear();
    QString executable;
    if (!entry.isEmpty()) {
        const QMap<QString, QString> keys = readDesktopEntryGroup(entry);
        program.classes << keys.value(QStringLiteral("StartupWMClass"))
                        << QFileInfo(desktopEntryProgram(keys.value(QStringLiteral("Exec")))).fileName()
                        << QFileInfo(entry).completeBaseName();
        program.launchPath = entry;
    } else if (QFileInfo(name).isAbsolute()) {
        executable = QFileInfo(name).isExecutable() && QFileInfo(name).isFile() ? name : QString();
    } else {
        executable = QStandardPaths::findExecutable(name);
    }
    if (program.launchPath.isEmpty())
        program.launchPath = executable;
    program.classes << QFileInfo(name).fileName();
    program.classes.removeAll(QString());
    program.classes.removeDuplicates();
    return program;
}

// The client windows whose class names the program; `visible` when one of
// them is not hidden (minimised).
QList<unsigned long> X11Desktop::keyboardWindows(const KeyboardProgram &program, bool &visible) const
{
    QList<unsigned long> found;
    visible = false;
    std::lock_guard<std::mutex> lock(d->requestMutex);
    Display *display = d->requests;
    const Window root = DefaultRootWindow(display);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    const auto values = [display](Window window, const char *property, Atom type) {
        return x11PropertyValues(display, window, XInternAtom(display, property, False), type);
    };
    X11ErrorTrap trap(display);   // a window that goes meanwhile is no error
    for (unsigned long window : values(root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        XClassHint hint = {nullptr, nullptr};
        if (!XGetClassHint(display, Window(window), &hint))
            continue;
        const QString instance = QString::fromLocal8Bit(hint.res_name);
        const QString cls = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
        bool ours = false;
        for (const QString &name : program.classes) {
            ours = ours || name.compare(instance, Qt::CaseInsensitive) == 0
                || name.compare(cls, Qt::CaseInsensitive) == 0;
        }
        if (!ours)
            continue;
        found << window;
        const std::vector<unsigned long> states = values(Window(window), "_NET_WM_STATE", XA_ATOM);
        visible = visible || std::find(states.begin(), states.end(), hidden) == states.end();
    }
    trap.sync();
    return found;
}

std::optional<bool> X11Desktop::desktopKeyboardProgramInstalled() const
{
    return !keyboardProgram().launchPath.isEmpty();
}

std::optional<QString> X11Desktop::desktopKeyboardProgramName() const
{
    const KeyboardProgram program = keyboardProgram();
    if (program.launchPath.endsWith(QLatin1String(".desktop"))) {
        const QString name = readDesktopEntryGroup(program.launchPath).value(QStringLiteral("Name"));
        if (!name.isEmpty())
            return name;
    }
    if (program.name.isEmpty())
        return QCoreApplication::translate("QObject", "On-screen keyboard");
    return QFileInfo(program.name).fileName();
}

// GNOME's screen keyboard where the desktop is GNOME, else the keyboard
// program.
std::optional<QString> X11Desktop::desktopScreenKeyboardName() const
{
    return QCoreApplication::translate("QObject", "Desktop screen keyboard");
}

bool X11Desktop::toggleDesktopOnScreenKeyboard(int type, const std::function<void(const QString &)> &done)
{
    if (!isValid() || type < 0 || type > 2)
        return false;
    x11RunOnMainThread(d->context.get(), [this, type, done] {
        // The system's keyboards are the desktop's own where it has one.
        if (type != 1 && desktopIsGnome()) {
            if (const std::optional<bool> enabled = gsettingsBoolean(screenKeyboardSchema, screenKeyboardKey)) {
                if (setGsettingsBoolean(screenKeyboardSchema, screenKeyboardKey, !*enabled))
                    done(QString());
                else
                    done(warned(QCoreApplication::translate(
                        "QObject", "Error: the desktop's screen keyboard setting cannot be changed")));
                return;
            }
        }
        toggleKeyboardProgram(done);
    });
    return true;
}

void X11Desktop::toggleKeyboardProgram(const std::function<void(const QString &)> &done)
{
    const KeyboardProgram program = keyboardProgram();
    bool visible = false;
    const QList<unsigned long> windows = keyboardWindows(program, visible);
    if (!windows.isEmpty()) {
        std::lock_guard<std::mutex> lock(d->requestMutex);
        Display *display = d->requests;
        for (unsigned long window : windows) {
            if (visible) {
                XIconifyWindow(display, Window(window), DefaultScreen(display));
            } else {
                // Shown again (from a pager, source 2), where it was.
                XEvent event = {};
                event.xclient.type = ClientMessage;
                event.xclient.window = Window(window);
                event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = 2;
                XSendEvent(display, DefaultRootWindow(display), False,
                           SubstructureRedirectMask | SubstructureNotifyMask, &event);
            }
        }
        XFlush(display);
        done(QString());
        return;
    }
    if (d->keyboardProgramStarting) {
        qDebug() << "NB: the on-screen keyboard" << program.name << "is still starting";
        done(QString());
        return;
    }
    if (program.launchPath.isEmpty()) {
        done(warned(QCoreApplication::translate("QObject", "Cannot find %1").arg(program.name)));
        return;
    }
    qint64 pid = 0;
    if (!startApplication(program.launchPath, &pid)) {
        done(warned(QCoreApplication::translate("QObject", "Cannot launch %1. Error: ").arg(program.name)
                    + QCoreApplication::translate("QObject", "The application could not be launched.")));
        return;
    }
    // Started: done once its window is there.
    d->keyboardProgramStarting = true;
    auto *timer = new QTimer(d->context.get());
    const auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, elapsed, program, pid, done] {
        bool shown = false;
        const bool found = !keyboardWindows(program, shown).isEmpty();
        const int limitMs = processRuns(int(pid)) ? programWindowTimeoutMs : endedProgramWindowTimeoutMs;
        if (!found && elapsed->elapsed() < limitMs)
            return;
        d->keyboardProgramStarting = false;
        timer->deleteLater();
        if (found)
            done(QString());
        else
            done(warned(QCoreApplication::translate("QObject", "Cannot launch %1. Error: no window of it appeared")
                            .arg(program.name)));
    });
    timer->start(programWindowPollMs);
}
