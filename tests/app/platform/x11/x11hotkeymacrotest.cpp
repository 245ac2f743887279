// Macros that hot keys start, typing into a real xterm while a person holds
// the hot key. The person's keyboard is the server's own ("Xvfb keyboard",
// which repeats a held key as a real one does), pressed through XTest's
// device requests; the program types through XTest's core keyboard, as on a
// desktop.

#include "executionfixture.h"
#include "hotkeymanager.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"
#include "eventloopwait.h"
#include "tiedprocess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

namespace {

// Checks that a macro started by a hot key types exactly its own text, and that no key stays down
// afterwards. A key press goes through the server to HotkeyManager, which triggers the fixture's
// QAction; that starts the macro and notes the run's id. What the macro types passes through the
// xterm into a file, and the tests compare the bytes added since an offset they took earlier. The
// window manager, the terminal and that file last for the whole suite, while each test has its own
// display connection, backend and list of runs. A test must set its macro before it presses the
// hot key.
struct Keyboard
{
    int id = 0;
    QString name;
    bool xtest = false;
};

// The slave keyboards of the core keyboard.
QList<Keyboard> keyboards(Display *display)
{
    QList<Keyboard> found;
    const Atom xtestProperty = XInternAtom(display, "XTEST Device", False);
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlaveKeyboard)
            continue;
        // The name is copied into a QString, so the list outlives the device array freed below;
        // xtest keeps its default of false when the property is not there.
        Keyboard keyboard{devices[i].deviceid, QString::fromUtf8(devices[i].name)};
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        // The length of 1 counts 32-bit units, so at most four bytes come back. The item count is
        // tested before the first byte is read, as an empty property has none.
        if (XIGetProperty(display, keyboard.id, xtestProperty, 0, 1, False, AnyPropertyType, &type, &format,
                          &items, &after, &data) == Success && data) {
            keyboard.xtest = items && data[0];
            XFree(data);
        }
        found.append(keyboard);
    }
    XIFreeDeviceInfo(devices);
    return found;
}

// Every key that is down: in the server's logical state (modifiers and
// key map) and on each keyboard device; empty when nothing is.
QString keysDown(Display *display)
{
    QStringList down;
    // Names the key by its unshifted symbol in the first layout group; a key without a symbol gets
    // an empty name but is still listed.
    const auto name = [display](int code) {
        return QString::fromLatin1(XKeysymToString(XkbKeycodeToKeysym(display, KeyCode(code), 0, 0)));
    };
    const auto collect = [&](const QString &where, const char keys[32]) {
        // X key codes run from 8 to 255, one bit each: code 38 is bit 6 of byte 4, as 38 / 8 is 4
        // and 38 % 8 is 6.
        for (int code = 8; code < 256; ++code) {
            if (keys[code / 8] & (1 << (code % 8)))
                down << where + QLatin1String(": ") + name(code);
        }
    };
    XkbStateRec state;
    XkbGetState(display, XkbUseCoreKbd, &state);
    // Locked modifiers are left out, so Caps Lock being on does not count as a key held. Ctrl and
    // Alt together read as 0x4 | 0x8, shown as 0xc.
    if (state.base_mods | state.latched_mods)
        down << QStringLiteral("modifiers 0x%1").arg(state.base_mods | state.latched_mods, 0, 16);
    char keys[32];
    XQueryKeymap(display, keys);
    collect(QStringLiteral("core keyboard"), keys);
    for (const Keyboard &keyboard : keyboards(display)) {
        XDevice *device = XOpenDevice(display, XID(keyboard.id));
        if (!device)
            continue;
        XDeviceState *deviceState = XQueryDeviceState(display, device);
        // The class records differ in size and lie one after another, so each step goes on by the
        // record's own length in bytes; indexing them as an array would land inside a record.
        auto *item = reinterpret_cast<XInputClass *>(deviceState->data);
        for (int c = 0; c < deviceState->num_classes; ++c) {
            if (item->c_class == KeyClass)
                collect(keyboard.name, reinterpret_cast<XKeyState *>(item)->keys);
            item = reinterpret_cast<XInputClass *>(reinterpret_cast<char *>(item) + item->length);
        }
        XFreeDeviceState(deviceState);
        XCloseDevice(display, device);
    }
    return down.join(QLatin1String(", "));
}

// Control bytes shown as ^X.
QString visible(const QByteArray &bytes)
{
    QString text;
    // Byte 0x19 becomes ^Y, as 0x19 + 0x40 is 0x59. The cast to uchar keeps bytes from 0x80 up
    // from counting as negative, and so as control bytes, where char is signed.
    for (const char c : bytes)
        text += uchar(c) < 0x20 ? QStringLiteral("^%1").arg(QChar(c + 0x40)) : QString(QChar(c));
    return text;
}

// Adds a real terminal, a window manager and a person's keyboard to the execution fixture, whose
// start(), endOf() and endRuns() handle the macro's runs.
class X11HotkeyMacroTest : public ExecutionTest
{
protected:
    static void SetUpTestSuite()
    {
        windowManager = new WindowManager;
        QString error;
        ASSERT_TRUE(windowManager->start(&error)) << qPrintable(error);
        folder = new QTemporaryDir;
        // What the terminal sends its program, byte for byte.
        terminal = new TiedProcess;
        // The arguments after the script are its $0, $1 and $2: "sh", the ready file and the typed
        // file. Raw mode passes control bytes on instead of acting on them or waiting for a line;
        // the ready file is made only once that mode is set.
        terminal->start(QStringLiteral("xterm"),
                        {QStringLiteral("-T"), QLatin1String(terminalTitle), QStringLiteral("-geometry"),
                         QStringLiteral("80x10+100+100"), QStringLiteral("-e"), QStringLiteral("sh"),
                         QStringLiteral("-c"), QStringLiteral("stty raw -echo && : > \"$1\" && exec cat > \"$2\""),
                         QStringLiteral("sh"), folder->filePath(QStringLiteral("ready")), typedPath()});
        ASSERT_TRUE(terminal->waitForStarted(10000)) << "xterm is installed by scripts/setup.sh";
        ASSERT_TRUE(waitUntil([] { return QFile::exists(folder->filePath(QStringLiteral("ready"))); }, hangTimeoutMs));
    }

    static void TearDownTestSuite()
    {
        // There may be no terminal if the window manager failed to start. It ends before the
        // folder goes, because its program writes there.
        if (terminal) {
            terminal->kill();
            terminal->waitForFinished(10000);
        }
        delete terminal;
        terminal = nullptr;
        delete folder;
        folder = nullptr;
        delete windowManager;
        windowManager = nullptr;
    }

    void SetUp() override
    {
        ExecutionTest::SetUp();
        ASSERT_TRUE(x11.isValid());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // The first keyboard that is not XTest's becomes the person's; later ones are passed over.
        for (const Keyboard &keyboard : keyboards(display)) {
            if (!keyboard.xtest && !person)
                person = XOpenDevice(display, XID(keyboard.id));
        }
        ASSERT_NE(person, nullptr) << "a keyboard of the server's own";
        // Key code translation is taken down under the old backend and set up again under the new
        // one, so it never spans the switch. TearDown does the same in reverse.
        deinitializeKeycodeTranslation();
        setPlatformBackend(&x11);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([this] { return terminalIsActive(); })) << "the xterm has the focus";
        // The macro is looked up when the hot key fires, not here, so each test can set its own
        // after SetUp.
        QObject::connect(&hotkey, &QAction::triggered, [this] { runs << start(macro); });
    }

    void TearDown() override
    {
        // The hot key goes first, so that it can start no new run while the others are being
        // ended.
        HotkeyManager::get()->deregisterForHotkeyNotifications(&hotkey);
        endRuns();
        deinitializeKeycodeTranslation();
        // The base fixture's backend is put back before x11, a member of this fixture, is
        // destroyed.
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        if (person)
            XCloseDevice(display, person);
        if (display)
            XCloseDisplay(display);
        ExecutionTest::TearDown();
    }

    static QString typedPath() { return folder->filePath(QStringLiteral("typed")); }

    static QByteArray typed()
    {
        QFile file(typedPath());
        // A file that cannot be opened yet counts as nothing typed, which gives an offset of 0.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool terminalIsActive() const
    {
        char *name = nullptr;
        const Window window = activeWindow(display);
        const bool active = window && XFetchName(display, window, &name) && name
            && qstrcmp(name, terminalTitle) == 0;
        XFree(name);
        return active;
    }

    void personPresses(KeySym key, bool down) const
    {
        XTestFakeDeviceKeyEvent(display, person, XKeysymToKeycode(display, key), down, nullptr, 0, CurrentTime);
        // Waits until the server has handled the key event, so that presses keep their order
        // against requests sent later on other connections.
        XSync(display, False);
    }

    // A key pressed and held for a while, as a person holds it.
    void personHolds(const QList<KeySym> &keys, int milliseconds) const
    {
        for (KeySym key : keys)
            personPresses(key, true);
        // The event loop runs during the wait, so the hot key can fire and the macro can type
        // while the keys are still down.
        QTest::qWait(milliseconds);
        // Released in reverse order: Ctrl, Alt, Y go up as Y, Alt, Ctrl.
        for (auto key = keys.crbegin(); key != keys.crend(); ++key)
            personPresses(*key, false);
    }

    bool runsEnded() const
    {
        // The test for an empty list is needed because all_of is true of no elements: without it a
        // wait would end before the first run had started.
        return !runs.isEmpty() && std::all_of(runs.begin(), runs.end(), [this](int id) { return endOf(id) >= 0; });
    }

    // The text the terminal received since `from` is `text` and then the
    // person's full stop, which marks the end. The stop is pressed once the
    // text has come: the run's last keys may still wait on the program's
    // connection to the server while the person's go first.
    ::testing::AssertionResult typedSince(int from, const QByteArray &text) const
    {
        // The result is not used: if the text falls short, the full stop is still pressed and the
        // comparison below fails, showing what did come.
        waitUntil([&] { return typed().mid(from).size() >= text.size(); });
        personPresses(XK_period, true);
        personPresses(XK_period, false);
        const QByteArray wanted = text + '.';
        // A stray key after the text is caught too: with "hello worldd." the twelfth byte is a "d"
        // where the full stop is wanted.
        if (waitUntil([&] { return typed().mid(from).size() >= wanted.size(); }) && typed().mid(from) == wanted)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "typed \"" << qPrintable(visible(typed().mid(from))) << "\"";
    }

    static constexpr char terminalTitle[] = "QuintaroHotkeyTerminal";
    static WindowManager *windowManager;
    static QTemporaryDir *folder;
    static QProcess *terminal;
    X11Desktop x11;
    Display *display = nullptr;
    XDevice *person = nullptr;
    QAction hotkey;
    NWMacroAction *macro = nullptr;
    QList<int> runs;
};

WindowManager *X11HotkeyMacroTest::windowManager = nullptr;
QTemporaryDir *X11HotkeyMacroTest::folder = nullptr;
QProcess *X11HotkeyMacroTest::terminal = nullptr;

TEST_F(X11HotkeyMacroTest, AHotkeysMacroTypesItsWholeTextHoweverLongTheKeyIsHeld)
{
    macro = addMacro(QStringLiteral("Greeting"), {keystrokes(QStringLiteral("h e l l o Space w o r l d"))});
    // Cmd and Option in a hot key's name are Ctrl and Alt on this keyboard. The holds run from a
    // tap to a full second, which gives the key time to repeat; F8 does the same with no modifier.
    const struct { const char *hotkey; QList<KeySym> keys; int held; } cases[] = {
        {"Cmd+Option+y", {XK_Control_L, XK_Alt_L, XK_y}, 5},
        {"Cmd+Option+y", {XK_Control_L, XK_Alt_L, XK_y}, 100},
        {"Cmd+Option+y", {XK_Control_L, XK_Alt_L, XK_y}, 1000},
        {"F8", {XK_F8}, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 held %2 ms").arg(QLatin1String(c.hotkey)).arg(c.held).toStdString());
        // The leading 1 is what Qt's SLOT() macro puts before a slot's name, so this connects to
        // QAction::trigger().
        HotkeyManager::get()->registerForHotkeyNotifications(QLatin1String(c.hotkey), &hotkey, "1trigger()");
        runs.clear();
        // Taken before the press; the last case's full stop has been waited for, so its bytes lie
        // before this offset.
        const int from = typed().size();
        personHolds(c.keys, c.held);
        ASSERT_TRUE(waitUntil([this] { return runsEnded(); })) << runs.size() << " runs";
        EXPECT_EQ(runs.size(), 1) << "one run per press";
        EXPECT_EQ(endOf(runs.value(0)), 1);
        EXPECT_TRUE(typedSince(from, "hello world"));
        EXPECT_TRUE(waitUntil([this] { return keysDown(display).isEmpty(); })) << qPrintable(keysDown(display));
        HotkeyManager::get()->deregisterForHotkeyNotifications(&hotkey);
    }
}

// The person keeps Ctrl and Alt down and taps Y: after the run both are
// down as the hands hold them; Alt let go then is up everywhere, and
// pressed again it is the hot key again; both let go while the second run
// types, nothing is down on the server or on any keyboard.
TEST_F(X11HotkeyMacroTest, ModifiersFollowThePersonsHandsThroughTheRuns)
{
    macro = addMacro(QStringLiteral("Slow greeting"),
                     {keystrokes(QStringLiteral("h e l l o Space w o r l d"), 50)});
    HotkeyManager::get()->registerForHotkeyNotifications(QStringLiteral("Cmd+Option+y"), &hotkey, "1trigger()");
    // Reads only the modifiers physically held, not latched or locked ones.
    const auto modifiers = [this] {
        XkbStateRec state;
        XkbGetState(display, XkbUseCoreKbd, &state);
        return unsigned(state.base_mods);
    };
    const int from = typed().size();
    personPresses(XK_Control_L, true);
    personPresses(XK_Alt_L, true);
    // Only Y goes up at the end of this hold; Ctrl and Alt were pressed outside it and stay down.
    personHolds({XK_y}, 30);
    ASSERT_TRUE(waitUntil([this] { return runsEnded(); }));
    EXPECT_TRUE(waitUntil([&] { return modifiers() == (ControlMask | Mod1Mask); })) << modifiers();

    personPresses(XK_Alt_L, false);
    EXPECT_TRUE(waitUntil([&] { return !keysDown(display).contains(QLatin1String("Alt_L")); }))
        << qPrintable(keysDown(display));
    EXPECT_EQ(modifiers(), unsigned(ControlMask));
    personPresses(XK_Alt_L, true);
    personHolds({XK_y}, 30);
    // Waits for the second run to be listed first: the first has ended, so runsEnded() would
    // already be true with that one alone.
    ASSERT_TRUE(waitUntil([this] { return runs.size() == 2; }));
    // "hello world" is 11 bytes, so a twelfth means the second run is typing, and the modifiers go
    // up in the middle of it.
    ASSERT_TRUE(waitUntil([&] { return typed().size() > from + 11; })) << "the second run types";
    personPresses(XK_Alt_L, false);
    personPresses(XK_Control_L, false);
    ASSERT_TRUE(waitUntil([this] { return runsEnded(); }));
    EXPECT_EQ(endOf(runs.at(0)), 1);
    EXPECT_EQ(endOf(runs.at(1)), 1);
    EXPECT_TRUE(waitUntil([this] { return keysDown(display).isEmpty(); })) << qPrintable(keysDown(display));
    // No full stop was pressed between the runs, so the two texts follow each other directly, 22
    // bytes before the closing stop.
    EXPECT_TRUE(typedSince(from, "hello worldhello world"));
}

} // namespace
