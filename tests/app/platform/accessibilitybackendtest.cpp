/*
 * Checks the simulated desktop on which the accessibility tests run: attribute values and their
 * types, error codes, hit tests, window order, actions and thread rules. Each test works on the
 * elements of elements.json, which e() finds by id. Elements copied out of the desktop come with a
 * reference that has to be given back, and TearDown() compares the counts, so a test that forgets
 * release() fails there. The numbers in the tests, such as process 201 or the points that are hit,
 * belong to that fixture.
 */
#include "desktoptest.h"

#include "simulatedelement.h"

#include <QSizeF>
#include <QThread>
#include <QUrl>

namespace {

class AccessibilityBackendTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        loadFixture("elements.json");
    }

    void TearDown() override
    {
        // Read before the base class tears the desktop down, while the counts still belong to this
        // test.
        EXPECT_EQ(desktop.liveElementReferences(), 0) << "leaked element references";
        EXPECT_EQ(desktop.overReleasedElements(), expectedOverReleases);
        DesktopTest::TearDown();
    }

    // Gives a pointer without a reference of its own, so it must not be released unless the test
    // retains it first.
    PlatformElement *e(const char *id) { return desktop.element(id); }

    // A test that releases an element once too often on purpose raises this, or TearDown() would
    // report it.
    int expectedOverReleases = 0;

    // The variant may hold retained elements, in which case the caller has to pass it to
    // release(). The error code is stored only if a place for it is given.
    QVariant value(const char *id, const char *attribute, int *error = nullptr)
    {
        QVariant v;
        const int result = desktop.copyAttributeValue(e(id), attribute, v);
        if (error)
            *error = result;
        return v;
    }

    // Gives back one reference for a single element and one for each element of a list. Variants
    // of other types hold none and are left alone.
    void release(const QVariant &v)
    {
        if (v.userType() == qMetaTypeId<PlatformElementRef>())
            desktop.releaseElement(v.value<PlatformElementRef>().element);
        if (v.userType() == qMetaTypeId<PlatformElementRefList>()) {
            for (const PlatformElementRef &r : v.value<PlatformElementRefList>())
                desktop.releaseElement(r.element);
        }
    }

    // Returns the id of the element at the point, or an empty text if none is found.
    QString hit(QPointF point, int *error = nullptr)
    {
        PlatformElement *system = desktop.createSystemWideElement();
        PlatformElement *found = nullptr;
        const int result = desktop.copyElementAtPosition(system, point, found);
        if (error)
            *error = result;
        desktop.releaseElement(system);
        // The id is copied before the reference to the element is given up.
        const QString id = found ? found->id : QString();
        desktop.releaseElement(found);
        return id;
    }
};

} // namespace

TEST_F(AccessibilityBackendTest, CopiedElementsAreCountedUntilReleased)
{
    const QVariant children = value("doc", "AXChildren");
    ASSERT_EQ(children.value<PlatformElementRefList>().size(), 2);
    // Each element of a list counts by itself: two children make 2, and the parent copied next
    // makes 3.
    EXPECT_EQ(desktop.liveElementReferences(), 2);
    const QVariant parent = value("word", "AXParent");
    EXPECT_EQ(parent.value<PlatformElementRef>().element, e("text"));
    EXPECT_EQ(desktop.liveElementReferences(), 3);
    release(children);
    release(parent);
    EXPECT_EQ(desktop.liveElementReferences(), 0);

    // e() did not retain the element, so this release is one too many. It is counted as such, and
    // the live count stays at 0 instead of dropping below it.
    desktop.releaseElement(e("doc"));
    EXPECT_EQ(desktop.overReleasedElements(), 1);
    EXPECT_EQ(desktop.liveElementReferences(), 0);
    expectedOverReleases = 1;
}

TEST_F(AccessibilityBackendTest, AttributeValuesKeepTheirPlatformTypes)
{
    struct Case { const char *attribute; int type; };
    // Whole numbers and floating-point numbers must stay apart, as must lists of texts, which
    // become a QStringList, and mixed lists, which become a QVariantList.
    const Case cases[] = {
        {"AXNumberOfCharacters", QMetaType::LongLong},
        {"AXZoom", QMetaType::Double},
        {"AXScale", QMetaType::Double},
        {"AXValue", QMetaType::QString},
        {"AXLines", QMetaType::QStringList},
        {"AXMixed", QMetaType::QVariantList},
        {"AXNothing", QMetaType::Nullptr},
        {"AXURL", QMetaType::QUrl},
        {"AXOrigin", QMetaType::QPointF},
        {"AXPosition", QMetaType::QPointF},
        {"AXSize", QMetaType::QSizeF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute);
        // Starts at a value that is not kAXErrorSuccess, so a call that leaves it untouched fails
        // the check.
        int error = 1;
        EXPECT_EQ(value("text", c.attribute, &error).userType(), c.type);
        EXPECT_EQ(error, kAXErrorSuccess);
    }
    // Elements are copied with references to give back, so they are checked outside the table,
    // whose values are never released.
    const QVariant linked = value("text", "AXLinked");
    EXPECT_EQ(linked.value<PlatformElementRefList>().size(), 2);
    release(linked);
    const QVariant window = value("word", "AXWindow");
    EXPECT_EQ(window.value<PlatformElementRef>().element, e("doc"));
    release(window);

    int error = 0;
    EXPECT_FALSE(value("text", "AXSelectedText", &error).isValid());
    // An attribute that cannot be read and one that is not there are told apart by their error
    // codes, though both give an invalid variant.
    EXPECT_EQ(error, kAXErrorCannotComplete);
    EXPECT_FALSE(value("text", "AXMissing", &error).isValid());
    EXPECT_EQ(error, kAXErrorNoValue);

    int count = 0;
    // Counting the values copies no elements, so nothing has to be released.
    EXPECT_EQ(desktop.attributeValueCount(e("textedit"), "AXWindows", count), kAXErrorSuccess);
    EXPECT_EQ(count, 2);
    int pid = 0;
    EXPECT_EQ(desktop.elementPid(e("word"), pid), kAXErrorSuccess);
    EXPECT_EQ(pid, 201);

    QStringList names;
    EXPECT_EQ(desktop.copyAttributeNames(e("doc"), names), kAXErrorSuccess);
    for (const char *n : {"AXRole", "AXParent", "AXChildren", "AXPosition", "AXSize", "AXTitle", "AXMain"})
        EXPECT_TRUE(names.contains(n)) << n;
}

TEST_F(AccessibilityBackendTest, SystemWideFocusAndApplicationElements)
{
    // Created elements count as references too and need a release, like copied ones.
    PlatformElement *system = desktop.createSystemWideElement();
    QVariant focused;
    EXPECT_EQ(desktop.copyAttributeValue(system, "AXFocusedUIElement", focused), kAXErrorSuccess);
    EXPECT_EQ(focused.value<PlatformElementRef>().element, e("text"));
    release(focused);
    desktop.releaseElement(system);

    PlatformElement *app = desktop.createApplicationElement(201);
    EXPECT_TRUE(desktop.elementsEqual(app, e("textedit")));
    desktop.releaseElement(app);
    // An element is created even for a process that does not exist. The error comes only when it
    // is asked for something.
    PlatformElement *none = desktop.createApplicationElement(4242);
    int pid = -1;
    EXPECT_EQ(desktop.elementPid(none, pid), kAXErrorInvalidUIElement);
    desktop.releaseElement(none);

    PlatformElement *protools = desktop.createApplicationElement(301);
    QVariant title;
    EXPECT_EQ(desktop.copyAttributeValue(protools, "AXTitle", title), kAXErrorCannotComplete);
    desktop.releaseElement(protools);
}

TEST_F(AccessibilityBackendTest, HitTestFindsDeepestElementInFrontWindow)
{
    // An empty id means that no element is found. The error then tells an application that fails
    // from a place where nothing lies.
    struct Case { QPointF point; const char *element; int error; };
    const Case cases[] = {
        {QPointF(120, 145), "word", kAXErrorSuccess},
        {QPointF(300, 300), "text", kAXErrorSuccess},
        {QPointF(110, 106), "close", kAXErrorSuccess},
        {QPointF(670, 150), "checkbox", kAXErrorSuccess},     // inspector lies in front of the document
        {QPointF(50, 50), "finderWindow", kAXErrorSuccess},
        {QPointF(1100, 100), "", kAXErrorCannotComplete},    // an application that fails the hit test
        {QPointF(5000, 5000), "", kAXErrorNoValue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        int error = 1;
        EXPECT_EQ(hit(c.point, &error), c.element);
        EXPECT_EQ(error, c.error);
    }
    const QList<PlatformWindowInfo> windows = desktop.windowList();
    ASSERT_EQ(windows.size(), 4);
    // The list runs from front to back, which is why the inspector, first here, wins the hit at
    // (670, 150).
    EXPECT_EQ(windows.at(0).name, "Inspector");
    EXPECT_EQ(windows.at(3).ownerPid, 301);
}

TEST_F(AccessibilityBackendTest, ActionsAndSettingsChangeTheDesktop)
{
    // The steps share one desktop and build on each other: raising the document decides the next
    // hit, and closing it has to come last.
    EXPECT_EQ(desktop.performAction(e("checkbox"), "AXPress"), kAXErrorSuccess);
    EXPECT_EQ(value("checkbox", "AXValue").toLongLong(), 1);
    EXPECT_EQ(desktop.performAction(e("checkbox"), "AXShowMenu"), kAXErrorActionUnsupported);

    // Raising the document brings it in front of the inspector.
    EXPECT_EQ(desktop.performAction(e("doc"), "AXRaise"), kAXErrorSuccess);
    // The same point gave the checkbox while the inspector was in front.
    EXPECT_EQ(hit(QPointF(670, 150)), "text");

    // Moving a window moves what it holds.
    EXPECT_EQ(desktop.setAttributeValue(e("doc"), "AXPosition", QPointF(200, 150)), kAXErrorSuccess);
    // The word keeps its distance of (10, 40) from the corner of the window, now at (200, 150).
    EXPECT_EQ(value("word", "AXPosition").toPointF(), QPointF(210, 190));
    EXPECT_EQ(desktop.setAttributeValue(e("doc"), "AXSize", QSizeF(300, 200)), kAXErrorSuccess);
    EXPECT_EQ(value("doc", "AXSize").toSizeF(), QSizeF(300, 200));
    EXPECT_EQ(desktop.setAttributeValue(e("doc"), "AXMinimized", true), kAXErrorSuccess);
    // A minimized window leaves the list, so 4 become 3.
    EXPECT_EQ(desktop.windowList().size(), 3);
    EXPECT_EQ(desktop.setAttributeValue(e("doc"), "AXNoSuchThing", 1), kAXErrorAttributeUnsupported);

    // Frontmost on an application element activates it.
    EXPECT_EQ(desktop.setAttributeValue(e("finder"), "AXFrontmost", true), kAXErrorSuccess);
    EXPECT_EQ(applicationIdentifierOfFrontmostApp(), "com.apple.finder");

    // The close button's press closes its window for good.
    EXPECT_EQ(desktop.performAction(e("close"), "AXPress"), kAXErrorSuccess);
    int error = 0;
    // Called only for its error code. The call fails, so there is no element to release.
    value("doc", "AXTitle", &error);
    EXPECT_EQ(error, kAXErrorInvalidUIElement);
    // Successful actions are recorded in order. The refused AXShowMenu and the attributes that
    // were set do not appear.
    EXPECT_EQ(desktop.performedActions(),
              (QStringList{"checkbox:AXPress", "doc:AXRaise", "close:AXPress"}));
}

TEST_F(AccessibilityBackendTest, ElementsOfAnEndedApplicationAreInvalid)
{
    PlatformElement *held = e("word");
    // Retained so that the pointer stays usable after its application has ended. The release at
    // the end balances it, and TearDown() checks that the end of the application did not upset the
    // count.
    desktop.retainElement(held);
    desktop.terminateApplicationNow(201);
    int error = 0;
    value("word", "AXRole", &error);
    EXPECT_EQ(error, kAXErrorInvalidUIElement);
    // With the windows of process 201 gone, the point that used to hit the word falls through to
    // the window behind.
    EXPECT_EQ(hit(QPointF(120, 145)), "finderWindow");
    desktop.releaseElement(held);
}

TEST_F(AccessibilityBackendTest, WithoutPermissionTheInterfaceIsDisabled)
{
    desktop.setAccessibilityTrusted(false);
    int error = 0;
    value("doc", "AXTitle", &error);
    // Lacking permission has an error of its own, different from that of an invalid element.
    EXPECT_EQ(error, kAXErrorAPIDisabled);
}

TEST_F(AccessibilityBackendTest, QueriesOffTheMainThreadAreCaught)
{
    // Looked up on the main thread, so that the thread makes no calls but the three under test.
    PlatformElement *held = e("doc");
    QThread *thread = QThread::create([this, held] {
        desktop.retainElement(held);   // allowed anywhere
        QVariant v;
        desktop.copyAttributeValue(held, "AXTitle", v);
        desktop.releaseElement(held);
    });
    LogCapture log;
    thread->start();
    // The counters and the log are read only after the thread has ended, so nothing changes them
    // meanwhile.
    thread->wait();
    delete thread;
    // Retaining and releasing are not counted, so only the attribute query remains.
    EXPECT_EQ(desktop.offMainThreadAccessibilityCalls(), 1);
    EXPECT_EQ(countContaining(log, "accessibility call outside the main thread"), 1);
}
