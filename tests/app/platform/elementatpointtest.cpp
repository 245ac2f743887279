/*
 * Checks how the element or window at a screen point is found, first by the desktop's hit test
 * and, where that is not enough, by searching the element tree. It also covers NativeUIElement,
 * which owns a reference to the element found, and the running of tasks on the main thread for
 * other threads. The tests compare element ids from the notes.json and oddities.json desktops. The
 * copy functions return retained references, which idOf takes over and releases.
 */
#include "accessibilitydesktop.h"
#include "qtprinters.h"

#include "accessibility.h"
#include "nativeuielement.h"
#include "simulatedelement.h"

#include <QDeadlineTimer>
#include <QWidget>

#include <atomic>
#include <thread>

namespace {

class ElementAtPoint : public AccessibilityDesktopTest
{
protected:
    void SetUp() override
    {
        AccessibilityDesktopTest::SetUp();
        loadDesktopFile("notes.json");
        loadDesktopFile("oddities.json");
    }

    // Takes ownership of the reference and releases it on return, so pass only a retained one. A
    // null reference gives a null string, which compares equal to "" in the tests below.
    static QString idOf(AXUIElementRef retained)
    {
        const UIElementRef element = UIElementRef::adopt(retained);
        return element ? element->id : QString();
    }

    static QString idOf(const NativeUIElement &element)
    {
        return idOf(static_cast<AXUIElementRef>(element.copyOSSpecificElementReference()));
    }
};

} // namespace

TEST_F(ElementAtPoint, TheHitTestAnswersForOrdinaryApplications)
{
    // The counter starts from zero here, so the single request expected below belongs to the next
    // lookup alone.
    desktop().resetAccessibilityRequests();
    // However large the element, no search is made.
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(500, 600))), "editor");
    EXPECT_EQ(desktop().accessibilityRequests(301), 1);
    EXPECT_EQ(idOf(copyUIElementAtPosition(620, 410)), "ok");
    EXPECT_EQ(idOf(copyUIElementAtPosition(QPoint(1900, 1070))), "");
}

TEST_F(ElementAtPoint, AFailedHitTestSearchesTheApplicationOfTheTopmostWindow)
{
    struct Case { QPoint point; const char *expected; };
    const Case cases[] = {
        {{710, 850}, "firstLeaf"},   // the deepest element
        {{750, 900}, "first"},       // overlapping children: the one listed first
        {{650, 850}, "first"},       // an element without size is never the result
        {{850, 810}, "second"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // The plain hit test finds nothing at any of these points, so the ids on the next line can
        // only come from the search.
        EXPECT_EQ(idOf(copyUIElementAtPosition(c.point)), "");
        EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(c.point)), c.expected);
    }
    EXPECT_EQ(idOf(copyUIElementAtPositionBySearchingElement(desktop().element("zero"), QPoint(650, 850), false)), "");
    // Outside Pro Tools only windows prune, and with them all they hold.
    EXPECT_EQ(idOf(copyUIElementAtPositionBySearchingElement(desktop().element("overlap"), QPoint(1660, 810), false)), "");
    EXPECT_EQ(idOf(copyUIElementAtPositionBySearchingElement(desktop().element("farWindow"), QPoint(1660, 810), false)), "");
    // Started from the element itself, the search finds it at the very point where the two calls
    // above came back empty. The element does contain the point; it was its window that shut it
    // out.
    EXPECT_EQ(idOf(copyUIElementAtPositionBySearchingElement(desktop().element("escapee"), QPoint(1660, 810), false)),
              "escapee");
}

TEST_F(ElementAtPoint, TheProgramsOwnWindowsAreNeverSearched)
{
    QWidget own;
    own.setGeometry(600, 800, 100, 100);
    own.show();
    QRect rect;
    // The widget covers x 600 to 699 and y 800 to 899, so it is the topmost window at the point
    // and the pid is this process's own. The lookup then gives nothing instead of the element
    // underneath, which is found again once the widget is hidden.
    EXPECT_EQ(pidAndScreenRectOfWindowContainingPoint(650, 850, rect), int(QCoreApplication::applicationPid()));
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(650, 850))), "");
    own.hide();
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(650, 850))), "first");
}

TEST_F(ElementAtPoint, ProToolsWindowsAreSearchedInside)
{
    EXPECT_EQ(idOf(copyUIElementAtPosition(QPoint(1000, 300))), "ptEdit");
    // The hit test stops at the window, and such a hit calls for a search inside it. No hit at all
    // does too, while a window of another application or an element inside a Pro Tools window does
    // not.
    EXPECT_TRUE(foundElementNecessitatesFurtherSearching(desktop().element("ptEdit")));
    EXPECT_FALSE(foundElementNecessitatesFurtherSearching(desktop().element("ptTracks")));
    EXPECT_FALSE(foundElementNecessitatesFurtherSearching(desktop().element("notesMain")));
    EXPECT_TRUE(foundElementNecessitatesFurtherSearching(nullptr));
    // Every element with a frame that misses the point is pruned there: the
    // table's rows and frameless cells are passed over.
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(1000, 300))), "ptTrackTable");
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(1165, 200))), "ptBassFader");

    // A hit on any other Pro Tools element is the answer.
    desktop().setHitTestStopsAtWindow(401, false);
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(1000, 85))), "ptRow2");
}

TEST_F(ElementAtPoint, WindowsUnderAPointAndThePointer)
{
    QRect rect;
    EXPECT_EQ(pidAndScreenRectOfWindowContainingPoint(600, 410, rect), 301);
    EXPECT_EQ(rect, QRect(300, 250, 400, 200));
    // When no window is found the rectangle is reset, so the values of the previous call do not
    // linger.
    EXPECT_EQ(pidAndScreenRectOfWindowContainingPoint(1900, 1070, rect), 0);
    EXPECT_TRUE(rect.isNull());
    EXPECT_EQ(idOf(copyWindowUnderScreenPosition(QPoint(600, 410))), "saveDialog");
    EXPECT_EQ(idOf(copyWindowUnderScreenPosition(QPoint(1900, 1070))), "");
    desktop().setPointerLocation(QPointF(2100, 300));
    EXPECT_EQ(idOf(copyWindowUnderMouse()), "inbox");
}

TEST_F(ElementAtPoint, NativeElementsHoldOneReferenceEach)
{
    NativeUIElement empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.screenPosition(), QPoint(0, 0));
    EXPECT_TRUE(NativeUIElement(empty).isNull());
    // Two null elements are not equal, so use isNull to test for an empty one.
    EXPECT_FALSE(empty == NativeUIElement());

    NativeUIElement ok;
    // The setter takes over the reference it is given. retain adds one and take hands it on, which
    // leaves a single live reference, owned by ok.
    ok.setOSSpecificElementReference(UIElementRef::retain(desktop().element("ok")).take());
    ok.setScreenPosition(QPoint(600, 410));
    EXPECT_EQ(desktop().liveElementReferences(), 1);
    {
        NativeUIElement copy(ok);
        NativeUIElement assigned;
        assigned = ok;
        // The original, the copy and the assigned element each hold a reference of their own.
        // Assigning an empty element gives one back, 3 to 2, and setting a null reference gives
        // back another, 2 to 1.
        EXPECT_EQ(desktop().liveElementReferences(), 3);
        EXPECT_EQ(copy.screenPosition(), QPoint(600, 410));
        assigned.setScreenPosition(QPoint(1, 1));
        EXPECT_TRUE(assigned == ok);   // the point is not compared
        assigned = empty;
        EXPECT_EQ(desktop().liveElementReferences(), 2);
        copy.setOSSpecificElementReference(nullptr);
        EXPECT_TRUE(copy.isNull());
        EXPECT_EQ(desktop().liveElementReferences(), 1);
    }
    EXPECT_EQ(idOf(ok), "ok");
    EXPECT_EQ(ok.screenRect(), QRect(590, 400, 90, 28));
    EXPECT_EQ(idOf(ok.parentElement()), "saveDialog");
    // A parent is returned as a new element and does not inherit the screen point of its child.
    EXPECT_EQ(ok.parentElement().screenPosition(), QPoint(0, 0));
    EXPECT_EQ(idOf(ok.ancestorElementOfType("window")), "saveDialog");
    EXPECT_TRUE(empty.parentElement().isNull());
    EXPECT_TRUE(empty.screenRect().isNull());

    const QVariant carried = QVariant::fromValue(ok);
    // The type has to be registered with Qt's meta-type system under this name for the element to
    // travel in a QVariant.
    EXPECT_EQ(QMetaType::type("NativeUIElement"), carried.userType());
    EXPECT_TRUE(carried.value<NativeUIElement>() == ok);
}

TEST_F(ElementAtPoint, NarrowingTheElementAtAPoint)
{
    // An empty type or an empty bundle set places no restriction. With several bundles it is
    // enough that the element's application is one of them.
    struct Case { QPoint point; const char *type; bool withActions; QSet<QString> bundles; const char *expected; };
    const Case cases[] = {
        {{620, 410}, "", false, {}, "ok"},
        {{620, 410}, "", false, {"com.example.Mail"}, ""},
        {{620, 410}, "", false, {"com.example.Mail", "com.example.Notes"}, "ok"},
        {{315, 265}, "window", false, {}, "saveDialog"},
        {{315, 265}, "window", true, {}, "saveDialog"},
        {{150, 170}, "", true, {}, "notesMain"},
        {{1900, 1070}, "window", true, {}, ""},
        {{750, 900}, "", false, {}, ""},   // only a search finds this one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        NativeUIElement element;
        element.setToElementAtScreenPosition(c.point, c.type, c.withActions, c.bundles, false);
        EXPECT_EQ(idOf(element), c.expected);
        // The point is stored even when no element is found, as in the rows that expect "".
        EXPECT_EQ(element.screenPosition(), c.point);
    }
    NativeUIElement searched;
    // The same point gave nothing in the last row above; the final argument now allows the search.
    searched.setToElementAtScreenPosition(QPoint(750, 900), QString(), false, {}, true);
    EXPECT_EQ(idOf(searched), "first");
}

TEST_F(ElementAtPoint, MainThreadTasksWaitWithABound)
{
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread caller([&] {
        // The result goes from -1, not finished, to 1 if the task ran in time or 0 if the wait
        // timed out.
        result = executeUIElementTask(10000, [&ran] { ran = true; }) ? 1 : 0;
    });
    // The task needs the main thread's event loop, so this thread handles events until a result
    // appears. The deadline keeps a lost result from holding the loop forever.
    const QDeadlineTimer deadline(10000);
    while (result.load() < 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    caller.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(ran.load());

    // The main thread is busy (joining) until the wait ends: a time-out, and
    // the task still runs afterwards.
    auto late = QSharedPointer<std::atomic<bool>>::create(false);
    // The task may run after executeUIElementTask has returned, so it shares ownership of the flag
    // instead of referring to a local variable.
    std::thread waiting([&result, late] { result = executeUIElementTask(20, [late] { *late = true; }) ? 1 : 0; });
    waiting.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(late->load());
    QCoreApplication::processEvents();
    EXPECT_TRUE(late->load());
}
