/*
 * Checks the functions that read, search and describe UI elements, run against simulated
 * applications loaded from JSON. A test usually changes attributes of a fixture element or makes
 * them unreadable, calls a function and compares both the result and the log. Failures come back
 * as null or empty values, often with a logged message, so many tests cover both. Ownership
 * follows the names: single elements from the copy functions arrive retained and go through
 * idOf(), which releases them, while the find functions hand out plain pointers into an array the
 * caller holds.
 */
#include "accessibilitydesktop.h"
#include "logcapture.h"
#include "qtprinters.h"
#include "checkedlists.h"

#include "accessibility.h"
#include "simulatedelement.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace {

class AccessibilityFunctions : public AccessibilityDesktopTest
{
protected:
    void SetUp() override
    {
        AccessibilityDesktopTest::SetUp();
        // Both files go into one desktop, so a test can mix elements of ordinary applications with
        // those of the odd ones.
        loadDesktopFile("notes.json");
        loadDesktopFile("oddities.json");
    }

    // A reference of the test's own to a fixture element.
    UIElementRef el(const char *id) { return UIElementRef::retain(desktop().element(id)); }

    // The fixture id of an element handed out retained, which is released.
    static QString idOf(AXUIElementRef retained)
    {
        // adopt() takes over the reference the function handed out, without adding one, so it is
        // released when `element` goes out of scope. A null element gives an empty text, which the
        // tests compare with "".
        const UIElementRef element = UIElementRef::adopt(retained);
        return element ? element->id : QString();
    }

    // Keeps the order of the array, so paths and child lists can be compared as a whole.
    static QStringList ids(const UIElementArray &array)
    {
        QStringList list;
        for (const UIElementRef &e : array)
            list << e->id;
        return list;
    }
};

} // namespace

TEST_F(AccessibilityFunctions, AttributeValuesAreConvertedByType)
{
    // JSON cannot tell 2 from 2.0 and has no points, links or elements. An object whose key names
    // the type stands for such a value.
    desktop().setElementAttribute("fileName", "AXZoom", QJsonObject{{"float", 2}});
    desktop().setElementAttribute("fileName", "AXScale", 1.5);
    desktop().setElementAttribute("fileName", "AXLines", QJsonArray{"one", "two"});
    desktop().setElementAttribute("fileName", "AXEmpty", QJsonArray{});
    desktop().setElementAttribute("fileName", "AXMixed", QJsonArray{"one", 2});
    desktop().setElementAttribute("fileName", "AXNothing", QJsonValue::Null);
    desktop().setElementAttribute("fileName", "AXURL", QJsonObject{{"url", "file:///tmp/a.txt"}});
    desktop().setElementAttribute("fileName", "AXOrigin", QJsonObject{{"point", QJsonArray{3, 4}}});
    desktop().setElementAttribute("fileName", "AXLinked", QJsonObject{{"elements", QJsonArray{"ok", "cancel"}}});

    // logLines is the number of messages expected from a call that is not quiet. A quiet call must
    // give the same value and log nothing.
    struct Case { const char *attribute; QVariant expected; int logLines; };
    const Case cases[] = {
        {"AXValue", QString("Untitled"), 0},
        {"AXNumberOfCharacters", qlonglong(8), 0},
        {"AXZoom", 2.0, 0},                       // a floating-point number stays one when whole
        {"AXScale", 1.5, 0},
        {"AXEnabled", true, 0},
        {"AXLines", QStringList{"one", "two"}, 0},
        {"AXEmpty", QStringList(), 0},
        {"AXMixed", QVariant(), 1},               // an array that is not all texts
        {"AXLinked", QVariant(), 1},              // an array of elements
        {"AXNothing", QVariant(QMetaType::VoidStar, nullptr), 0},
        {"AXURL", QString("file:///tmp/a.txt"), 0},
        {"AXOrigin", QVariant(), 3},              // unsupported type
        {"AXParent", QVariant(), 3},              // an element
        {"AXMissing", QVariant(), 0},
    };
    const UIElementRef field = el("fileName");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute);
        for (bool quiet : {false, true}) {
            LogCapture log;
            const QVariant value = UIElementAttributeValue(field.get(), c.attribute, quiet);
            // The types are compared on their own because QVariant may convert between number
            // types when it tests for equality, so an integer 2 could pass for 2.0.
            EXPECT_EQ(value.userType(), c.expected.userType());
            EXPECT_EQ(value, c.expected);
            EXPECT_EQ(log.messages().size(), quiet ? 0 : c.logLines) << qPrintable(log.messages().join("\n"));
        }
    }
    LogCapture log;
    UIElementAttributeValue(field.get(), "AXOrigin", false);
    // Stops here if the count is wrong, since at(2) needs three messages.
    ASSERT_EQ(log.messages().size(), 3);
    EXPECT_EQ(log.messages().at(0), "Warning: Tried to get UI element attribute value of unsupported type:");
    EXPECT_EQ(log.messages().at(1), "  type: AXValue");
    EXPECT_TRUE(log.messages().at(2).startsWith("  description: "));
}

TEST_F(AccessibilityFunctions, StringsGeometryAndApplication)
{
    // U+FFFC is the character that takes the place of an embedded object in a text. It is dropped
    // from titles, so the text reads "OK".
    desktop().setElementAttribute("ok", "AXTitle", QString("O\ufffcK\ufffc"));
    const UIElementRef ok = el("ok");
    EXPECT_EQ(UIElementTitle(ok.get()), "OK");
    EXPECT_EQ(UIElementRole(ok.get()), "AXButton");
    // The children are elements and not a text, so a string attribute comes back null.
    EXPECT_TRUE(UIElementGetStringAttribute(ok.get(), "AXChildren").isNull());
    EXPECT_EQ(UIElementRect(ok.get()), QRect(590, 400, 90, 28));
    EXPECT_EQ(UIElementPosition(ok.get()), QPoint(590, 400));
    EXPECT_EQ(UIElementPID(ok.get()), 301);
    EXPECT_EQ(UIElementBundleId(ok.get()), "com.example.Notes");
    EXPECT_EQ(UIElementProcessName(ok.get()), "Notes");
    // This application has no bundle identifier. Its process name is still found, and the process
    // can be looked up by that name.
    EXPECT_EQ(UIElementProcessName(el("padText").get()), "notepad");
    EXPECT_TRUE(UIElementBundleId(el("padText").get()).isNull());
    EXPECT_EQ(applicationPidsForProcessName("notepad"), QList<int>{303});

    // Fractions are cut toward zero; a frame that cannot be read is the null rectangle.
    desktop().setElementAttribute("ok", "AXPosition", QJsonObject{{"point", QJsonArray{10.9, 20.5}}});
    desktop().setElementAttribute("ok", "AXSize", QJsonObject{{"size", QJsonArray{5.99, 7.2}}});
    // Each number is cut by itself: 10.9 becomes 10, 20.5 becomes 20, 5.99 becomes 5 and 7.2
    // becomes 7. Rounding would give a width of 6.
    EXPECT_EQ(UIElementRect(ok.get()), QRect(10, 20, 5, 7));

    // A position far off any screen (GTK's smallest int for what is hidden)
    // is no place: the frame counts as unreadable, and no sum overflows.
    const struct { double x, y, width, height; } offScale[] = {
        {-2147483648.0, -2147483648.0, 334, 25},
        {2147483000.0, 20, 5000, 7},
        {10, 20, 5, 3e12},
    };
    // The first frame has the smallest int as its position. In the second each number fits an int,
    // but the right edge, 2147483000 + 5000 = 2147488000, is above the largest, 2147483647. In the
    // third the height alone does not fit.
    for (const auto &frame : offScale) {
        SCOPED_TRACE(frame.x);
        desktop().setElementAttribute("ok", "AXPosition", QJsonObject{{"point", QJsonArray{frame.x, frame.y}}});
        desktop().setElementAttribute("ok", "AXSize", QJsonObject{{"size", QJsonArray{frame.width, frame.height}}});
        EXPECT_TRUE(UIElementRect(ok.get()).isNull());
        QRectF read;
        // This overload reports the unreadable frame by returning false, where the other one gives
        // a null rectangle.
        EXPECT_FALSE(UIElementRect(read, ok.get()));
    }
    // The position is judged without the size, so the last frame, whose height is the fault, still
    // has a place.
    EXPECT_EQ(UIElementPosition(ok.get()), QPoint(10, 20));
    desktop().setElementAttribute("ok", "AXPosition", QJsonObject{{"point", QJsonArray{-2147483648.0, 20}}});
    // One coordinate out of range voids the whole point: the result is (0, 0) and not (0, 20).
    EXPECT_EQ(UIElementPosition(ok.get()), QPoint(0, 0));

    desktop().setElementAttribute("ok", "AXSize", QJsonValue(QJsonValue::Undefined));
    desktop().element("ok")->unreadable << "AXSize";
    EXPECT_TRUE(UIElementRect(ok.get()).isNull());

    LogCapture log;
    // Without an element the process ID is 0, and the error is logged.
    EXPECT_EQ(UIElementPID(nullptr), 0);
    EXPECT_TRUE(firstOf(log.messages()).startsWith("Error: failed to get process ID for UI element. Error code:"));
}

TEST_F(AccessibilityFunctions, AttributeNamesEndWithANonEmptyTitle)
{
    const QStringList names = UIElementAttributes(el("ok").get());
    // The title is listed once among the ordinary attributes and once more at the end, where a
    // caller finds it as the last name.
    EXPECT_EQ(names.count("AXTitle"), 2);
    EXPECT_EQ(lastOf(names), "AXTitle");
    EXPECT_FALSE(UIElementAttributes(el("share").get()).contains("AXTitle"));
    // This entry makes the list of names itself fail instead of a single attribute. The result is
    // then empty, without even the extra title.
    desktop().element("ok")->unreadable << "*names*";
    EXPECT_TRUE(UIElementAttributes(el("ok").get()).isEmpty());
}

TEST_F(AccessibilityFunctions, ActionsAndTheirDescriptions)
{
    EXPECT_EQ(UIElementActionNames(el("ok").get()), QStringList{"AXPress"});
    EXPECT_EQ(UIElementActionDescriptions(el("ok").get()), QStringList{"press"});
    const QStringList undescribed = UIElementActionDescriptions(el("newNote").get());
    // An action without a description keeps its place as a null text, so the descriptions still
    // line up with the action names by index.
    ASSERT_EQ(undescribed.size(), 1);
    EXPECT_TRUE(undescribed.first().isNull());
    EXPECT_TRUE(UIElementActionNames(el("editor").get()).isEmpty());
}

TEST_F(AccessibilityFunctions, FindingInArrays)
{
    const UIElementArray toolbar = copyUIElementChildren(el("mailToolbar").get());
    // `n` counts from 0 among the elements of the wanted role only. A negative number, one past
    // the last match or a role that does not occur finds nothing.
    struct Case { const char *role; int n; const char *expected; };
    const Case cases[] = {
        {"AXButton", 0, "send"}, {"AXButton", 1, "tool1"}, {"AXGroup", 0, "spacer"},
        {"AXButton", -1, ""}, {"AXButton", 4, ""}, {"AXSlider", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.n));
        // Not released here: the pointer refers to an element that `toolbar` holds, so it is good
        // only as long as the array.
        AXUIElementRef found = findNthElementWithRole(toolbar, c.role, c.n);
        EXPECT_EQ(found ? found->id : QString(), c.expected);
    }
    EXPECT_EQ(findNthElementWithRole({}, "AXButton", 0), nullptr);

    const UIElementArray dialog = copyUIElementChildren(el("saveDialog").get());
    EXPECT_EQ(findElementWithLocalizedTitle(dialog, "OK", false), desktop().element("ok"));
    // Titles are compared with case, and an empty title matches nothing.
    EXPECT_EQ(findElementWithLocalizedTitle(dialog, "ok", false), nullptr);
    EXPECT_EQ(findElementWithLocalizedTitle(dialog, "", false), nullptr);
}

TEST_F(AccessibilityDesktopTest, LocalizedTitlesComeFromTheElementsApplication)
{
    // Uses the base fixture directly, so this desktop holds elements.json without the two files
    // that the derived class loads.
    loadDesktop("platform/elements.json");   // TextEdit, whose bundle translates "Save" as "Sichern"
    desktop().setElementAttribute("close", "AXTitle", QString("Save"));
    const UIElementArray children = copyUIElementChildren(desktop().element("doc"));
    // With localization on, the element is found by the translated title and, below, also by its
    // own. With it off, only its own would match.
    EXPECT_EQ(findElementWithLocalizedTitle(children, "Sichern", true), desktop().element("close"));
    EXPECT_EQ(findElementWithLocalizedTitle(children, "Sichern", false), nullptr);
    EXPECT_EQ(findElementWithLocalizedTitle(children, "Save", true), desktop().element("close"));
}

TEST_F(AccessibilityFunctions, Hierarchy)
{
    EXPECT_EQ(idOf(copyUIElementParent(el("ok").get())), "saveDialog");
    // An application is the top of its tree and has no parent.
    EXPECT_EQ(idOf(copyUIElementParent(el("notes").get())), "");
    EXPECT_EQ(ids(copyUIElementChildren(el("toolbar").get())), (QStringList{"newNote", "deleteNote", "share"}));
    EXPECT_EQ(UIElementChildrenCount(el("toolbar").get()), 3);
    // An attribute listed in `unreadable` fails when it is read. Children that cannot be read
    // count as none, both in the list and in the number.
    desktop().element("toolbar")->unreadable << "AXChildren";
    EXPECT_TRUE(copyUIElementChildren(el("toolbar").get()).isEmpty());
    EXPECT_EQ(UIElementChildrenCount(el("toolbar").get()), 0);
    // Only the application counts as top level here, its window does not.
    EXPECT_TRUE(isTopLevelElement(el("notes").get()));
    EXPECT_FALSE(isTopLevelElement(el("notesMain").get()));
}

TEST_F(AccessibilityFunctions, ElementTypes)
{
    // Gives the element the role that the first case needs. Its press action comes from the
    // fixture and is taken away at the end.
    desktop().setElementAttribute("saveItem", "AXRole", QString("AXMenuItem"));
    struct Case { const char *id; const char *type; bool expected; };
    // The names of types are compared with case, so "Window" is no known type.
    const Case cases[] = {
        {"saveItem", "menu item", true},
        {"ptMenuItem", "menu item", true},      // Pro Tools menu items need no press action
        {"fileMenu", "menu item", false},
        {"saveDialog", "window", true},
        {"ok", "window", false},
        {"saveDialog", "Window", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.type);
        EXPECT_EQ(UIElementIsOfType(el(c.id).get(), c.type), c.expected);
    }
    // The role alone is not enough for this application: with no actions left, the same element
    // stops being a menu item.
    desktop().element("saveItem")->actions.clear();
    EXPECT_FALSE(UIElementIsOfType(el("saveItem").get(), "menu item"));
}

TEST_F(AccessibilityFunctions, AncestorsByTypeRoleAndAction)
{
    EXPECT_EQ(idOf(copyAncestorElementOfType(el("ok").get(), "window")), "saveDialog");
    // The search begins with the element itself, so a window is its own ancestor of type window.
    EXPECT_EQ(idOf(copyAncestorElementOfType(el("saveDialog").get(), "window")), "saveDialog");
    EXPECT_EQ(idOf(copyAncestorElementOfType(el("note1").get(), "menu item")), "");
    // The note has no actions of its own, so the walk climbs to the first element that has some.
    // The OK button stops at itself.
    EXPECT_EQ(idOf(copyAncestorElementWithActions(el("note1").get())), "notesMain");
    EXPECT_EQ(idOf(copyAncestorElementWithActions(el("ok").get())), "ok");
    EXPECT_EQ(idOf(copyAncestorUIElementWithRole(el("note2").get(), "AXScrollArea")), "sidebar");
    EXPECT_TRUE(UIElementOrAncestorHasRole(el("note2").get(), "AXSplitGroup"));
    EXPECT_FALSE(UIElementOrAncestorHasRole(el("note2").get(), "AXSheet"));

    // An unknown type is reported for every element up to the top.
    LogCapture log;
    EXPECT_EQ(idOf(copyAncestorElementOfType(el("note1").get(), "button")), "");
    // One message for each element on the way: note1, noteList, sidebar, split, notesMain and
    // notes make 6.
    EXPECT_EQ(log.count("Cannot check if UI element is unsupported type: button"), 6);
}

TEST_F(AccessibilityFunctions, WindowsOfElements)
{
    EXPECT_EQ(idOf(copyUIElementWindow(el("note3").get())), "notesMain");
    EXPECT_EQ(idOf(copyUIElementWindow(el("notesMain").get())), "notesMain");
    EXPECT_EQ(idOf(copyUIElementWindow(el("sheetButton").get())), "overlapWindow");
    // The application lies above its windows, so it belongs to none.
    EXPECT_EQ(idOf(copyUIElementWindow(el("notes").get())), "");

    // The result has three values: 1 for the same window, 0 for different ones and 2 if an element
    // has no window. It must not be tested like a bool, because 2 would pass for yes.
    EXPECT_EQ(UIElementsHaveSameWindow(el("ok").get(), el("cancel").get()), 1);
    EXPECT_EQ(UIElementsHaveSameWindow(el("ok").get(), el("newNote").get()), 0);
    EXPECT_EQ(UIElementsHaveSameWindow(el("ok").get(), el("notes").get()), 2);
    EXPECT_TRUE(UIElementsAreFromSameApplication(el("ok").get(), el("saveItem").get()));
    EXPECT_FALSE(UIElementsAreFromSameApplication(el("ok").get(), el("send").get()));
    LogCapture log;
    // A missing element makes the answer false, with one message for the failed comparison and one
    // that describes the element.
    EXPECT_FALSE(UIElementsAreFromSameApplication(el("ok").get(), nullptr));
    EXPECT_TRUE(log.contains("Unexpected error in UIElementsAreFromSameApplication(): UI element has no application!"));
    EXPECT_TRUE(log.contains("Degenerate UI element: no UI element"));

    desktop().element("notesMain")->unreadable << "AXRole";
    EXPECT_EQ(idOf(copyUIElementWindow(el("note3").get())), "");   // a role that cannot be read ends the walk
}

TEST_F(AccessibilityFunctions, TopDownSearchBuildsThePathFromTheApplication)
{
    UIElementArray ancestors;
    ASSERT_TRUE(searchTopDownForElementAndBuildAncestorList(desktop().element("note2"), ancestors));
    // The path starts at the application and ends at the parent. The element that was searched for
    // is not part of it.
    EXPECT_EQ(ids(ancestors), (QStringList{"notes", "notesMain", "split", "sidebar", "noteList"}));
    // The same array is passed again on purpose: the old path must be replaced, not extended.
    ASSERT_TRUE(searchTopDownForElementAndBuildAncestorList(desktop().element("inbox"), ancestors));
    EXPECT_EQ(ids(ancestors), QStringList{"mail"});

    // An element that its parent does not list is not in the tree.
    desktop().setElementAttribute("noteList", "AXChildren", QJsonObject{{"elements", QJsonArray{"note1"}}});
    // The element still names its parent, but the search goes down through the children, so it is
    // missed. The path of the last search must be gone as well.
    EXPECT_FALSE(searchTopDownForElementAndBuildAncestorList(desktop().element("note2"), ancestors));
    EXPECT_TRUE(ancestors.isEmpty());
}

TEST_F(AccessibilityFunctions, FocusAndFrontmost)
{
    EXPECT_EQ(idOf(copyFocusedUIElement()), "fileName");
    EXPECT_EQ(idOf(copyFocusedWindow()), "saveDialog");
    EXPECT_TRUE(isWindowFocused(desktop().element("saveDialog")));
    EXPECT_FALSE(isWindowFocused(desktop().element("notesMain")));
    // Without a focused window attribute, the first main window.
    EXPECT_EQ(idOf(copyFocusedWindowOfApplicationByProcessIdentifier(301)), "saveDialog");
    // This application has neither a focused window nor a main one to fall back on.
    EXPECT_EQ(idOf(copyFocusedWindowOfApplicationByProcessIdentifier(302)), "");

    EXPECT_EQ(makeElementApplicationFrontmost(desktop().element("send")), kAXErrorSuccess);
    // The owner of the menu bar shows which application is in front, so the call must have reached
    // the backend.
    EXPECT_EQ(platformBackend()->menuBarOwningApplicationPid(), 302);
    EXPECT_EQ(makeElementApplicationFrontmost(nullptr), kAXErrorIllegalArgument);
}

// The texts reach a user as the reason of a failed command or pick: they
// name what this desktop has, never another system's things.
TEST_F(AccessibilityFunctions, ErrorTexts)
{
    // Only the start of each text is compared, so an entry may leave out the rest of a longer one.
    struct Case { int code; const char *start; };
    const Case cases[] = {
        {0, "No error occurred."},
        // What the desktop's backends give.
        {-25200, "A system error occurred, such as the failure to allocate an object, or the program of the UI "
                 "element answered with an error."},
        {-25201, "An illegal argument was passed to the function."},
        {-25202, "The UI element passed to the function is invalid: it, or its program, is gone."},
        {-25204, "The function cannot complete"},
        {-25205, "The attribute is not supported by the UI element."},
        {-25206, "The action is not supported by the UI element."},
        {-25208, "The function or method is not implemented (as when a program does not offer it on the AT-SPI "
                 "accessibility bus)."},
        {-25211, "The AT-SPI accessibility bus, through which the UI elements of other programs come, is not "
                 "available (as when the session has no D-Bus, or the package at-spi2-core is not installed); the "
                 "log says why. Start Quintaro again once the bus is there."},
        {-25212, "The requested value or UI element does not exist."},
        {-25214, "Not enough precision."},
        {1, "An unknown UI element error has occurred."},
        {-25215, "An unknown UI element error has occurred."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(getAXUIErrorString(c.code).startsWith(c.start)) << qPrintable(getAXUIErrorString(c.code));
    }
    // Catches names such as AXRole, words that end in Ref, and terms of another desktop system.
    const QRegularExpression otherSystems(
        QStringLiteral(R"(\bAX\w|Ref\b|Universal Access|assistive devices|System Preferences|macOS)"));
    // Goes from 0 straight to -25200 and then down to -25215, which is 17 codes. That takes in
    // codes missing from the table above, such as -25203, so their texts are checked too.
    for (int code = 0; code >= -25215; code = code == 0 ? -25200 : code - 1) {
        SCOPED_TRACE(code);
        const QString text = getAXUIErrorString(code);
        EXPECT_FALSE(text.contains(otherSystems)) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QLatin1Char('.'))) << qPrintable(text);
    }
}

TEST_F(AccessibilityFunctions, DebugDescriptions)
{
    EXPECT_EQ(UIElementDebugInfo(nullptr), "no UI element");
    // The parts are the role, the position, the size, the name and the process ID. A part that is
    // missing is named as such, as "no role" on the next line shows.
    EXPECT_EQ(UIElementDebugInfo(desktop().element("ok")), "button, (590, 400) (90 x 28), OK pid:301");
    EXPECT_EQ(UIElementDebugInfo(desktop().element("note1")), "no role, (100, 162) (200 x 24), Groceries pid:301");
    // The text has 70 characters, the fourth of them a line break. The description turns the break
    // into a space, so it stays on one line, and cuts after 60 characters: "xxx " and 56 more,
    // then the dots.
    desktop().setElementAttribute("editor", "AXValue", QString(70, QLatin1Char('x')).replace(3, 1, "\n"));
    EXPECT_EQ(UIElementDebugInfo(desktop().element("editor")),
              "text entry area, (300, 162) (600 x 538), xxx " + QString(56, 'x') + "... pid:301");
    // A secure text field's value never reaches a log line.
    EXPECT_EQ(UIElementDebugInfo(desktop().element("password")),
              "secure text field, (320, 310) (360 x 24), no name pid:301");
}

TEST_F(AccessibilityFunctions, CyclicHierarchiesEndWithAClearFailure)
{
    // Counts the messages by their common start, so the helper does not depend on the number of
    // levels named after it.
    const auto failures = [](const LogCapture &log) {
        return log.messages().filter("Error: UI element hierarchy is cyclic or deeper than").size();
    };
    LogCapture log;
    // The parents of this element lead round in a circle. Both walks upward must end by
    // themselves, with no element found and one message each.
    EXPECT_EQ(idOf(copyAncestorElementOfType(el("upA").get(), "window")), "");
    EXPECT_EQ(idOf(copyUIElementWindow(el("upA").get())), "");
    EXPECT_EQ(failures(log), 2);

    // Children that lead back to an ancestor: each element is searched once.
    log.clear();
    // The new element sits below the group whose children loop back. The desktop knows it, so a
    // failed search comes from the cycle and not from a wrong id.
    ASSERT_NE(desktop().insertElement("loopGroup", -1, QJsonObject{{"id", "unlisted"}, {"role", "AXButton"}}), nullptr);
    UIElementArray ancestors;
    EXPECT_FALSE(searchTopDownForElementAndBuildAncestorList(desktop().element("unlisted"), ancestors));
    EXPECT_EQ(idOf(copyUIElementAtPositionBySearchingElement(desktop().element("loop"), QPoint(5, 1075), false)), "");
    // The log was cleared, so these are one message from the search for the element and one from
    // the search by position.
    EXPECT_EQ(failures(log), 2);
    // A cycle does not spoil a search that has a match: this point lies on the group, which is
    // found.
    EXPECT_EQ(idOf(copyUIElementAtPositionBySearchingElement(desktop().element("loop"), QPoint(5, 900), false)),
              "loopGroup");
}

TEST_F(AccessibilityFunctions, VeryDeepTreesEndWithAClearFailure)
{
    QString parent = "editor";
    // Nests 20 groups more than the bound allows. With the 256 levels named in the message below,
    // that makes 276, from deep0 to deep275, and `parent` ends up as the deepest.
    for (int depth = 0; depth < maximumUIElementTreeDepth + 20; ++depth) {
        const QString id = QString("deep%1").arg(depth);
        ASSERT_NE(desktop().insertElement(parent, -1, QJsonObject{{"id", id}, {"role", "AXGroup"}}), nullptr);
        parent = id;
    }
    LogCapture log;
    UIElementArray ancestors;
    // The bound holds in both directions, so the search downward and the walk upward each log one
    // message.
    EXPECT_FALSE(searchTopDownForElementAndBuildAncestorList(desktop().element(parent), ancestors));
    EXPECT_EQ(idOf(copyAncestorElementOfType(desktop().element(parent), "window")), "");
    EXPECT_EQ(log.messages().filter("Error: UI element hierarchy is cyclic or deeper than 256 levels").size(), 2);
    // Within the bound, the walk reaches the window.
    EXPECT_EQ(idOf(copyAncestorElementOfType(desktop().element("deep200"), "window")), "notesMain");
}

TEST_F(AccessibilityFunctions, AnApplicationThatDoesNotAnswer)
{
    // Requests to process 302 now fail the way they do for a program that hangs. The functions
    // must return null or empty results.
    desktop().setAccessibilityError(302, kAXErrorCannotComplete);
    EXPECT_TRUE(UIElementTitle(desktop().element("send")).isNull());
    EXPECT_TRUE(copyUIElementChildren(desktop().element("mailToolbar")).isEmpty());
    EXPECT_TRUE(UIElementRect(desktop().element("send")).isNull());
    EXPECT_EQ(idOf(copyUIElementAtPosition(QPoint(2030, 140))), "");
    EXPECT_EQ(idOf(copyUIElementAtPositionEmployingSearchIfNecessary(QPoint(2030, 140))), "");
    // Its process is still known: that needs no request.
    EXPECT_EQ(UIElementPID(desktop().element("send")), 302);
    // Requests are counted for each process. None went to 301, so a hit test that fails on one
    // application does not go on to ask another.
    EXPECT_GT(desktop().accessibilityRequests(302), 0);
    EXPECT_EQ(desktop().accessibilityRequests(301), 0);

    desktop().setAccessibilityError(302, kAXErrorSuccess);
    // The same element answers as soon as its application does, so the earlier failure must not
    // have been remembered.
    EXPECT_EQ(UIElementTitle(desktop().element("send")), "Send");
}
