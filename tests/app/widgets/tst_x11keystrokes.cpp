// Keystroke interception on a real X server with a window manager (run
// under Xvfb by the app_widgets_x11 test): keys typed with XTest while
// another client's window has the focus are recorded by the keystroke field
// and the keystroke dialog, and their grabs are given back. The colour
// button and the dialog are grabbed from the screen into
// $QUINTARO_TEST_ARTIFACTS, to be looked at.

#include "eventfiltering.h"
#include "hotkeymanager.h"
#include "logcapture.h"
#include "platform.h"
#include "qcolorbutton.h"
#include "qkeystrokeeditordialog.h"
#include "qkeystrokelineedit.h"
#include "qtkeystrokeplaintextedit.h"
#include "x11desktop.h"
#include "x11layoutswitch.h"
#include "xserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

const int keyK = 40, keyC = 8;

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Another X client with a window of its own, which takes the input focus.
class OtherClient
{
public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (m_window)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    bool showFocusedWindow()
    {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 1200, 100, 300, 200, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask | FocusChangeMask);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        if (!waitFor([this] {
                XWindowAttributes attributes;
                XGetWindowAttributes(m_display, m_window, &attributes);
                return attributes.map_state == IsViewable;
            }))
            return false;
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        return hasFocus();
    }

    bool hasFocus() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }

    // The key presses its window got since the last call.
    int takeKeyPresses()
    {
        XSync(m_display, False);
        int presses = 0;
        XEvent event;
        while (XCheckTypedWindowEvent(m_display, m_window, KeyPress, &event))
            ++presses;
        return presses;
    }

    // Presses and releases the key that types the symbol, as a keyboard
    // does, whoever has the focus; with another key held (a modifier), when
    // given.
    void typeKey(KeySym symbol, KeyCode held = 0)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (held)
            XTestFakeKeyEvent(m_display, held, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(m_display, held, False, CurrentTime);
        XSync(m_display, False);
    }

    Display *display() const { return m_display; }

    bool canGrabKeyboard()
    {
        const int status = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime);
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
        return status == GrabSuccess;
    }

    // A passive grab of the key with the modifiers on the root, as another
    // program's hot key; false when a client holds it already.
    bool grabKey(KeySym symbol, unsigned modifiers)
    {
        // The handler is the process's: errors of the program's own
        // connections, on its threads, go on to the handler they had.
        s_error = 0;
        s_display = m_display;
        s_previous = XSetErrorHandler([](Display *display, XErrorEvent *e) {
            if (display != s_display)
                return s_previous ? s_previous(display, e) : 0;
            s_error = e->error_code;
            return 0;
        });
        XGrabKey(m_display, XKeysymToKeycode(m_display, symbol), modifiers, DefaultRootWindow(m_display), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        XSetErrorHandler(s_previous);
        return s_error == 0;
    }
    void ungrabKey(KeySym symbol, unsigned modifiers)
    {
        XUngrabKey(m_display, XKeysymToKeycode(m_display, symbol), modifiers, DefaultRootWindow(m_display));
        XSync(m_display, False);
    }

private:
    static int s_error;
    static Display *s_display;
    static XErrorHandler s_previous;
    Display *m_display;
    Window m_window = 0;
};

int OtherClient::s_error = 0;
Display *OtherClient::s_display = nullptr;
XErrorHandler OtherClient::s_previous = nullptr;

class X11Keystrokes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        windowManager = new WindowManager;
        if (!windowManager->start(&windowManagerError))
            windowManagerError.prepend(QStringLiteral("no window manager: "));
    }
    static void TearDownTestSuite()
    {
        delete windowManager;
        windowManager = nullptr;
    }

    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        ASSERT_TRUE(windowManagerError.isEmpty()) << qPrintable(windowManagerError);
        desktop = std::make_unique<X11Desktop>();
        ASSERT_TRUE(desktop->isValid());
        setPlatformBackend(desktop.get());
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (!desktop)
            return;
        endInterceptingKeystrokes();
        deinitializeKeycodeTranslation();
        QCoreApplication::processEvents();
        setPlatformBackend(nullptr);
        desktop.reset();
    }

    // Starts the field recording while the other client keeps the X focus.
    // Qt lets a window go a while after it lost the X focus (400 ms, unless
    // the focus comes back), which would end recording: the field takes
    // Qt's focus once no window of the program is active any more, so that
    // no focus change is on its way then.
    static void recordIn(QWidget &window, QKeystrokeLineEdit *field)
    {
        ASSERT_TRUE(waitFor([] { return !QApplication::activeWindow(); }));
        QApplication::setActiveWindow(&window);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        ASSERT_EQ(keystrokeInterceptionReceiver(), field);
    }

    // Shows the window, active, lets the other client's window take the X
    // focus from it, and starts the field recording.
    static void recordBehind(QWidget &window, QKeystrokeLineEdit *field, OtherClient &other)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(other.showFocusedWindow());
        ASSERT_NO_FATAL_FAILURE(recordIn(window, field));
    }

    static void keepGrab(QWidget *window, const QString &name)
    {
        QTest::qWait(100);
        const QPixmap grab = window->screen()->grabWindow(window->winId());
        EXPECT_FALSE(grab.isNull());
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(grab.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
    }

    static WindowManager *windowManager;
    static QString windowManagerError;
    std::unique_ptr<X11Desktop> desktop;
};

WindowManager *X11Keystrokes::windowManager = nullptr;
QString X11Keystrokes::windowManagerError;

} // namespace

TEST_F(X11Keystrokes, AFieldRecordsAKeyTypedWhileAnotherWindowHasTheFocusAndGivesTheGrabBack)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Keystroke field"));
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QKeystrokeLineEdit(&window);
    auto *elsewhere = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(elsewhere);
    OtherClient other;
    // The field records although the X input focus stays with the other
    // client's window.
    ASSERT_NO_FATAL_FAILURE(recordBehind(window, field, other));
    EXPECT_FALSE(other.canGrabKeyboard());
    EXPECT_TRUE(other.hasFocus());

    postKeyboardEvent(keyK, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !field->keystroke().isEmpty(); }));
    EXPECT_EQ(field->keystroke(), QStringLiteral("Cmd+k"));
    EXPECT_EQ(other.takeKeyPresses(), 0);
    // Recorded, the field ends recording: the keyboard is free again, and
    // the key reaches the focused window.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(other.canGrabKeyboard());
    EXPECT_TRUE(other.grabKey(XK_k, ControlMask));
    other.ungrabKey(XK_k, ControlMask);
    postKeyboardEvent(keyK, Qt::NoModifier);
    EXPECT_TRUE(waitFor([&] { return other.takeKeyPresses() > 0; }));

    // Losing the focus without a key gives the grab back too.
    ASSERT_NO_FATAL_FAILURE(recordIn(window, field));
    EXPECT_FALSE(other.canGrabKeyboard());
    elsewhere->setFocus();
    EXPECT_FALSE(keystrokeInterceptionIsActive());
    EXPECT_TRUE(other.canGrabKeyboard());
    // And so does the field's end.
    field->setFocus();
    EXPECT_FALSE(other.canGrabKeyboard());
    delete field;
    EXPECT_TRUE(other.canGrabKeyboard());
}

TEST_F(X11Keystrokes, AnotherProgramsHotKeyIsUnavailableAndTheProbeLogsNothingAndKeepsNothing)
{
    OtherClient holder, third;
    LogCapture log;
    HotkeyManager *manager = HotkeyManager::get();
    // Cmd+Ctrl+M: Qt's Control key and the Super key.
    ASSERT_TRUE(holder.grabKey(XK_m, ControlMask | Mod4Mask));
    EXPECT_FALSE(manager->hotkeyIsAvailable(QStringLiteral("Cmd+Ctrl+M")));
    EXPECT_FALSE(third.grabKey(XK_m, ControlMask | Mod4Mask)) << "the holder lost its grab";
    holder.ungrabKey(XK_m, ControlMask | Mod4Mask);
    EXPECT_TRUE(manager->hotkeyIsAvailable(QStringLiteral("Cmd+Ctrl+M")));
    EXPECT_TRUE(third.grabKey(XK_m, ControlMask | Mod4Mask)) << "the probe kept its grab";
    third.ungrabKey(XK_m, ControlMask | Mod4Mask);
    EXPECT_TRUE(log.messages().filter(QStringLiteral("refused")).isEmpty()) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(log.messages().filter(QStringLiteral("failed")).isEmpty()) << qPrintable(log.messages().join('\n'));

    // The program's own hot key is available to it, and stays its own.
    QObject receiver;
    manager->registerForHotkeyNotifications(QStringLiteral("Cmd+Ctrl+M"), &receiver, "1deleteLater()");
    ASSERT_TRUE(manager->registeredHotkeys().contains(QStringLiteral("cmd+ctrl+m")));
    EXPECT_TRUE(manager->hotkeyIsAvailable(QStringLiteral("Cmd+Ctrl+M")));
    EXPECT_FALSE(third.grabKey(XK_m, ControlMask | Mod4Mask));
    manager->deregisterForHotkeyNotifications(&receiver);
}

TEST_F(X11Keystrokes, TheDialogRecordsKeysTypedAnywhereAndIsGrabbed)
{
    QKeystrokeEditorDialog dialog;
    dialog.setKeystrokes(QStringLiteral("Command+[40] pause=250"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    OtherClient other;
    ASSERT_TRUE(other.showFocusedWindow());
    EXPECT_EQ(keystrokeInterceptionReceiver(), &dialog);
    postKeyboardEvent(keyC, Qt::ControlModifier | Qt::ShiftModifier);
    postKeyboardEvent(36, Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return dialog.currentKeystroke().endsWith(QLatin1String("Return ")); }))
        << qPrintable(dialog.currentKeystroke());
    EXPECT_EQ(dialog.currentKeystroke(), QStringLiteral("Command+[40] pause=250 Command+Shift+c Return "));
    EXPECT_EQ(other.takeKeyPresses(), 0);
    EXPECT_FALSE(other.canGrabKeyboard());
    keepGrab(&dialog, QStringLiteral("keystrokeeditordialog"));
    dialog.reject();
    EXPECT_TRUE(other.canGrabKeyboard());
}

// Keys that a stored keystroke has no code for are named where they are
// pressed, and recording goes on; they reach no other client either.
TEST_F(X11Keystrokes, KeysThatCannotBeRecordedAreNamedByTheFieldAndTheDialog)
{
    QWidget window;
    auto *field = new QKeystrokeLineEdit(&window);
    (new QHBoxLayout(&window))->addWidget(field);
    OtherClient other;
    ASSERT_NO_FATAL_FAILURE(recordBehind(window, field, other));
    const struct { KeySym symbol; const char *shown; } cases[] = {
        {XK_Print, "Print cannot be recorded"},
        {XK_Pause, "Pause cannot be recorded"},
        {XK_Scroll_Lock, "ScrollLock cannot be recorded"},
        {XK_Menu, "Menu cannot be recorded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        other.typeKey(c.symbol);
        EXPECT_TRUE(waitFor([&] { return field->text() == QLatin1String(c.shown); })) << qPrintable(field->text());
        EXPECT_EQ(keystrokeInterceptionReceiver(), field);
        EXPECT_TRUE(field->keystroke().isEmpty());
    }
    EXPECT_EQ(other.takeKeyPresses(), 0);
    postKeyboardEvent(keyK, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return field->keystroke() == QLatin1String("Cmd+k"); }));
    delete field;

    QKeystrokeEditorDialog dialog;
    dialog.setKeystrokes(QStringLiteral("Return"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(keystrokeInterceptionReceiver(), &dialog);
    const QString instructions = dialog.form()->label->text();
    other.typeKey(XK_Print);
    EXPECT_TRUE(waitFor([&] { return dialog.form()->label->text() == QLatin1String("Print cannot be recorded"); }))
        << qPrintable(dialog.form()->label->text());
    EXPECT_EQ(dialog.currentKeystroke(), QStringLiteral("Return "));
    EXPECT_TRUE(waitFor([&] { return dialog.form()->label->text() == instructions; }));
    dialog.reject();
}

// Keys typed with the level-three key (AltGr) are recorded as the
// characters they type, whichever key of the layout is the level-three one:
// the one a keyboard has in the right Alt key's place, or the one that only
// synthesised input uses (as xdotool does).
TEST_F(X11Keystrokes, KeysTypedWithAltGrAreRecordedAsTheirCharacters)
{
    X11LayoutSwitch german(QStringLiteral("de"), QStringLiteral("y"));
    ASSERT_TRUE(german.isSet());
    QKeystrokeEditorDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    OtherClient other;
    ASSERT_TRUE(other.showFocusedWindow());
    ASSERT_EQ(keystrokeInterceptionReceiver(), &dialog);
    const QString instructions = dialog.form()->label->text();
    const KeyCode levelThreeKeys[] = {KeyCode(X11Desktop::x11KeyCodeForNativeKeyCode(61)),
                                      XKeysymToKeycode(other.display(), XK_ISO_Level3_Shift)};
    ASSERT_NE(levelThreeKeys[0], levelThreeKeys[1]);
    for (const KeyCode altGr : levelThreeKeys) {
        SCOPED_TRACE(int(altGr));
        dialog.form()->clearButton->click();
        other.typeKey(XK_a);
        other.typeKey(XK_q, altGr);
        other.typeKey(XK_b);
        other.typeKey(XK_e, altGr);
        other.typeKey(XK_z);
        EXPECT_TRUE(waitFor([&] { return dialog.currentKeystroke().endsWith(QLatin1String("z ")); }))
            << qPrintable(dialog.currentKeystroke());
        EXPECT_EQ(dialog.currentKeystroke(), QStringLiteral("a @ b € z "));
        EXPECT_EQ(dialog.form()->label->text(), instructions);
    }
    EXPECT_EQ(other.takeKeyPresses(), 0);
    keepGrab(&dialog, QStringLiteral("keystrokeeditordialog-altgr"));
    dialog.reject();

    // A single keystroke has no word for AltGr: the field names it.
    QWidget window;
    auto *field = new QKeystrokeLineEdit(&window);
    (new QHBoxLayout(&window))->addWidget(field);
    OtherClient focused;
    ASSERT_NO_FATAL_FAILURE(recordBehind(window, field, focused));
    other.typeKey(XK_q, levelThreeKeys[0]);
    EXPECT_TRUE(waitFor([&] { return field->text() == QLatin1String("AltGr+Q cannot be recorded"); }))
        << qPrintable(field->text());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->keystroke().isEmpty());
    keepGrab(&window, QStringLiteral("keystrokefield-altgr"));
}

TEST_F(X11Keystrokes, ColorButtonEnabledAndDisabledIsGrabbed)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Colour buttons"));
    auto *layout = new QHBoxLayout(&window);
    const QColor colors[] = {QColor(200, 30, 40), QColor(30, 120, 220, 110)};
    for (bool enabled : {true, false}) {
        for (const QColor &color : colors) {
            auto *button = new QColorButton(&window);
            button->setFixedSize(48, 32);
            button->setColor(color);
            button->setEnabled(enabled);
            layout->addWidget(button);
        }
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    keepGrab(&window, QStringLiteral("colorbuttons"));
    const QImage image = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(window.findChildren<QColorButton *>().isEmpty());
    const auto *first = window.findChildren<QColorButton *>().first();
    const QPoint middle = first->geometry().center();
    EXPECT_EQ(image.pixelColor(middle), QColor(200, 30, 40));
}
