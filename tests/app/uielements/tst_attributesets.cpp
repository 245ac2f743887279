/*
 * Checks the functions that decide whether live elements and recorded attributes belong together.
 * Attribute maps are compared with and without an application's translations, key sets are
 * filtered, elements are compared by identity or by content, parents are confirmed through their
 * child lists, and children are picked by position. Most tests use the notes desktop that the
 * fixture loads and some change it first; the translation test loads another desktop. Element
 * functions named copy return references that the tests adopt, so that they are released.
 */
#include "elementdesktop.h"

#include "uielementattributes.h"

#include <QJsonArray>

using AttributeSets = ElementDesktopTest;

TEST_F(AttributeSets, EquivalenceOfAttributeMaps)
{
    using Map = UIElementAttributeMap;
    // The order of the two maps matters: a list on the recorded side offers alternatives for a
    // single live value.
    struct Case { const char *name; Map live; Map recorded; bool equivalent; };
    // A recorded key missing from the live map spoils the match. An invalid value equals an empty
    // one of another type: empty text, 0 or false. A live "Open" matches the recorded list Save,
    // Open, while "Close" does not. When both sides are lists they are compared entry by entry in
    // order, and the kind of list makes no difference.
    const Case cases[] = {
        {"empty maps", {}, {}, true},
        {"other keys", {{"AXSubrole", "a"}}, {{"AXSubrole", "a"}, {"AXDescription", "d"}}, false},
        {"same values", {{"AXSubrole", "a"}, {"AXModal", true}}, {{"AXSubrole", "a"}, {"AXModal", true}}, true},
        {"a value differs", {{"AXSubrole", "a"}, {"AXModal", true}}, {{"AXSubrole", "a"}, {"AXModal", false}}, false},
        {"invalid and empty text", {{"AXHelp", QVariant()}}, {{"AXHelp", QString("")}}, true},
        {"invalid and zero", {{"AXHelp", 0}}, {{"AXHelp", QVariant()}}, true},
        {"invalid and false", {{"AXHelp", false}}, {{"AXHelp", QVariant()}}, true},
        {"invalid and text", {{"AXHelp", QVariant()}}, {{"AXHelp", "t"}}, false},
        {"both invalid", {{"AXHelp", QVariant()}}, {{"AXHelp", QVariant()}}, true},
        {"acceptable values", {{"AXTitle", "Open"}}, {{"AXTitle", QStringList{"Save", "Open"}}}, true},
        {"not acceptable", {{"AXTitle", "Close"}}, {{"AXTitle", QVariantList{"Save", "Open"}}}, false},
        {"lists in order", {{"AXTitle", QStringList{"a", "b"}}}, {{"AXTitle", QVariantList{"a", "b"}}}, true},
        {"lists out of order", {{"AXTitle", QStringList{"b", "a"}}}, {{"AXTitle", QStringList{"a", "b"}}}, false},
        {"integers as text", {{"AXIndex", "5"}}, {{"AXIndex", "5"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Translation is off here, so the values are compared as given.
        EXPECT_EQ(attributeMapsAreEquivalent(c.live, c.recorded, 0, false), c.equivalent);
    }
}

TEST_F(AttributeSets, TranslationsOnlyForLocalizedAttributes)
{
    // SetUp has loaded notes.json, but this test needs an application that has translations.
    startDesktop();
    loadDesktop("platform/elements.json");   // TextEdit (pid 201) translates "Save" as "Sichern"
    // The last two columns are the results with translation on and off for the same pair of
    // values.
    struct Case { const char *key; QVariant live; QVariant recorded; bool translated; bool plain; };
    // Titles and descriptions are translated, help texts are not. Translation also applies to a
    // list of alternatives, and it only adds matches: equal untranslated texts still match with it
    // on.
    const Case cases[] = {
        {"AXTitle", "Save", "Sichern", true, false},
        {"AXDescription", "Save", "Sichern", true, false},
        {"AXHelp", "Save", "Sichern", false, false},
        {"AXTitle", "Save", QStringList{"Open", "Sichern"}, true, false},
        {"AXTitle", "Save", "Save", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const UIElementAttributeMap live{{c.key, c.live}}, recorded{{c.key, c.recorded}};
        // The process id selects the application whose translations are used.
        EXPECT_EQ(attributeMapsAreEquivalent(live, recorded, 201, true), c.translated);
        EXPECT_EQ(attributeMapsAreEquivalent(live, recorded, 201, false), c.plain);
    }
}

TEST_F(AttributeSets, SetsAndKeyFilters)
{
    // The two sets may differ by AXRole alone, so a name added to one has to reach the other.
    EXPECT_EQ(importantUIElementAttributes(), interestingUIElementAttributes() + QSet<QString>{"AXRole"});
    EXPECT_TRUE(strictMatchingUIElementAttributes().contains("AXTitle"));
    EXPECT_FALSE(interestingUIElementAttributes().contains("AXTitle"));
    const UIElementAttributeMap map{{"AXRole", 1}, {"AXTitle", 2}, {"childIndex", 3}};
    // A key to keep that the map lacks, here AXHelp, is not added.
    EXPECT_EQ(removeOtherKeys(map, {"AXTitle", "AXHelp"}).keys(), QStringList{"AXTitle"});
    // childIndex is dropped because it is counted among the non-accessibility attributes.
    EXPECT_EQ(removeKeys(map, nonAccessibilityAttributes()).keys(), (QStringList{"AXRole", "AXTitle"}));
}

TEST_F(AttributeSets, EqualityOfLiveElements)
{
    // The added elements have ids of their own, so identity alone cannot make them equal to the
    // elements they resemble.
    desktop().insertElement("fileMenu", -1, QJsonObject{{"id", "saveCopy"}, {"role", "AXMenuItem"},
                                                        {"title", "Save"}, {"frame", QJsonArray{40, 22, 200, 22}}});
    desktop().insertElement("toolbar", -1, QJsonObject{{"id", "deleteCopy"}, {"role", "AXButton"},
                                                       {"title", "Delete"}, {"frame", QJsonArray{200, 128, 80, 28}}});
    const auto equal = [this](const char *a, const char *b, bool deeply) {
        return UIElementsAreEqual(desktop().element(a), desktop().element(b), deeply);
    };
    EXPECT_TRUE(equal("ok", "ok", false));
    // The same pair gives both answers: different by identity, equal once the contents are
    // compared.
    EXPECT_FALSE(equal("saveItem", "saveCopy", false));
    EXPECT_TRUE(equal("saveItem", "saveCopy", true));
    EXPECT_FALSE(equal("deleteNote", "deleteCopy", true));   // only menus and menu items compare deeply
    // A deep comparison still tells two different menu items apart.
    EXPECT_FALSE(equal("saveItem", "saveAsItem", true));
}

TEST_F(AttributeSets, VerifiedParents)
{
    // A parent is verified only if the element can be found through that parent's children;
    // otherwise the result is null, shown here as empty text.
    const auto parentOf = [this](const char *id) {
        const UIElementRef parent = UIElementRef::adopt(verifyAndCopyUIElementParent(desktop().element(id), false));
        return parent ? parent->id : QString();
    };
    // Climbs as long as each step can be verified, and gives the element itself when the first
    // step already fails.
    const auto farthest = [this](const char *id) {
        const UIElementRef top = UIElementRef::adopt(copyFarthestVerifiableAncestor(desktop().element(id), false));
        return top ? top->id : QString();
    };
    EXPECT_EQ(parentOf("note2"), "noteList");
    EXPECT_EQ(farthest("note2"), "notes");
    // With the sidebar listing no children, the step from noteList upwards fails. The step from
    // note2 to noteList still holds, so the climb ends at noteList.
    desktop().setElementAttribute("sidebar", "AXChildren", QJsonObject{{"elements", QJsonArray{}}});
    EXPECT_EQ(farthest("note2"), "noteList");
    // Now noteList lists note1 only, so note2 has no verified parent left.
    desktop().setElementAttribute("noteList", "AXChildren", QJsonObject{{"elements", QJsonArray{"note1"}}});
    EXPECT_EQ(parentOf("note2"), "");
    EXPECT_EQ(farthest("note2"), "note2");
    // Listed by a sibling of the element instead: that sibling is the parent.
    desktop().setElementAttribute("note1", "AXChildren", QJsonObject{{"elements", QJsonArray{"note2"}}});
    EXPECT_EQ(parentOf("note2"), "note1");
    // The window at which the climb from note2 ended at first has no verified parent itself.
    EXPECT_EQ(parentOf("notes"), "");
}

TEST_F(AttributeSets, ChildrenByPosition)
{
    // Four buttons and one group: valid child indices are 0 to 4, valid button indices 0 to 3.
    const UIElementArray toolbar = copyUIElementChildren(desktop().element("mailToolbar"));   // send, tool1-3, a group
    const auto ids = [](const UIElementArray &array) {
        QStringList list;
        for (const UIElementRef &e : array)
            list << e->id;
        return list;
    };
    // Indices outside the range are skipped without an error.
    EXPECT_EQ(ids(getElementsWithIndices(toolbar, {-1, 7})), QStringList());
    // The result follows the order of the children, not that of the indices.
    EXPECT_EQ(ids(getElementsWithIndices(toolbar, {4, 0})), (QStringList{"send", "spacer"}));
    EXPECT_EQ(ids(getElementsWithMatchingRoleIndices(toolbar, "AXButton", {1, 2})), (QStringList{"tool1", "tool2"}));
    EXPECT_EQ(ids(getElementsWithMatchingRoleIndices(toolbar, "AXButton", {5})), QStringList());
    // The spacer is child 4 but the first AXGroup, so its role index is 0.
    EXPECT_EQ(ids(getElementsWithMatchingRoleIndices(toolbar, "AXGroup", {0})), QStringList{"spacer"});
    // No indices select nothing, rather than every button.
    EXPECT_EQ(ids(getElementsWithMatchingRoleIndices(toolbar, "AXButton", {})), QStringList());

    // The roles AXButton, AXGroup, AXButton, AXButton: indices 1 and 2 are the last two.
    const UIElementArray mixed{toolbar.at(0), toolbar.at(4), toolbar.at(1), toolbar.at(2)};
    // Counting all children would give spacer and tool1; counting buttons alone skips the spacer
    // and gives tool1 and tool2.
    EXPECT_EQ(ids(getElementsWithMatchingRoleIndices(mixed, "AXButton", {1, 2})), (QStringList{"tool1", "tool2"}));
    EXPECT_EQ(ids(filterElements(toolbar, [](AXUIElementRef e) { return UIElementTitle(e) == "Send"; })),
              QStringList{"send"});
}
