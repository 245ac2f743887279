// Programs that show modal dialogs, on a private D-Bus session's
// accessibility bus with a window manager (openbox, and for the Qt fixture
// metacity too, which gives dialogs states of its own): the Qt fixture
// (accessiblefixture/) and a GTK 3 window (gtkfixture/gtkmenufixture.py). Qt carries out an
// action before it answers it, so an item or tool button that opens a modal
// box is answered only once the box closes: the action counts as done, the
// program keeps answering, and the box's button is clicked next. A click
// into a window that a modal dialog blocks fails, saying why, as does one
// beside an open menu, which would only close it; another top-level window
// of the program takes its click beside a window-modal Qt dialog alone,
// unless it belongs to the dialog's owner too, and the dialog is active
// again after a refused click. A Qt menu item seen while its menu was closed
// has its frame once the menu shows. A program that quits on a command
// before it answers fails the command.

#include "accessibility.h"
#include "accessiblefixtureprocess.h"
#include "atspitestsupport.h"
#include "gtkfixtureprocess.h"
#include "logcapture.h"
#include "nativeuielement.h"
#include "otherwindows.h"
#include "simulatedelement.h"
#include "uielementcollection.h"
#include "x11changedafterlookup.h"
#include "x11executiontest.h"
#include "x11testsupport.h"
#include "eventloopwait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include "x11userinput.h"
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>

#include <poll.h>

namespace {

// A click on the widget, recorded as the user does by pointing at it.
NWAction *clickAt(const QRect &widget)
{
    NWAction *click = makeAction(QStringLiteral("click"));
    click->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(widget));
    return click;
}

// Whether the window manager marks the window as a modal one.
bool markedModal(unsigned long window)
{
    bool modal = false;
    userDoes([&](Display *display) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, Window(window), XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
            const Atom wanted = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
            const auto *atoms = reinterpret_cast<const Atom *>(data);
            modal = std::find(atoms, atoms + count, wanted) != atoms + count;
        }
        if (data)
            XFree(data);
    });
    return modal;
}

// Has the program withdraw the dialog (`withdraw`, which may show it again
// at once) and tells whether states (_NET_WM_STATE) were given to the
// dialog after the withdrawal and then deleted, as the window manager
// deletes them when it takes a window off the screen. With `held`, the
// window manager stands still from before the withdrawal until they were
// given, as on a busy machine: it then deletes what the program gave for
// the next showing.
bool statesGivenAfterTheWithdrawalAreDeleted(unsigned long dialog, const std::function<void()> &withdraw,
                                             WindowManager *held = nullptr)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    XSelectInput(display, Window(dialog), PropertyChangeMask | StructureNotifyMask);
    XSync(display, False);
    if (held)
        held->pause();
    withdraw();
    bool withdrawn = false, given = false, deleted = false;
    const QDeadlineTimer deadline(30000);
    while (!deleted && !deadline.hasExpired()) {
        while (!deleted && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            withdrawn = withdrawn || event.type == UnmapNotify;
            if (withdrawn && event.type == PropertyNotify && event.xproperty.atom == state) {
                given = given || event.xproperty.state == PropertyNewValue;
                deleted = given && event.xproperty.state == PropertyDelete;
            }
        }
        if (held && given) {
            held->resume();
            held = nullptr;
        }
        pollfd ready = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, 10);
    }
    if (held)
        held->resume();
    XCloseDisplay(display);
    return deleted;
}

// Asks the window manager to take the modal mark off the window, as a pager
// may.
void askToDropTheModalMark(unsigned long window)
{
    userDoes([&](Display *display) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0;   // remove
        event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MODAL", False));
        event.xclient.data.l[3] = 2;   // from a pager
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    });
}

// How long a failing action is retried.
void setFailureTimeout(int milliseconds)
{
    MacroTimings timings = macroTimings();
    timings.failureTimeout = milliseconds;
    setMacroTimings(timings);
}

class QtModalTest : public WithFixtureSession<X11ExecutionTest>
{
protected:
    void SetUp() override
    {
        X11ExecutionTest::SetUp();
        ASSERT_NE(session, nullptr);
        application = session->application();
        ASSERT_FALSE(application.isNull());
    }

    void TearDown() override
    {
        application.reset();
        X11ExecutionTest::TearDown();
    }

    UIElementRef below(AXUIElementRef root, const char *role, const QString &title) const
    {
        UIElementRef found;
        EXPECT_TRUE(waitUntil([&] {
            found = findBelow(root, withRoleAndTitle(QLatin1String(role), title));
            return !found.isNull();
        })) << role << " " << qPrintable(title) << " never appeared";
        return found;
    }

    // The first button of the window titled so, once it shows.
    UIElementRef buttonOfWindow(const QString &title) const
    {
        const UIElementRef window = below(application.get(), "AXWindow", title);
        return window.isNull() ? UIElementRef() : below(window.get(), "AXButton", QString());
    }

    // A macro that clicks the fixture's button so named where it is now.
    NWMacroAction *macroClicking(const QString &button)
    {
        return addMacro(button, {clickAt(fixture().geometry(button))});
    }

    // Has the dialog active, as a user picks it: a busy window manager may
    // leave a new dialog inactive, where a window shown just before kept
    // the focus.
    static bool activated(const UIElementRef &dialog)
    {
        const unsigned long window = dialog.get()->windowNumber;
        return waitUntil([&] {
            if (UIElementAttributeValue(dialog.get(), QStringLiteral("AXMain"), true).toBool())
                return true;
            userDoes([&](Display *display) { requestActivation(display, window); });
            return false;
        });
    }

    // Closes the dialog and waits until it is gone.
    void closeDialog() const
    {
        ASSERT_TRUE(fixture().command(QStringLiteral("closedialog")));
        ASSERT_TRUE(waitUntil([&] {
            return findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXWindow"), QStringLiteral("Dialog")))
                .isNull();
        })) << "the dialog never closed";
    }

    // Clicks into the main window, the dialog's owner, which fails saying
    // that the dialog blocks it, and into the program's second window, which
    // fails so too where the dialog blocks it, else is done and arrives.
    void clickBesideTheDialog(NWMacroAction *clickGreet, NWMacroAction *clickOther, bool blocksOther)
    {
        const QString blocked =
            QStringLiteral("The UI element was found but a dialog of its application blocks its window.");
        setFailureTimeout(1000);
        fixture().clearLines();
        EXPECT_TRUE(failsRetriedWith(clickGreet, blocked));
        if (blocksOther) {
            EXPECT_TRUE(failsRetriedWith(clickOther, blocked));
        } else {
            setFailureTimeout(15000);
            EXPECT_EQ(run(clickOther), 1);
            EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Other")));
        }
    }

    // A dialog asked again at once while the window manager stands still
    // loses its modal mark and blocks as before: clicks into the owner, and
    // beside an application-modal dialog into the other window, fail saying
    // so; beside a window-modal one the other window takes its click.
    void askAgainAtOnceWhileTheWindowManagerStalls()
    {
        ASSERT_TRUE(fixture().command(QStringLiteral("second")));
        NWMacroAction *clickOther = macroClicking(QStringLiteral("Other"));
        NWMacroAction *clickGreet = macroClicking(QStringLiteral("Greet"));
        const struct
        {
            const char *ask;
            bool blocksOther;
        } cases[] = {{"ask", true}, {"ask windowmodal", false}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.ask);
            ASSERT_TRUE(fixture().command(QLatin1String(c.ask)));
            const UIElementRef dialog = below(application.get(), "AXWindow", QStringLiteral("Dialog"));
            ASSERT_FALSE(dialog.isNull());
            const unsigned long dialogWindow = dialog.get()->windowNumber;
            for (int showing = 1; showing <= 3; ++showing) {
                SCOPED_TRACE(showing);
                if (showing > 1) {
                    int sent = 0;
                    ASSERT_TRUE(statesGivenAfterTheWithdrawalAreDeleted(
                        dialogWindow, [&] { sent = fixture().send(QStringLiteral("closedialog")); },
                        &session->windowManager))
                        << "the dialog was not asked again";
                    ASSERT_TRUE(fixture().answered(QStringLiteral("closedialog"), sent));
                    ASSERT_TRUE(fixture().waitForLine(QStringLiteral("asking %1").arg(showing)));
                    ASSERT_FALSE(markedModal(dialogWindow)) << "the window manager kept the mark";
                }
                ASSERT_FALSE(buttonOfWindow(QStringLiteral("Dialog")).isNull());
                clickBesideTheDialog(clickGreet, clickOther, c.blocksOther);
                ASSERT_TRUE(fixture().command(QStringLiteral("ping")));
                EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Greet")));
                EXPECT_EQ(fixture().lines().contains(QStringLiteral("clicked Other")), !c.blocksOther);
            }
            ASSERT_TRUE(fixture().command(QStringLiteral("stopasking")));
            ASSERT_TRUE(fixture().waitForLine(QStringLiteral("asked")));
        }
    }

    static AccessibleFixtureProcess &fixture() { return session->fixture; }
    UIElementRef application;
};

// How long the main thread went without turning its event loop while a run
// went on.
class MainThreadGaps
{
public:
    MainThreadGaps()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_clock.restart());
        });
        m_timer.start(20);
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

// Picked, or sent a command, the element opens a modal box and the toolkit
// answers only once the box is closed: the action is done, the program is
// not taken for unresponsive, and the macro's next action clicks the box's
// button. Quintaro's main thread is never held meanwhile.
TEST_F(QtModalTest, AnActionThatOpensAModalBoxIsDoneAndTheBoxIsClickedNext)
{
    struct Case
    {
        const char *kind;
        const char *role;
        const char *title;
        const char *box;
    };
    const Case cases[] = {
        {"pickMenuItem", "AXMenuItem", "About", "About Fixture"},
        {"UIElementAction", "AXButton", "Info", "Info"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const UIElementRef opener = below(application.get(), c.role, QLatin1String(c.title));
        ASSERT_FALSE(opener.isNull());
        // The box's button, recorded once while the box shows.
        NativeUIElement native;
        native.setOSSpecificElementReference(UIElementRef(opener).take());
        EXPECT_TRUE(performActionOnUIElement(native, QStringLiteral("AXPress"), 2000).isNull());
        ASSERT_TRUE(fixture().waitForLine(QStringLiteral("opened ") + c.title));
        const UIElementRef button = buttonOfWindow(QLatin1String(c.box));
        ASSERT_FALSE(button.isNull());
        UIElementCollection *boxButton = recordedAt(frameOf(button));
        NativeUIElement close;
        close.setOSSpecificElementReference(UIElementRef(button).take());
        EXPECT_TRUE(performActionOnUIElement(close, QStringLiteral("AXPress"), 2000).isNull());
        ASSERT_TRUE(fixture().waitForLine(QStringLiteral("closed ") + c.title));
        fixture().clearLines();

        NWAction *open = makeAction(QLatin1String(c.kind));
        open->options()->setOption(QStringLiteral("targetUIElement"), recordedFrom(opener, {}));
        open->options()->setOption(QStringLiteral("actionName"), QStringLiteral("AXPress"));
        // Longer than a run may hold the main thread, and than a test waits.
        open->options()->setOption(QStringLiteral("actionTimeout"), 60000);
        NWAction *click = makeAction(QStringLiteral("click"));
        click->options()->setOption(QStringLiteral("targetUIElement"), boxButton);
        const MainThreadGaps gaps;
        QElapsedTimer clock;
        clock.start();
        LogCapture log;
        EXPECT_EQ(finish(start(addMacro(QLatin1String(c.kind), {open, click})), 30000), 1)
            << qPrintable(log.messages().join('\n'));
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_TRUE(fixture().waitForLine(QStringLiteral("closed ") + c.title));
        EXPECT_LT(gaps.longest(), 10000) << "the main thread was held";
        EXPECT_FALSE(log.messages().filter(QStringLiteral("counted as done")).isEmpty())
            << qPrintable(log.messages().join('\n'));
    }
}

// A program too busy to answer one request in time is asked again as soon as
// it answers, not only once the pause after a time-out has passed.
TEST_F(QtModalTest, AProgramThatWasSlowToAnswerOnceIsAskedAgainOnceItAnswers)
{
    const UIElementRef greet = below(application.get(), "AXButton", QStringLiteral("Greet"));
    ASSERT_FALSE(greet.isNull());
    ASSERT_EQ(axSetMessagingTimeout(greet.get(), 0.3), kAXErrorSuccess);
    // A pause that outlasts the wait below: only the answer can end it.
    x11.setUnresponsivePause(10 * 60 * 1000);
    ASSERT_TRUE(fixture().command(QStringLiteral("hang 1500")));
    EXPECT_TRUE(UIElementTitle(greet.get()).isNull()) << "answered while busy";
    ASSERT_TRUE(fixture().command(QStringLiteral("ping")));
    EXPECT_TRUE(waitUntil([&] { return UIElementTitle(greet.get()) == QLatin1String("Greet"); }, 60000))
        << "not asked again";
}

// Qt offers an item's place on screen (its Component interface) only while
// it shows: an item first seen hidden has its frame once it shows.
TEST_F(QtModalTest, AMenuItemFirstSeenHiddenHasItsFrameOnceItShows)
{
    const UIElementRef save = below(application.get(), "AXMenuItem", QStringLiteral("Save"));
    ASSERT_FALSE(save.isNull());
    EXPECT_TRUE(frameOf(save).isNull()) << "a hidden item has a frame";
    // Read as picking reads it: its actions too.
    EXPECT_TRUE(UIElementActionNames(save.get()).contains(QLatin1String("AXPress")));
    ASSERT_TRUE(fixture().command(QStringLiteral("showitem")));
    ASSERT_TRUE(fixture().command(QStringLiteral("openmenu")));
    const QRect shown = fixture().geometry(QStringLiteral("Save"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return frameOf(save) == shown; })) << "still without a frame";
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(centreOf(shown), QStringLiteral("menu item"), false, {}, true);
    EXPECT_EQ(picked.screenRect(), shown) << "picked without its frame";
    ASSERT_TRUE(fixture().command(QStringLiteral("closemenu")));
    ASSERT_TRUE(fixture().command(QStringLiteral("hideitem")));
}

// Qt drops a click into a window that its modal dialog blocks: the click
// fails with that reason, retried until the failure time-out, while the
// dialog's own button takes its click; once the dialog is closed the click
// goes through.
TEST_F(QtModalTest, AClickIntoAWindowThatAModalDialogBlocksFailsSayingSo)
{
    NWAction *clickGreet = makeAction(QStringLiteral("click"));
    clickGreet->options()->setOption(QStringLiteral("targetUIElement"),
                                     recordedAt(fixture().geometry(QStringLiteral("Greet"))));
    NWMacroAction *greet = addMacro(QStringLiteral("Greet"), {clickGreet});
    ASSERT_TRUE(fixture().command(QStringLiteral("modal")));
    const UIElementRef dismiss = buttonOfWindow(QStringLiteral("Dialog"));
    ASSERT_FALSE(dismiss.isNull());
    NWAction *clickDismiss = makeAction(QStringLiteral("click"));
    clickDismiss->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(frameOf(dismiss)));

    MacroTimings timings = macroTimings();
    timings.failureTimeout = 1000;
    setMacroTimings(timings);
    fixture().clearLines();
    EXPECT_TRUE(failsRetriedWith(
        greet, QStringLiteral("The UI element was found but a dialog of its application blocks its window.")));
    EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Greet")));

    timings.failureTimeout = 15000;
    setMacroTimings(timings);
    EXPECT_EQ(run(addMacro(QStringLiteral("Dismiss"), {clickDismiss})), 1);
    EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Dismiss")));
    EXPECT_EQ(run(greet), 1);
    EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Greet")));
}

// A window-modal dialog blocks its own window alone, an application-modal
// one every window of its program, though Qt marks the two alike: a click
// into another top-level window of the program is done and arrives beside
// the first, and fails saying so beside the second, which would drop it.
TEST_F(QtModalTest, AnotherTopLevelWindowTakesItsClickUnlessTheDialogIsApplicationModal)
{
    ASSERT_TRUE(fixture().command(QStringLiteral("second")));
    const QRect other = fixture().geometry(QStringLiteral("Other"));
    ASSERT_FALSE(other.isEmpty()) << "the second window never showed";
    NWMacroAction *clickOther = addMacro(QStringLiteral("Other"), {clickAt(other)});
    NWMacroAction *clickGreet = macroClicking(QStringLiteral("Greet"));
    const struct
    {
        const char *open;
        bool blocksOther;
    } cases[] = {{"windowmodal", false}, {"modal", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.open);
        ASSERT_TRUE(fixture().command(QLatin1String(c.open)));
        ASSERT_FALSE(buttonOfWindow(QStringLiteral("Dialog")).isNull());
        clickBesideTheDialog(clickGreet, clickOther, c.blocksOther);
        closeDialog();
        EXPECT_EQ(fixture().lines().contains(QStringLiteral("clicked Other")), !c.blocksOther);
        EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Greet")));
    }
}

// A Qt menu, of the menu bar or a context menu, holds the pointer while it
// is open: a click beside it would only close it, so it fails with that
// reason, retried, and clicks nothing, while an item of the menu bar's menu
// is clicked (a context menu's items cannot be recorded: the user closes
// it); once the menu has closed, the click goes through.
TEST_F(QtModalTest, AClickBesideAnOpenMenuFailsSayingSoWhileTheMenusItemIsClicked)
{
    // Answered with where "Greet" is.
    ASSERT_TRUE(fixture().command(QStringLiteral("ping")));
    NWAction *clickGreet = makeAction(QStringLiteral("click"));
    clickGreet->options()->setOption(QStringLiteral("targetUIElement"),
                                     recordedAt(fixture().geometry(QStringLiteral("Greet"))));
    NWMacroAction *greet = addMacro(QStringLiteral("Greet"), {clickGreet});
    const struct
    {
        const char *open;
        const char *item;   // nullptr: closed with Escape
    } cases[] = {{"openmenu", "Open"}, {"contextmenu", nullptr}};
    MacroTimings timings = macroTimings();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.open);
        ASSERT_TRUE(fixture().command(QLatin1String(c.open)));
        const QRect item = c.item ? fixture().geometry(QLatin1String(c.item)) : QRect();
        timings.failureTimeout = 1000;
        setMacroTimings(timings);
        fixture().clearLines();
        EXPECT_TRUE(failsRetriedWith(greet, QStringLiteral("The UI element was found but a menu or pop-up of its "
                                                           "application is open and takes the click.")));

        timings.failureTimeout = 15000;
        setMacroTimings(timings);
        if (c.item) {
            ASSERT_FALSE(item.isEmpty());
            NWAction *clickItem = makeAction(QStringLiteral("click"));
            clickItem->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(item));
            EXPECT_EQ(run(addMacro(QLatin1String(c.item), {clickItem})), 1);
            EXPECT_TRUE(fixture().waitForLine(QStringLiteral("triggered ") + QLatin1String(c.item)));
        } else {
            userTypes(XK_Escape);
        }
        EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Greet")));
        EXPECT_EQ(run(greet), 1);
        EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Greet")));
    }
}

// Qt blocks, beside a window-modal dialog, every window whose chain of
// owners meets that of the dialog's owner: a tool window of the main window
// too, whatever another window of the program (which Qt does not block)
// told before. Once the dialog is closed, it takes its click.
TEST_F(QtModalTest, AToolWindowOfAWindowModalDialogsOwnerIsBlockedAfterAnotherWindowTookItsClick)
{
    ASSERT_TRUE(fixture().command(QStringLiteral("second")));
    ASSERT_TRUE(fixture().command(QStringLiteral("tool")));
    const QRect other = fixture().geometry(QStringLiteral("Other"));
    const QRect swatch = fixture().geometry(QStringLiteral("Swatch"));
    ASSERT_FALSE(other.isEmpty() || swatch.isEmpty()) << "a window never showed";
    NWMacroAction *clickOther = addMacro(QStringLiteral("Other"), {clickAt(other)});
    NWMacroAction *clickSwatch = addMacro(QStringLiteral("Swatch"), {clickAt(swatch)});
    ASSERT_TRUE(fixture().command(QStringLiteral("windowmodal")));
    ASSERT_FALSE(buttonOfWindow(QStringLiteral("Dialog")).isNull());
    fixture().clearLines();
    setFailureTimeout(15000);
    EXPECT_EQ(run(clickOther), 1);
    EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Other")));
    setFailureTimeout(1000);
    EXPECT_TRUE(failsRetriedWith(
        clickSwatch, QStringLiteral("The UI element was found but a dialog of its application blocks its window.")));
    closeDialog();
    EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Swatch")));
    setFailureTimeout(15000);
    EXPECT_EQ(run(clickSwatch), 1);
    EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Swatch")));
}

// What a dialog's modality was found to be holds while it shows: hidden and
// shown again at once with the other modality, it blocks the program's
// other window, or no longer does, as Qt has it now. The window manager
// lists the dialog again at once, sometimes before it is seen unlisted:
// shown again a few times. (It may also withdraw the window only after Qt
// marked it modal again, and show it unmarked, like a dialog without
// modality: shown again until it is marked.)
TEST_F(QtModalTest, ADialogShownAgainWithTheOtherModalityIsJudgedAnew)
{
    ASSERT_TRUE(fixture().command(QStringLiteral("second")));
    NWMacroAction *clickOther = macroClicking(QStringLiteral("Other"));
    const QString blocked = QStringLiteral("The UI element was found but a dialog of its application blocks its window.");
    ASSERT_TRUE(fixture().command(QStringLiteral("windowmodal")));
    const UIElementRef dialog = below(application.get(), "AXWindow", QStringLiteral("Dialog"));
    ASSERT_FALSE(dialog.isNull());
    const unsigned long dialogWindow = dialog.get()->windowNumber;
    const auto showAgain = [&](const QString &how) {
        bool marked = false;
        for (int attempt = 0; attempt < 10 && !marked; ++attempt) {
            if (!fixture().command(attempt ? QStringLiteral("reshow") : how))
                return false;
            marked = markedModal(dialogWindow);
        }
        return marked;
    };
    ASSERT_FALSE(buttonOfWindow(QStringLiteral("Dialog")).isNull());
    setFailureTimeout(15000);
    fixture().clearLines();
    EXPECT_EQ(run(clickOther), 1);
    EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Other")));

    for (const bool blocks : {true, false, true, false, true, false}) {
        SCOPED_TRACE(blocks ? "application-modal" : "window-modal");
        ASSERT_TRUE(showAgain(QStringLiteral("remodal"))) << "the window manager never marked the dialog modal";
        fixture().clearLines();
        if (blocks) {
            setFailureTimeout(1000);
            EXPECT_TRUE(failsRetriedWith(clickOther, blocked));
            ASSERT_TRUE(fixture().command(QStringLiteral("ping")));
            EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Other")));
        } else {
            setFailureTimeout(15000);
            EXPECT_EQ(run(clickOther), 1);
            EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Other")));
        }
    }
    closeDialog();
}

// A dialog that its program shows again as soon as it is answered ("add
// another?", a validation loop) is withdrawn and marked modal for its next
// showing at once: a window manager that comes to the withdrawal only then
// (on a busy machine) deletes the mark, as the standard has it, and shows
// the dialog unmarked. Qt blocks what it blocked before all the same: the
// owner, and beside an application-modal dialog the program's other window
// too, whose clicks fail saying so; beside a window-modal one the other
// window takes its click. The window manager is held still while the
// dialog is answered, as a busy machine holds it.
TEST_F(QtModalTest, ADialogAskedAgainAtOnceBlocksAsBeforeThoughItLostItsModalMark)
{
    askAgainAtOnceWhileTheWindowManagerStalls();
}

// A modeless dialog (a Find box) is never marked modal, and Qt lets its
// owner take input beside it: a click into the owner is done and arrives,
// while the dialog shows and once it has been shown again.
TEST_F(QtModalTest, AModelessDialogLetsItsOwnerTakeItsClick)
{
    setFailureTimeout(15000);
    for (const char *show : {"dialog", "reshow"}) {
        SCOPED_TRACE(show);
        // Answered with where "Greet" is.
        ASSERT_TRUE(fixture().command(QLatin1String(show)));
        NWMacroAction *clickGreet = macroClicking(QStringLiteral("Greet"));
        ASSERT_FALSE(buttonOfWindow(QStringLiteral("Dialog")).isNull());
        fixture().clearLines();
        EXPECT_EQ(run(clickGreet), 1);
        EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Greet")));
    }
    closeDialog();
}

// An application-modal dialog whose window carries no modal mark (the
// window manager took it off) blocks every window of its program all the
// same: Qt hands the activation of another of them on to the dialog, which
// Quintaro tries. Clicks into the owner and into the other window fail
// saying so.
TEST_F(QtModalTest, AnApplicationModalDialogWithoutItsMarkBlocksEveryWindowOfItsProgram)
{
    ASSERT_TRUE(fixture().command(QStringLiteral("second")));
    NWMacroAction *clickOther = macroClicking(QStringLiteral("Other"));
    NWMacroAction *clickGreet = macroClicking(QStringLiteral("Greet"));
    ASSERT_TRUE(fixture().command(QStringLiteral("modal")));
    const UIElementRef dialog = below(application.get(), "AXWindow", QStringLiteral("Dialog"));
    ASSERT_FALSE(dialog.isNull());
    const unsigned long dialogWindow = dialog.get()->windowNumber;
    ASSERT_TRUE(markedModal(dialogWindow));
    askToDropTheModalMark(dialogWindow);
    ASSERT_TRUE(waitUntil([&] { return !markedModal(dialogWindow); })) << "the window manager kept the mark";
    clickBesideTheDialog(clickGreet, clickOther, true);
    ASSERT_TRUE(fixture().command(QStringLiteral("ping")));
    EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Greet")));
    EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Other")));
    closeDialog();
}

// A modal dialog that the program opens after the click's look-up found
// the button, before the press, takes the click: the check right before the
// press fails it, saying so, and the button is not pressed.
TEST_F(QtModalTest, AModalDialogThatOpensAfterTheLookupBlocksTheClick)
{
    NWMacroAction *clickGreet = macroClicking(QStringLiteral("Greet"));
    setFailureTimeout(0);
    {
        ChangedAfterLookup program([] { return fixture().command(QStringLiteral("modal")); });
        fixture().clearLines();
        const Outcome outcome = runTelling(clickGreet);
        EXPECT_TRUE(program.changed);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(outcome.failures.join('\n').endsWith(
            QLatin1String("The UI element was found but a dialog of its application blocks its window.")))
            << qPrintable(outcome.failures.join('\n'));
    }
    ASSERT_TRUE(fixture().command(QStringLiteral("ping")));
    EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked Greet")));
    closeDialog();
}

// Finding out whether a dialog blocks another window activates that window
// for a moment; the window that was active before (the dialog) is active
// again after a click refused so, and takes the keys that the user types.
TEST_F(QtModalTest, TheDialogIsActiveAgainAfterAClickThatItBlocksAndTakesTheKeys)
{
    ASSERT_TRUE(fixture().command(QStringLiteral("second")));
    ASSERT_TRUE(fixture().command(QStringLiteral("tool")));
    const struct
    {
        const char *open;
        const char *window;
        NWMacroAction *click;
    } cases[] = {
        {"windowmodal", "Swatch", macroClicking(QStringLiteral("Swatch"))},
        {"modal", "Other", macroClicking(QStringLiteral("Other"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.open);
        ASSERT_TRUE(fixture().command(QLatin1String(c.open)));
        const UIElementRef dialog = below(application.get(), "AXWindow", QStringLiteral("Dialog"));
        ASSERT_FALSE(dialog.isNull());
        ASSERT_TRUE(activated(dialog)) << "the dialog never became active";
        setFailureTimeout(1000);
        fixture().clearLines();
        EXPECT_TRUE(failsRetriedWith(
            c.click, QStringLiteral("The UI element was found but a dialog of its application blocks its window.")));
        userTypes(XK_Return);
        EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Dismiss"), hangTimeoutMs)) << "the keys went elsewhere";
        EXPECT_FALSE(fixture().lines().contains(QStringLiteral("clicked ") + QLatin1String(c.window)));
        closeDialog();
    }
}

namespace {

// A program that quits while it carries out an action: its own suite, as
// the program is gone after it.
class QtQuitTest : public QtModalTest
{
};

} // namespace

// Qt carries an action out before it answers: a program that quits on the
// action never answers it, and the bus says at once that it has left. The
// command fails saying that the program quit, neither done nor waited for,
// and the log names the action as the program does.
TEST_F(QtQuitTest, ACommandWhoseProgramQuitsBeforeAnsweringFailsSayingItQuit)
{
    const UIElementRef leave = below(application.get(), "AXButton", QStringLiteral("Leave"));
    ASSERT_FALSE(leave.isNull());
    NWAction *command = makeAction(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}});
    command->options()->setOption(QStringLiteral("targetUIElement"), recordedFrom(leave, {}));
    // Far longer than the run may take.
    command->options()->setOption(QStringLiteral("actionTimeout"), 60000);
    setFailureTimeout(15000);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(addMacro(QStringLiteral("Leave"), {command}), true), 3);
    EXPECT_LT(clock.elapsed(), 30000) << "the answer was waited for";
    const QStringList failures = log.messages().filter(QStringLiteral("[Macro execution] Action failed"));
    ASSERT_EQ(failures.size(), 1) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(failures.constFirst().endsWith(
        QLatin1String("The application of the UI element quit before it answered the command.")))
        << qPrintable(failures.constFirst());
    EXPECT_TRUE(fixture().lines().contains(QStringLiteral("leaving")));
    const QStringList said = log.messages().filter(QStringLiteral("quit before it answered the action"));
    ASSERT_EQ(said.size(), 1) << qPrintable(log.messages().join('\n'));
    EXPECT_FALSE(said.constFirst().contains(QLatin1String("AXPress"))) << qPrintable(said.constFirst());
    EXPECT_TRUE(log.messages().filter(QStringLiteral("counted as done")).isEmpty());
}

namespace {

// The fixture beside metacity, which gives a dialog states of its own
// (focused, kept off the task bar) and deletes them when the dialog is
// withdrawn.
class QtModalOnMetacityTest : public QtModalTest
{
protected:
    static void SetUpTestSuite() { session = FixtureSession::start(WindowManager::Kind::Metacity); }
};

} // namespace

// A Find box (a modeless dialog) lets its owner take its clicks however it
// shows again: also where the window manager deleted states given to the
// box after it was withdrawn, its own when the box was closed while it had
// the focus, or those that Qt gave the box back for its next showing when
// it was shown again at once while the window manager was late. Those
// states held no modal mark.
TEST_F(QtModalOnMetacityTest, AModelessDialogShownAgainLetsItsOwnerTakeItsClicks)
{
    ASSERT_TRUE(fixture().command(QStringLiteral("dialog")));
    const UIElementRef dialog = below(application.get(), "AXWindow", QStringLiteral("Dialog"));
    ASSERT_FALSE(dialog.isNull());
    const unsigned long dialogWindow = dialog.get()->windowNumber;
    NWMacroAction *clickGreet = macroClicking(QStringLiteral("Greet"));
    const struct
    {
        const char *name;
        const char *withdraw;
        bool held;   // the window manager, from the withdrawal until the box has states again
    } cases[] = {
        {"closed with the focus, shown again later", "hidedialog", false},
        {"shown again at once", "reshow", true},
    };
    setFailureTimeout(15000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.held) {
            ASSERT_TRUE(activated(dialog)) << "the box never became active";
        }
        int sent = 0;
        ASSERT_TRUE(statesGivenAfterTheWithdrawalAreDeleted(
            dialogWindow, [&] { sent = fixture().send(QLatin1String(c.withdraw)); },
            c.held ? &session->windowManager : nullptr))
            << "no states given to the box were deleted";
        ASSERT_TRUE(fixture().answered(QLatin1String(c.withdraw), sent));
        if (!c.held) {
            ASSERT_TRUE(fixture().command(QStringLiteral("reshow")));
        }
        ASSERT_FALSE(buttonOfWindow(QStringLiteral("Dialog")).isNull());
        ASSERT_FALSE(markedModal(dialogWindow));
        fixture().clearLines();
        EXPECT_EQ(run(clickGreet), 1);
        EXPECT_TRUE(fixture().waitForLine(QStringLiteral("clicked Greet")));
    }
    closeDialog();
}

// A modal dialog asked again at once loses its states, its modal mark among
// them, and blocks as before where the window manager gives it states of
// its own.
TEST_F(QtModalOnMetacityTest, ADialogAskedAgainAtOnceBlocksAsBeforeThoughItLostItsModalMark)
{
    askAgainAtOnceWhileTheWindowManagerStalls();
}

namespace {

class GtkModalTest : public WithSuiteSession<X11ExecutionTest>
{
protected:
    void SetUp() override
    {
        X11ExecutionTest::SetUp();
        QString error;
        ASSERT_TRUE(menus.start(&error)) << qPrintable(error);
    }

    void TearDown() override
    {
        menus.stop();
        X11ExecutionTest::TearDown();
    }

    // Opens the modal dialog; its window once it is listed, marked modal
    // (0 if never).
    unsigned long showModalDialog()
    {
        if (!menus.process.command(QStringLiteral("modal")))
            return 0;
        unsigned long dialog = 0;
        waitUntil([&] {
            for (const PlatformWindowInfo &w : platformBackend()->windowList()) {
                if (w.name == QLatin1String("Modal"))
                    dialog = w.windowNumber;
            }
            return dialog != 0 && markedModal(dialog);
        });
        return dialog != 0 && markedModal(dialog) ? dialog : 0;
    }

    GtkMenuApplication menus;
};

} // namespace

// GTK 3 takes no input into a window while a modal dialog of its program is
// open: the click fails with that reason and opens nothing.
TEST_F(GtkModalTest, AClickIntoAWindowThatAModalDialogBlocksFailsSayingSo)
{
    NWMacroAction *openFile = addMacro(QStringLiteral("File"), {clickAt(frameOf(menus.file))});
    ASSERT_TRUE(menus.process.command(QStringLiteral("modal")));
    setFailureTimeout(1000);
    const Outcome blocked = runTelling(openFile);
    EXPECT_EQ(blocked.status, 3);
    EXPECT_TRUE(blocked.failures.join('\n').endsWith(
        QLatin1String("The UI element was found but a dialog of its application blocks its window.")))
        << qPrintable(blocked.failures.join('\n'));
    EXPECT_FALSE(menus.process.lines().contains(QStringLiteral("shown File")));

    ASSERT_TRUE(menus.process.command(QStringLiteral("closemodal")));
    setFailureTimeout(15000);
    EXPECT_EQ(run(openFile), 1);
    EXPECT_TRUE(menus.process.waitForLine(QStringLiteral("shown File")));
}

// GTK takes no input into any window of a modal dialog's window group,
// which holds every window of the program unless it made groups of its own;
// the program publishes its groups nowhere, so that a click into any of its
// windows fails saying so (a window in a group of its own would take it).
TEST_F(GtkModalTest, AClickIntoAnotherWindowOfTheProgramFailsBesideAModalDialog)
{
    const struct
    {
        const char *show;
        const char *button;
    } cases[] = {{"second", "Other"}, {"grouped", "Apart"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.show);
        ASSERT_TRUE(menus.process.command(QLatin1String(c.show)));
        QRect other;
        ASSERT_TRUE(waitUntil([&] {
            const UIElementRef button = findBelow(menus.application.get(), withRoleAndTitle(QStringLiteral("AXButton"),
                                                                                           QLatin1String(c.button)));
            other = button.isNull() ? QRect() : frameOf(button);
            return !other.isEmpty();
        })) << "the window never showed";
        NWMacroAction *clickOther = addMacro(QLatin1String(c.button), {clickAt(other)});
        ASSERT_TRUE(menus.process.command(QStringLiteral("modal")));
        ASSERT_TRUE(waitUntil([] {
            const QList<PlatformWindowInfo> windows = platformBackend()->windowList();
            return std::any_of(windows.cbegin(), windows.cend(),
                               [](const PlatformWindowInfo &w) { return w.name == QLatin1String("Modal"); });
        })) << "the dialog was never listed";
        setFailureTimeout(1000);
        EXPECT_TRUE(failsRetriedWith(
            clickOther, QStringLiteral("The UI element was found but a dialog of its application blocks its window.")));
        ASSERT_TRUE(menus.process.command(QStringLiteral("closemodal")));
        EXPECT_FALSE(menus.process.lines().contains(QStringLiteral("clicked ") + QLatin1String(c.button)));
        setFailureTimeout(15000);
        EXPECT_EQ(run(clickOther), 1);
        EXPECT_TRUE(menus.process.waitForLine(QStringLiteral("clicked ") + QLatin1String(c.button)));
    }
}

// A GTK dialog withdrawn and shown again at once may lose its modal mark
// too; GTK tells its modality on its accessible object, and drops the input
// of the program's windows as before.
TEST_F(GtkModalTest, AModalDialogShownAgainWithoutItsMarkStillBlocks)
{
    NWMacroAction *openFile = addMacro(QStringLiteral("File"), {clickAt(frameOf(menus.file))});
    const unsigned long dialog = showModalDialog();
    ASSERT_NE(dialog, 0u) << "the dialog was never listed marked";
    int sent = 0;
    ASSERT_TRUE(statesGivenAfterTheWithdrawalAreDeleted(
        dialog, [&] { sent = menus.process.send(QStringLiteral("reshowmodal")); }, &session->windowManager))
        << "the dialog was not shown again";
    ASSERT_TRUE(menus.process.answered(QStringLiteral("reshowmodal"), sent));
    ASSERT_FALSE(markedModal(dialog)) << "the window manager kept the mark";
    setFailureTimeout(1000);
    EXPECT_TRUE(failsRetriedWith(
        openFile, QStringLiteral("The UI element was found but a dialog of its application blocks its window.")));
    EXPECT_FALSE(menus.process.lines().contains(QStringLiteral("shown File")));
    ASSERT_TRUE(menus.process.command(QStringLiteral("closemodal")));
}

// A GTK modal dialog whose window carries no modal mark (the window manager
// took it off) still blocks: GTK tells its modality on its accessible
// object, and drops the input of the program's windows as before.
TEST_F(GtkModalTest, AModalDialogWithoutItsMarkStillBlocks)
{
    NWMacroAction *openFile = addMacro(QStringLiteral("File"), {clickAt(frameOf(menus.file))});
    const unsigned long dialog = showModalDialog();
    ASSERT_NE(dialog, 0u) << "the dialog was never listed marked";
    askToDropTheModalMark(dialog);
    ASSERT_TRUE(waitUntil([&] { return !markedModal(dialog); })) << "the window manager kept the mark";
    setFailureTimeout(1000);
    EXPECT_TRUE(failsRetriedWith(
        openFile, QStringLiteral("The UI element was found but a dialog of its application blocks its window.")));
    EXPECT_FALSE(menus.process.lines().contains(QStringLiteral("shown File")));
    ASSERT_TRUE(menus.process.command(QStringLiteral("closemodal")));
}
