// Other applications' UI elements through AT-SPI: a fixture application of
// our own publishes its tree on a private D-Bus session's accessibility
// bus; its elements are listed, recorded, found again after it changed,
// pressed, set and picked, and the fixture reports what it received.

#include "accessibility.h"
#include "executionfixture.h"
#include "accessiblefixtureprocess.h"
#include "logcapture.h"
#include "nativeuielement.h"
#include "otherwindows.h"
#include "platform.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "x11desktop.h"
#include "x11testsupport.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

namespace {

// The first element below `root` (breadth first) that `accept` takes.
UIElementRef findBelow(AXUIElementRef root, const std::function<bool(AXUIElementRef)> &accept)
{
    UIElementArray level{UIElementRef::retain(root)};
    for (int depth = 0; depth < 12 && !level.isEmpty(); ++depth) {
        UIElementArray next;
        for (const UIElementRef &element : qAsConst(level)) {
            if (accept(element.get()))
                return element;
            next += copyUIElementChildren(element.get());
        }
        level = next;
    }
    return {};
}

std::function<bool(AXUIElementRef)> withRoleAndTitle(const QString &role, const QString &title = QString())
{
    return [role, title](AXUIElementRef e) {
        return UIElementRole(e) == role && (title.isNull() || UIElementTitle(e) == title);
    };
}

QPoint centreOf(const QRect &r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// A window manager, a D-Bus session of a suite's own and the fixture
// application in it.
struct FixtureSession
{
    WindowManager windowManager;
    DBusSession bus;
    AccessibleFixtureProcess fixture;

    static FixtureSession *start()
    {
        auto *session = new FixtureSession;
        QString error;
        const bool started = session->windowManager.start(&error) && session->bus.start(&error)
            && session->fixture.start(QStringLiteral(ACCESSIBLE_FIXTURE_PATH), {}, &error);
        EXPECT_TRUE(started) << qPrintable(error);
        if (!started) {
            delete session;
            return nullptr;
        }
        return session;
    }

    // The application's element once its tree shows the fixture's button.
    UIElementRef application() const
    {
        UIElementRef application;
        const bool published = waitUntil([&] {
            application = UIElementRef::adopt(axCreateApplication(fixture.pid()));
            return !findBelow(application.get(), withRoleAndTitle("AXButton", "Greet")).isNull();
        });
        EXPECT_TRUE(published) << "the fixture's button never appeared";
        return published ? application : UIElementRef();
    }
};

class AtspiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        session = FixtureSession::start();
        fixture = session ? &session->fixture : nullptr;
    }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
        fixture = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(session, nullptr);
        desktop = std::make_unique<X11Desktop>();
        ASSERT_TRUE(desktop->isValid());
        setPlatformBackend(desktop.get());
        application = session->application();
        ASSERT_FALSE(application.isNull());
    }

    void TearDown() override
    {
        application.reset();
        setPlatformBackend(nullptr);
        desktop.reset();
    }

    static FixtureSession *session;
    static AccessibleFixtureProcess *fixture;
    std::unique_ptr<X11Desktop> desktop;
    UIElementRef application;
};

FixtureSession *AtspiTest::session = nullptr;
AccessibleFixtureProcess *AtspiTest::fixture = nullptr;

TEST_F(AtspiTest, ListsTheTreeWithThePlatformsRolesStatesAndFrames)
{
    const UIElementArray windows = copyUIElementChildren(application.get());
    ASSERT_EQ(windows.size(), 1);
    const AXUIElementRef window = windows.first().get();
    EXPECT_EQ(UIElementRole(window), QLatin1String("AXWindow"));
    EXPECT_EQ(UIElementTitle(window), QLatin1String("Fixture"));

    const struct { const char *role; const char *title; } expected[] = {
        {"AXMenuBar", nullptr}, {"AXMenuBarItem", "File"}, {"AXMenu", nullptr}, {"AXMenuItem", "Open"},
        {"AXButton", "Greet"}, {"AXButton", "Farewell"}, {"AXTextField", "Name"}, {"AXCheckBox", "Loud"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(std::string(e.role) + " " + (e.title ? e.title : ""));
        EXPECT_FALSE(findBelow(window, withRoleAndTitle(e.role, e.title ? QString(e.title) : QString())).isNull());
    }

    const UIElementRef greet = findBelow(window, withRoleAndTitle("AXButton", "Greet"));
    EXPECT_EQ(UIElementRect(greet.get()), fixture->geometry(QStringLiteral("Greet")));
    EXPECT_EQ(UIElementAttributeValue(greet.get(), QStringLiteral("AXDescription"), true).toString(),
              QLatin1String("Says hello"));
    EXPECT_EQ(UIElementAttributeValue(greet.get(), QStringLiteral("AXEnabled"), true), QVariant(true));
    EXPECT_EQ(UIElementAttributeValue(greet.get(), QStringLiteral("AXRoleDescription"), true).toString(),
              QLatin1String("button"));
    EXPECT_TRUE(UIElementActionNames(greet.get()).contains(QLatin1String("AXPress")));
    EXPECT_TRUE(UIElementAttributes(greet.get()).contains(QLatin1String("AXDescription")));
    EXPECT_EQ(UIElementPID(greet.get()), fixture->pid());

    // Up again: the window is the X11 window, above it the application.
    const UIElementRef ownWindow = UIElementRef::adopt(copyUIElementWindow(greet.get()));
    EXPECT_TRUE(axEqual(ownWindow.get(), window));
    UIElementArray ancestors;
    ASSERT_TRUE(searchTopDownForElementAndBuildAncestorList(greet.get(), ancestors));
    EXPECT_TRUE(axEqual(ancestors.first().get(), application.get()));
    EXPECT_TRUE(axEqual(ancestors.at(1).get(), window));
}

TEST_F(AtspiTest, ARecordedButtonIsFoundAgainAfterItsWindowChangedAndIsPressed)
{
    const QPoint greetCentre = centreOf(fixture->geometry(QStringLiteral("Greet")));
    const UIElementRef atPoint = UIElementRef::adopt(copyUIElementAtPositionEmployingSearchIfNecessary(greetCentre));
    ASSERT_FALSE(atPoint.isNull());
    EXPECT_EQ(UIElementRole(atPoint.get()), QLatin1String("AXButton"));
    EXPECT_EQ(UIElementTitle(atPoint.get()), QLatin1String("Greet"));

    NativeUIElement picked;
    picked.setToElementAtScreenPosition(greetCentre, QString(), false, {}, true);
    ASSERT_FALSE(picked.isNull());
    UIElement recorded(picked);
    EXPECT_EQ(recorded.hierarchySize(), 4) << "application, window, content, button";

    ASSERT_TRUE(fixture->command(QStringLiteral("title Renamed")));
    ASSERT_TRUE(fixture->command(QStringLiteral("insert")));
    NativeUIElement found;
    ASSERT_EQ(recorded.findUIElementAndCreateOSSpecificRepresentation(found, {}, QVariant(), nullptr), UIElementFound);
    const UIElementRef button = UIElementRef::adopt(static_cast<AXUIElementRef>(found.copyOSSpecificElementReference()));
    EXPECT_EQ(UIElementTitle(button.get()), QLatin1String("Greet"));
    EXPECT_EQ(found.screenRect(), fixture->geometry(QStringLiteral("Greet"))) << "moved down by the inserted button";
    const UIElementRef window = UIElementRef::adopt(copyUIElementWindow(button.get()));
    EXPECT_EQ(UIElementTitle(window.get()), QLatin1String("Renamed"));

    EXPECT_TRUE(performActionOnUIElement(found, QStringLiteral("AXPress"), 1000).isNull());
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("clicked Greet")));
}

TEST_F(AtspiTest, SetsTheFieldReadsAndPressesTheCheckBoxAndPicksAMenuItem)
{
    const UIElementRef field = findBelow(application.get(), withRoleAndTitle("AXTextField", "Name"));
    ASSERT_FALSE(field.isNull());
    EXPECT_EQ(axSetAttributeValue(field.get(), QStringLiteral("AXValue"), QStringLiteral("set by value")),
              kAXErrorSuccess);
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("text set by value")));
    EXPECT_EQ(UIElementAttributeValue(field.get(), QStringLiteral("AXValue"), true).toString(),
              QLatin1String("set by value"));

    const UIElementRef loud = findBelow(application.get(), withRoleAndTitle("AXCheckBox", "Loud"));
    ASSERT_FALSE(loud.isNull());
    EXPECT_EQ(UIElementAttributeValue(loud.get(), QStringLiteral("AXValue"), true), QVariant(qlonglong(0)));
    EXPECT_EQ(axPerformAction(loud.get(), QStringLiteral("AXPress")), kAXErrorSuccess);
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("checked Loud 1")));
    EXPECT_EQ(UIElementAttributeValue(loud.get(), QStringLiteral("AXValue"), true), QVariant(qlonglong(1)));
    EXPECT_EQ(axPerformAction(loud.get(), QStringLiteral("AXRaise")), kAXErrorActionUnsupported);

    const UIElementRef open = findBelow(application.get(), withRoleAndTitle("AXMenuItem", "Open"));
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(UIElementIsOfType(open.get(), QStringLiteral("menu item")));
    NativeUIElement item;
    item.setOSSpecificElementReference(UIElementRef(open).take());
    pickMenuItem(item);
    EXPECT_TRUE(fixture->waitForLine(QStringLiteral("triggered Open")));
}

// An application that does not answer holds the program only for the
// request's time-out, and is not asked again for a while.
TEST_F(AtspiTest, AnApplicationThatHangsIsWaitedForOnlyItsTimeOut)
{
    const UIElementRef greet = findBelow(application.get(), withRoleAndTitle("AXButton", "Greet"));
    ASSERT_FALSE(greet.isNull());
    NativeUIElement button;
    button.setOSSpecificElementReference(UIElementRef(greet).take());
    // A hang far longer than the press's time-out: only waiting for the
    // application itself lasts as long.
    ASSERT_TRUE(fixture->command(QStringLiteral("hang 6000")));
    const int before = desktop->accessibilityRequests();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(performActionOnUIElement(button, QStringLiteral("AXPress"), 300),
              getAXUIErrorString(kAXErrorCannotComplete));
    EXPECT_LT(clock.elapsed(), 4000);
    const int asked = desktop->accessibilityRequests();
    EXPECT_GT(asked, before);
    EXPECT_TRUE(UIElementTitle(greet.get()).isNull());
    EXPECT_EQ(desktop->accessibilityRequests(), asked) << "asked while it is paused";
    // The tests after this one meet it answering again.
    EXPECT_TRUE(fixture->command(QStringLiteral("ping")));
}

// Without an accessibility bus the program says so once and keeps to the
// X11 windows.
TEST_F(AtspiTest, WithoutTheAccessibilityBusTheWindowsRemainAndTheLogSaysSoOnce)
{
    setPlatformBackend(nullptr);
    desktop.reset();
    application.reset();
    qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/at-spi-bus");
    LogCapture log;
    X11Desktop withoutBus;
    setPlatformBackend(&withoutBus);
    {
        const UIElementRef app = UIElementRef::adopt(axCreateApplication(fixture->pid()));
        const UIElementArray children = copyUIElementChildren(app.get());
        ASSERT_EQ(children.size(), 1);
        EXPECT_EQ(UIElementRole(children.first().get()), QLatin1String("AXWindow"));
        EXPECT_TRUE(copyUIElementChildren(children.first().get()).isEmpty());
        const QPoint greetCentre = centreOf(fixture->geometry(QStringLiteral("Greet")));
        const UIElementRef atPoint = UIElementRef::adopt(copyUIElementAtPosition(greetCentre));
        EXPECT_TRUE(axEqual(atPoint.get(), children.first().get())) << "the window under the point";
    }
    setPlatformBackend(nullptr);
    qunsetenv("AT_SPI_BUS_ADDRESS");
    const QStringList said = log.messages().filter(QStringLiteral("AT-SPI is not available"));
    EXPECT_EQ(said.size(), 1) << qPrintable(log.messages().join('\n'));
}

// A macro recorded on the fixture runs against it: the engine finds the
// recorded button and field again, clicks them and types.
class AtspiMacroTest : public ExecutionTest
{
protected:
    static void SetUpTestSuite() { session = FixtureSession::start(); }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    void SetUp() override
    {
        ExecutionTest::SetUp();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(x11.isValid());
        deinitializeKeycodeTranslation();
        setPlatformBackend(&x11);
        initializeKeycodeTranslation();
        QCoreApplication::processEvents();
        ASSERT_FALSE(session->application().isNull());
    }

    void TearDown() override
    {
        deinitializeKeycodeTranslation();
        setPlatformBackend(&desktop);
        initializeKeycodeTranslation();
        ExecutionTest::TearDown();
    }

    // What the user records by pointing at the fixture's widget.
    UIElementCollection *recorded(const QString &widget)
    {
        NativeUIElement picked;
        picked.setToElementAtScreenPosition(centreOf(session->fixture.geometry(widget)), QString(), false, {}, true);
        EXPECT_FALSE(picked.isNull()) << qPrintable(widget);
        auto *collection = new UIElementCollection;
        collection->setElements(UIElementList(QList<UIElement *>{new UIElement(picked)}));
        return collection;
    }

    static FixtureSession *session;
    X11Desktop x11;
};

FixtureSession *AtspiMacroTest::session = nullptr;

TEST_F(AtspiMacroTest, RecordedMacroClicksTheButtonAndTypesIntoTheField)
{
    NWAction *clickGreet = makeAction("click");
    clickGreet->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("Greet")));
    NWAction *clickField = makeAction("click");
    clickField->options()->setOption(QStringLiteral("targetUIElement"), recorded(QStringLiteral("Field")));
    // Found again wherever the window went.
    ASSERT_TRUE(session->fixture.command(QStringLiteral("title Moved on")));
    NWMacroAction *macro = addMacro(QStringLiteral("Greet and type"),
                                    {clickGreet, clickField, keystrokes(QStringLiteral("h e l l o"))});
    EXPECT_EQ(run(macro), 1);
    EXPECT_TRUE(session->fixture.waitForLine(QStringLiteral("clicked Greet")));
    EXPECT_TRUE(session->fixture.waitForLine(QStringLiteral("text hello"))) << qPrintable(session->fixture.lines().join('\n'));
}

} // namespace
