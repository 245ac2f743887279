// The quintaro program on a real X server with a window manager (run under
// Xvfb by the app_core_x11_program test), as a user sees it: what each
// window shows is read from the screen with one GetImage of the root
// window, never from the window's own contents, and kept in
// $QUINTARO_TEST_ARTIFACTS.

#include "desktopopener.h"
#include "eventloopwait.h"
#include "gtkentrywindow.h"
#include "programfixture.h"
#include "testdata.h"
#include "xserver.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A viewable top-level window of the program, its client window where the
// window manager framed it.
struct ProgramWindow
{
    Window id = 0;
    QString title;
    QRect rect;
    bool popup = false;
};

class X11Program : public Program
{
protected:
    static constexpr int hangMs = hangTimeoutMs;

    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        Program::SetUp();
        QString error;
        ASSERT_TRUE(windowManager.start(&error)) << qPrintable(error);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        // No JACK server: MIDI starts on the ALSA sequencer, or says that it
        // could not be set up where there is none.
        environment.insert("JACK_DEFAULT_SERVER", "quintaro-no-such-server");
        // A first launch: the program opens its menu editor by itself.
        preferences().remove("firstTimeLaunch");
    }

    void TearDown() override
    {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(10000);
        }
        Program::TearDown();
        if (display)
            XCloseDisplay(display);
    }

    // Starts the first instance past its first launch, with the desktop's
    // accessibility bus as a user's has it.
    void startOnAUsersDesktop(const QStringList &projects)
    {
        QString error;
        ASSERT_TRUE(bus.start(&error)) << qPrintable(error);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        preferences().setValue("firstTimeLaunch", false);
        startFirstInstance(projects);
    }

    // Changes the menu `name` of the project saved at `path`.
    static void changeMenu(const QString &path, const QString &name, const std::function<void(NWMenu &)> &change)
    {
        NWProject project(path);
        QString source;
        bool valid = false;
        ASSERT_EQ(project.load(source, valid), 0);
        NWMenu *menu = project.menus().value(name);
        ASSERT_TRUE(menu);
        change(*menu);
        ASSERT_EQ(project.save(), NoError);
    }

    QList<ProgramWindow> programWindows() const
    {
        QList<ProgramWindow> windows;
        collect(DefaultRootWindow(display), 0, windows);
        return windows;
    }

    // Waits for a window of the program not among `known` that `wanted`
    // accepts.
    ProgramWindow newWindow(const QList<ProgramWindow> &known,
                            const std::function<bool(const ProgramWindow &)> &wanted) const
    {
        ProgramWindow found;
        (void)QTest::qWaitFor([&] {
            for (const ProgramWindow &window : programWindows()) {
                const bool seen = std::any_of(known.begin(), known.end(),
                                              [&](const ProgramWindow &k) { return k.id == window.id; });
                if (!seen && wanted(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        }, hangMs);
        return found;
    }

    // Asks the window to close, as the window manager's close button does.
    void close(const ProgramWindow &window) const
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window.id;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window.id, False, NoEventMask, &event);
        XSync(display, False);
    }

    // Waits for the window titled `title`, and where this machine has no
    // MIDI system for the box that says so, and closes whatever else the
    // start-up showed; zero when it never came.
    Window onlyWindowAfterStartUp(const QString &title) const
    {
        const ProgramWindow wanted = newWindow({}, [&](const ProgramWindow &window) { return window.title == title; });
        if (!wanted.id)
            return 0;
        if (!QFileInfo::exists(QStringLiteral("/dev/snd/seq"))
            && !newWindow({wanted}, [](const ProgramWindow &window) { return !window.popup; }).id)
            return 0;
        for (const ProgramWindow &window : programWindows()) {
            if (window.id != wanted.id && !window.popup)
                close(window);
        }
        return QTest::qWaitFor([&] { return programWindows().size() == 1; }, hangMs) ? wanted.id : 0;
    }

    void click(const QPoint &point) const
    {
        XTestFakeMotionEvent(display, DefaultScreen(display), point.x(), point.y(), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    // Presses the key, with `modifier` held where one is given.
    void press(KeySym key, KeySym modifier = NoSymbol) const
    {
        const KeyCode held = modifier != NoSymbol ? XKeysymToKeycode(display, modifier) : 0;
        if (held)
            XTestFakeKeyEvent(display, held, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(display, held, False, CurrentTime);
        XSync(display, False);
    }

    // Waits until keys pressed reach the program: one of its windows has the
    // input focus, and an open menu of it takes them from there whether or
    // not it holds the keyboard (a probe for a grab would take the keyboard
    // for a moment and could make the menu's own grab fail).
    bool keysReachTheProgram() const
    {
        return QTest::qWaitFor([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            const QList<ProgramWindow> windows = programWindows();
            return std::any_of(windows.begin(), windows.end(),
                               [focus](const ProgramWindow &window) { return window.id == focus; });
        }, hangMs);
    }

    // Clicks the editor's File menu open: the menu, a pop-up taller than any
    // tool tip, or none.
    ProgramWindow openFileMenuOf(const ProgramWindow &editor) const
    {
        const QList<ProgramWindow> known = programWindows();
        click(editor.rect.topLeft() + QPoint(15, 10));
        return newWindow(known, [](const ProgramWindow &window) { return window.popup && window.rect.height() > 100; });
    }

    // Opens the editor's File menu and goes two menus to the right, to
    // Windows, and its Log Window, by the keyboard; the log window shown, or
    // none.
    ProgramWindow openLogWindowFromTheMenuBarOf(const ProgramWindow &editor) const
    {
        const QList<ProgramWindow> known = programWindows();
        if (!openFileMenuOf(editor).id || !keysReachTheProgram())
            return {};
        press(XK_Right);
        press(XK_Right);
        press(XK_l);
        return newWindow(known, [](const ProgramWindow &window) { return window.title == QLatin1String("Quintaro Log"); });
    }

    // Whether the window of the program shows on the screen.
    bool onScreen(Window id) const
    {
        const QList<ProgramWindow> windows = programWindows();
        return std::any_of(windows.begin(), windows.end(), [id](const ProgramWindow &window) { return window.id == id; });
    }

    // The window as it is now (the window manager may have moved it).
    ProgramWindow current(const ProgramWindow &window) const
    {
        for (const ProgramWindow &now : programWindows()) {
            if (now.id == window.id)
                return now;
        }
        return window;
    }

    // Waits until the screen shows the window painted: mostly the light
    // background of a box or menu, with some dark text on it. A window
    // left unpainted shows black or what lay beneath. Where the window is
    // is asked each time: the window manager may still be placing it.
    bool shownPainted(const ProgramWindow &window, const QString &name) const
    {
        QImage picture;
        const auto painted = [&] {
            const QRect rect = current(window).rect;
            picture = QGuiApplication::primaryScreen()
                          ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
                          .toImage();
            int light = 0, dark = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const int grey = qGray(picture.pixel(x, y));
                    light += grey > 160;
                    dark += grey < 80;
                }
            }
            const int all = picture.width() * picture.height();
            return all > 0 && light > all / 2 && dark > all / 1000 && dark < all / 2;
        };
        const bool shown = QTest::qWaitFor(painted, 20000);
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
        return shown;
    }

    // A macro of one keystroke action that stops with an error where it
    // fails.
    static NWMacroAction *typingMacro(const char *name, const char *keys)
    {
        auto *macro = new NWMacroAction(QString::fromLatin1(name));
        macro->setActions(NWActionList({new NWAction("performKeystroke", "keystroke", QString::fromLatin1(keys),
                                                     NWAction::kFailureStopWithError)}));
        return macro;
    }

    // The program's window that takes no menu's place and was not among
    // `known`, titled as its boxes are.
    ProgramWindow newBox(const QList<ProgramWindow> &known) const
    {
        return newWindow(known, [](const ProgramWindow &window) {
            return !window.popup && window.title == QLatin1String("Quintaro");
        });
    }

    // Starts a GTK window with a text entry and gives it the keyboard, as
    // the user turns to it to type.
    bool startNotes(GtkEntryWindow &notes, QString *error)
    {
        if (!notes.start(environment, QStringLiteral("Notes"), error))
            return false;
        requestActivation(display, notes.window());
        return notes.becomesActive();
    }

    // Starts the program with the project, closes what its start showed
    // beside the menu editor, and starts the notes with the keyboard; false,
    // saying why in `error`, where one of them did not come.
    bool startBesideNotes(const QString &project, GtkEntryWindow &notes, QString *error)
    {
        startFirstInstance({project});
        const QString editor = QStringLiteral("Menu Editor: ") + QFileInfo(project).completeBaseName();
        if (::testing::Test::HasFatalFailure() || !onlyWindowAfterStartUp(editor)) {
            *error = QStringLiteral("no lone %1: %2").arg(editor, firstInstanceLog());
            return false;
        }
        return startNotes(notes, error);
    }

    // Runs the macro that types "Hello world" and waits for it: it types
    // into the notes whole, and they keep the keyboard.
    void typeHelloIntoTheNotes(GtkEntryWindow &notes, QString &typed)
    {
        const Result result = run({"-m", "Type Hello", "-w"});
        EXPECT_EQ(result.exitCode, 0) << result.err.constData();
        typed += QStringLiteral("Hello world");
        const QString text = notes.text();
        EXPECT_EQ(text, typed);
        // A later call sees only its own typing.
        typed = text;
        EXPECT_TRUE(notes.isActive());
    }

    WindowManager windowManager;
    Display *display = nullptr;
    QProcess client;
    DBusSession bus;

private:
    void collect(Window parent, int depth, QList<ProgramWindow> &windows) const
    {
        Window root, parentOfParent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            XClassHint hint = {};
            const bool ours = XGetClassHint(display, children[i], &hint) && hint.res_name
                && qstrcmp(hint.res_name, "quintaro") == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (ours) {
                ProgramWindow window;
                window.id = children[i];
                char *name = nullptr;
                if (XFetchName(display, children[i], &name) && name)
                    window.title = QString::fromLocal8Bit(name);
                XFree(name);
                int x = 0, y = 0;
                Window child;
                XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
                window.rect = QRect(x, y, attributes.width, attributes.height);
                window.popup = attributes.override_redirect;
                windows.append(window);
            } else if (depth == 0) {
                collect(children[i], depth + 1, windows);   // a window manager's frame
            }
        }
        XFree(children);
    }
};

} // namespace

TEST_F(X11Program, MenusAndBoxesOverTheMenuEditorArePaintedOnScreen)
{
    startFirstInstance();
    ProgramWindow editor = newWindow({}, [](const ProgramWindow &window) {
        return window.title == QLatin1String("Menu Editor (no open project)");
    });
    ASSERT_NE(editor.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(shownPainted(editor, QStringLiteral("program-menueditor")));
    // Whatever the start-up said is answered first.
    ASSERT_EQ(onlyWindowAfterStartUp(editor.title), editor.id);
    editor = current(editor);

    // The editor's File menu, dropped down over the editor.
    const ProgramWindow fileMenu = openFileMenuOf(editor);
    ASSERT_NE(fileMenu.id, 0u);
    EXPECT_TRUE(editor.rect.intersects(fileMenu.rect));
    EXPECT_TRUE(shownPainted(fileMenu, QStringLiteral("program-filemenu")));
    ASSERT_TRUE(keysReachTheProgram());
    press(XK_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindows().size() == 1; }, hangMs));

    // A failing request of the command line: its box opens over the editor.
    const QList<ProgramWindow> known = programWindows();
    client.setProcessEnvironment(environment);
    client.start(QUINTARO_PROGRAM, {"-m", "NoSuchMacro"});
    const ProgramWindow box = newWindow(known, [](const ProgramWindow &window) { return !window.popup; });
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_EQ(box.title, QStringLiteral("Quintaro"));
    EXPECT_TRUE(editor.rect.intersects(box.rect));
    EXPECT_TRUE(shownPainted(box, QStringLiteral("program-macronotfound")));
}

// The warning of a start without a MIDI system waits for the user while the
// first launch opens the menu editor beneath it. The screen shows the box
// itself: its warning sign, over the editor that has none.
TEST_F(X11Program, TheMidiWarningOfTheFirstStartIsPaintedOverTheMenuEditor)
{
    if (QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
        GTEST_SKIP() << "an ALSA sequencer: the start shows no MIDI warning";
    startFirstInstance();
    const ProgramWindow editor = newWindow({}, [](const ProgramWindow &window) {
        return window.title == QLatin1String("Menu Editor (no open project)");
    });
    ASSERT_NE(editor.id, 0u) << qPrintable(firstInstanceLog());
    const ProgramWindow box = newWindow({editor}, [](const ProgramWindow &window) {
        return !window.popup && window.title == QLatin1String("Quintaro");
    });
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(current(editor).rect.intersects(current(box).rect));
    EXPECT_TRUE(shownPainted(box, QStringLiteral("program-midiwarning")));

    // The sign may be painted after the rest of the box.
    int yellow = 0;
    (void)QTest::qWaitFor([&] {
        const QRect rect = current(box).rect;
        const QImage picture =
            QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
        yellow = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                yellow += colour.red() > 200 && colour.green() > 200 && colour.blue() < 100;
            }
        }
        return yellow > 100;
    }, hangMs);
    EXPECT_GT(yellow, 100);
}

TEST_F(X11Program, TheLauncherEntryBringsTheMacroEditorBackAndOpensProjectsAndTheMenuBarReplacesTheTray)
{
    // The command of the launcher entry, as a desktop runs it.
    QFile entry(QUINTARO_DESKTOP_ENTRY);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList exec;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    ASSERT_EQ(exec.value(0), QStringLiteral("quintaro"));
    ASSERT_EQ(exec.constLast(), QStringLiteral("%F"));
    const auto launch = [&](const QStringList &files) { return run(exec.mid(1, exec.size() - 2) + files); };

    // No tray host here: start-up opens the menu editor. The user closes it.
    startFirstInstance();
    ASSERT_NE(onlyWindowAfterStartUp(QStringLiteral("Menu Editor (no open project)")), 0u)
        << qPrintable(firstInstanceLog());
    ASSERT_FALSE(programWindows().isEmpty());
    close(programWindows().constFirst());
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindows().isEmpty(); }, hangMs)) << qPrintable(firstInstanceLog());

    // The launcher again: the macro editor shows.
    EXPECT_EQ(launch({}).exitCode, 0);
    const ProgramWindow editor = newWindow({}, [](const ProgramWindow &window) {
        return window.title == QLatin1String("Macro Editor (no open project)");
    });
    ASSERT_NE(editor.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(shownPainted(editor, QStringLiteral("program-launcher-macroeditor")));

    // With a project file: that project opens, and the editor shows it.
    const QString studio = writeProject("Studio", {{"Main"}});
    EXPECT_EQ(launch({studio}).exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return current(editor).title == QLatin1String("Macro Editor: Studio"); }, hangMs))
        << qPrintable(current(editor).title);
    EXPECT_TRUE(run({"--list-menus"}).out.contains(studio.toUtf8()));

    // The tray's log window is in the editor's menu bar.
    const ProgramWindow log = openLogWindowFromTheMenuBarOf(current(editor));
    ASSERT_NE(log.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(shownPainted(log, QStringLiteral("program-logwindow")));
}

namespace {

// The 32-bit values of a window's property.
QVector<unsigned long> propertyValues(Display *display, Window window, const char *name, Atom type)
{
    QVector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False, type, &actual,
                           &format, &count, &after, &data) == Success
        && data && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        values = QVector<unsigned long>(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

// A Linux start: the log speaks of this desktop only, the windows carry the
// program's own icon, and a window opened from a menu comes in front of the
// editor with the keyboard.
TEST_F(X11Program, WindowsCarryTheProgramsIconAndOneOpenedFromAMenuComesToTheFrontWithTheKeyboard)
{
    startFirstInstance();
    const Window editorId = onlyWindowAfterStartUp(QStringLiteral("Menu Editor (no open project)"));
    ASSERT_NE(editorId, 0u) << qPrintable(firstInstanceLog());
    ASSERT_FALSE(programWindows().isEmpty());
    const ProgramWindow editor = current(programWindows().constFirst());
    ASSERT_EQ(editor.id, editorId);
    const QString log = firstInstanceLog();
    for (const char *otherSystems : {"event tap", "accessibility permission"})
        EXPECT_FALSE(log.contains(QLatin1String(otherSystems))) << qPrintable(log);

    // The icon: width, height and the pixels, from 16 x 16 up.
    const QVector<unsigned long> icon = propertyValues(display, editorId, "_NET_WM_ICON", XA_CARDINAL);
    ASSERT_GE(icon.size(), 2 + 16 * 16);
    EXPECT_GE(icon.at(0), 16u);
    EXPECT_EQ(icon.at(0), icon.at(1));

    // Windows > Log Window of the editor's menu bar, by the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == editorId; }, hangMs));
    const ProgramWindow logWindow = openLogWindowFromTheMenuBarOf(editor);
    ASSERT_NE(logWindow.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == logWindow.id; }, hangMs))
        << "the active window is " << activeWindow(display);
    const QVector<unsigned long> stacking =
        propertyValues(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    EXPECT_GT(stacking.indexOf(logWindow.id), stacking.indexOf(editorId)) << "the log window lies beneath";
}

TEST_F(X11Program, ANewProjectLeftUnsavedIsNotReopenedAtTheNextStart)
{
    // The projects read and written, as developers see them.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    const QString kept = writeProject("Kept", {{"Main"}});
    startFirstInstance({kept});
    ASSERT_NE(onlyWindowAfterStartUp("Menu Editor: Kept"), 0u) << qPrintable(firstInstanceLog());
    ASSERT_FALSE(programWindows().isEmpty());
    const ProgramWindow editor = programWindows().constFirst();

    // File > New Project..., a name typed into the save dialog.
    QList<ProgramWindow> known = programWindows();
    ASSERT_NE(openFileMenuOf(editor).id, 0u);
    ASSERT_TRUE(keysReachTheProgram());
    press(XK_Down);
    press(XK_Return);
    const ProgramWindow dialog = newWindow(known, [](const ProgramWindow &window) {
        return window.title == QLatin1String("Select a location for the root of your project");
    });
    ASSERT_NE(dialog.id, 0u);
    // Typed once the dialog has the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == dialog.id; }, hangMs));
    for (const char key : QByteArray("scratch"))
        press(XStringToKeysym(QByteArray(1, key).constData()));
    press(XK_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<ProgramWindow> windows = programWindows();
        return std::any_of(windows.begin(), windows.end(), [](const ProgramWindow &window) {
            return window.title == QLatin1String("Menu Editor: scratch");
        });
    }, hangMs)) << qPrintable(firstInstanceLog());
    // The dialog starts beside the active project; the name takes the suffix
    // of project files.
    const QString scratch = QFileInfo(kept).dir().filePath("scratch.qnproj");
    const Result listed = run({"--list-menus"});
    EXPECT_EQ(listed.out.count(scratch.toUtf8()), 1) << listed.out.constData();
    EXPECT_FALSE(QFile::exists(scratch));

    // Quitting asks about the unsaved project; a second signal ends the
    // program without saving it.
    known = programWindows();
    first.terminate();
    ASSERT_NE(newWindow(known, [](const ProgramWindow &window) { return !window.popup; }).id, 0u);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(scratch));
    EXPECT_EQ(preferences().value("lastOpenedProjects").toStringList(), QStringList{kept});

    // The next start reopens the saved project only: no missing file to
    // report.
    restartFirstInstance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstInstanceLog().contains("Loading project: \"" + kept); }, hangMs))
        << qPrintable(firstInstanceLog());
    const Result menus = run({"--list-menus"});
    EXPECT_TRUE(menus.out.contains(kept.toUtf8())) << menus.out.constData();
    EXPECT_FALSE(menus.out.contains("scratch")) << menus.out.constData();
    EXPECT_FALSE(firstInstanceLog().contains(scratch)) << qPrintable(firstInstanceLog());
}

TEST_F(X11Program, AnErrorBoxMinimisedWithItsEditorComesBackWithTheNextFailedRequest)
{
    startFirstInstance();
    const Window editor = onlyWindowAfterStartUp(QStringLiteral("Menu Editor (no open project)"));
    ASSERT_NE(editor, 0u) << qPrintable(firstInstanceLog());
    QList<ProgramWindow> known = programWindows();
    EXPECT_EQ(run({"-m", "First"}).exitCode, 1);
    const ProgramWindow first = newWindow(known, [](const ProgramWindow &window) { return !window.popup; });
    ASSERT_NE(first.id, 0u) << qPrintable(firstInstanceLog());
    // Shown whole, and the program answers the next request.
    EXPECT_TRUE(shownPainted(first, QStringLiteral("program-macronotfound-first")));
    EXPECT_EQ(run({"--list-menus"}).exitCode, 0);

    // Minimised from its title bar: the window manager takes the editor it
    // belongs to along, and nothing of the program is left on screen.
    XIconifyWindow(display, first.id, DefaultScreen(display));
    XSync(display, False);
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindows().isEmpty(); }, hangMs)) << qPrintable(firstInstanceLog());

    // The next failure brings the box that waits back; the later ones follow
    // it, each once the one before is answered.
    EXPECT_EQ(run({"-m", "Second"}).exitCode, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(first.id); }, hangMs));
    EXPECT_TRUE(shownPainted(current(first), QStringLiteral("program-macronotfound-back")));
    // A click into it gives it the keyboard, and a key answers it.
    click(current(first).rect.topLeft() + QPoint(8, 8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == first.id; }, hangMs));
    known = programWindows();
    press(XK_Return);
    const ProgramWindow second = newWindow(known, [](const ProgramWindow &window) { return !window.popup; });
    ASSERT_NE(second.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_FALSE(onScreen(first.id));
    EXPECT_TRUE(shownPainted(second, QStringLiteral("program-macronotfound-next")));
}

// The user types in another program while scripts or keys of the desktop
// send requests. The box of a failed request (a project, a macro or a macro
// file not found, a macro that failed) leaves the keyboard to that window:
// the next request's macro types there whole, and the box waits until the
// user clicks into it and answers it.
TEST_F(X11Program, TheBoxOfAFailedRequestLeavesTheKeyboardToTheWindowTheUserTypesIn)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    addMacro(studio, typingMacro("Type Hello", "Shift+h e l l o Space w o r l d"));
    addMacro(studio, typingMacro("Broken", "nosuchkey"));
    startFirstInstance({studio});
    ASSERT_NE(onlyWindowAfterStartUp(QStringLiteral("Menu Editor: Studio")), 0u) << qPrintable(firstInstanceLog());

    GtkEntryWindow notes;
    QString error;
    ASSERT_TRUE(notes.start(environment, QStringLiteral("Notes"), &error)) << qPrintable(error);
    const auto turnToTheNotes = [&] {
        requestActivation(display, notes.window());
        return notes.becomesActive();
    };
    ASSERT_TRUE(turnToTheNotes());

    const QStringList failures[] = {
        {"-p", "NoSuch", "-o", "Main"},
        {"-m", "NoSuchMacro"},
        {"-f", home.filePath("missing.qnmacro")},
        {"-m", "Broken", "-w"},
    };
    QString typed;
    int shown = 0;
    for (const QStringList &failure : failures) {
        SCOPED_TRACE(failure.join(' ').toStdString());
        const QList<ProgramWindow> known = programWindows();
        EXPECT_EQ(run(failure).exitCode, 1);
        const ProgramWindow box = newWindow(known, [](const ProgramWindow &window) {
            return !window.popup && window.title == QLatin1String("Quintaro");
        });
        ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
        ASSERT_TRUE(shownPainted(box, QStringLiteral("program-box-beside-notes-%1").arg(++shown)));

        const Result typedAfter = run({"-m", "Type Hello", "-w"});
        EXPECT_EQ(typedAfter.exitCode, 0) << typedAfter.err.constData();
        typed += QStringLiteral("Hello world");
        EXPECT_EQ(notes.text(), typed);
        EXPECT_TRUE(notes.isActive());
        EXPECT_NE(activeWindow(display), box.id);

        // Still there; a click gives it the keyboard, and Return answers it.
        ASSERT_TRUE(onScreen(box.id));
        click(current(box).rect.topLeft() + QPoint(8, 8));
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == box.id; }, hangMs));
        press(XK_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !onScreen(box.id); }, hangMs));
        ASSERT_TRUE(turnToTheNotes());
    }
}

// The box of a failed request waits unanswered under the window the user
// types in; the next failure brings it back over that window, still without
// the keyboard, and the next macro types there whole.
TEST_F(X11Program, AWaitingBoxThatTheNextFailureBringsBackStillLeavesTheKeyboard)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    addMacro(studio, typingMacro("Type Hello", "Shift+h e l l o Space w o r l d"));
    GtkEntryWindow notes;
    QString error;
    ASSERT_TRUE(startBesideNotes(studio, notes, &error)) << qPrintable(error);

    const QList<ProgramWindow> known = programWindows();
    EXPECT_EQ(run({"-m", "NoSuchMacro"}).exitCode, 1);
    const ProgramWindow box = newBox(known);
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    ASSERT_TRUE(shownPainted(box, QStringLiteral("program-waiting-box")));
    // The user turns to the notes, which come over the box.
    const auto stackedAbove = [&](Window upper, Window lower) {
        const QVector<unsigned long> stacking =
            propertyValues(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        return stacking.indexOf(upper) > stacking.indexOf(lower) && stacking.indexOf(lower) >= 0;
    };
    requestActivation(display, notes.window());
    ASSERT_TRUE(notes.becomesActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(notes.window(), box.id); }, hangMs));

    EXPECT_EQ(run({"-m", "AnotherMissingMacro"}).exitCode, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(box.id, notes.window()); }, hangMs));
    QString typed;
    typeHelloIntoTheNotes(notes, typed);
    EXPECT_NE(activeWindow(display), box.id);
}

// A web page that nothing opens is told once the opener gives up, seconds
// after the user's click, while the user types in another window: the box
// leaves that window the keyboard, and the next macro types there whole.
TEST_F(X11Program, TheBoxOfAWebPageThatDidNotOpenLeavesTheKeyboardToTheWindowTheUserTypesIn)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    addMacro(studio, typingMacro("Type Hello", "Shift+h e l l o Space w o r l d"));
    // The opener gives up when the test lets it, as a busy machine's does
    // after seconds; it waits in perl, a helper of the opener's own.
    DesktopOpener opener(DesktopOpener::waitForFile("\"${0%/*}/release\"", "\"${0%/*}\"")
                         + "echo '" + DesktopOpener::failureLine().toUtf8() + "' >&2\nexit 3\n");
    environment.insert("PATH", QString::fromLocal8Bit(qgetenv("PATH")));
    startFirstInstance({studio});
    const Window editorId = onlyWindowAfterStartUp(QStringLiteral("Menu Editor: Studio"));
    ASSERT_NE(editorId, 0u) << qPrintable(firstInstanceLog());

    // Help > Online Documentation... of the editor's menu bar, by the
    // keyboard: the Help menu is the last one.
    const ProgramWindow editor = current(programWindows().constFirst());
    ASSERT_NE(openFileMenuOf(editor).id, 0u);
    ASSERT_TRUE(keysReachTheProgram());
    press(XK_Left);
    press(XK_d);
    ASSERT_TRUE(opener.waitForAddresses(1)) << qPrintable(firstInstanceLog());

    GtkEntryWindow notes;
    QString error;
    ASSERT_TRUE(startNotes(notes, &error)) << qPrintable(error);
    const QList<ProgramWindow> known = programWindows();
    QFile(opener.file(QStringLiteral("release"))).open(QIODevice::WriteOnly);
    const ProgramWindow box = newBox(known);
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    ASSERT_TRUE(shownPainted(box, QStringLiteral("program-webpage-beside-notes")));
    QString typed;
    typeHelloIntoTheNotes(notes, typed);
    EXPECT_NE(activeWindow(display), box.id);
    EXPECT_TRUE(onScreen(box.id));
}

// A macro's Open Project of a file that is no project fails with the
// project's reason, and the macro ends failed at once; the boxes that tell
// it (the project's and the macro's) leave the keyboard to the window the
// user types in, where the next macro types whole.
TEST_F(X11Program, AMacrosOpenProjectOfAFileThatIsNoProjectFailsAndItsBoxesLeaveTheKeyboard)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    addMacro(studio, typingMacro("Type Hello", "Shift+h e l l o Space w o r l d"));
    const QString shopping = home.filePath("shopping.txt");
    QFile file(shopping);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Bread\nMilk\n");
    file.close();
    auto *open = new NWMacroAction(QStringLiteral("Open Shopping"));
    open->setActions(NWActionList({new NWAction("openProject", "projectPath", shopping,
                                                NWAction::kFailureStopWithError)}));
    addMacro(studio, open);
    GtkEntryWindow notes;
    QString error;
    ASSERT_TRUE(startBesideNotes(studio, notes, &error)) << qPrintable(error);
    QList<ProgramWindow> known = programWindows();
    const Result opened = run({"-m", "Open Shopping", "-w"});
    EXPECT_EQ(opened.exitCode, 1) << opened.err.constData();
    EXPECT_TRUE(opened.err.contains("was not opened: could not open the project:")) << opened.err.constData();
    // The "File Error" box and the box of the failed macro.
    QList<ProgramWindow> boxes;
    for (int i = 0; i < 2; ++i) {
        const ProgramWindow box = newBox(known);
        ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
        ASSERT_TRUE(shownPainted(box, QStringLiteral("program-openproject-box-%1").arg(i + 1)));
        boxes.append(box);
        known.append(box);
    }
    QString typed;
    typeHelloIntoTheNotes(notes, typed);
    for (const ProgramWindow &box : qAsConst(boxes)) {
        EXPECT_NE(activeWindow(display), box.id);
        EXPECT_TRUE(onScreen(box.id));
    }
}

// A new macro cancels the message box that the macro before it shows, which
// had the keyboard: the new macro's keys wait until the closing box has
// given the keyboard back, and all of them reach the window the user types
// in.
TEST_F(X11Program, AMacroThatCancelsAMessageBoxTypesWholeOnceTheBoxHasGivenTheKeyboardBack)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    addMacro(studio, typingMacro("Type Hello", "Shift+h e l l o Space w o r l d"));
    auto *ask = new NWMacroAction(QStringLiteral("Ask"));
    auto *message = new NWAction("messageBox", "title", QStringLiteral("Ready to type?"),
                                 NWAction::kFailureStopWithError);
    message->options()->setOption(QStringLiteral("text"), QStringLiteral("The notes are next."));
    message->options()->setOption(QStringLiteral("buttons"), 1);
    ask->setActions(NWActionList({message}));
    addMacro(studio, ask);
    GtkEntryWindow notes;
    QString error;
    ASSERT_TRUE(startBesideNotes(studio, notes, &error)) << qPrintable(error);
    QString typed;
    // The race is the program's own: a few rounds.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const QList<ProgramWindow> known = programWindows();
        EXPECT_EQ(run({"-m", "Ask"}).exitCode, 0);
        const ProgramWindow box = newWindow(known, [](const ProgramWindow &window) { return !window.popup; });
        ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
        // The message box takes the keyboard: it is the macro's own question.
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == box.id; }, hangMs));
        typeHelloIntoTheNotes(notes, typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !onScreen(box.id); }, hangMs));
    }
}

// The warning of a start without a MIDI system comes seconds into the
// start: it leaves the keyboard to the window that has it, and a macro
// types into the window the user turns to whole while the box waits.
TEST_F(X11Program, TheMidiWarningOfAStartLeavesTheKeyboardToTheWindowThatHasIt)
{
    if (QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
        GTEST_SKIP() << "an ALSA sequencer: the start shows no MIDI warning";
    const QString studio = writeProject("Studio", {{"Main"}});
    addMacro(studio, typingMacro("Type Hello", "Shift+h e l l o Space w o r l d"));
    startFirstInstance({studio});
    const ProgramWindow editor = newWindow({}, [](const ProgramWindow &window) {
        return window.title == QLatin1String("Menu Editor: Studio");
    });
    ASSERT_NE(editor.id, 0u) << qPrintable(firstInstanceLog());
    const ProgramWindow box = newBox({editor});
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    ASSERT_TRUE(shownPainted(box, QStringLiteral("program-midiwarning-unfocused")));
    EXPECT_NE(activeWindow(display), box.id);

    GtkEntryWindow notes;
    QString error;
    ASSERT_TRUE(startNotes(notes, &error)) << qPrintable(error);
    QString typed;
    typeHelloIntoTheNotes(notes, typed);
    EXPECT_TRUE(onScreen(box.id));
}

// A macro file of three actions without trailer lines (the form of the
// global library), cut at the end of its first action's lines, handed to the
// launcher: the box that opens says that it cannot be checked to be whole
// (and asks nothing),
// the launcher ends with that reason once the box is answered, and nothing
// of the file comes in as a macro of one action.
TEST_F(X11Program, AMacroFileCutAtALineEndIsRefusedByTheLauncher)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    // Imported without the question where to.
    preferences().setValue("dontAskAboutImportingMacros", true);
    startFirstInstance({studio});
    ASSERT_NE(onlyWindowAfterStartUp(QStringLiteral("Menu Editor: Studio")), 0u) << qPrintable(firstInstanceLog());
    const auto macros = [this] { return run({"--list-macros"}).out; };
    const QByteArray before = macros();
    ASSERT_TRUE(before.contains(studio.toUtf8())) << before.constData();

    const QList<ProgramWindow> known = programWindows();
    client.setProcessEnvironment(environment);
    client.start(QUINTARO_PROGRAM, {"--launcher", testDataPath("commandline/macro-files/cut-after-first-action.qnmacro")});
    // The macro editor comes forward with the box over it.
    const ProgramWindow box = newWindow(known, [](const ProgramWindow &window) {
        return !window.popup && window.title == QLatin1String("Quintaro");
    });
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(shownPainted(box, QStringLiteral("program-launcher-cutmacro")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == box.id; }, hangMs));
    EXPECT_EQ(client.state(), QProcess::Running) << "the launcher ends once its files are handled";
    press(XK_Return);
    ASSERT_TRUE(client.waitForFinished(hangMs));
    const QByteArray err = client.readAllStandardError();
    EXPECT_EQ(client.exitCode(), 1) << err.constData();
    EXPECT_TRUE(err.contains("could not open the macro: The file cannot be checked to be whole: it has no checksum, "
                             "and no line says how many actions it holds."))
        << err.constData();
    EXPECT_EQ(macros(), before);
}

TEST_F(X11Program, AnErrorBoxIsPlacedBesideTheMenuThatStaysAboveIt)
{
    // A large menu at the centre of the screen, where a box without a
    // window of its own is put.
    const QString path = writeProject("Studio", {{"Main"}});
    ASSERT_NO_FATAL_FAILURE(changeMenu(path, "Main", [](NWMenu &menu) {
        menu.setProperty("position", 6);
        menu.setDiameter(500);
    }));
    startFirstInstance({path});
    const Window editor = onlyWindowAfterStartUp(QStringLiteral("Menu Editor: Studio"));
    ASSERT_NE(editor, 0u) << qPrintable(firstInstanceLog());
    ASSERT_FALSE(programWindows().isEmpty());
    close(programWindows().constFirst());
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindows().isEmpty(); }, hangMs))
        << qPrintable(programWindows().value(0).title) << qPrintable(firstInstanceLog());

    EXPECT_EQ(run({"-o", "Main"}).exitCode, 0);
    const ProgramWindow menu = newWindow({}, [](const ProgramWindow &window) { return window.popup; });
    ASSERT_NE(menu.id, 0u) << qPrintable(firstInstanceLog());
    EXPECT_EQ(run({"-m", "Missing"}).exitCode, 1);
    const ProgramWindow box = newWindow({menu}, [](const ProgramWindow &window) { return !window.popup; });
    ASSERT_NE(box.id, 0u) << qPrintable(firstInstanceLog());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect centred(screen.center() - QPoint(box.rect.width() / 2, box.rect.height() / 2), box.rect.size());
    ASSERT_TRUE(centred.intersects(menu.rect));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !current(box).rect.intersects(menu.rect); }, hangMs))
        << current(box).rect.x() << "," << current(box).rect.y();
    EXPECT_TRUE(screen.contains(current(box).rect));
    EXPECT_TRUE(shownPainted(box, QStringLiteral("program-box-beside-menu")));
}

// Every window is painted by the raster engine: no OpenGL driver is loaded
// for the first window (with Mesa's software driver, tens of megabytes).
TEST_F(X11Program, TheFirstWindowLoadsNoOpenGLDriver)
{
    startFirstInstance();
    ASSERT_NE(onlyWindowAfterStartUp(QStringLiteral("Menu Editor (no open project)")), 0u)
        << qPrintable(firstInstanceLog());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("_dri.so")) << mapped.constData();
    EXPECT_FALSE(mapped.contains("libGLX_")) << mapped.constData();
}

// The programs that a macro starts get the environment the user started the
// program with: not the window system it chose for itself, nor the driver
// library's data folder; and SIGPIPE's default action, which the program
// itself does not have once it has answered a request.
TEST_F(X11Program, ProgramsThatAMacroStartsGetTheEnvironmentTheProgramWasStartedWith)
{
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("QUINTARO_USER_VARIABLE", "kept");
    preferences().setValue("firstTimeLaunch", false);
    const QDir started(home.filePath("started"));
    const QDir programs(home.filePath("programs"));
    ASSERT_TRUE(QDir().mkpath(started.path()) && QDir().mkpath(programs.path()));
    // Each writes the environment it was given into `started`, by its name,
    // and its signals beside it.
    const QString recording = QStringLiteral("grep ^SigIgn: /proc/$$/status > '%1.signals' && "
                                             "cat /proc/$$/environ > '%1.part' && mv '%1.part' '%1'");
    const auto recordingProgram = [&](const QString &name) {
        const QString path = programs.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(recording.arg(started.filePath(name))).toLocal8Bit());
        file.close();
        EXPECT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        return path;
    };
    // The desktop's opener, first on the path.
    recordingProgram("xdg-open");
    environment.insert("PATH", programs.path() + ':' + environment.value("PATH"));
    preferences().setValue("appleScriptProgram", recordingProgram("script"));
    const QString entry = programs.filePath("recorder.desktop");
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recordingProgram("application").toLocal8Bit()
                   + " %F\n");
    }
    const QString document = entry;   // any file there is
    const QString studio = writeProject("Studio", {{"Main"}});
    auto *macro = new NWMacroAction(QStringLiteral("Start"));
    auto *launch = new NWAction("activateApplication", "application", entry, 1);
    launch->options()->setOption(QStringLiteral("waitUntilActivated"), false);
    const QString shell = recording.arg(started.filePath("shell"));
    macro->setActions(NWActionList({new NWAction("executeShellCommand", "shellCommand", shell, 1),
                                    new NWAction("runAppleScript", "appleScriptPath", document, 1),
                                    new NWAction("openFile", "filePath", document, 1), launch}));
    addMacro(studio, macro);
    // Whatever the tests were started with.
    launcher = QStringList{"env", "--default-signal=PIPE"};
    startFirstInstance({studio});
    const Result result = run({"-m", "Start", "-w"});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData() << qPrintable(firstInstanceLog());

    for (const char *name : {"shell", "script", "xdg-open", "application"}) {
        SCOPED_TRACE(name);
        QFile file(started.filePath(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return file.exists(); }, hangTimeoutMs)) << qPrintable(firstInstanceLog());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> variables = file.readAll().split('\0');
        EXPECT_TRUE(variables.contains("QUINTARO_USER_VARIABLE=kept"));
        EXPECT_TRUE(variables.contains("DISPLAY=" + qgetenv("DISPLAY")));
        for (const QByteArray &variable : variables) {
            for (const char *own : {"QT_QPA_PLATFORM=", "KVFDATAFOLDER=", "QT_XCB_GL_INTEGRATION="})
                EXPECT_FALSE(variable.startsWith(own)) << variable.constData();
        }
        QFile recorded(started.filePath(name) + ".signals");
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        const QByteArray ignored = recorded.readAll().mid(7).trimmed();
        EXPECT_FALSE(ignored.toULongLong(nullptr, 16) & (1ull << (SIGPIPE - 1))) << ignored.constData();
    }
}

// Standard error is for what a user must read: a start, a macro that runs
// well and the end leave both processes silent, and a failure is one line
// of the start that asked for it, however often the failing action was
// tried. What the instance did, and what the desktop's opener and the
// program it started said once the opening was decided or cancelled, is in
// its log window.
TEST_F(X11Program, StandardErrorTellsEachFailureInOneLineAndNothingElse)
{
    const QString studio = writeProject("Studio", {{"Main"}, {{"Tools", "Run"}}});
    const auto addOpenFile = [&](const QString &name, const QString &path) {
        auto *macro = new NWMacroAction(name);
        macro->setActions(NWActionList({new NWAction(QStringLiteral("openFile"), QStringLiteral("filePath"), path, 1)}));
        addMacro(studio, macro);
    };
    // An action on a file that is not there, tried until its time is up.
    const QString missing = home.filePath("missing.txt");
    addOpenFile(QStringLiteral("Open"), missing);
    // The desktop's opener, first on the path: for the file "cancelled" it
    // looks for a program as long as a busy machine takes and fails; for
    // the others it runs a viewer until the test lets it end. Both talk on
    // standard error after the opening was decided.
    const QDir programs(home.filePath("programs"));
    ASSERT_TRUE(QDir().mkpath(programs.path()));
    const auto program = [&](const QString &name, const QByteArray &script) {
        QFile file(programs.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        EXPECT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    };
    const QByteArray folder = QFile::encodeName(programs.path());
    program("viewer", "echo 'viewer: showing it' >&2\nwhile [ ! -e '" + folder + "/release' ] && [ -d '" + folder
                        + "' ]; do sleep 0.05; done\n");
    program("xdg-open", "echo \"$1\" >> '" + folder + "/opened'\ncase \"$1\" in\n"
                        "*/cancelled.txt)\n    perl -e 'sleep 6'\n    echo 'looking for a program' >&2\n"
                        "    echo 'no method available for opening it' >&2\n    touch '" + folder + "/cancelled'\n"
                        "    exit 3 ;;\n"
                        "*)\n    '" + folder + "/viewer' \"$1\"\n    echo 'the viewer has ended' >&2\n"
                        "    touch '" + folder + "/viewed'\n    exit 4 ;;\nesac\n");
    environment.insert("PATH", programs.path() + ':' + environment.value("PATH"));
    for (const char *name : {"cancelled", "viewed"}) {
        const QString path = home.filePath(QLatin1String(name) + QLatin1String(".txt"));
        QFile(path).open(QIODevice::WriteOnly);
        addOpenFile(QString::fromLatin1(name), path);
    }
    QByteArray text = "[General]\ninfo=\nname=Pause\n\n[actions]\n0\\failureAction=1\n0\\name=pause\n"
                      "0\\options\\pauseTime=10\n";
    appendSourceHashToData(text);
    appendChecksumToData(text);
    const QString file = home.filePath("Pause.qnmacro");
    ASSERT_EQ(writeWholeFile(file, text), NoError);
    ASSERT_NO_FATAL_FAILURE(startOnAUsersDesktop({studio}));

    for (const QStringList &arguments : {QStringList{"-f", file, "-w"}, QStringList{"-m", "Tools/Run", "-w"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, QByteArray());
    }
    const struct
    {
        QStringList arguments;
        QByteArray line;
    } failures[] = {
        {{"-m", "Euro", "-w"}, "-m Euro: the project \"Studio\" has no macro at that path\n"},
        {{"-m", "Tools/Euro", "-w", "-s"}, "-m Tools/Euro: the project \"Studio\" has no macro at that path\n"},
        {{"-m", "Open", "-w", "-s"},
         "-m Open: the macro failed: The file: \"" + missing.toUtf8() + "\" does not exist\n"},
        {{"-f", missing, "-w", "-s"}, "-f " + missing.toUtf8() + ": could not open the macro: The file was not found.\n"},
        {{"-t", "NoSuchMenu"}, "-t NoSuchMenu: the project \"Studio\" has no menu of that name\n"},
        {{"-c", "Main", "-c", "NoSuchMenu"}, "-c NoSuchMenu: the project \"Studio\" has no menu of that name\n"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.arguments.join(' ').toStdString());
        const Result result = run(failure.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, failure.line);
    }

    // An opening cancelled while the opener looks, that then fails.
    const Result started = run({"-m", "cancelled"});
    EXPECT_EQ(started.exitCode, 0) << started.err.constData();
    QFile opened(programs.filePath("opened"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.exists(); }, hangMs)) << qPrintable(firstInstanceLog());
    const Result cancelled = run({"-x"});
    EXPECT_EQ(cancelled.exitCode, 0);
    EXPECT_EQ(cancelled.err, QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(programs.filePath("cancelled")); }, hangMs));
    // An opening done once the viewer runs, which goes on talking.
    const Result viewed = run({"-m", "viewed", "-w"});
    EXPECT_EQ(viewed.exitCode, 0);
    EXPECT_EQ(viewed.err, QByteArray());
    QFile(programs.filePath("release")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(programs.filePath("viewed")); }, hangMs));

    // Whatever the instance wrote, from its start on, is written by the
    // time it has ended.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(hangMs));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(firstInstanceLog(), QString());
}

// A menu's keystroke that another program took first: the instance tells it
// on standard error in one line that names the key, the menu and its
// project as the editors show them, and says nothing more of it.
TEST_F(X11Program, AMenusKeystrokeThatAnotherProgramHoldsIsToldInOneLine)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    ASSERT_NO_FATAL_FAILURE(
        changeMenu(studio, "Main", [](NWMenu &menu) { menu.setInvocationKeystroke(QStringLiteral("Ctrl+M")); }));
    // Another program's hot key: Super+M, the menu's keystroke.
    const KeyCode keyM = XKeysymToKeycode(display, XK_m);
    XGrabKey(display, keyM, Mod4Mask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    ASSERT_NO_FATAL_FAILURE(startOnAUsersDesktop({studio}));
    const QString line =
        "Could not register the hot key \"Super+M\" of the menu \"Main\" in the project \"Studio\"\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstInstanceLog().contains(line); }, hangMs)) << qPrintable(firstLog);
    // Whatever the instance wrote is written by the time it has ended.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(hangMs));
    EXPECT_EQ(firstInstanceLog(), line);
    XUngrabKey(display, keyM, Mod4Mask, DefaultRootWindow(display));
    XSync(display, False);
}

// `./scripts/setup.sh run` starts the program as it is: the program chooses
// its window system itself, and what it starts sees no choice of one; only
// without a display does the script choose the offscreen platform.
TEST_F(X11Program, SetUpRunLeavesTheWindowSystemToTheProgramUnlessThereIsNoDisplay)
{
    environment.remove("QT_QPA_PLATFORM");
    launcher = QStringList{QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                           QStringLiteral("source \"$0\" && start_program \"$@\""),
                           QStringLiteral(QUINTARO_SETUP_SCRIPT)};
    // Once the script has become the program, what the program was given:
    // the new image names its program before its environment is in place.
    const auto startEnvironmentOfTheProgram = [this] {
        const QString process = QStringLiteral("/proc/%1/").arg(first.processId());
        const QString program = QFileInfo(QStringLiteral(QUINTARO_PROGRAM)).canonicalFilePath();
        QByteArray variables;
        (void)QTest::qWaitFor(
            [&] {
                if (QFileInfo(process + "exe").canonicalFilePath() != program)
                    return false;
                QFile environ(process + "environ");
                variables = environ.open(QIODevice::ReadOnly) ? environ.readAll() : QByteArray();
                return !variables.isEmpty();
            },
            hangMs);
        return variables.isEmpty() ? QList<QByteArray>() : variables.split('\0');
    };

    startFirstInstance();
    QList<QByteArray> given = startEnvironmentOfTheProgram();
    ASSERT_FALSE(given.isEmpty()) << qPrintable(firstInstanceLog());
    for (const QByteArray &variable : given)
        EXPECT_FALSE(variable.startsWith("QT_QPA_PLATFORM=")) << variable.constData();
    // On X11, as the program chose.
    EXPECT_NE(onlyWindowAfterStartUp(QStringLiteral("Menu Editor (no open project)")), 0u)
        << qPrintable(firstInstanceLog());
    first.kill();
    ASSERT_TRUE(first.waitForFinished(hangMs));

    environment.remove("DISPLAY");
    restartFirstInstance();
    given = startEnvironmentOfTheProgram();
    ASSERT_FALSE(given.isEmpty()) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(given.contains("QT_QPA_PLATFORM=offscreen")) << qPrintable(firstInstanceLog());
}

// The terminal that started the program closes (a hang-up) while a change
// is unsaved: the program asks as a quit does, saves on Save, and ends with
// 0, its socket removed. Its standard error may have gone to a pipe that
// closed with the terminal (through a tee): what it writes there is lost,
// nothing else.
TEST_F(X11Program, AHangUpAsksToSaveUnsavedWorkAsAQuitDoes)
{
    const struct
    {
        const char *name;
        QString project;
        bool closedPipe;
    } cases[] = {
        {"standard error as started", QStringLiteral("Kept"), false},
        {"standard error on a pipe whose reader has gone", QStringLiteral("Piped"), true},
    };
    // What it does, as developers see it: the hang-up too.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    // Whatever the tests were started with.
    launcher = QStringList{"env", "--default-signal=HUP,PIPE"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = writeProject(c.project, {{"Main"}});
        int reader = -1;
        QByteArray told;
        std::unique_ptr<QSocketNotifier> reading;
        if (c.closedPipe) {
            const QByteArray pipe = QFile::encodeName(home.filePath("stderr"));
            ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
            // Open before the program opens it to write, and read from
            // nowhere else; read while open, so that the program never
            // waits on a full pipe.
            reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            reading = std::make_unique<QSocketNotifier>(reader, QSocketNotifier::Read);
            QObject::connect(reading.get(), &QSocketNotifier::activated, [&] {
                char bytes[4096];
                const ssize_t count = ::read(reader, bytes, sizeof bytes);
                if (count > 0)
                    told.append(bytes, int(count));
                else if (count == 0 || errno != EAGAIN)
                    reading->setEnabled(false);
            });
            first.setStandardErrorFile(QFile::decodeName(pipe));
        }
        startFirstInstance({kept});
        ASSERT_NE(onlyWindowAfterStartUp("Menu Editor: " + c.project), 0u) << qPrintable(firstInstanceLog());

        // Menu > New Menu..., with the name it offers. No request asks for
        // the menus: Qt ignores SIGPIPE in a program once it answers one.
        QList<ProgramWindow> known = programWindows();
        ASSERT_TRUE(keysReachTheProgram());
        press(XK_n, XK_Control_L);
        const ProgramWindow name = newWindow(known, [](const ProgramWindow &window) { return !window.popup; });
        ASSERT_NE(name.id, 0u) << qPrintable(firstInstanceLog());
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == name.id; }, hangMs));
        press(XK_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QList<ProgramWindow> shown = programWindows();
            return std::none_of(shown.begin(), shown.end(), [&](const ProgramWindow &w) { return w.id == name.id; });
        }, hangMs));
        if (reader >= 0) {
            reading.reset();
            ::close(reader);
        }

        known = programWindows();
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGHUP), 0);
        ProgramWindow question;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const ProgramWindow &window : programWindows()) {
                if (!window.popup && std::none_of(known.begin(), known.end(),
                                                  [&](const ProgramWindow &k) { return k.id == window.id; }))
                    question = window;
            }
            return question.id || first.state() == QProcess::NotRunning;
        }, hangMs));
        ASSERT_NE(question.id, 0u) << "ended with status " << first.exitStatus() << ", " << first.exitCode() << ": "
                                   << told.constData() << qPrintable(firstInstanceLog());
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow(display) == question.id; }, hangMs));
        press(XK_Return);
        ASSERT_TRUE(first.waitForFinished(hangMs));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0) << qPrintable(firstInstanceLog());
        EXPECT_FALSE(QFileInfo::exists(runtime + "/quintaro/"
                                       + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier)));
        NWProject project(kept);
        QString source;
        bool valid = false;
        ASSERT_EQ(project.load(source, valid), 0);
        EXPECT_TRUE(project.menus().contains("Untitled Menu"));
    }
}
