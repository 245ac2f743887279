/*
 * Drives the highlighter windows against a simulated desktop and checks what they show. Each test
 * places the pointer, and may make the application stop answering or hold a modifier key, then
 * compares the window's geometry, visibility and exact pixel colours with known element frames.
 * Results arrive while the event loop runs, so most checks poll with a timeout. The picking and
 * busy indicator tests also call the lookup and display methods directly, which makes the outcome
 * available at once.
 */
#include "elementdesktop.h"
#include "logcapture.h"
#include "eventloopwait.h"

#include "elementhighlighters.h"
#include "platformbackend.h"
#include "qtbusyindicatorwindow.h"
#include "uielementcollection.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QTest>

namespace {

// Desktop coordinates of "ok" and of the dialog around it. They must agree with the loaded
// desktop, since the expected window geometries are computed from them.
const QRect okRect(590, 400, 90, 28);
const QRect dialogRect(300, 250, 400, 200);
// Matched exactly by paintsColour, so a changed shade in the highlighters has to be repeated here.
const QColor pickedColour(180, 180, 255);
const QColor movedUpColour(135, 192, 135);
const QColor typedAncestorColour(255, 180, 180);

// The highlighter window extends 5 pixels beyond the element on every side: okRect (590, 400, 90,
// 28) becomes (585, 395, 100, 38).
QRect framed(const QRect &rect)
{
    return rect.adjusted(-5, -5, 5, 5);
}

// Runs the event loop until the window is both shown and in place, or gives up after 5 seconds
// with false. Visibility is tested too because a hidden window still has a geometry.
bool waitForGeometry(const QWidget &window, const QRect &geometry)
{
    return QTest::qWaitFor([&] { return window.isVisible() && window.geometry() == geometry; }, 5000);
}

// Whether the window paints any pixel exactly in `colour`.
bool paintsColour(QWidget &window, const QColor &colour)
{
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A QColor made from a pixel value drops the alpha, so a translucent pixel would compare
    // equal. The separate alpha test lets only opaque ones count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).rgb() == colour.rgb() && qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// The window that shows only "?" at the mouse has its left edge 3 pixels
// left of the text, which starts 12 pixels right of the mouse.
bool waitForQuestionMark(const QWidget &window, QPoint mouse)
{
    // 12 - 3 = 9: with the mouse at x = 200 the left edge is at 209. The vertical position is not
    // checked.
    return QTest::qWaitFor([&] { return window.isVisible() && window.geometry().left() == mouse.x() + 9; }, 5000);
}

class ElementHighlighters : public ElementDesktopTest
{
protected:
    void pointAt(QPoint p) { desktop().setPointerLocation(QPointF(p)); }

    // Notes stops answering, so "ok" cannot be found, and answers again.
    void removeOk() { desktop().setAccessibilityError(301, kAXErrorCannotComplete); }
    void restoreOk() { desktop().setAccessibilityError(301, 0); }
};

} // namespace

TEST_F(ElementHighlighters, ExistingElementIsFramedAndAQuestionMarkShowsWhileItIsGone)
{
    const auto ok = record("ok");
    UIElementCollection collection;
    // A second recording, because release() gives the pointer away while `ok` stays owned by this
    // test.
    collection.setElements(UIElementList{record("ok").release()});
    const struct
    {
        const char *name;
        // A factory instead of a finished object, so that each highlighter is created inside the
        // loop and gone before the next case.
        std::function<QtExistingUIElementHighlighter *()> make;
        QRect expected;
    } cases[] = {
        {"whole element", [&] { return new QtExistingUIElementHighlighter(ok.get(), {}); }, okRect},
        {"collection", [&] { return new QtExistingUIElementHighlighter(&collection, {}); }, okRect},
        {"level of the window", [&] { return new QtExistingUIElementHighlighter(ok.get(), 1, {}); }, dialogRect},
    };
    // Far from both expected frames, so the question mark's position cannot be mistaken for a
    // frame.
    const QPoint mouse(200, 150);
    pointAt(mouse);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QtExistingUIElementHighlighter> highlighter(c.make());
        EXPECT_TRUE(highlighter->isHidden());
        ASSERT_TRUE(waitForGeometry(*highlighter, framed(c.expected)));
    }

    std::unique_ptr<QtExistingUIElementHighlighter> highlighter(new QtExistingUIElementHighlighter(ok.get(), {}));
    ASSERT_TRUE(waitForGeometry(*highlighter, framed(okRect)));
    removeOk();
    ASSERT_TRUE(waitForQuestionMark(*highlighter, mouse));
    EXPECT_TRUE(paintsColour(*highlighter, QColor(255, 128, 128)));
    // The question mark follows the mouse.
    const QPoint moved(400, 120);
    pointAt(moved);
    ASSERT_TRUE(waitForQuestionMark(*highlighter, moved));
    restoreOk();
    ASSERT_TRUE(waitForGeometry(*highlighter, framed(okRect))) << "the frame returns, the text goes";
}

TEST_F(ElementHighlighters, ALevelOfNoElementLogsOnceAndStaysIdle)
{
    auto element = record("ok");
    QtExistingUIElementHighlighter highlighter(element.get(), 1, {});
    // Deleted before the event loop runs, so the lookup finds level 1 requested but no element to
    // take it from.
    element.reset();
    LogCapture log;
    const QString message = "Warning: Invalid parameters for QtExistingUIElementHighlighter";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(message); }, hangTimeoutMs));
    QTest::qWait(200);   // four lookup periods
    EXPECT_EQ(log.count(message), 1);
    EXPECT_TRUE(highlighter.isHidden());
}

TEST_F(ElementHighlighters, OffsetAndDeltaFollowTheMouseFromTheElement)
{
    const auto ok = record("ok");
    const QPoint interactionPoint = okRect.topLeft() + ok->localInteractionPoint();
    // If the two points coincided, offset and delta would be equal and the checks below could not
    // tell them apart.
    ASSERT_NE(interactionPoint, okRect.topLeft());
    const QPoint mouse(700, 470);
    pointAt(mouse);

    QtUIElementOffsetHighlighter offset(ok.get(), {});
    QtUIElementDeltaHighlighter delta(ok.get(), {});
    EXPECT_TRUE(offset.isNullOffset());
    EXPECT_TRUE(delta.isNullDelta());
    // Frame and arrow: the arrow's end square reaches 20 pixels past the mouse.
    const QRect withArrow(QPoint(okRect.left() - 20, okRect.top() - 20), QPoint(mouse.x() + 20, mouse.y() + 20) - QPoint(1, 1));
    // QRect's corner constructor includes the bottom right pixel, hence the subtracted 1. The
    // arrow spans (570, 380) to (719, 489), which already contains the frame, so the window is 150
    // x 110 at (570, 380).
    ASSERT_TRUE(waitForGeometry(offset, framed(okRect).united(withArrow)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delta.isNullDelta(); }, hangTimeoutMs));
    // The offset counts from the element's top left corner, (700 - 590, 470 - 400) = (110, 70);
    // the delta counts from its interaction point.
    EXPECT_EQ(offset.offset(), mouse - okRect.topLeft());
    EXPECT_EQ(delta.delta(), mouse - interactionPoint);

    removeOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offset.isNullOffset() && delta.isNullDelta(); }, hangTimeoutMs));
    ASSERT_TRUE(waitForQuestionMark(offset, mouse)) << "the arrow goes with the frame";
    EXPECT_EQ(offset.offset(), mouse - okRect.topLeft()) << "the last offset found is kept";
}

TEST_F(ElementHighlighters, LivePickingWalksTheAncestry)
{
    QtUIElementHighlighter picker(QString(), false, false);
    pointAt(centreOf("note1"));
    ASSERT_TRUE(waitForGeometry(picker, framed(UIElementRect(desktop().element("note1")))));
    const auto frameOf = [&](const char *id) { return framed(UIElementRect(desktop().element(id))); };
    // Looks up immediately, so the checks after it need no waiting.
    const auto tick = [&] { picker.highlightUIElementUnderMouse(); };

    // Three up and one down leave the selection two levels above note1.
    for (int i = 0; i < 3; ++i)
        picker.moveUpHierarchy();
    picker.moveDownHierarchy();
    tick();
    EXPECT_EQ(picker.geometry(), frameOf("sidebar")) << "the grandparent";
    EXPECT_TRUE(paintsColour(picker, movedUpColour));
    // Two steps lead back to note1; the third must have no effect.
    picker.moveDownHierarchy();
    picker.moveDownHierarchy();
    picker.moveDownHierarchy();   // nothing left below
    tick();
    EXPECT_EQ(picker.geometry(), frameOf("note1"));
    EXPECT_TRUE(paintsColour(picker, pickedColour));
    EXPECT_FALSE(paintsColour(picker, movedUpColour));

    // The application has no frame: the window is as high as one can go.
    for (int i = 0; i < 10; ++i)
        picker.moveUpHierarchy();
    tick();
    EXPECT_EQ(picker.geometry(), frameOf("notesMain"));

    // Another element under the mouse discards the selection.
    pointAt(centreOf("note2"));
    tick();
    EXPECT_EQ(picker.geometry(), frameOf("note2"));
    // The new pick starts at the element under the mouse, so there is nothing below it to go down
    // to.
    picker.moveDownHierarchy();
    tick();
    EXPECT_EQ(picker.geometry(), frameOf("note2"));

    UIElement recorded;
    picker.selectedUIElement(&recorded);
    EXPECT_FALSE(recorded.isNull());
    EXPECT_EQ(find(recorded), "note2");

    // Nothing to take: the window hides, and accepting records nothing.
    pointAt(QPoint(1800, 1050));
    tick();
    EXPECT_TRUE(picker.isHidden());
    EXPECT_FALSE(picker.nonnullUIElementSelected());
    UIElement none;
    picker.selectedUIElement(&none);
    EXPECT_TRUE(none.isNull());
}

TEST_F(ElementHighlighters, LivePickingFiltersAndMarks)
{
    // One pixel inside the button, so that the 20 x 20 mouse mark sticks out of the frame: (581,
    // 391, 20, 20) united with (585, 395, 100, 38) gives (581, 391, 104, 42).
    const QPoint nearOkCorner = okRect.topLeft() + QPoint(1, 1);
    // Inside the dialog but on a part without actions of its own, so requiring actions leads up to
    // the window.
    const QPoint overLabel(320, 270);
    const struct
    {
        const char *name;
        QString role;
        bool showMouse, requireActions, option;
        QPoint mouse;
        QRect geometry;
        QColor secondFrame;   // invalid: none
        QString recordedRole, targetType;
    } cases[] = {
        {"no filter", "", false, false, false, nearOkCorner, framed(okRect), {}, "AXButton", ""},
        {"window of the button", "window", false, false, false, nearOkCorner, framed(dialogRect), {}, "AXWindow", ""},
        {"button for its window, Option held", "window", false, false, true, nearOkCorner,
         framed(dialogRect), typedAncestorColour, "AXButton", "window"},
        {"mouse position marked", "", true, false, false, nearOkCorner,
         framed(okRect).united(QRect(nearOkCorner - QPoint(10, 10), QSize(20, 20))), {}, "AXButton", ""},
        {"ancestor with actions", "", false, true, false, overLabel, framed(dialogRect), {}, "AXWindow", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, also to 0, so Option does not stay held from the case before. Flags
        // and pointer are in place before the picker exists, so its first lookup sees them.
        desktop().setModifierFlags(c.option ? quint64(kCGEventFlagMaskAlternate) : 0);
        pointAt(c.mouse);
        QtUIElementHighlighter picker(c.role, c.showMouse, c.requireActions);
        EXPECT_EQ(picker.typeFilter(), c.role);
        ASSERT_TRUE(waitForGeometry(picker, c.geometry));
        if (c.secondFrame.isValid()) {
            // With Option held both frames are painted: the window of the requested type and the
            // button under the mouse.
            EXPECT_TRUE(paintsColour(picker, c.secondFrame));
            EXPECT_TRUE(paintsColour(picker, pickedColour));
        } else {
            EXPECT_FALSE(paintsColour(picker, typedAncestorColour));
        }
        UIElement recorded;
        picker.selectedUIElement(&recorded);
        ASSERT_TRUE(picker.nonnullUIElementSelected());
        // An indirect recording ends at the element under the mouse.
        const int last = recorded.hierarchySize() - 1;
        EXPECT_EQ(recorded.attributeValuesForElementAtHierarchyLevel(last).value("AXRole").toString(), c.recordedRole);
        // With Option the recording still ends at the button and only names "window" as the type
        // to widen to. In the other cases the chain itself ends at the result and the type stays
        // empty.
        EXPECT_EQ(level(recorded, last)->targetType(), c.targetType);
    }
    desktop().setModifierFlags(0);
}

TEST_F(ElementHighlighters, ScreenPositionFollowsTheMouse)
{
    QScreenPositionHighlighter highlighter;
    for (const QPoint p : {QPoint(300, 200), QPoint(1000, 40)}) {
        pointAt(p);
        // The marker is centred on the mouse: (300, 200) gives (290, 190, 20, 20).
        ASSERT_TRUE(waitForGeometry(highlighter, QRect(p - QPoint(10, 10), QSize(20, 20))));
        EXPECT_EQ(highlighter.screenPosition(), p);
    }
}

TEST_F(ElementHighlighters, TheBusyIndicatorFollowsTheMouseUntilTheAnswerComes)
{
    const auto ok = record("ok");
    const QPoint mouse(200, 150);
    pointAt(mouse);
    // The options type is spelled out because make_unique cannot deduce a type from a bare {}.
    auto highlighter = std::make_unique<QtExistingUIElementHighlighter>(ok.get(), UIElementSearchOptions{});
    // Turns null when the widget is destroyed, which the last check relies on.
    QPointer<QtBusyIndicatorWindow> indicator;
    // The indicator is a top-level window of its own, so it is found by type among the
    // application's windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QtBusyIndicatorWindow *>(w))
            indicator = found;
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->isHidden());

    // As if a lookup had run for 500 ms: centred on the mouse, then following it.
    highlighter->showBusyIndicator();
    EXPECT_TRUE(indicator->isVisible());
    // 22 x 22 around (200, 150) starts at (189, 139).
    EXPECT_EQ(indicator->geometry(), QRect(mouse - QPoint(11, 11), QSize(22, 22)));
    // The answer hides it.
    highlighter->processResults(okRect);
    EXPECT_TRUE(indicator->isHidden());

    highlighter->showBusyIndicator();
    const QPoint moved(300, 260);
    pointAt(moved);
    // Called directly, so the move is checked without waiting for the event loop.
    highlighter->followCursor();
    EXPECT_EQ(indicator->geometry(), QRect(moved - QPoint(11, 11), QSize(22, 22)));

    highlighter.reset();
    // Polls because the indicator may be deleted only once the event loop runs again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator.isNull(); }, hangTimeoutMs)) << "deleted with the highlighter";
}
