// A menu of a GTK 3 application: its pop-up window stands for the menu, so
// its items are the elements at their points; while the menu holds the
// keyboard, the keys that a pick waits for still come; and an item picked
// so is chosen again by a "Pick Menu Item" macro.

#include "atspitestsupport.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "executionfixture.h"
#include "nativeuielement.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QSignalSpy>

#include "x11userinput.h"

#include <X11/keysym.h>

namespace {

class GtkMenuTest : public WithSuiteSession<ExecutionTest>
{
protected:
    void SetUp() override
    {
        ExecutionTest::SetUp();
        x11 = std::make_unique<X11Desktop>();
        ASSERT_TRUE(x11->isValid());
        deinitializeKeycodeTranslation();
        setPlatformBackend(x11.get());
        initializeKeycodeTranslation();
        QString error;
        ASSERT_TRUE(menus.start(&error)) << qPrintable(error);
    }

    void TearDown() override
    {
        menus.stop();
        deinitializeKeycodeTranslation();
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        x11.reset();
        ExecutionTest::TearDown();
    }

    // Opens "File" with the user's click; the frame of its item `title`.
    QRect openFileMenuAt(const QString &title)
    {
        userClicksAt(centreOf(frameOf(file)));
        EXPECT_TRUE(gtk.waitForLine(QStringLiteral("shown File")));
        const UIElementRef item = findBelow(file.get(), withRoleAndTitle(QStringLiteral("AXMenuItem"), title));
        EXPECT_FALSE(item.isNull()) << qPrintable(title);
        return item.isNull() ? QRect() : frameOf(item);
    }

    std::unique_ptr<X11Desktop> x11;
    GtkMenuApplication menus;
    AccessibleFixtureProcess &gtk = menus.process;
    UIElementRef &file = menus.file;
};

} // namespace

TEST_F(GtkMenuTest, TheItemsOfAnOpenMenuAreTheElementsAtTheirPoints)
{
    const QRect open = openFileMenuAt(QStringLiteral("Open"));
    ASSERT_FALSE(open.isEmpty());
    NativeUIElement at;
    at.setToElementAtScreenPosition(centreOf(open), QString(), false, {}, true);
    ASSERT_FALSE(at.isNull());
    const UIElementRef element = UIElementRef::adopt(static_cast<AXUIElementRef>(at.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementRole(element.get()), QLatin1String("AXMenuItem"));
    EXPECT_EQ(UIElementTitle(element.get()), QLatin1String("Open"));
    EXPECT_EQ(at.screenRect(), open);

    // A submenu has a window of its own, beside its parent's.
    const UIElementRef recent = findBelow(file.get(), withRoleAndTitle(QStringLiteral("AXMenuItem"), "Recent"));
    ASSERT_FALSE(recent.isNull());
    userMovesTo(centreOf(frameOf(recent)));
    ASSERT_TRUE(gtk.waitForLine(QStringLiteral("shown Recent")));
    const UIElementRef second = findBelow(recent.get(), withRoleAndTitle(QStringLiteral("AXMenuItem"), "Second"));
    ASSERT_FALSE(second.isNull());
    QRect secondFrame;
    ASSERT_TRUE(waitUntil([&] {
        secondFrame = frameOf(second);
        return !secondFrame.isEmpty() && secondFrame.left() > open.center().x();
    })) << "the submenu never showed beside its parent";
    at.setToElementAtScreenPosition(centreOf(secondFrame), QString(), false, {}, true);
    const UIElementRef inSubmenu =
        UIElementRef::adopt(static_cast<AXUIElementRef>(at.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementTitle(inSubmenu.get()), QLatin1String("Second"));
    userTypes(XK_Escape);
    userTypes(XK_Escape);
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("hidden File")));
}

TEST_F(GtkMenuTest, AnItemPickedWhileTheMenuHoldsTheKeyboardIsRecordedAndChosenByTheMacro)
{
    QtUIElementHighlighter highlighter(QString(), true, false);
    EventFilteringProxy receiver;
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
    QSignalSpy received(&receiver, &EventFilteringProxy::keystrokeEvent);
    beginInterceptingKeystrokes(&receiver, "2keystrokeEvent(long,Qt::KeyboardModifiers)",
                                {QStringLiteral("Return"), QStringLiteral("Esc")});

    const QRect open = openFileMenuAt(QStringLiteral("Open"));
    ASSERT_FALSE(open.isEmpty());
    userMovesTo(centreOf(open));
    auto *recorded = new UIElement;
    ASSERT_TRUE(waitUntil([&] {
        highlighter.selectedUIElement(recorded);
        return recorded->shortDescription(false, false, false).contains(QLatin1String("Open"));
    })) << qPrintable(recorded->shortDescription(true, true, false));
    // As the picker does: the framed element is recorded when the key comes.
    QObject::connect(&receiver, &EventFilteringProxy::keystrokeEvent, &receiver, [&] {
        if (received.count() == 1)
            highlighter.selectedUIElement(recorded);
    });

    // The menu takes the key as well: that is the toolkit's to decide.
    userTypes(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return received.count() > 0; })) << "the accept key never came";
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("activated Open")));
    // Once only: the key came from the raw events alone.
    userTypes(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return received.count() >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).value<long>(), 36);   // Return
    EXPECT_EQ(received.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::NoModifier);
    EXPECT_EQ(received.at(1).at(0).value<long>(), 53);   // Esc
    endInterceptingKeystrokes();

    ASSERT_FALSE(recorded->isNull());
    EXPECT_TRUE(recorded->shortDescription(false, false, false).contains(QLatin1String("Open")))
        << qPrintable(recorded->shortDescription(true, true, false));
    auto *collection = new UIElementCollection;
    collection->setElements({recorded});
    recorded->setParent(collection);
    NWAction *pick = makeAction(QStringLiteral("pickMenuItem"));
    pick->options()->setOption(QStringLiteral("targetUIElement"), collection);
    gtk.clearLines();
    EXPECT_EQ(run(addMacro(QStringLiteral("Pick"), {pick})), 1) << "the run did not complete";
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("activated Open")));
}
