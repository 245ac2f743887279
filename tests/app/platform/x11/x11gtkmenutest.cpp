// A menu of a GTK 3 application: its pop-up window stands for the menu, so
// its items are the elements at their points; while the menu holds the
// keyboard, the keys that a pick waits for still come; and an item picked
// so is chosen again by a "Pick Menu Item" macro. While a menu is open, a
// click beside it fails, as the menu would take it. An item of a closed menu
// has no place on screen and is not clicked; a greyed-out one is neither
// picked nor sent a command, nor one in a greyed-out submenu. A menu recorded
// in English is picked in German, where its labels and their mnemonics come
// from the application's own catalogue; a command stored by the name that
// the application gave it in German is still sent there.

#include "atspitestsupport.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "executionfixture.h"
#include "gtkfixtureprocess.h"
#include "nativeuielement.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"
#include "uielementsearchoption.h"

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
        useRealDesktopTimings();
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
        endRuns();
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
        QRect frame;
        EXPECT_TRUE(waitUntil([&] {
            const UIElementRef item = findBelow(file.get(), withRoleAndTitle(QStringLiteral("AXMenuItem"), title));
            frame = item.isNull() ? QRect() : frameOf(item);
            return !frame.isEmpty();
        })) << qPrintable(title) << " never showed";
        return frame;
    }

    // The item of "File" titled so, found in the tree whether it shows or not.
    UIElementRef itemOfFile(const QString &title) const { return itemOf(QStringLiteral("File"), title); }

    // The item below the menu bar's `menu` titled so, shown or not. A
    // fixture just started publishes its menus one after another.
    UIElementRef itemOf(const QString &menu, const QString &title) const
    {
        UIElementRef bar, item;
        waitUntil([&] {
            bar = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXMenuBarItem"), menu));
            item = bar.isNull() ? UIElementRef()
                                : findBelow(bar.get(), withRoleAndTitle(QStringLiteral("AXMenuItem"), title));
            return !item.isNull();
        });
        EXPECT_FALSE(bar.isNull()) << qPrintable(menu);
        EXPECT_FALSE(item.isNull()) << qPrintable(title);
        return item;
    }

    static void setFailureTimeout(int milliseconds)
    {
        MacroTimings timings = macroTimings();
        timings.failureTimeout = milliseconds;
        setMacroTimings(timings);
    }

    NWMacroAction *macroOf(const QString &kind, UIElementCollection *target)
    {
        NWAction *action = makeAction(kind);
        action->options()->setOption(QStringLiteral("targetUIElement"), target);
        return addMacro(kind, {action});
    }

    std::unique_ptr<X11Desktop> x11;
    GtkMenuApplication menus;
    GtkFixtureProcess &gtk = menus.process;
    UIElementRef &application = menus.application;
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

// With the window at the screen's corner, where a hidden item's position
// (GTK's smallest int) once made a centre that lay inside the window.
TEST_F(GtkMenuTest, AnItemOfAClosedMenuHasNoFrameAndIsNotClicked)
{
    ASSERT_TRUE(gtk.moveTo(QPoint(0, 0)));
    MacroTimings timings = macroTimings();
    timings.failureTimeout = 1000;
    setMacroTimings(timings);
    const QRect open = openFileMenuAt(QStringLiteral("Open"));
    ASSERT_FALSE(open.isEmpty());
    NWMacroAction *click = macroOf(QStringLiteral("click"), recordedAt(open));
    userTypes(XK_Escape);
    ASSERT_TRUE(gtk.waitForLine(QStringLiteral("hidden File")));
    const UIElementRef item = itemOfFile(QStringLiteral("Open"));
    EXPECT_TRUE(waitUntil([&] { return frameOf(item).isNull(); })) << "the hidden item still has a frame";

    gtk.clearLines();
    const Outcome outcome = runTelling(click);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_TRUE(outcome.failures.join('\n').endsWith(QLatin1String("The UI element was found but is not clickable.")))
        << qPrintable(outcome.failures.join('\n'));
    EXPECT_FALSE(gtk.lines().contains(QStringLiteral("activated Open")));
}

// An item recorded while its menu is closed keeps no geometry of its own; a
// macro that opens the menu first clicks it where it then shows.
TEST_F(GtkMenuTest, AnItemRecordedFromAClosedMenuIsClickedOnceTheMenuShowsIt)
{
    ASSERT_TRUE(gtk.moveTo(QPoint(0, 0)));
    const UIElementRef item = itemOfFile(QStringLiteral("Open"));
    ASSERT_FALSE(item.isNull());
    UIElementCollection *openTarget = recordedFrom(item, centreOf(frameOf(file)) + QPoint(40, 60));
    const UIElement_p *level = openTarget->elements().value(0)->platformSpecificEntity();
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->hasGeometry());
    EXPECT_TRUE(level->screenRect().isNull());
    EXPECT_TRUE(level->localRect().isNull());

    NWAction *openMenu = makeAction(QStringLiteral("click"));
    openMenu->options()->setOption(QStringLiteral("targetUIElement"), recordedAt(frameOf(file)));
    NWAction *choose = makeAction(QStringLiteral("click"));
    choose->options()->setOption(QStringLiteral("targetUIElement"), openTarget);
    EXPECT_EQ(run(addMacro(QStringLiteral("Open it"), {openMenu, choose})), 1);
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("activated Open")));
}

// An open menu holds the pointer: a click beside it, into its window, would
// only close it, so it fails saying why and the menu stays open; the menu
// bar keeps taking clicks meanwhile, one there opening another menu.
TEST_F(GtkMenuTest, AClickBesideAnOpenMenuFailsSayingSoWhileItsMenuBarTakesClicks)
{
    const UIElementRef label = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXStaticText")));
    const UIElementRef arithmetic
        = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXMenuBarItem"), "Arithmetic"));
    ASSERT_FALSE(label.isNull());
    ASSERT_FALSE(arithmetic.isNull());
    NWMacroAction *clickLabel = macroOf(QStringLiteral("click"), recordedAt(frameOf(label)));
    NWMacroAction *clickArithmetic = macroOf(QStringLiteral("click"), recordedAt(frameOf(arithmetic)));
    ASSERT_FALSE(openFileMenuAt(QStringLiteral("Open")).isEmpty());
    setFailureTimeout(1000);
    gtk.clearLines();
    EXPECT_TRUE(failsRetriedWith(clickLabel, QStringLiteral("The UI element was found but a menu or pop-up of "
                                                            "its application is open and takes the click.")));
    EXPECT_FALSE(gtk.lines().contains(QStringLiteral("hidden File")));

    setFailureTimeout(15000);
    EXPECT_EQ(run(clickArithmetic), 1);
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("shown Arithmetic")));
}

// GTK answers a greyed-out item's action as done and does nothing: the pick
// or command fails with its reason. So does one on an item whose submenu is
// greyed out ("Angles"), where GTK would choose it though no user can
// reach it. A pick that the element refuses fails too.
TEST_F(GtkMenuTest, AGreyedOutItemOrOneInAGreyedOutSubmenuIsNotPickedAndARefusedPickFails)
{
    setFailureTimeout(1000);
    const UIElementRef degrees = itemOf(QStringLiteral("Arithmetic"), QStringLiteral("Degrees"));
    ASSERT_FALSE(degrees.isNull());
    EXPECT_FALSE(UIElementIsDisabled(degrees.get()));
    const struct
    {
        const char *kind;
        const char *reason;
    } kinds[] = {{"pickMenuItem", "The menu item is disabled."}, {"UIElementAction", "The UI element is disabled."}};
    for (const UIElementRef &item : {itemOfFile(QStringLiteral("Close")), degrees}) {
        ASSERT_FALSE(item.isNull());
        for (const auto &k : kinds) {
            SCOPED_TRACE(std::string(k.kind) + " " + qPrintable(UIElementTitle(item.get())));
            NWAction *action = makeAction(QLatin1String(k.kind), {{"actionName", "AXPress"}});
            action->options()->setOption(QStringLiteral("targetUIElement"), recordedFrom(item, {}));
            const Outcome greyed = runTelling(addMacro(QLatin1String(k.kind), {action}));
            EXPECT_EQ(greyed.status, 3);
            EXPECT_TRUE(greyed.failures.join('\n').endsWith(QLatin1String(k.reason)))
                << qPrintable(greyed.failures.join('\n'));
        }
    }

    const UIElementRef label = findBelow(application.get(), withRoleAndTitle(QStringLiteral("AXStaticText"),
                                                                             QStringLiteral("Pick an item")));
    ASSERT_FALSE(label.isNull());
    const Outcome refused = runTelling(macroOf(QStringLiteral("pickMenuItem"), recordedFrom(label, {})));
    EXPECT_EQ(refused.status, 3);
    EXPECT_TRUE(refused.failures.join('\n').contains(QLatin1String("An error has occurred while trying to pick a menu item.")))
        << qPrintable(refused.failures.join('\n'));

    EXPECT_EQ(run(macroOf(QStringLiteral("pickMenuItem"), recordedFrom(itemOfFile(QStringLiteral("New")), {}))), 1);
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("activated New")));
    EXPECT_FALSE(gtk.lines().contains(QStringLiteral("activated Close")));
    EXPECT_FALSE(gtk.lines().contains(QStringLiteral("activated Degrees")));
}

// In German the labels come from the application's catalogue, whose marks
// stand elsewhere ("Number _Bases", "Zahlen_basen"), and GTK names the
// items' action "Klicken".
TEST_F(GtkMenuTest, AMenuItemRecordedInEnglishIsPickedInGerman)
{
    setFailureTimeout(15000);
    const UIElementRef english = itemOf(QStringLiteral("Arithmetic"), QStringLiteral("Hexadecimal"));
    ASSERT_FALSE(english.isNull());
    UIElementCollection *target = recordedFrom(english, {});
    NWMacroAction *pick = macroOf(QStringLiteral("pickMenuItem"), target);

    menus.stop();
    QString error;
    ASSERT_TRUE(menus.start(&error, "de")) << qPrintable(error);
    ASSERT_FALSE(itemOf(QStringLiteral("Rechnen"), QStringLiteral("Hexadezimal")).isNull());
    ASSERT_TRUE(waitForPreparedTranslations(120000));
    NativeUIElement found;
    ASSERT_EQ(target->elements().value(0)->findUIElementAndCreateOSSpecificRepresentation(
                  found, UIElementSearchUsesTranslations, QVariant(), nullptr),
              UIElementFound);
    const UIElementRef item = UIElementRef::adopt(static_cast<AXUIElementRef>(found.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementTitle(item.get()), QStringLiteral("Hexadezimal"));

    gtk.clearLines();
    const Outcome outcome = runTelling(pick);
    EXPECT_EQ(outcome.status, 1) << qPrintable(outcome.failures.join('\n'));
    EXPECT_TRUE(gtk.waitForLine(QStringLiteral("activated Hexadecimal")));
}

// Files of an earlier release stored a command by the name that the
// application gave it in its language ("Klicken", GTK's "click" in German):
// such a command is still sent where the application names it so; where no
// action of the element is named so, it fails naming the action.
TEST_F(GtkMenuTest, ACommandStoredByItsLocalisedNameIsSentWhereTheApplicationNamesItSo)
{
    setFailureTimeout(1000);
    for (const char *language : {"de", ""}) {
        SCOPED_TRACE(*language ? language : "English");
        menus.stop();
        QString error;
        ASSERT_TRUE(menus.start(&error, language)) << qPrintable(error);
        const UIElementRef item = itemOfFile(QStringLiteral("New"));
        ASSERT_FALSE(item.isNull());
        NWAction *command = makeAction(QStringLiteral("UIElementAction"), {{"actionName", "Klicken"}});
        command->options()->setOption(QStringLiteral("targetUIElement"), recordedFrom(item, {}));
        gtk.clearLines();
        const Outcome outcome = runTelling(addMacro(QStringLiteral("Klicken"), {command}));
        if (*language) {
            EXPECT_EQ(outcome.status, 1) << qPrintable(outcome.failures.join('\n'));
            EXPECT_TRUE(gtk.waitForLine(QStringLiteral("activated New")));
        } else {
            EXPECT_EQ(outcome.status, 3);
            EXPECT_TRUE(outcome.failures.join('\n').endsWith(
                QLatin1String("UI element.\n\nThe UI element offers no action \"Klicken\".")))
                << qPrintable(outcome.failures.join('\n'));
        }
    }
}
