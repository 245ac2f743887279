#include "elementdesktop.h"
#include "logcapture.h"

#include "uielementcollection.h"

#include <QJsonArray>

#include <functional>
#include <memory>
#include <QWidget>

using Finding = ElementDesktopTest;

// An element recorded on notes.json is looked for again on a changed desktop.
TEST_F(Finding, RecordedElementsAreFoundOnChangedDesktops)
{
    struct Case
    {
        const char *desktopFile;
        const char *recorded;
        int matchingMethod;
        QStringList definingAttributes;   // of the recorded level, for custom matching
        const char *expected;             // "" when not found
        const char *recordedOn = "notes.json";
    };
    const Case cases[] = {
        {"notes.json", "ok", 0, {}, "ok"},
        {"notes.json", "note2", 0, {}, "note2"},
        {"notes.json", "padText", 0, {}, "padText"},        // an application without bundle identifier
        // Where nothing but its place tells a button from its look-alikes,
        // its title has to match as well: another title is another button.
        {"notes-retitled.json", "ok", 0, {}, ""},
        {"notes-retitled.json", "ok", 1, {}, ""},
        {"notes-retitled.json", "newNote", 0, {}, ""},
        // A sibling of another kind before it.
        {"notes-sibling-inserted.json", "ok", 0, {}, "ok"},
        {"notes-sibling-inserted.json", "ok", 1, {}, "ok"},
        // A sibling of the same kind before it: its description tells it apart.
        {"notes-sibling-inserted.json", "share", 0, {}, "share"},
        // A look-alike of the same kind in its place has another title.
        {"notes-sibling-inserted.json", "newNote", 0, {}, "newNote"},
        {"notes-sibling-inserted.json", "newNote", 1, {}, "newNote"},
        // Look-alike siblings: position decides unless the user chose what does.
        {"notes-sibling-inserted.json", "note2", 0, {}, "note1"},
        {"notes-sibling-inserted.json", "note2", 2, {"AXValue"}, "note2"},
        {"notes-moved.json", "ok", 0, {}, "ok"},
        {"notes-moved.json", "note3", 2, {"AXValue", "localRect"}, "note3"},
        // A second window of the same application: the window's title decides.
        {"notes-second-window.json", "ok", 0, {}, "ok"},
        {"notes-second-window.json", "newNote", 0, {}, "newNote"},
        {"notes-second-window.json", "fileName", 1, {}, "fileName"},
        // Buttons that carry a description (a tooltip) as well: one that
        // its own description singles out is found whatever its title;
        // where another stands in its place, or its description changed,
        // its title has to match.
        {"notes-described-retitled.json", "ok", 0, {}, "ok", "notes-described.json"},
        {"notes-described-redescribed.json", "ok", 0, {}, "ok", "notes-described.json"},
        {"notes-described-discard.json", "ok", 0, {}, "", "notes-described.json"},
        {"notes-described-relabelled.json", "ok", 0, {}, "", "notes-described.json"},
        {"notes-described-relabelled.json", "cancel", 0, {}, "", "notes-described.json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.desktopFile) + " " + c.recorded + " method " + std::to_string(c.matchingMethod));
        startDesktop();
        loadDesktopFile(c.recordedOn);
        const auto element = record(c.recorded);
        element->setMatchingMethod(c.matchingMethod);
        if (!c.definingAttributes.isEmpty())
            element->setDefiningAttributesForElementAtHierarchyLevel(element->hierarchySize() - 1, c.definingAttributes);

        startDesktop();
        loadDesktopFile(c.desktopFile);
        int code = -1;
        EXPECT_EQ(find(*element, &code), c.expected);
        EXPECT_EQ(code, *c.expected ? UIElementFound : UIElementNotFound);
    }
}

TEST_F(Finding, TheInteractionPointFollowsTheElement)
{
    const auto ok = record("ok");
    startDesktop();
    loadDesktopFile("notes-moved.json");
    QPoint point;
    UIElement *answering = nullptr;
    ASSERT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), &answering, nullptr), UIElementFound);
    EXPECT_EQ(point, QPoint(2390 + 44, 700 + 13));   // on the second screen now
    EXPECT_EQ(answering, ok.get());
    QRect rect;
    EXPECT_EQ(ok->findUIElementAndGetScreenRect(rect, {}, QVariant(), nullptr), UIElementFound);
    EXPECT_EQ(rect, QRect(2390, 700, 90, 28));
}

// A level recorded without a frame holds the picked screen point, no offset
// into the element: it is acted on at its centre, unless an offset within
// it was set since. An offset from a file that leaves the screen's scale is
// none either.
TEST_F(Finding, TheInteractionPointOfALevelWithoutARecordedFrame)
{
    const auto ok = record("ok");   // at (590, 400), 90 x 28
    UIElement_p *target = ok->platformSpecificEntity();
    struct Case { bool hasGeometry; QPoint local; QPoint expected; };
    const Case cases[] = {
        {true, QPoint(44, 13), QPoint(634, 413)},
        {false, QPoint(700, 500), QPoint(634, 413)},   // the picked screen point: the centre
        {false, QPoint(5, 6), QPoint(595, 406)},
        {false, QPoint(-5, 6), QPoint(634, 413)},
        {true, QPoint(2147483000, 6), QPoint(634, 413)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local.x());
        target->setProperty("hasGeometry", c.hasGeometry);
        target->setLocalInteractionPoint(c.local);
        QPoint point;
        ASSERT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
                  UIElementFound);
        EXPECT_EQ(point, c.expected);
    }
}

TEST_F(Finding, ElementsThatAreGoneAreNotFound)
{
    const auto ok = record("ok");
    const auto send = record("send");
    ASSERT_EQ(axPerformAction(desktop().element("ok"), "AXPress"), kAXErrorSuccess);   // closes the dialog
    int code = -1;
    EXPECT_EQ(find(*ok, &code), "");
    EXPECT_EQ(code, UIElementNotFound);
    QPoint point(-1, -1);
    UIElement *answering = nullptr;
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), &answering, nullptr),
              UIElementNotFound);
    EXPECT_EQ(point, QPoint(-1, -1));
    EXPECT_EQ(answering, ok.get());   // a single element names itself whatever the result

    desktop().terminateApplicationNow(302);
    EXPECT_EQ(find(*send, &code), "");
    EXPECT_EQ(code, UIElementNotFound);
    // The application started again: its element is found in the new process.
    loadDesktopFile("notes.json");
    EXPECT_EQ(find(*send, &code), "send");
}

TEST_F(Finding, AnAbortedSearchAnswersAborted)
{
    const auto ok = record("ok");
    bool abort = true;
    QRect rect;
    QPoint point;
    NativeUIElement element;
    EXPECT_EQ(ok->findUIElementAndGetScreenRect(rect, {}, QVariant(), &abort), UIElementSearchAborted);
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), nullptr, &abort),
              UIElementSearchAborted);
    EXPECT_EQ(ok->findUIElementAndCreateOSSpecificRepresentation(element, {}, QVariant(), &abort),
              UIElementSearchAborted);
    abort = false;
    EXPECT_EQ(ok->findUIElementAndGetScreenRect(rect, {}, QVariant(), &abort), UIElementFound);
}

TEST_F(Finding, ClickabilityOfTheFoundElement)
{
    loadDesktopFile("oddities.json");
    struct Case { const char *recorded; bool visible; int expected; };
    const Case cases[] = {
        {"ok", true, UIElementFound},
        {"editor", false, UIElementFound},
        {"editor", true, UIElementFoundButNotClickable},    // the Save dialog covers its centre
        {"spacer", false, UIElementFoundButNotClickable},   // no width
        {"escapee", true, UIElementInvalid},                // nothing accessible shows at its centre
        {"escapee", false, UIElementFound},
        {"firstLeaf", true, UIElementFound},                // the hit test fails there, the search finds it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.recorded) + (c.visible ? " visible" : ""));
        const auto element = record(c.recorded);
        QPoint point;
        EXPECT_EQ(element->findUIElementAndGetInteractionPoint(point, c.visible, {}, QVariant(), nullptr, nullptr),
                  c.expected);
    }
    // The rectangle lookup makes no such checks.
    QRect rect;
    EXPECT_EQ(record("spacer")->findUIElementAndGetScreenRect(rect, {}, QVariant(), nullptr), UIElementFound);

    // Off every screen.
    const auto escapee = record("escapee");
    desktop().moveElement("escapee", QPointF(-2000, 0));
    QPoint point;
    EXPECT_EQ(escapee->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
              UIElementFoundButNotClickable);

    // Its window out of sight, or one of this program's windows over it,
    // where the hit test finds nothing of other applications: covered.
    const auto ok = record("ok");
    QWidget cover;
    cover.setGeometry(560, 380, 200, 80);
    cover.show();
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
              UIElementFoundButNotClickable);
    cover.hide();
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr), UIElementFound);
    // Disabled: there, but not to be clicked.
    desktop().setElementAttribute("ok", "AXEnabled", false);
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
              UIElementFoundButDisabled);
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), nullptr, nullptr), UIElementFound);
    desktop().setElementAttribute("ok", "AXEnabled", true);
    // Minimised over an empty part of the screen.
    desktop().moveElement("saveDialog", QPointF(500, 600));
    desktop().setElementAttribute("saveDialog", "AXMinimized", true);
    EXPECT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr),
              UIElementFoundButNotClickable);
}

// The check right before a press: what a clickable look-up found is still
// pressed there only while the same window takes the pointer at the point
// and the element is enabled and where it was.
TEST_F(Finding, ThePressCheckFailsWhereTheElementOrWhatCoversItChanged)
{
    struct Case
    {
        const char *name;
        std::function<void()> change;
        int expected;
    };
    const auto raise = [this](const char *window) {
        axPerformAction(desktop().element(window), QStringLiteral("AXRaise"));
    };
    // One of this program's windows over the button's middle.
    std::unique_ptr<QWidget> cover;
    const auto coverOwn = [this, &cover](bool letsPointerThrough) {
        cover = std::make_unique<QWidget>();
        cover->setGeometry(QRect(centreOf("ok") - QPoint(20, 20), QSize(40, 40)));
        cover->setAttribute(Qt::WA_TransparentForMouseEvents, letsPointerThrough);
        cover->show();
    };
    const Case cases[] = {
        {"unchanged", [] {}, UIElementFound},
        {"another application's window over it",
         [this, &raise] {
             desktop().moveElement(QStringLiteral("inbox"), QPointF(-1500, 200));
             raise("inbox");
         },
         UIElementFoundButNotClickable},
        {"its own window brought over it", [&raise] { raise("notesMain"); }, UIElementFoundButNotClickable},
        {"greyed out", [this] { desktop().setElementAttribute(QStringLiteral("ok"), "AXEnabled", false); },
         UIElementFoundButDisabled},
        {"moved, another button in its place",
         [this] {
             desktop().moveElement(QStringLiteral("ok"), QPointF(0, 40));
             desktop().moveElement(QStringLiteral("cancel"), QPointF(110, 0));
         },
         UIElementFoundButNotClickable},
        {"gone", [this] { desktop().removeElement(QStringLiteral("ok")); }, UIElementFoundButNotClickable},
        {"one of this program's windows over it", [&coverOwn] { coverOwn(false); }, UIElementFoundButNotClickable},
        {"one of this program's windows that lets the pointer through", [&coverOwn] { coverOwn(true); },
         UIElementFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startDesktop();
        loadDesktopFile("notes.json");
        const auto ok = record("ok");
        QPoint point;
        UIElementPressTarget target;
        ASSERT_EQ(ok->findUIElementAndGetInteractionPoint(point, true, {}, QVariant(), nullptr, nullptr, &target),
                  UIElementFound);
        c.change();
        EXPECT_EQ(UIElement::checkPressAt(target, point), c.expected);
        cover.reset();
    }
}

TEST_F(Finding, TieBreaksTryTheSameKindsPositionThenThePositionThenTheRest)
{
    for (const char *tool : {"tool1", "tool2", "tool3"}) {
        desktop().insertElement(tool, -1, QJsonObject{{"id", QString(tool) + "Icon"}, {"role", "AXImage"},
                                                      {"frame", QJsonArray{0, 0, 1, 1}}});
    }
    const auto icon = record("tool3Icon");
    // A group before the buttons: the third button keeps its place among
    // buttons, but not among all children.
    desktop().insertElement("mailToolbar", 0, QJsonObject{{"id", "group"}, {"role", "AXGroup"}});
    EXPECT_EQ(find(*icon), "tool3Icon");
    // The third button leads nowhere: next is the button at the recorded child position.
    desktop().removeElement("tool3Icon");
    EXPECT_EQ(find(*icon), "tool2Icon");
    // Neither does that one: the rest in turn.
    desktop().removeElement("tool2Icon");
    EXPECT_EQ(find(*icon), "tool1Icon");
}

TEST_F(Finding, WindowsAreToldApartByTitleAlsoAcrossLanguages)
{
    const auto window = [](const char *id, const char *title) {
        return QJsonObject{{"id", id}, {"role", "AXWindow"}, {"subrole", "AXStandardWindow"}, {"title", title},
                           {"children", QJsonArray{QJsonObject{{"id", QString(id) + "Text"}, {"role", "AXTextArea"}}}}};
    };
    startDesktop();
    loadDesktop("platform/elements.json");   // TextEdit, whose bundle translates "Save" as "Sichern"
    desktop().insertElement("textedit", 0, window("save", "Save"));
    desktop().insertElement("textedit", 0, window("other", "Other"));
    const auto text = record("saveText");
    ASSERT_EQ(level(*text, 1)->matchingRoleChildIndex(), 1);

    // Now in German, and another window where it was.
    desktop().setElementAttribute("save", "AXTitle", QString("Sichern"));
    desktop().insertElement("textedit", 1, window("second", "Second"));
    EXPECT_EQ(find(*text, nullptr, QVariant(), UIElementSearchUsesTranslations), "saveText");
    EXPECT_EQ(find(*text), "secondText");
    desktop().setElementAttribute("save", "AXTitle", QString("Save"));
    EXPECT_EQ(find(*text), "saveText");
}

// Buttons that nothing but their place and title tell apart: the title has
// to match, also across languages, and another button in the recorded place
// is not taken.
TEST_F(Finding, LookAlikeButtonsAreToldApartByTitleAlsoAcrossLanguages)
{
    const auto button = [](const char *id, const char *title, int y) {
        return QJsonObject{{"id", id}, {"role", "AXButton"}, {"roleDescription", "button"}, {"title", title},
                           {"frame", QJsonArray{660, y, 60, 20}}, {"actions", QJsonArray{"AXPress"}}};
    };
    startDesktop();
    loadDesktop("platform/elements.json");   // TextEdit, whose bundle translates "Save" as "Sichern"
    desktop().insertElement("inspector", 1, button("save", "Save", 200));
    desktop().insertElement("inspector", 2, button("cancel", "Cancel", 230));
    const auto save = record("save");

    // Now in German, and after the other one.
    desktop().removeElement("save");
    desktop().insertElement("inspector", 2, button("sichern", "Sichern", 260));
    EXPECT_EQ(find(*save, nullptr, QVariant(), UIElementSearchUsesTranslations), "sichern");
    EXPECT_EQ(find(*save), "");
}

TEST_F(Finding, CustomMatchingByPosition)
{
    const auto note = record("note2");
    const int last = note->hierarchySize() - 1;
    note->setMatchingMethod(2);
    note->setDefiningAttributesForElementAtHierarchyLevel(last, {"childIndex"});
    EXPECT_EQ(find(*note), "note2");
    note->setAttributeValueForElementAtHierarchyLevel(last, "childIndex", QVariantList{7, 2});
    EXPECT_EQ(find(*note), "note3");
    note->setAttributeValueForElementAtHierarchyLevel(last, "childIndex", 3);
    EXPECT_EQ(find(*note), "");   // beyond the last child

    note->setDefiningAttributesForElementAtHierarchyLevel(last, {"matchingRoleChildIndex", "childCount"});
    note->setAttributeValueForElementAtHierarchyLevel(last, "matchingRoleChildIndex", 0);
    EXPECT_EQ(find(*note), "note1");
    desktop().insertElement("note1", -1, QJsonObject{{"id", "badge"}, {"role", "AXImage"}});
    EXPECT_EQ(find(*note), "");   // the first note has a child now
}

TEST_F(Finding, TheHintFindsWhatTheApplicationsTreeDoesNotShow)
{
    // The list does not show the note: it is recorded degenerate, as itself alone.
    desktop().setElementAttribute("noteList", "AXChildren", QJsonObject{{"elements", QJsonArray{"note1", "note3"}}});
    const auto note = record("note2");
    ASSERT_TRUE(note->isDegenerate());
    int code = -1;
    EXPECT_EQ(find(*note, &code), "");
    EXPECT_EQ(code, UIElementNotFound);
    EXPECT_EQ(find(*note, &code, QPoint(150, 198)), "note2");
    EXPECT_EQ(find(*note, &code, QPoint(150, 198 - 24)), "note2");   // one of the tried offsets
    EXPECT_EQ(find(*note, &code, QPoint(1900, 1070)), "");
    QString explanation;
    EXPECT_FALSE(note->validate(explanation, {}));
    EXPECT_TRUE(explanation.startsWith("This UI element is degenerate and cannot be found"));
}

TEST_F(Finding, TheTargetTypeWidensTheResult)
{
    const auto ok = record("ok");
    ok->setTargetType("window");
    EXPECT_EQ(find(*ok), "saveDialog");
    EXPECT_EQ(level(*ok, 1)->targetType(), "window");
    ok->setTargetType("menu item");
    int code = -1;
    EXPECT_EQ(find(*ok, &code), "");
    EXPECT_EQ(code, UIElementNotFound);
}

TEST_F(Finding, OneLevelOfTheChain)
{
    const auto ok = record("ok");
    const UIElement_p *impl = ok->platformSpecificEntity();
    struct Case { int level; int code; QRect rect; };
    const Case cases[] = {
        {0, UIElementFound, QRect()},                      // the application has no frame
        {1, UIElementFound, QRect(300, 250, 400, 200)},
        {2, UIElementFound, QRect(590, 400, 90, 28)},
        {9, UIElementFound, QRect(590, 400, 90, 28)},
        {-1, UIElementNotFound, QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        QRect rect;
        EXPECT_EQ(impl->findUIElementAtHierarchyLevelAndGetScreenRect(rect, c.level, QVariant(), {}, nullptr), c.code);
        EXPECT_EQ(rect, c.rect);
    }
}

TEST_F(Finding, ElementsUnderAGivenElement)
{
    const auto toolbar = record("toolbar");
    NativeUIElement match;
    int steps = -1;
    EXPECT_TRUE(toolbar->matchingElementUnderElement(match, steps, native("newNote"), {}));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(idOf(match), "toolbar");
    EXPECT_TRUE(toolbar->matchingElementUnderElement(match, steps, native("toolbar"), {}));
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(toolbar->matchingElementUnderElement(match, steps, native("send"), {}));
    EXPECT_FALSE(toolbar->matchingElementUnderElement(match, steps, native("editor"), {}));
    EXPECT_FALSE(toolbar->matchingElementUnderElement(match, steps, NativeUIElement(), {}));

    const auto application = record("notes");
    EXPECT_EQ(application->hierarchySize(), 1);
    EXPECT_EQ(find(*application), "notes");
    EXPECT_TRUE(application->platformSpecificEntity()->isElementMatching(desktop().element("notes"), {}));
    EXPECT_FALSE(application->platformSpecificEntity()->isElementMatching(desktop().element("mail"), {}));
}

TEST_F(Finding, AnElementJudgedAloneIsAtPositionZero)
{
    const auto share = record("share");
    UIElement_p *impl = share->platformSpecificEntity();
    impl->setMatchingMethod(2);
    impl->setDefiningAttributes({"AXDescription", "childIndex"});
    EXPECT_FALSE(impl->isElementMatching(desktop().element("share"), {}));
    impl->setProperty("childIndex", 0);
    EXPECT_TRUE(impl->isElementMatching(desktop().element("share"), {}));
    EXPECT_FALSE(impl->isElementMatching(desktop().element("newNote"), {}));
}

TEST_F(Finding, BringingTheElementForward)
{
    const auto note = record("newNote");
    note->raiseElement(1, {});
    EXPECT_EQ(desktop().performedActions(), QStringList{"notesMain:AXRaise"});
    const auto send = record("send");
    send->raiseElement(2, {});
    EXPECT_EQ(platformBackend()->menuBarOwningApplicationPid(), 302);
    const auto menu = record("saveItem");
    desktop().setApplicationActive(302);
    menu->raiseElement(0, {});   // no window: its application comes forward
    EXPECT_EQ(platformBackend()->menuBarOwningApplicationPid(), 301);

    desktop().removeElement("toolbar");
    note->raiseElement(0, {});
    EXPECT_EQ(desktop().performedActions(), QStringList{"notesMain:AXRaise"});
}

TEST_F(Finding, Validation)
{
    const auto ok = record("ok");
    QString explanation = "untouched";
    EXPECT_TRUE(ok->validate(explanation, {}));
    EXPECT_EQ(explanation, "untouched");
    UIElement nothing(QPoint(1900, 1070));
    EXPECT_TRUE(nothing.validate(explanation, {}));
    desktop().terminateApplicationNow(301);
    EXPECT_FALSE(ok->validate(explanation, {}));
    EXPECT_NE(explanation, "untouched");
}

TEST_F(Finding, ApplicationSpecificMethods)
{
    loadDesktopFile("oddities.json");
    // Follows the selected Pro Tools track: of rows 4 and 2, the one of index 2, Bass.
    const auto fader = record("ptDrumsFader");
    const int groupLevel = fader->hierarchySize() - 2;
    fader->setOptionForElementAtHierarchyLevel(groupLevel, "syncToProToolsSelectedTrack", true);
    EXPECT_TRUE(fader->usesSpecializedMatchingMethodAtHierarchyLevel(groupLevel));
    EXPECT_EQ(find(*fader), "ptBassFader");
    desktop().setElementAttribute("ptTrackTable", "AXSelectedRows", QJsonObject{{"elements", QJsonArray{"ptRow4"}}});
    EXPECT_EQ(find(*fader), "ptDrumsFader");
    desktop().setElementAttribute("ptShowDrums", "AXValue", QString("Strings"));
    LogCapture log;
    EXPECT_EQ(find(*fader), "");
    EXPECT_TRUE(log.contains("Error: table row for selected Pro Tools track has unexpected text in its visibility button: Strings"));

    // The empty Logic Pro plug-in slot: the last one, without falling back.
    const auto slot = record("slot1");
    const int slotLevel = slot->hierarchySize() - 1;
    slot->setOptionForElementAtHierarchyLevel(slotLevel, "logicProSelectFirstEmptyPluginSlot", QString("true"));
    EXPECT_EQ(find(*slot), "slot3");
    const auto menu = record("slot2Menu");
    menu->setOptionForElementAtHierarchyLevel(menu->hierarchySize() - 2, "logicProSelectFirstEmptyPluginSlot", true);
    EXPECT_EQ(find(*menu), "");
}

TEST_F(Finding, CollectionsAskTheirElementsInOrder)
{
    UIElementCollection collection;
    QPoint point;
    UIElement *answering = nullptr;
    EXPECT_EQ(collection.findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), &answering, nullptr),
              UIElementInvalid);
    EXPECT_TRUE(collection.isNull());

    auto gone = record("encrypt");
    desktop().removeElement("encrypt");
    auto spacer = record("spacer");
    auto ok = record("ok");
    UIElement *goneRaw = gone.release();
    UIElement *spacerRaw = spacer.release();
    collection.setElements(UIElementList{goneRaw, spacerRaw, ok.release()});
    EXPECT_FALSE(collection.isNull());
    EXPECT_EQ(collection.findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), &answering, nullptr),
              UIElementFoundButNotClickable);
    EXPECT_EQ(answering, spacerRaw);
    EXPECT_EQ(find(collection), "spacer");

    UIElementCollection missing;
    missing.setElements(UIElementList{record("send").release()});
    desktop().terminateApplicationNow(302);
    answering = nullptr;
    EXPECT_EQ(missing.findUIElementAndGetInteractionPoint(point, false, {}, QVariant(), &answering, nullptr),
              UIElementNotFound);
    EXPECT_EQ(answering, nullptr);
    bool abort = true;
    QRect rect;
    EXPECT_EQ(collection.findUIElementAndGetScreenRect(rect, {}, QVariant(), &abort), UIElementSearchAborted);

    NativeUIElement match;
    int steps = -1;
    EXPECT_TRUE(collection.matchingElementUnderElement(match, steps, native("ok"), {}));
    EXPECT_EQ(steps, 0);
}
