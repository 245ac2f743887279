// The desktop around the program under a real window manager: an on-screen
// keyboard program shown and hidden by the macro action, the names and
// defaults the program gives what differs here, another application's
// localised name and messages, windows on every workspace, a panel's room
// along the top, and pinches from XInput gesture events.

#include "executionfixture.h"
#include "foundationplatformhooks.h"
#include "geometryhelpers.h"
#include "logcapture.h"
#include "menuactionmanager.h"
#include "nwaction.h"
#include "nwactionoptions.h"
#include "onscreenkeyboards.h"
#include "periphery.h"
#include "platform.h"
#include "qtbugworkarounds.h"
#include "x11desktop.h"
#include "x11gsettings.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <signal.h>

namespace {

// Reads the server with a connection of the test's own.
class Server
{
public:
    // XOpenDisplay(nullptr) takes the display from the DISPLAY environment variable and gives null
    // when it cannot connect. The other methods use the connection unchecked, so the fixture's
    // SetUp asserts on it first.
    Server() : display(XOpenDisplay(nullptr)) {}
    ~Server()
    {
        if (display)
            XCloseDisplay(display);
    }
    // The destructor closes the connection, so a copy would close the same display twice.
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    Atom atom(const char *name) const { return XInternAtom(display, name, False); }

    // Gives an empty list when the property is absent, has another type or is not in 32-bit units,
    // so callers tell "nothing there" by empty() alone. At most 1024 items are read; a longer list
    // would be cut there.
    std::vector<unsigned long> longs(Window window, const char *property, Atom type) const
    {
        std::vector<unsigned long> values;
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        XSync(display, False);
        if (XGetWindowProperty(display, window, atom(property), 0, 1024, False, type, &actual, &format, &count,
                               &after, &data) == Success
            && data && format == 32) {
            // Xlib delivers format 32 items as an array of C longs, which are eight bytes wide on
            // 64-bit Linux, so they must not be read as 32-bit integers.
            const auto *items = reinterpret_cast<const unsigned long *>(data);
            values.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    Window root() const { return DefaultRootWindow(display); }

    // The client windows of a class, as the window manager lists them.
    std::vector<Window> clientsOfClass(const char *wanted) const
    {
        std::vector<Window> found;
        for (unsigned long w : longs(root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
            XClassHint hint = {nullptr, nullptr};
            // A window without a WM_CLASS property is passed over; in that case there are no
            // strings to free.
            if (!XGetClassHint(display, Window(w), &hint))
                continue;
            // Either half of WM_CLASS may match, the class or the instance name, and letter case
            // is ignored, so a program that capitalises its class is still found by its command's
            // name.
            if (qstricmp(hint.res_class, wanted) == 0 || qstricmp(hint.res_name, wanted) == 0)
                found.push_back(Window(w));
            // Xlib allocates both strings for the caller, so they are freed for each window,
            // whether it matched or not.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return found;
    }

    bool hasState(Window window, const char *state) const
    {
        for (unsigned long a : longs(window, "_NET_WM_STATE", XA_ATOM)) {
            if (Atom(a) == atom(state))
                return true;
        }
        return false;
    }

    // IsViewable needs the window and its ancestors to be mapped. A client whose frame the window
    // manager has unmapped therefore counts as not viewable, though the client itself may still be
    // mapped.
    bool viewable(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    // Asks the window manager for something, as EWMH lays down: the event names the window
    // concerned, but is sent to the root window with the substructure masks, under which the
    // window manager listens. The data fields beyond l0 and l1 stay zero from the initialiser.
    void clientMessage(Window window, const char *type, long l0, long l1 = 0)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    Display *display;
};

class X11DesktopTest : public ExecutionTest
{
protected:
    // One window manager serves the whole suite. A derived fixture inherits this and is a suite of
    // its own, so it gets a fresh window manager, and TearDownTestSuite clears the shared pointer
    // in between.
    static void SetUpTestSuite()
    {
        windowManager = new WindowManager;
        QString error;
        ASSERT_TRUE(windowManager->start(&error)) << qPrintable(error);
    }

    static void TearDownTestSuite()
    {
        delete windowManager;
        windowManager = nullptr;
    }

    void SetUp() override
    {
        ExecutionTest::SetUp();
        // Runs with other programs end by the program's own bounds, which a
        // busy machine may take: only a hang takes longer than this.
        runEndWait = hangTimeoutMs;
        ASSERT_TRUE(x11.isValid());
        ASSERT_NE(server.display, nullptr);
        // Comes last, once the backend is known to have a valid display; from here on the
        // program's platform calls go to X11 instead of the base fixture's `desktop`.
        setPlatformBackend(&x11);
    }

    void TearDown() override
    {
        // Runs end while the X11 backend is still installed. `desktop` then goes back before the
        // member x11 is destroyed with the fixture, so that the program is not left pointing at a
        // dead backend.
        endRuns();
        setPlatformBackend(&desktop);
        ExecutionTest::TearDown();
    }

    // Runs a macro of this single action and returns its status: the tests here expect 1 for a
    // completed run and 3 for a failed action. The counter gives each macro of a test its own name
    // ("One 1", "One 2"). `failure`, where given, is overwritten with the logged failure lines and
    // is empty if there were none.
    int runOne(NWAction *action, QString *failure = nullptr)
    {
        // Must exist before the run starts, or the failure messages would be missed.
        LogCapture log;
        const int status = run(addMacro(QStringLiteral("One %1").arg(++macros), {action}), true);
        if (failure)
            *failure = log.messages().filter("[Macro execution] Action failed").join('\n');
        return status;
    }

    static WindowManager *windowManager;
    X11Desktop x11;
    Server server;
    int macros = 0;
};

WindowManager *X11DesktopTest::windowManager = nullptr;

// ---- on-screen keyboards ----

class X11KeyboardTest : public X11DesktopTest
{
protected:
    void SetUp() override
    {
        X11DesktopTest::SetUp();
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xvkbd")).isEmpty())
            << "xvkbd is not installed (scripts/setup.sh installs it)";
        QSettings("nordwell", "quintaro").setValue(QStringLiteral("onScreenKeyboardProgram"), QStringLiteral("xvkbd"));
    }

    void TearDown() override
    {
        // The keyboard started here goes with its windows' connection.
        for (Window window : server.clientsOfClass("xvkbd"))
            XKillClient(server.display, window);
        XSync(server.display, False);
        // Killing the client takes effect in the window manager's list only after a while. Without
        // this wait the next test could take the old window for a keyboard of its own.
        EXPECT_TRUE(waitUntil([&] { return server.clientsOfClass("xvkbd").empty(); }));
        QSettings("nordwell", "quintaro").remove(QStringLiteral("onScreenKeyboardProgram"));
        X11DesktopTest::TearDown();
    }

    NWAction *toggle(int type) { return makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", type}}); }

    // Shown: a window of the program that is not minimised.
    bool keyboardShown() const
    {
        for (Window window : server.clientsOfClass("xvkbd")) {
            // Both conditions are needed: a minimised window carries the hidden state, and a
            // listed window that is not mapped yet lacks that state but cannot be seen either.
            if (!server.hasState(window, "_NET_WM_STATE_HIDDEN") && server.viewable(window))
                return true;
        }
        return false;
    }
    // Not the negation of keyboardShown(): with no window at all both are false. Waiting for this
    // therefore also proves that the program was minimised and did not simply end.
    bool keyboardHidden() const
    {
        const std::vector<Window> windows = server.clientsOfClass("xvkbd");
        return !windows.empty() && server.hasState(windows.front(), "_NET_WM_STATE_HIDDEN");
    }
};

// The types share one keyboard process, and each round leaves it shown for the next. Type 1 starts
// it, hides it and shows it again; types 2 and 0 then each hide it with their first run and show
// it with their second.
TEST_F(X11KeyboardTest, TheKeyboardProgramIsStartedHiddenAndShownByTheAction)
{
    ASSERT_FALSE(keyboardShown());
    EXPECT_TRUE(KeyUpIsInstalled()) << "the program stands in KeyUp's place";
    // KeyUp's place is the program's; the system's keyboards are the program
    // too where the desktop has no screen keyboard of its own.
    for (int type : {1, 2, 0}) {
        SCOPED_TRACE(type);
        QString failure;
        EXPECT_EQ(runOne(toggle(type), &failure), 1) << qPrintable(failure);
        // For types 2 and 0 either state will do here, as the keyboard was shown before and the
        // change may not have arrived yet; the branch below waits for the exact one.
        EXPECT_TRUE(waitUntil([&] { return type == 1 ? keyboardShown() : keyboardHidden() || keyboardShown(); }));
        if (type == 1) {
            ASSERT_EQ(server.clientsOfClass("xvkbd").size(), 1u);
            // Hidden, then shown again without a second start.
            EXPECT_EQ(runOne(toggle(1)), 1);
            EXPECT_TRUE(waitUntil([&] { return keyboardHidden(); }));
            EXPECT_EQ(runOne(toggle(1)), 1);
            EXPECT_TRUE(waitUntil([&] { return keyboardShown(); }));
        } else {
            EXPECT_TRUE(waitUntil([&] { return keyboardHidden(); })) << "shown before, hidden now";
            EXPECT_EQ(runOne(toggle(type)), 1);
            EXPECT_TRUE(waitUntil([&] { return keyboardShown(); }));
        }
        // Still a single window after each type: the three choices drive the same process and none
        // starts a second one.
        EXPECT_EQ(server.clientsOfClass("xvkbd").size(), 1u);
    }
}

// A keyboard program that a busy machine starts slowly is waited for while
// it runs, past the ten seconds in which one that has ended must have shown
// a window; one that ends without a window fails the action.
TEST_F(X11KeyboardTest, AKeyboardProgramIsWaitedForWhileItStarts)
{
    QTemporaryDir dir;
    const auto program = [&dir](const QString &folder, const QByteArray &script) {
        QDir(dir.path()).mkpath(folder);
        QFile file(QDir(dir.path()).filePath(folder + QStringLiteral("/xvkbd")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        // Closed before anything runs it: the text has to be written out, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        EXPECT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        return file.fileName();
    };
    const QByteArray xvkbd = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("xvkbd")));
    // The slow script sleeps for 12 seconds, two beyond the ten-second bound, and then replaces
    // itself with the real xvkbd by exec. The process that the action started is thus the same one
    // that finally opens the window. The first script ends at once with no window.
    const struct
    {
        const char *name;
        QString path;
        int status;
    } cases[] = {
        {"ended without a window", program(QStringLiteral("ended"), "exit 1\n"), 3},
        {"slow to start", program(QStringLiteral("slow"), "perl -e 'select(undef, undef, undef, 12)'\nexec '" + xvkbd + "' \"$@\"\n"), 1},
    };
    // The failing case comes first and leaves no window, so the slow one also begins with no
    // keyboard running; TearDown removes the one it leaves.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings("nordwell", "quintaro").setValue(QStringLiteral("onScreenKeyboardProgram"), c.path);
        QString failure;
        EXPECT_EQ(runOne(toggle(1), &failure), c.status) << qPrintable(failure);
        if (c.status == 1)
            EXPECT_TRUE(waitUntil([&] { return keyboardShown(); }));
        else
            EXPECT_TRUE(failure.contains("Cannot launch " + c.path + ". Error: no window of it appeared"))
                << qPrintable(failure);
    }
}

TEST_F(X11KeyboardTest, AKeyboardProgramThatIsNotThereFailsTheAction)
{
    QSettings("nordwell", "quintaro")
        .setValue(QStringLiteral("onScreenKeyboardProgram"), QStringLiteral("no-such-keyboard"));
    // With a program that cannot be found nothing stands in KeyUp's place, and the action fails at
    // the lookup ("Cannot find"), before the launch whose failure reads "Cannot launch".
    EXPECT_FALSE(KeyUpIsInstalled());
    QString failure;
    EXPECT_EQ(runOne(toggle(1), &failure), 3);
    EXPECT_TRUE(failure.contains("Cannot find no-such-keyboard")) << qPrintable(failure);
}

// What the macro editor calls the keyboard in KeyUp's place: the program of
// the preference, by its entry's name or its command's.
TEST_F(X11DesktopTest, TheKeyboardInKeyUpsPlaceIsNamedAfterTheProgramOfThePreference)
{
    QTemporaryDir dir;
    const QString entry = QDir(dir.path()).filePath("keys.desktop");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Name and Exec differ on purpose: "Screen Keys" can come only from the entry's Name, not from
    // its command.
    file.write("[Desktop Entry]\nType=Application\nName=Screen Keys\nExec=screenkeys\n");
    file.close();
    struct Case { QString setting; QString name; };
    // An entry file gives its Name, a bare command stands for itself even when it is not
    // installed, and a path is cut to its last part, so "/opt/keys/bin/touchkeys" becomes
    // "touchkeys".
    const Case cases[] = {
        {entry, "Screen Keys"},
        {"no-such-keyboard", "no-such-keyboard"},
        {"/opt/keys/bin/touchkeys", "touchkeys"},
        {"", "On-screen keyboard"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        QSettings("nordwell", "quintaro").setValue(QStringLiteral("onScreenKeyboardProgram"), c.setting);
        EXPECT_EQ(KeyUpName(), c.name);
    }
    // QSettings outlives the test, so the preference is taken out again for the tests that follow.
    // The checks above are EXPECTs, which do not return early, so this line is reached even when
    // one fails.
    QSettings("nordwell", "quintaro").remove(QStringLiteral("onScreenKeyboardProgram"));
}

// The action's keyboards are named as a Linux user knows them: the system's
// two choices as the desktop's screen keyboard, KeyUp's as the program.
TEST_F(X11DesktopTest, TheKeyboardActionNamesNoOtherSystemsKeyboards)
{
    QSettings("nordwell", "quintaro").setValue(QStringLiteral("onScreenKeyboardProgram"), QStringLiteral("xvkbd"));
    // Indexed by the option's stored value: 0 and 2 are the system's two choices, 1 is KeyUp's
    // place.
    const QString names[] = {"Desktop screen keyboard", "xvkbd", "Desktop screen keyboard"};
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        NWAction action(QStringLiteral("toggleOnScreenKeyboard"), QStringLiteral("onScreenKeyboardType"), type, 0);
        EXPECT_EQ(action.actionOptionsDescription(), names[type]);
    }
    QSettings("nordwell", "quintaro").remove(QStringLiteral("onScreenKeyboardProgram"));
}

namespace {

// A catalogue of another language: every text of the context is marked.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // Other contexts get a null string, which tells Qt that there is no translation here, so
        // it goes on to the next translator or the source text.
        Q_UNUSED(disambiguation) Q_UNUSED(n)
        if (qstrcmp(context, "QObject") != 0)
            return QString();
        return QStringLiteral("<%1>").arg(QString::fromUtf8(sourceText));
    }
    // A QTranslator with no catalogue loaded calls itself empty, and installTranslator() then
    // returns false and sends no LanguageChange event.
    bool isEmpty() const override { return false; }
};

} // namespace

// The keyboard action's failures are told in the program's language.
TEST_F(X11DesktopTest, TheKeyboardActionsFailuresAreTranslated)
{
    QSettings("nordwell", "quintaro")
        .setValue(QStringLiteral("onScreenKeyboardProgram"), QStringLiteral("no-such-keyboard"));
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QString failure;
    EXPECT_EQ(runOne(makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", 1}}), &failure), 3);
    QCoreApplication::removeTranslator(&translator);
    QSettings("nordwell", "quintaro").remove(QStringLiteral("onScreenKeyboardProgram"));
    // The marks enclose the program's name too, so the message goes through the QObject context as
    // one whole sentence and is not pieced together from parts.
    EXPECT_TRUE(failure.contains("<Cannot find no-such-keyboard>")) << qPrintable(failure);
}

// Actions that do something else here than their usual names say are named
// for what they do; the stored kinds stay.
TEST_F(X11DesktopTest, ActionsAreNamedForWhatTheyDoHere)
{
    // The last two rows are controls: their names must be the same under both backends.
    const struct { const char *kind; const char *here; const char *elsewhere; } cases[] = {
        {"zoomWindow", "Maximize Window", "Zoom Window"},
        {"runAppleScript", "Run Script File", "Run AppleScript"},
        {"runAutomatorWorkflow", "Run Workflow File", "Run Automator Workflow"},
        {"minimizeWindow", "Minimize Window", "Minimize Window"},
        {"executeShellCommand", "Execute Shell Command", "Execute Shell Command"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The name is looked up under each backend in turn with the same kind string, so a name
        // kept from the first lookup would fail the second.
        setPlatformBackend(&x11);
        EXPECT_EQ(MenuActionManager::displayNameForActionName(QLatin1String(c.kind)), QLatin1String(c.here));
        setPlatformBackend(&desktop);
        EXPECT_EQ(MenuActionManager::displayNameForActionName(QLatin1String(c.kind)), QLatin1String(c.elsewhere));
    }
}

// X11 is no version of the other system: its tab-bar style, its keyboards'
// default, its permission and its colour panel are not this desktop's.
TEST_F(X11DesktopTest, NothingOfTheOtherSystemsVersionsApplies)
{
    // Installs the real version check as the hook, so that code asking through the hooks gets this
    // desktop's answer. The hooks are global and are cleared at the end of the test.
    setFoundationPlatformHooks({&isBigSurOrLater, nullptr});
    EXPECT_FALSE(isBigSurOrLater());
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Shape"));
    // An untouched style sheet is the evidence that the tab-bar fix was not applied.
    QtBugWorkarounds::fixTabWidgetAppearanceInBigSur(&tabs);
    EXPECT_TRUE(tabs.findChild<QTabBar *>()->styleSheet().isEmpty());
    // The system's keyboard is the desktop's, the choice that the editor
    // offers for it.
    EXPECT_EQ(NWActionOptions::getOptionDefault(QStringLiteral("onScreenKeyboardType")).toInt(), 2);
    LogCapture log;
    EXPECT_TRUE(accessibilityAvailable());
    EXPECT_TRUE(log.messages().filter("permission").isEmpty()) << qPrintable(log.messages().join('\n'));
    // Its colour dialog has no pencil picker to adjust.
    fixColorPickerPencilView();
    EXPECT_TRUE(log.messages().filter("NSColorPickerPencilView").isEmpty()) << qPrintable(log.messages().join('\n'));
    setFoundationPlatformHooks({});
}

// On GNOME the system's keyboards are its screen keyboard setting, which the
// action switches; KeyUp's place stays the program's.
TEST_F(X11DesktopTest, OnGnomeTheSystemsKeyboardsAreTheDesktopsScreenKeyboardSetting)
{
    const std::string schema = "org.gnome.desktop.a11y.applications";
    const std::string key = "screen-keyboard-enabled";
    // Settings kept in memory, for this process alone.
    qputenv("GSETTINGS_BACKEND", "memory");
    // Stops the test when the schema or key is absent; the plain dereferences of the optional
    // further down rely on this.
    ASSERT_TRUE(gsettingsBoolean(schema, key).has_value())
        << "GNOME's desktop schemas are not installed (scripts/setup.sh installs them)";
    const QByteArray desktopBefore = qgetenv("XDG_CURRENT_DESKTOP");
    // The variable is a colon-separated list, so GNOME has to be recognised as one entry among
    // several.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const bool before = *gsettingsBoolean(schema, key);
    // Each type flips the setting once, so two flips bring it back: from false, type 2 makes it
    // true and type 0 false again. That is why the check after the loop compares with `before`.
    for (int type : {2, 0}) {
        SCOPED_TRACE(type);
        const bool was = *gsettingsBoolean(schema, key);
        QString failure;
        EXPECT_EQ(runOne(makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", type}}), &failure), 1)
            << qPrintable(failure);
        EXPECT_EQ(gsettingsBoolean(schema, key), std::optional<bool>(!was));
    }
    QSettings("nordwell", "quintaro")
        .setValue(QStringLiteral("onScreenKeyboardProgram"), QStringLiteral("no-such-keyboard"));
    // Type 1 fails on the missing program and must leave GNOME's setting alone, rather than fall
    // back to it.
    EXPECT_EQ(runOne(makeAction("toggleOnScreenKeyboard", {{"onScreenKeyboardType", 1}})), 3);
    EXPECT_EQ(gsettingsBoolean(schema, key), std::optional<bool>(before));
    QSettings("nordwell", "quintaro").remove(QStringLiteral("onScreenKeyboardProgram"));
    qputenv("XDG_CURRENT_DESKTOP", desktopBefore);
}

// ---- other applications' translations ----

TEST_F(X11DesktopTest, AnApplicationsLocalisedNameAndMessagesAreTranslatedBothWays)
{
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    ASSERT_FALSE(msgfmt.isEmpty()) << "gettext's msgfmt is not installed (scripts/setup.sh installs it)";
    const QString id = QStringLiteral("quintaro-translated-window");
    const QString domain = QStringLiteral("quintaro-translated");
    // The application's German catalogue, compiled by gettext.
    QTemporaryDir work;
    const QString po = work.filePath(QStringLiteral("de.po"));
    QFile source(po);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // The entry with the empty msgid is the catalogue's header and declares the charset. The
    // literal is split after \x96 because a hex escape takes in all hex digits that follow, and
    // the "ff" of "ffnen" are such digits. "Save a Copy" has a context, which gettext stores as
    // part of the key, so a lookup must find it without that prefix.
    source.write("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                 "msgid \"Open\"\nmsgstr \"\xC3\x96" "ffnen\"\n\n"
                 "msgctxt \"menu\"\nmsgid \"Save a Copy\"\nmsgstr \"Kopie speichern\"\n");
    source.close();
    // The layout that gettext looks for below a data folder: locale, language, LC_MESSAGES, then
    // the domain's name with ".mo".
    const QString messages = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/locale/de/LC_MESSAGES");
    ASSERT_TRUE(QDir().mkpath(messages));
    ASSERT_EQ(QProcess::execute(msgfmt, {QStringLiteral("-o"), messages + "/" + domain + ".mo", po}), 0);
    // Its entry, with its name in German and French.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(folder);
    const QString entry = folder + "/" + id + ".desktop";
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The application is this test program itself, started again with the test-window option.
    // StartupWMClass repeats the class given as the last argument in Exec. The path is quoted in
    // case it has spaces, and arg() fills all three places in one pass, so a "%1" inside a value
    // is not replaced again.
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Translated Window\n"
                              "Name[de]=\u00DCbersetztes Fenster\nGenericName=Test Window\n"
                              "GenericName[fr]=Fen\u00EAtre d'essai\nX-GNOME-Gettext-Domain=%1\n"
                              "Exec=\"%2\" %3 Translated QuintaroTranslatedWindow\n"
                              "StartupWMClass=QuintaroTranslatedWindow\n")
                   .arg(domain, QCoreApplication::applicationFilePath(), QLatin1String(testWindowOption))
                   .toUtf8());
    file.close();
    ASSERT_TRUE(activateApplication(entry, 0, true));
    // The entry's file name without ".desktop" is the id by which the running application is
    // found.
    const int pid = applicationPidForBundleId(id);
    ASSERT_GT(pid, 0);
    const struct
    {
        QString text;
        QString counterpart;
    } rows[] = {
        {QStringLiteral("\u00DCbersetztes Fenster"), QStringLiteral("Translated Window")},
        {QStringLiteral("Translated Window"), QStringLiteral("\u00DCbersetztes Fenster")},
        {QStringLiteral("Test Window"), QStringLiteral("Fen\u00EAtre d'essai")},
        {QStringLiteral("\u00D6ffnen"), QStringLiteral("Open")},
        {QStringLiteral("Open"), QStringLiteral("\u00D6ffnen")},
        {QStringLiteral("Kopie speichern"), QStringLiteral("Save a Copy")},
    };
    // The result holds the text itself as well as its counterpart. "Test Window" has only a French
    // form beside German ones elsewhere, so the entry's names are read in every language it
    // offers.
    for (const auto &row : rows) {
        const QSet<QString> translations = translationsOfStringForProcess(row.text, pid);
        EXPECT_TRUE(translations.contains(row.text) && translations.contains(row.counterpart))
            << qPrintable(row.text) << " -> " << qPrintable(QStringList(translations.values()).join('|'));
    }
    EXPECT_EQ(translationsOfStringForProcess(QStringLiteral("open"), pid), QSet<QString>{QStringLiteral("open")})
        << "matching is case-sensitive";
    ::kill(pid, SIGKILL);
}

// ---- workspaces and panels ----

TEST_F(X11DesktopTest, ADesktopIconIsOnEveryWorkspace)
{
    const auto currentDesktop = [&] {
        const auto current = server.longs(server.root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        // -1 stands for "not published" and is no workspace's number.
        return current.empty() ? -1L : long(current.front());
    };
    const bool severalDesktops = waitUntil([&] {
        const auto desktops = server.longs(server.root(), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL);
        return !desktops.empty() && desktops.front() >= 2;
    }, 60000);   // only a hang takes so long (openbox has four)
    if (!severalDesktops)
        GTEST_SKIP() << "the window manager has one workspace";
    QWidget icon;
    icon.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    icon.setGeometry(300, 300, 60, 60);
    platformSpecificDesktopIconWindowSetup(&icon);
    // The control: an ordinary window, which must vanish with its workspace while the icon stays.
    QWidget plain;
    plain.setGeometry(500, 300, 100, 60);
    icon.show();
    plain.show();
    const Window iconWindow = Window(icon.winId());
    const Window plainWindow = Window(plain.winId());
    EXPECT_TRUE(waitUntil([&] { return server.viewable(iconWindow) && server.viewable(plainWindow); }));
    // Xlib hands 32-bit values over sign-extended.
    EXPECT_TRUE(waitUntil([&] {
        // EWMH marks a window on all desktops with 0xFFFFFFFF. On a 64-bit system it may arrive as
        // 0xFFFFFFFFFFFFFFFF, so only the low 32 bits are compared.
        const auto desktop = server.longs(iconWindow, "_NET_WM_DESKTOP", XA_CARDINAL);
        return desktop.size() == 1 && (desktop.front() & 0xFFFFFFFFul) == 0xFFFFFFFFul;
    }));
    // Another workspace: the icon is there, the plain window is not.
    const long before = currentDesktop();
    // Picks one of the first two workspaces that is not the current one: 0 leads to 1, 1 to 0 and
    // 3 to 1. Both exist, as at least two were found above.
    server.clientMessage(server.root(), "_NET_CURRENT_DESKTOP", before == 1 ? 0 : 1);
    EXPECT_TRUE(waitUntil([&] { return currentDesktop() != before; }));
    // Waits for the plain window to go before looking at the icon. Checked earlier, the icon might
    // be seen only because the window manager had not finished switching.
    EXPECT_TRUE(waitUntil([&] { return !server.viewable(plainWindow); }));
    EXPECT_TRUE(server.viewable(iconWindow));
    // The window manager is shared by the suite, so the workspace is put back for later tests.
    server.clientMessage(server.root(), "_NET_CURRENT_DESKTOP", before);
    EXPECT_TRUE(waitUntil([&] { return currentDesktop() == before; }));
}

TEST_F(X11DesktopTest, ATopPanelKeepsMenusBelowItAndGivesTheRoomBackWhenItGoes)
{
    const QRect screen = rectOfScreenContainingPoint(QPoint(10, 10));
    EXPECT_EQ(menuFriendlyAreaOfDisplayRect(screen), screen);
    // A panel along the top of the screen, 30 pixels high.
    const Window panel = XCreateSimpleWindow(server.display, server.root(), 0, 0, unsigned(screen.width()), 30, 0,
                                             0, 0);
    const Atom dock = server.atom("_NET_WM_WINDOW_TYPE_DOCK");
    // Type and strut are set before the window is mapped, so the window manager finds a dock with
    // reserved room when it first handles the panel.
    XChangeProperty(server.display, panel, server.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&dock), 1);
    // EWMH's order is left, right, top, bottom, then a start and end for each edge. Index 2
    // reserves 30 pixels at the top, and indices 8 and 9 span it from 0 to the last column, 1919
    // on a screen 1920 wide. The items are longs because Xlib reads format 32 data so.
    const long strut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 0, screen.width() - 1, 0, 0};
    XChangeProperty(server.display, panel, server.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 12);
    XMapWindow(server.display, panel);
    XSync(server.display, False);
    EXPECT_TRUE(waitUntil([&] { return systemMenuBarHeight() == 30; })) << systemMenuBarHeight();
    // Only the top edge moves down, so the area loses 30 pixels of height and keeps its bottom.
    EXPECT_EQ(menuFriendlyAreaOfDisplayRect(screen), screen.adjusted(0, 30, 0, 0));
    // A menu placed at the top of the screen sits below the panel.
    EXPECT_EQ(menuFriendlyAreaOfDisplayRect(screen).top(), 30);
    // A taller panel, then none.
    const long taller[12] = {0, 0, 48, 0, 0, 0, 0, 0, 0, screen.width() - 1, 0, 0};
    // Changed on the panel that is already mapped: the height must follow the property and not
    // only the arrival of new windows.
    XChangeProperty(server.display, panel, server.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(taller), 12);
    XSync(server.display, False);
    EXPECT_TRUE(waitUntil([&] { return systemMenuBarHeight() == 48; })) << systemMenuBarHeight();
    // The strut is not withdrawn first; the room must come back merely because the window is gone.
    XDestroyWindow(server.display, panel);
    XSync(server.display, False);
    EXPECT_TRUE(waitUntil([&] { return systemMenuBarHeight() == 0; })) << systemMenuBarHeight();
}

// ---- pinches ----

TEST_F(X11DesktopTest, PinchGestureEventsReachTheGestureTapsAsMagnificationSteps)
{
#ifndef XI_GesturePinchBegin
    GTEST_SKIP() << "the XInput headers have no gesture events";
#else
    QList<TapEvent> heard;
    // The mask has one bit for each event type, here the gesture bit alone. The callback writes to
    // the local list, so the tap is released before the test ends.
    const int tap = x11.createEventTap(quint64(1) << kCGEventGesture, false, [&](const TapEvent &event) {
        heard << event;
        return false;
    });
    ASSERT_NE(tap, 0);
    x11.setEventTapEnabled(tap, true);
    // Feeds the backend a hand-made XInput event, so no touchpad is needed; the result tells
    // whether the backend took it as a pinch.
    const auto pinch = [&](int type, double scale) {
        XIGesturePinchEvent event = {};
        event.evtype = type;
        event.root_x = 120.5;
        event.root_y = 80;
        event.scale = scale;
        return x11.takePinchGesture(type, &event);
    };
    EXPECT_TRUE(pinch(XI_GesturePinchBegin, 1.0));
    EXPECT_TRUE(pinch(XI_GesturePinchUpdate, 1.5));
    EXPECT_TRUE(pinch(XI_GesturePinchUpdate, 3.0));
    EXPECT_TRUE(pinch(XI_GesturePinchEnd, 3.0));
    // A swipe is turned down by its type alone; with a null event, the type has to be checked
    // before the event is read.
    EXPECT_FALSE(x11.takePinchGesture(XI_GestureSwipeBegin, nullptr));
    EXPECT_TRUE(waitUntil([&] { return heard.size() == 4; }));
    // Guards the indexing below, since the wait above only records a failure and goes on.
    ASSERT_EQ(heard.size(), 4);
    const int phases[] = {1, 4, 4, 8};
    // XInput gives the scale since the pinch began, while a magnification step is relative to the
    // one before: 1.5 / 1.0 - 1 = 0.5, then 3.0 / 1.5 - 1 = 1.0. Begin and end add nothing.
    // Multiplied back, 1.5 * 2.0 gives 3.0.
    const double steps[] = {0, 0.5, 1.0, 0};
    double scale = 1;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard.at(i).type, kCGEventGesture);
        EXPECT_EQ(heard.at(i).gestureType, kNSEventTypeMagnify);
        EXPECT_EQ(heard.at(i).gesturePhase, phases[i]);
        EXPECT_DOUBLE_EQ(heard.at(i).magnification, steps[i]);
        EXPECT_EQ(heard.at(i).location, QPointF(120.5, 80));
        scale *= 1 + heard.at(i).magnification;
    }
    EXPECT_DOUBLE_EQ(scale, 3.0) << "the steps multiply to the pinch's scale";
    x11.releaseEventTap(tap);
#endif
}

} // namespace
