// Keystroke interception. Its thread starts once per process, so the suite
// keeps one desktop for all its tests.

#include "eventfiltering.h"
#include "logcapture.h"
#include "platform.h"
#include "simulateddesktop.h"
#include "eventloopwait.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests whether a keystroke is taken from the system and whether it reaches the current receiver.
// Keys are decided on the tap's thread and handed to the receiver on the main thread, so the
// result of key is known at once while the signal needs the event loop.
class InterceptionTest : public ::testing::Test
{
protected:
    static SimulatedDesktop *desktop;

    static void SetUpTestSuite()
    {
        desktop = new SimulatedDesktop;
        setPlatformBackend(desktop);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        LogCapture log;
        ASSERT_TRUE(initializeEventFiltering());
        EXPECT_TRUE(log.contains("Created keyboard event tap"));
        // A second start must be refused while leaving the first thread and its tap working; the
        // tests below depend on them.
        EXPECT_FALSE(initializeEventFiltering());
        EXPECT_TRUE(log.contains("Tried to create event filtering thread when it already exists!"));
    }
    static void TearDownTestSuite()
    {
        deinitializeKeycodeTranslation();
        setPlatformBackend(nullptr);
    }

    void SetUp() override
    {
        // The backend is set before each test, so a test does not depend on what was installed
        // before it. Clearing the delivered events lets each test count from zero.
        setPlatformBackend(desktop);
        desktop->clearDeliveredSystemEvents();
    }
    // An interception left on would take the keys of the next test, also when an assertion ended
    // this one early.
    void TearDown() override { endInterceptingKeystrokes(); }

    // Returns true when the key went on to the system and false when the tap kept it.
    static bool key(int type, int keyCode, quint64 flags = 0)
    {
        TapEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = flags;
        return desktop->deliverSystemEvent(event);
    }
    static int keyboardTap()
    {
        for (int tap : desktop->eventTaps())
            if (desktop->eventTapMask(tap) & (1 << kCGEventKeyDown))
                return tap;
        return 0;
    }
    // The leading 2 marks a signal in Qt's string form, so the proxy emits its own signal and a
    // spy can record it.
    static const char *slot() { return "2keystrokeEvent(long,Qt::KeyboardModifiers)"; }
};

SimulatedDesktop *InterceptionTest::desktop = nullptr;

TEST_F(InterceptionTest, WithAnEmptySetEveryKeyIsTakenAndEachPressDeliveredOnce)
{
    EventFilteringProxy receiver;
    QSignalSpy received(&receiver, &EventFilteringProxy::keystrokeEvent);
    EXPECT_TRUE(key(kCGEventKeyDown, 40));   // nobody intercepts yet
    // An empty set means that every key is taken, not that none is.
    beginInterceptingKeystrokes(&receiver, slot(), {});
    EXPECT_FALSE(key(kCGEventKeyDown, 40, kCGEventFlagMaskCommand));
    // The release is taken too, but is not reported: only the press counts as a keystroke.
    EXPECT_FALSE(key(kCGEventKeyUp, 40));
    EXPECT_TRUE(key(kCGEventFlagsChanged, -1, kCGEventFlagMaskShift));   // modifiers alone pass
    ASSERT_TRUE(received.wait(hangTimeoutMs));
    // Gives a wrongly reported release or a second copy of the press time to arrive before
    // counting.
    QTest::qWait(20);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<long>(), 40);
    // Command arrives as ControlModifier, following Qt's naming on macOS.
    EXPECT_EQ(received.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ControlModifier);
    // The press from before the interception and the change of modifiers.
    EXPECT_EQ(desktop->deliveredSystemEvents().size(), 2);
}

TEST_F(InterceptionTest, WithASetOnlyItsCanonicalTextsAreTaken)
{
    EventFilteringProxy receiver;
    QSignalSpy received(&receiver, &EventFilteringProxy::keystrokeEvent);
    // A key is compared as the whole text of its combination, modifiers included, so "Return" does
    // not cover Shift+Return.
    beginInterceptingKeystrokes(&receiver, slot(), {"Return", "Esc"});
    EXPECT_FALSE(key(kCGEventKeyDown, 36));
    EXPECT_FALSE(key(kCGEventKeyDown, 53));
    EXPECT_TRUE(key(kCGEventKeyDown, 40));                           // K types normally
    EXPECT_TRUE(key(kCGEventKeyDown, 36, kCGEventFlagMaskShift));    // Shift+Return is another text
    // Waits on the count because both keys may arrive in one pass of the event loop; a second wait
    // for a new signal would then time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() >= 2; }, 60000));
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).value<long>(), 36);
    EXPECT_EQ(received.at(1).at(0).value<long>(), 53);
}

TEST_F(InterceptionTest, ALaterReceiverTakesOverAndOnlyTheCurrentOnesEndEndsIt)
{
    auto *first = new EventFilteringProxy;
    auto *second = new EventFilteringProxy;
    QSignalSpy firstGot(first, &EventFilteringProxy::keystrokeEvent), secondGot(second, &EventFilteringProxy::keystrokeEvent);
    beginInterceptingKeystrokes(first, slot(), {});
    beginInterceptingKeystrokes(second, slot(), {});
    // There is one receiver at a time: beginning again replaces the first one without an end in
    // between.
    EXPECT_EQ(keystrokeInterceptionReceiver(), second);
    EXPECT_FALSE(key(kCGEventKeyDown, 40));
    ASSERT_TRUE(secondGot.wait(hangTimeoutMs));
    EXPECT_EQ(firstGot.count(), 0);
    // The replaced receiver's end leaves the current one recording.
    delete first;
    EXPECT_TRUE(keystrokeInterceptionIsActive());
    EXPECT_FALSE(key(kCGEventKeyDown, 40));
    delete second;
    EXPECT_FALSE(keystrokeInterceptionIsActive());
    // The destroyed receiver must not stay behind as a dangling pointer.
    EXPECT_EQ(keystrokeInterceptionReceiver(), nullptr);
    EXPECT_TRUE(key(kCGEventKeyDown, 40));
}

TEST_F(InterceptionTest, KeysTakenBeforeTheEndAreNotHandedOverAfterIt)
{
    EventFilteringProxy receiver;
    QSignalSpy received(&receiver, &EventFilteringProxy::keystrokeEvent);
    beginInterceptingKeystrokes(&receiver, slot(), {});
    EXPECT_FALSE(key(kCGEventKeyDown, 40));
    // Only the tap's thread is awaited and the main event loop does not run. The key is therefore
    // taken and queued, but not yet delivered.
    desktop->waitForEventTaps();
    endInterceptingKeystrokes();   // before the main thread took the key
    // Now the queued key gets its chance to arrive and must be dropped.
    QTest::qWait(20);
    EXPECT_EQ(received.count(), 0);
}

TEST_F(InterceptionTest, EndingWithoutBeginningOnlyDisablesTheTap)
{
    endInterceptingKeystrokes();
    EXPECT_FALSE(desktop->eventTapEnabled(keyboardTap()));
    EXPECT_TRUE(key(kCGEventKeyDown, 40));
}

TEST_F(InterceptionTest, ATapDisabledForSlownessIsEnabledAgain)
{
    EventFilteringProxy receiver;
    // The tap is enabled only while someone intercepts, so a receiver is needed before a timeout
    // means anything.
    beginInterceptingKeystrokes(&receiver, slot(), {});
    desktop->disableEventTapByTimeout(keyboardTap());
    EXPECT_TRUE(desktop->eventTapEnabled(keyboardTap()));
}

} // namespace
