// Synthesised input, held keys, layouts, hot keys, keyboard grabs and raw
// pointer events against a real X server, seen by a real Qt window.

#include "backendselection.h"
#include "eventfiltering.h"
#include "keyboardlayout.h"
#include "platform.h"
#include "simulateddesktop.h"
#include "x11desktop.h"
#include "x11testsupport.h"

#include <QGuiApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <QThread>

#include <memory>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Holds the thread that it names, right after its next read of the keyboard
// focus or after the first wait for the server that follows that read,
// until the test has acted on the main thread.
struct FocusReadHold
{
    enum Moment { AfterTheFocusRead, AfterTheReadsThatFollow };
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id reader;
    Moment moment = AfterTheFocusRead;
    bool focusRead = false;
    bool held = false;
    bool released = false;

    static FocusReadHold &instance()
    {
        static FocusReadHold hold;
        return hold;
    }

    void holdAt(Moment reached)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (reader != std::this_thread::get_id())
            return;
        focusRead = focusRead || reached == AfterTheFocusRead;
        if (!focusRead || reached != moment)
            return;
        reader = std::thread::id();
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
};

template<typename Function>
Function realX11(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" int XGetInputFocus(Display *display, Window *focus, int *revertTo)
{
    static const auto real = realX11<int (*)(Display *, Window *, int *)>("XGetInputFocus");
    const int result = real(display, focus, revertTo);
    FocusReadHold::instance().holdAt(FocusReadHold::AfterTheFocusRead);
    return result;
}

extern "C" int XSync(Display *display, Bool discard)
{
    static const auto real = realX11<int (*)(Display *, Bool)>("XSync");
    const int result = real(display, discard);
    FocusReadHold::instance().holdAt(FocusReadHold::AfterTheReadsThatFollow);
    return result;
}

namespace {

// Records the pointer events it receives.
class ClickTarget : public QWidget
{
public:
    struct Press
    {
        Qt::MouseButton button;
        QPoint globalPos;
        Qt::KeyboardModifiers modifiers;
    };
    QList<Press> presses;
    QList<QPoint> wheels;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        presses.append({event->button(), event->globalPos(), event->modifiers()});
    }
    void wheelEvent(QWheelEvent *event) override { wheels.append(event->angleDelta()); }
};

class X11InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.isValid());
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        deinitializeKeycodeTranslation();
        setPlatformBackend(nullptr);
    }

    // A line edit in a focused window of this process.
    QLineEdit *showLineEdit()
    {
        window.reset(new QWidget);
        auto *layout = new QVBoxLayout(window.get());
        auto *edit = new QLineEdit;
        layout->addWidget(edit);
        window->setGeometry(200, 200, 400, 100);
        window->show();
        window->activateWindow();
        edit->setFocus();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow() && edit->hasFocus(); }));
        postMouseMove(window->geometry().center());
        return edit;
    }

    // Types text through the key map of the current layout, as a macro does.
    static void type(const QString &text)
    {
        for (const QChar c : text) {
            int keyCode = -1;
            Qt::KeyboardModifiers modifiers;
            stringRepresentationToNativeKeyCode(keyCode, modifiers, c == QLatin1Char(' ') ? QStringLiteral("Space")
                                                                                         : QString(c));
            ASSERT_GE(keyCode, 0) << qPrintable(QString(c));
            postKeyboardEvent(keyCode, modifiers);
        }
    }

    static bool setLayout(const QString &layout)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
    }

    X11Desktop desktop;
    std::unique_ptr<QWidget> window;
};

TEST(X11BackendSelection, FollowsTheWindowSystemUnlessForced)
{
    const struct { const char *platform; const char *forced; PlatformBackendKind kind; } cases[] = {
        {"xcb", "", PlatformBackendKind::X11},
        {"xcb", "auto", PlatformBackendKind::X11},
        {"offscreen", "", PlatformBackendKind::Simulated},
        {"xcb", "simulated", PlatformBackendKind::Simulated},
        {"offscreen", "X11", PlatformBackendKind::X11},
        {"wayland", "nonsense", PlatformBackendKind::Simulated},
    };
    for (const auto &c : cases)
        EXPECT_EQ(choosePlatformBackend(c.platform, c.forced), c.kind) << c.platform << " " << c.forced;
}

TEST(X11BackendSelection, InstallsTheBackendUntilItGoes)
{
    qputenv("QUINTARO_PLATFORM_BACKEND", "x11");
    {
        const std::unique_ptr<PlatformBackend> backend = installPlatformBackendForWindowSystem();
        EXPECT_NE(dynamic_cast<X11Desktop *>(backend.get()), nullptr);
        EXPECT_EQ(platformBackend(), backend.get());
    }
    EXPECT_EQ(dynamic_cast<X11Desktop *>(platformBackend()), nullptr);
    qputenv("QUINTARO_PLATFORM_BACKEND", "simulated");
    {
        const std::unique_ptr<PlatformBackend> backend = installPlatformBackendForWindowSystem();
        auto *simulated = dynamic_cast<SimulatedDesktop *>(backend.get());
        ASSERT_NE(simulated, nullptr);
        // The running program's log keeps only recent events.
        for (int i = 0; i < runningProgramPostedEventLimit + 10; ++i)
            postMouseMove(QPoint(i, 0));
        const QList<PostedEvent> events = simulated->postedEvents();
        ASSERT_EQ(events.size(), runningProgramPostedEventLimit);
        EXPECT_EQ(events.last().location, QPointF(runningProgramPostedEventLimit + 9, 0));
        // So does the log of the system's own events that went through taps.
        TapEvent move;
        move.type = kCGEventMouseMoved;
        for (int i = 0; i < runningProgramPostedEventLimit + 10; ++i) {
            move.location = QPointF(i, 1);
            simulated->deliverSystemEvent(move);
        }
        const QList<TapEvent> delivered = simulated->deliveredSystemEvents();
        ASSERT_EQ(delivered.size(), runningProgramPostedEventLimit);
        EXPECT_EQ(delivered.last().location, QPointF(runningProgramPostedEventLimit + 9, 1));
    }
    qunsetenv("QUINTARO_PLATFORM_BACKEND");
}

TEST_F(X11InputTest, TypedTextReachesTheFocusedWindowWithShiftedCharacters)
{
    QLineEdit *edit = showLineEdit();
    const QString text = QStringLiteral("Hello, World! (a+b)*2 = \"x\"; ~/path?");
    type(text);
    EXPECT_TRUE(waitUntil([&] { return edit->text() == text; })) << qPrintable(edit->text());
    // The user's own modifiers are back: nothing is left held.
    EXPECT_EQ(desktop.modifierFlags() & 0x1f0000, 0u);
}

TEST_F(X11InputTest, KeystrokesRefuseOnlyAMessageBoxOfTheProgramsOwn)
{
    // A dialog of the program's own that the user opened takes typing...
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit;
    layout->addWidget(edit);
    dialog.setGeometry(200, 200, 400, 100);
    dialog.show();
    dialog.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return dialog.isActiveWindow() && edit->hasFocus(); }));
    EXPECT_EQ(keystrokeTargetUnreachable(), QString());
    // ...a message box of its own would swallow what a macro types.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Text"), QMessageBox::Ok);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return box.isActiveWindow(); }));
    EXPECT_TRUE(waitUntil([] { return keystrokeTargetUnreachable().contains(QLatin1String("A box of Quintaro's own")); }))
        << qPrintable(keystrokeTargetUnreachable());
}

// A box that closes while the check reads (a macro cancelled by the next
// one): the server may not have closed it yet at the read of the focus, and
// a keystroke would go into it. Closed right after that read, and after the
// reads of the window that follow it, before the look at the box: the check
// says that no window has the keyboard yet, and the keystroke is retried.
TEST_F(X11InputTest, AKeystrokeWaitsWhileABoxOfTheProgramsOwnCloses)
{
    for (const FocusReadHold::Moment moment :
         {FocusReadHold::AfterTheFocusRead, FocusReadHold::AfterTheReadsThatFollow}) {
        SCOPED_TRACE(moment);
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Text"),
                                    QMessageBox::Ok);
        box->show();
        box->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return box->isActiveWindow(); }));
        ASSERT_TRUE(waitUntil([] {
            return keystrokeTargetUnreachable().contains(QLatin1String("A box of Quintaro's own"));
        }));

        FocusReadHold &hold = FocusReadHold::instance();
        {
            const std::lock_guard<std::mutex> lock(hold.mutex);
            hold.moment = moment;
            hold.focusRead = hold.held = hold.released = false;
        }
        std::atomic<bool> checked{false};
        QString reason;
        std::thread checker([&] {
            {
                const std::lock_guard<std::mutex> lock(hold.mutex);
                hold.reader = std::this_thread::get_id();
            }
            reason = keystrokeTargetUnreachable();
            checked = true;
        });
        bool held = false;
        {
            std::unique_lock<std::mutex> lock(hold.mutex);
            held = hold.changed.wait_for(lock, std::chrono::minutes(2), [&] { return hold.held; });
            hold.reader = std::thread::id();
        }
        EXPECT_TRUE(held);
        box->done(-1);
        delete box;
        {
            const std::lock_guard<std::mutex> lock(hold.mutex);
            hold.released = true;
        }
        hold.changed.notify_all();
        EXPECT_TRUE(waitUntil([&] { return checked.load(); }));
        checker.join();
        EXPECT_TRUE(reason.startsWith(QLatin1String("No window has the keyboard"))) << qPrintable(reason);
    }
}

// When a box of the program's own that has the keyboard closes, the server
// gives the keyboard to no window until the window manager gives it to the
// next one: a keystroke meanwhile would be lost, and waits. With no window
// manager to give it on, keystrokes go on once a window manager would have.
TEST_F(X11InputTest, AKeystrokeWaitsForTheKeyboardToBeGivenOnAfterABoxThatHadItCloses)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Text"), QMessageBox::Ok);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return box.isActiveWindow(); }));
    box.done(-1);
    EXPECT_TRUE(keystrokeTargetUnreachable().startsWith(QLatin1String("No window has the keyboard")))
        << qPrintable(keystrokeTargetUnreachable());
    EXPECT_TRUE(waitUntil([] { return keystrokeTargetUnreachable().isEmpty(); }))
        << qPrintable(keystrokeTargetUnreachable());

    // A window manager that ended left the root naming a window as active
    // that is gone: no window manager is between windows.
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"})
        XChangeProperty(display, root, XInternAtom(display, name, False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&gone), 1);
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(keystrokeTargetUnreachable(), QString());
    for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"})
        XDeleteProperty(display, root, XInternAtom(display, name, False));
    XCloseDisplay(display);
}

TEST_F(X11InputTest, KeyTextAndTypingFollowALayoutSwitch)
{
    ASSERT_TRUE(setLayout("us"));
    ASSERT_TRUE(waitUntil([] { return nativeKeyCodeToStringRepresentation(6) == QLatin1String("z"); }));
    ASSERT_TRUE(setLayout("de"));
    // Key code 6 is the key left of X: z on a U.S. layout, y on a German one.
    EXPECT_TRUE(waitUntil([] { return nativeKeyCodeToStringRepresentation(6) == QLatin1String("y"); }));
    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
    stringRepresentationToNativeKeyCode(keyCode, modifiers, QStringLiteral("z"));
    EXPECT_EQ(keyCode, 16);
    stringRepresentationToNativeKeyCode(keyCode, modifiers, QStringLiteral("&"));
    EXPECT_EQ(keyCode, 22);   // Shift-6 on a German layout
    EXPECT_EQ(modifiers, Qt::ShiftModifier);

    QLineEdit *edit = showLineEdit();
    const QString text = QStringLiteral("Zyz & (ÄÖÜ) ß");
    type(text);
    EXPECT_TRUE(waitUntil([&] { return edit->text() == text; })) << qPrintable(edit->text());
    ASSERT_TRUE(setLayout("us"));
    EXPECT_TRUE(waitUntil([] { return nativeKeyCodeToStringRepresentation(6) == QLatin1String("z"); }));
}

TEST_F(X11InputTest, ClicksScrollsAndMovesReachTheWindowUnderThePointer)
{
    ClickTarget target;
    target.setGeometry(300, 300, 200, 200);
    target.show();
    ASSERT_TRUE(waitUntil([&] { return target.isVisible() && target.windowHandle()->isExposed(); }));
    const QPoint centre = target.geometry().center();

    postMouseMove(centre);
    EXPECT_TRUE(waitUntil([&] { return currentMouseLocation() == centre; }));
    postMouseDown(centre, 0, 1, Qt::NoModifier);
    postMouseUp(centre, 0, 1, Qt::NoModifier);
    // Command-right-click: the Ctrl key is held for the click alone.
    postMouseDown(centre + QPoint(5, 5), 1, 1, Qt::ControlModifier);
    postMouseUp(centre + QPoint(5, 5), 1, 1, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return target.presses.size() == 2; }));
    EXPECT_EQ(target.presses.at(0).button, Qt::LeftButton);
    EXPECT_EQ(target.presses.at(0).globalPos, centre);
    EXPECT_EQ(target.presses.at(0).modifiers, Qt::NoModifier);
    EXPECT_EQ(target.presses.at(1).button, Qt::RightButton);
    EXPECT_EQ(target.presses.at(1).globalPos, centre + QPoint(5, 5));
    EXPECT_EQ(target.presses.at(1).modifiers, Qt::ControlModifier);
    EXPECT_EQ(getCurrentModifiers(), Qt::NoModifier);

    postScrollEvent(centre, 0, 3, Qt::NoModifier);
    postScrollEvent(centre, 0, -3, Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return target.wheels.size() == 2; }));
    EXPECT_GT(target.wheels.at(0).y(), 0);
    EXPECT_LT(target.wheels.at(1).y(), 0);
}

TEST_F(X11InputTest, HeldKeysAndModifiersComeFromTheServer)
{
    PostedEvent escape;
    escape.type = kCGEventKeyDown;
    escape.keyCode = 53;
    desktop.postEvent(escape);
    EXPECT_TRUE(escapeKeyIsDown());
    escape.type = kCGEventKeyUp;
    desktop.postEvent(escape);
    EXPECT_FALSE(escapeKeyIsDown());

    PostedEvent flags;
    flags.type = kCGEventFlagsChanged;
    flags.flags = kCGEventFlagMaskShift | kCGEventFlagMaskControl;
    desktop.postEvent(flags);
    EXPECT_EQ(getCurrentModifiers(), Qt::ShiftModifier | Qt::MetaModifier);
    flags.flags = 0;
    desktop.postEvent(flags);
    EXPECT_EQ(getCurrentModifiers(), Qt::NoModifier);
}

TEST_F(X11InputTest, PostedEventLogKeepsTheMostRecentEvents)
{
    for (int i = 0; i < X11Desktop::postedEventLimit + 5; ++i)
        postMouseMove(QPoint(10 + i % 100, 10));
    const QList<PostedEvent> events = desktop.postedEvents();
    ASSERT_EQ(events.size(), X11Desktop::postedEventLimit);
    EXPECT_EQ(events.last().location, QPointF(10 + (X11Desktop::postedEventLimit + 4) % 100, 10));
}

TEST_F(X11InputTest, HotKeyFiresOnlyForItsModifiersWhateverTheLocks)
{
    std::atomic<int> fired{0};
    const int id = desktop.grabHotKey(40, Qt::ControlModifier | Qt::AltModifier, [&] { ++fired; });
    ASSERT_NE(id, 0);
    postKeyboardEvent(40, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }));

    // With Caps Lock on it still fires.
    postKeyboardEvent(57, Qt::NoModifier);
    postKeyboardEvent(40, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return fired == 2; }));
    postKeyboardEvent(57, Qt::NoModifier);

    // Another client cannot take the same combination while it is held.
    X11Desktop other;
    EXPECT_EQ(other.grabHotKey(40, Qt::ControlModifier | Qt::AltModifier, [] {}), 0);
    EXPECT_NE(other.grabHotKey(40, Qt::ControlModifier | Qt::ShiftModifier, [] {}), 0);

    // Other modifiers, and the key after unregistering, fire nothing.
    QLineEdit *edit = showLineEdit();
    postKeyboardEvent(40, Qt::AltModifier);
    EXPECT_TRUE(desktop.ungrabHotKey(id));
    EXPECT_FALSE(desktop.ungrabHotKey(id));
    postKeyboardEvent(40, Qt::ControlModifier | Qt::AltModifier);
    type(QStringLiteral("x"));
    // Option-k types its character; the rest reached no one.
    EXPECT_TRUE(waitUntil([&] { return edit->text() == QLatin1String("kx"); })) << qPrintable(edit->text());
    EXPECT_EQ(fired, 2);
    // Once given back, the combination is free for others.
    EXPECT_NE(other.grabHotKey(40, Qt::ControlModifier | Qt::AltModifier, [] {}), 0);
}

TEST_F(X11InputTest, CarbonHotKeysTellTheirIdToTheHandler)
{
    QList<quint32> fired;
    desktop.setHotKeyHandler([&](quint32 id) { fired << id; });
    // Command-Shift-F5 and Control-Option-F6 (Carbon modifiers).
    ASSERT_EQ(desktop.registerHotKey(96, 0x0100 | 0x0200, 7), 0);
    ASSERT_EQ(desktop.registerHotKey(97, 0x1000 | 0x0800, 8), 0);
    X11Desktop other;
    EXPECT_EQ(other.registerHotKey(96, 0x0100 | 0x0200, 1), -9878);
    postKeyboardEvent(97, Qt::MetaModifier | Qt::AltModifier);
    postKeyboardEvent(96, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired, QList<quint32>({8, 7}));
    EXPECT_EQ(desktop.unregisterHotKey(7), 0);
    EXPECT_EQ(desktop.unregisterHotKey(7), -9879);
    EXPECT_EQ(other.registerHotKey(96, 0x0100 | 0x0200, 1), 0);
    EXPECT_EQ(desktop.unregisterHotKey(8), 0);
}

TEST_F(X11InputTest, KeyboardGrabTakesEveryKeyUntilReleased)
{
    QLineEdit *edit = showLineEdit();
    std::mutex mutex;
    QList<QPair<int, bool>> keys;
    quint64 shiftFlags = 0;
    ASSERT_TRUE(desktop.grabKeyboard([&](int keyCode, quint64 flags, bool pressed) {
        std::lock_guard<std::mutex> lock(mutex);
        keys.append({keyCode, pressed});
        if (keyCode == 0)
            shiftFlags = flags;
    }));
    EXPECT_TRUE(desktop.keyboardGrabbed());
    // A second grab, by another client, is refused and reported.
    X11Desktop other;
    EXPECT_FALSE(other.grabKeyboard([](int, quint64, bool) {}));

    postKeyboardEvent(0, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return keys.contains({0, true}) && keys.contains({0, false});
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(shiftFlags & kCGEventFlagMaskShift, kCGEventFlagMaskShift);
    }
    desktop.ungrabKeyboard();
    EXPECT_FALSE(desktop.keyboardGrabbed());
    type(QStringLiteral("b"));
    EXPECT_TRUE(waitUntil([&] { return edit->text() == QLatin1String("b"); })) << qPrintable(edit->text());
    // Released, the keyboard can be grabbed by others again.
    EXPECT_TRUE(other.grabKeyboard([](int, quint64, bool) {}));
    other.ungrabKeyboard();
}

TEST_F(X11InputTest, InterceptingASetGrabsEachOfItsKeystrokesAndLetsTheOthersPass)
{
    QLineEdit *edit = showLineEdit();
    EventFilteringProxy receiver;
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
    QSignalSpy received(&receiver, &EventFilteringProxy::keystrokeEvent);
    beginInterceptingKeystrokes(&receiver, "2keystrokeEvent(long,Qt::KeyboardModifiers)",
                                {QStringLiteral("Cmd+k"), QStringLiteral("Option+F5")});
    // Another program cannot take them meanwhile; the rest of the keyboard is free.
    X11Desktop other;
    EXPECT_EQ(other.grabHotKey(40, Qt::ControlModifier, [] {}), 0);
    EXPECT_TRUE(other.grabKeyboard([](int, quint64, bool) {}));
    other.ungrabKeyboard();

    postKeyboardEvent(40, Qt::ControlModifier);
    postKeyboardEvent(96, Qt::AltModifier);
    type(QStringLiteral("b"));
    EXPECT_TRUE(waitUntil([&] { return received.count() == 2 && edit->text() == QLatin1String("b"); }))
        << received.count() << qPrintable(edit->text());
    // Read whatever came: the interception ends below in any case.
    EXPECT_EQ(received.value(0).value(0).value<long>(), 40);
    EXPECT_EQ(received.value(0).value(1).value<Qt::KeyboardModifiers>(), Qt::ControlModifier);
    EXPECT_EQ(received.value(1).value(0).value<long>(), 96);
    // Each once, though their raw events came as well.
    type(QStringLiteral("c"));
    EXPECT_TRUE(waitUntil([&] { return edit->text() == QLatin1String("bc"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 2);

    endInterceptingKeystrokes();
    const int id = other.grabHotKey(40, Qt::ControlModifier, [] {});
    EXPECT_NE(id, 0);
    other.ungrabHotKey(id);
}

TEST_F(X11InputTest, AHotKeyOfOursOutlivesTheInterceptionOfTheSameKeystroke)
{
    int fired = 0;
    const int id = desktop.grabHotKey(40, Qt::ControlModifier | Qt::AltModifier, [&] { ++fired; });
    ASSERT_NE(id, 0);
    EventFilteringProxy receiver;
    beginInterceptingKeystrokes(&receiver, "2keystrokeEvent(long,Qt::KeyboardModifiers)",
                                {QStringLiteral("Cmd+Option+k")});
    endInterceptingKeystrokes();
    X11Desktop other;
    EXPECT_EQ(other.grabHotKey(40, Qt::ControlModifier | Qt::AltModifier, [] {}), 0);
    postKeyboardEvent(40, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_TRUE(desktop.ungrabHotKey(id));
}

TEST_F(X11InputTest, GrabsAreGivenBackWhenTheBackendGoes)
{
    const auto noKeys = [](int, quint64, bool) {};
    const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier;
    {
        X11Desktop going;
        ASSERT_TRUE(going.grabKeyboard(noKeys));
        ASSERT_NE(going.grabHotKey(41, modifiers, [] {}), 0);
        EXPECT_FALSE(desktop.grabKeyboard(noKeys));
        EXPECT_EQ(desktop.grabHotKey(41, modifiers, [] {}), 0);
    }
    EXPECT_TRUE(desktop.grabKeyboard(noKeys));
    desktop.ungrabKeyboard();
    const int id = desktop.grabHotKey(41, modifiers, [] {});
    EXPECT_NE(id, 0);
    EXPECT_TRUE(desktop.ungrabHotKey(id));
}

TEST_F(X11InputTest, RawPointerEventsReportMovesAndPresses)
{
    std::mutex mutex;
    QList<X11Desktop::PointerEvent> seen;
    const int token = desktop.addPointerObserver([&](const X11Desktop::PointerEvent &e) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.append(e);
    });
    const auto has = [&](X11Desktop::PointerEvent::Kind kind, int button, QPointF at) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const X11Desktop::PointerEvent &e : seen) {
            if (e.kind == kind && e.button == button && e.position == at)
                return true;
        }
        return false;
    };
    postMouseMove(QPoint(5, 7));
    EXPECT_TRUE(waitUntil([&] { return has(X11Desktop::PointerEvent::Moved, 0, QPointF(5, 7)); }));
    postMouseDown(QPoint(1000, 900), 1, 1, Qt::NoModifier);
    postMouseUp(QPoint(1000, 900), 1, 1, Qt::NoModifier);
    EXPECT_TRUE(waitUntil([&] { return has(X11Desktop::PointerEvent::Pressed, 3, QPointF(1000, 900)); }));
    desktop.removePointerObserver(token);
    postMouseMove(QPoint(20, 20));
    EXPECT_TRUE(waitUntil([] { return currentMouseLocation() == QPoint(20, 20); }));
    // A later event does reach a second observer, but not the removed one.
    std::atomic<bool> later{false};
    const int second = desktop.addPointerObserver([&](const X11Desktop::PointerEvent &) { later = true; });
    postMouseMove(QPoint(30, 30));
    EXPECT_TRUE(waitUntil([&] { return bool(later); }));
    desktop.removePointerObserver(second);
    EXPECT_FALSE(has(X11Desktop::PointerEvent::Moved, 0, QPointF(20, 20)));
    EXPECT_FALSE(has(X11Desktop::PointerEvent::Moved, 0, QPointF(30, 30)));
}

// Hot corners are recalculated when a real monitor changes, once the copy
// of the screens that they read has followed.
TEST_F(X11InputTest, DisplayObserversHearAScreenChangeGeometry)
{
    int heard = 0;
    const int token = desktop.addDisplayObserver([&heard] { ++heard; });
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    emit screen->geometryChanged(screen->geometry());
    EXPECT_TRUE(waitUntil([&heard] { return heard == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
    desktop.removeDisplayObserver(token);
}

// The event monitor's taps hear the server's pointer: moves and presses of
// each button, once enabled, on the thread that made them.
TEST_F(X11InputTest, EventTapsHearRawPointerEventsWhileEnabled)
{
    // Calls already queued for the main thread may run after the test.
    const auto heard = std::make_shared<QList<TapEvent>>();
    const quint64 mask = (quint64(1) << kCGEventMouseMoved) | (quint64(1) << kCGEventLeftMouseDown)
        | (quint64(1) << kCGEventRightMouseDown);
    const int tap = desktop.createEventTap(mask, true, [heard](const TapEvent &event) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        heard->append(event);
        return true;
    });
    ASSERT_NE(tap, 0);
    const auto has = [&](int type, QPointF at) {
        for (const TapEvent &e : qAsConst(*heard))
            if (e.type == type && e.location == at)
                return true;
        return false;
    };
    EXPECT_FALSE(desktop.eventTapEnabled(tap));
    desktop.setEventTapEnabled(tap, true);
    // Away from the test's window: a right click there would open its
    // context menu, whose grab outlives the test.
    postMouseMove(QPoint(990, 880));
    EXPECT_TRUE(waitUntil([&] { return has(kCGEventMouseMoved, QPointF(990, 880)); }));
    postMouseDown(QPoint(1000, 900), 0, 1, Qt::NoModifier);
    postMouseUp(QPoint(1000, 900), 0, 1, Qt::NoModifier);
    postMouseDown(QPoint(1000, 900), 1, 1, Qt::NoModifier);
    postMouseUp(QPoint(1000, 900), 1, 1, Qt::NoModifier);
    EXPECT_TRUE(waitUntil([&] { return has(kCGEventLeftMouseDown, QPointF(1000, 900)); }));
    EXPECT_TRUE(waitUntil([&] { return has(kCGEventRightMouseDown, QPointF(1000, 900)); }));
    desktop.releaseEventTap(tap);
}

} // namespace
