// An application that publishes its element tree itself and, like GTK 4,
// knows positions only relative to its window: the element under a screen
// point is found wherever its window is, its frame is given on screen, and
// only the interfaces that an object lists are asked of it. Where it offers
// Collection, a search asks fewer requests than walking its tree. A command
// that it refuses, or of an action that it no longer has, fails with that
// reason.

#include "accessibility.h"
#include "accessiblefixtureprocess.h"
#include "atspitestsupport.h"
#include "nativeuielement.h"
#include "otherwindows.h"
#include "platform.h"
#include "uielement.h"
#include "x11desktop.h"
#include "x11executiontest.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <gtest/gtest.h>

namespace {

// A fixture started with the arguments, its tree published.
std::unique_ptr<AccessibleFixtureProcess> startFixture(const QStringList &arguments)
{
    auto fixture = std::make_unique<AccessibleFixtureProcess>();
    QString error;
    EXPECT_TRUE(fixture->start(QStringLiteral(ATSPI_FIXTURE_PATH), arguments, &error)) << qPrintable(error);
    const bool published = waitUntil([&] {
        const UIElementRef application = UIElementRef::adopt(axCreateApplication(fixture->pid()));
        return !findBelow(application.get(), withRoleAndTitle("AXButton", "Apply")).isNull();
    });
    EXPECT_TRUE(published) << "the fixture's tree never appeared";
    return fixture;
}

class AtspiRelativeTest : public AtspiDesktopTest
{
protected:
    std::unique_ptr<AccessibleFixtureProcess> start(const QStringList &arguments) { return startFixture(arguments); }

    // What the fixture complained of, all it said so far read.
    static QStringList complaints(AccessibleFixtureProcess &fixture)
    {
        EXPECT_TRUE(fixture.command(QStringLiteral("ping")));
        return fixture.lines().filter(QStringLiteral("CRITICAL"));
    }

    // The element picked at the centre of a named object.
    static NativeUIElement picked(const AccessibleFixtureProcess &fixture, const QString &name)
    {
        NativeUIElement element;
        element.setToElementAtScreenPosition(centreOf(fixture.geometry(name)), QString(), false, {}, true);
        return element;
    }

};

// Also where the window draws its decorations itself, with a shadow of any
// size in a larger X window: the window's frame leaves the shadow out.
TEST_F(AtspiRelativeTest, TheElementUnderAPointIsFoundWhereverItsWindowIs)
{
    for (const QString &shadow : {QString(), QStringLiteral("12,16,9,23")}) {
        SCOPED_TRACE(qPrintable(shadow.isEmpty() ? QStringLiteral("no shadow") : shadow));
        const auto fixture = start(shadow.isEmpty() ? QStringList() : QStringList{QStringLiteral("--shadow"), shadow});
        for (const QString &move : {QString(), QStringLiteral("move 250 180")}) {
            SCOPED_TRACE(qPrintable(move));
            if (!move.isEmpty()) {
                ASSERT_TRUE(fixture->command(move));
            }
            const QRect revert = fixture->geometry(QStringLiteral("Revert"));
            ASSERT_GT(revert.x(), 200) << "the window is away from the screen's corner";
            const NativeUIElement element = picked(*fixture, QStringLiteral("Revert"));
            ASSERT_FALSE(element.isNull());
            const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(element.copyOSSpecificElementReference()));
            EXPECT_EQ(UIElementTitle(button.get()), QLatin1String("Revert"));
            EXPECT_EQ(element.screenRect(), revert) << "its frame on screen";
            EXPECT_TRUE(performActionOnUIElement(element, QStringLiteral("AXPress"), 1000).isNull());
            EXPECT_TRUE(fixture->waitForLine(QStringLiteral("pressed Revert")));
            if (!shadow.isEmpty()) {
                // Undecorated: the caption lies 10 pixels into the window.
                const UIElementRef window = UIElementRef::adopt(copyUIElementWindow(button.get()));
                const QRect caption = fixture->geometry(QStringLiteral("Caption"));
                EXPECT_EQ(UIElementRect(window.get()), QRect(caption.topLeft() - QPoint(10, 10), QSize(420, 120)))
                    << "the window's frame";
            }
        }
        if (shadow.isEmpty())
            continue;
        // Moved by its frame, the shadow stays outside.
        const UIElementRef application = UIElementRef::adopt(axCreateApplication(fixture->pid()));
        UIElementArray windows = copyUIElementChildren(application.get());
        ASSERT_EQ(windows.size(), 1);
        NativeUIElement window;
        window.setOSSpecificElementReference(windows.first().take());
        moveWindow(window, 7, QPoint(700, 300));
        EXPECT_TRUE(waitUntil([&] {
            return fixture->command(QStringLiteral("ping"))
                && fixture->geometry(QStringLiteral("Caption")).topLeft() == QPoint(710, 310);
        })) << fixture->geometry(QStringLiteral("Caption")).x() << "," << fixture->geometry(QStringLiteral("Caption")).y();
    }
}

// Recording a label, which offers no action, and finding it again ask it
// for nothing it does not offer.
TEST_F(AtspiRelativeTest, OnlyTheInterfacesAnObjectOffersAreAsked)
{
    const auto fixture = start({});
    const NativeUIElement caption = picked(*fixture, QStringLiteral("Caption"));
    ASSERT_FALSE(caption.isNull());
    const UIElement recorded(caption);
    const UIElementRef label = UIElementRef::adopt(static_cast<AXUIElementRef>(caption.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementRole(label.get()), QLatin1String("AXStaticText"));
    EXPECT_TRUE(UIElementActionNames(label.get()).isEmpty());
    EXPECT_EQ(axPerformAction(label.get(), QStringLiteral("AXPress")), kAXErrorActionUnsupported);
    NativeUIElement withActions;
    withActions.setToElementAtScreenPosition(centreOf(fixture->geometry(QStringLiteral("Caption"))), QString(), true,
                                             {}, true);
    const UIElementRef raisable = UIElementRef::adopt(static_cast<AXUIElementRef>(withActions.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementRole(raisable.get()), QLatin1String("AXWindow")) << "the first above the label with an action";
    NativeUIElement found;
    EXPECT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr), UIElementFound);
    EXPECT_EQ(found.screenRect(), fixture->geometry(QStringLiteral("Caption")));
    const QStringList complained = complaints(*fixture);
    EXPECT_TRUE(complained.isEmpty()) << qPrintable(complained.join('\n'));
}

// The same tree with and without Collection: the same element is found,
// with fewer requests where the application names the children of a role.
TEST_F(AtspiRelativeTest, ASearchAsksFewerRequestsWhereTheApplicationOffersCollection)
{
    const auto withCollection = start({QStringLiteral("--groups"), QStringLiteral("8")});
    const auto without = start({QStringLiteral("--groups"), QStringLiteral("8"), QStringLiteral("--no-collection"),
                                QStringLiteral("--class"), QStringLiteral("WalkedFixture")});
    ASSERT_TRUE(without->command(QStringLiteral("move 1200 400")));
    const QString target = QStringLiteral("Button_7.3");
    int requests[2] = {0, 0};
    AccessibleFixtureProcess *fixtures[2] = {withCollection.get(), without.get()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "without Collection" : "with Collection");
        const NativeUIElement element = picked(*fixtures[i], target);
        ASSERT_FALSE(element.isNull());
        const UIElement recorded(element);
        ASSERT_EQ(recorded.hierarchySize(), 5) << "application, window, content, group, button";
        // The second search is the steady one.
        for (int round = 0; round < 2; ++round) {
            const int before = desktop->accessibilityRequests();
            NativeUIElement found;
            ASSERT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr),
                      UIElementFound);
            requests[i] = desktop->accessibilityRequests() - before;
            EXPECT_EQ(found.screenRect(), fixtures[i]->geometry(target));
        }
    }
    EXPECT_LT(requests[0], requests[1]) << requests[0] << " with Collection, " << requests[1] << " without";
    for (AccessibleFixtureProcess *fixture : fixtures) {
        const QStringList complained = complaints(*fixture);
        EXPECT_TRUE(complained.isEmpty()) << qPrintable(complained.join('\n'));
    }
}

// An object that leaves the tree while its window stays says so on the
// bus (defunct, removed from its parent): its observers are told.
TEST_F(AtspiRelativeTest, AnObjectRemovedFromItsTreeTellsItsObservers)
{
    const auto fixture = start({});
    const NativeUIElement revert = picked(*fixture, QStringLiteral("Revert"));
    const NativeUIElement apply = picked(*fixture, QStringLiteral("Apply"));
    ASSERT_FALSE(revert.isNull());
    ASSERT_FALSE(apply.isNull());
    const UIElementRef removed = UIElementRef::adopt(static_cast<AXUIElementRef>(revert.copyOSSpecificElementReference()));
    const UIElementRef kept = UIElementRef::adopt(static_cast<AXUIElementRef>(apply.copyOSSpecificElementReference()));
    int removedTold = 0, keptTold = 0, token = 0;
    ASSERT_EQ(platformBackend()->addElementDestroyedObserver(removed.get(), [&] { ++removedTold; }, token),
              kAXErrorSuccess);
    ASSERT_EQ(platformBackend()->addElementDestroyedObserver(kept.get(), [&] { ++keptTold; }, token),
              kAXErrorSuccess);
    ASSERT_TRUE(fixture->command(QStringLiteral("remove Revert")));
    EXPECT_TRUE(waitUntil([&] { return removedTold == 1; }));
    EXPECT_EQ(keptTold, 0);
    EXPECT_EQ(UIElementTitle(kept.get()), QLatin1String("Apply"));
    EXPECT_TRUE(UIElementTitle(removed.get()).isNull());
}

// Each guard of a place on screen, on its own: an object that says it does
// not show has no frame, whatever its toolkit answers for it; one at GTK's
// position of what is not on screen (the smallest int) has neither position
// nor size to read, though it says it shows. Neither has a point to act on.
TEST_F(AtspiRelativeTest, AnObjectThatDoesNotShowOrHasNoPlaceHasNoFrame)
{
    for (const char *command : {"hide", "unplace"}) {
        SCOPED_TRACE(command);
        const auto fixture = start({});
        const NativeUIElement apply = picked(*fixture, QStringLiteral("Apply"));
        ASSERT_FALSE(apply.isNull());
        const UIElement recorded(apply);
        const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(apply.copyOSSpecificElementReference()));
        ASSERT_TRUE(fixture->command(QStringLiteral("%1 Apply").arg(QLatin1String(command))));
        EXPECT_TRUE(UIElementRect(button.get()).isNull());
        for (const char *attribute : {"AXPosition", "AXSize"}) {
            QVariant raw;
            EXPECT_NE(axCopyAttributeValue(button.get(), QString::fromLatin1(attribute), raw), kAXErrorSuccess)
                << attribute;
            axReleaseElementsIn(raw);
        }
        QPoint point;
        EXPECT_EQ(recorded.findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), nullptr, nullptr),
                  UIElementFoundButNotClickable);
    }
}

// Focus given before the program listened is found in one request where
// the application offers Collection.
TEST_F(AtspiRelativeTest, TheFocusedObjectIsFoundWhereNoEventToldOfIt)
{
    const auto fixture = start({});
    ASSERT_TRUE(fixture->command(QStringLiteral("focus Apply")));
    setPlatformBackend(nullptr);
    desktop = std::make_unique<X11Desktop>();
    setPlatformBackend(desktop.get());
    UIElementRef focused;
    EXPECT_TRUE(waitUntil([&] {
        focused = UIElementRef::adopt(copyFocusedUIElement());
        return focused && UIElementTitle(focused.get()) == QLatin1String("Apply");
    })) << qPrintable(UIElementDebugInfo(focused.get()));
}

class AtspiCommandTest : public WithSuiteSession<X11ExecutionTest>
{
};

// An application that answers a command saying that it did not carry it
// out has answered: the command fails with its refusal, once, the action
// named as the application names it, and not as a program that does not
// respond. One that no longer has the action it listed (the list changed
// before the command came) answers as for a method it does not know: the
// command fails saying that the element offers no such action.
TEST_F(AtspiCommandTest, ACommandThatTheApplicationDoesNotCarryOutFailsSayingWhy)
{
    struct Case { const char *command; const char *reason; const char *told; };
    const Case cases[] = {
        {"refuse Apply", "The application refused the action \"click\".", "refused Apply"},
        {"forget Apply", "The UI element offers no action \"click\".", "forgot Apply"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const auto fixture = startFixture({});
        NWAction *press = makeAction(QStringLiteral("UIElementAction"), {{"actionName", "AXPress"}});
        press->options()->setOption(QStringLiteral("targetUIElement"),
                                    recordedAt(fixture->geometry(QStringLiteral("Apply"))));
        ASSERT_TRUE(fixture->command(QLatin1String(c.command)));
        const Outcome outcome = runTelling(addMacro(QLatin1String(c.command), {press}));
        EXPECT_EQ(outcome.status, 3);
        ASSERT_EQ(outcome.failures.size(), 1) << qPrintable(outcome.failures.join('\n'));
        EXPECT_TRUE(outcome.failures.constFirst().endsWith(
            QLatin1String("An error has occurred while trying to send a command to a UI element.\n\n")
            + QLatin1String(c.reason)))
            << qPrintable(outcome.failures.constFirst());
        EXPECT_EQ(fixture->lines().filter(QLatin1String(c.told)).size(), 1);
    }
}

} // namespace
