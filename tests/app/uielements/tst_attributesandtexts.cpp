/*
 * Records elements of the notes desktop and checks what the recorded chain shows and accepts at
 * each hierarchy level. Level 0 is the application and the last level is the element that was
 * picked. The tests call UIElement with a level number and then look at the UIElement_p behind
 * that level, which for the picked element is the one platformSpecificEntity() returns. Both ways
 * reach the same state, so a change made through one shows in the other. That state has two
 * halves, the attribute map and the separate properties, and much of what is checked is how they
 * are kept in step.
 */
#include "elementdesktop.h"
#include "logcapture.h"

#include "nwserializablevariantlist.h"
#include "uielementcollection.h"

#include <QSignalSpy>

using AttributesAndTexts = ElementDesktopTest;

// The OK button's chain has three levels: 0 the application, 1 the dialog and 2 the button.
TEST_F(AttributesAndTexts, TheAttributeViewOfALevel)
{
    const auto ok = record("ok");
    const QMap<QString, QVariant> application = ok->attributeValuesForElementAtHierarchyLevel(0);
    EXPECT_EQ(application, (QMap<QString, QVariant>{{"bundleId", QString("com.example.Notes")},
                                                     {"processName", QString("Notes")}}));
    const QMap<QString, QVariant> button = ok->attributeValuesForElementAtHierarchyLevel(2);
    EXPECT_EQ(button.value("AXTitle"), QVariant(QString("OK")));
    // childIndex counts all siblings, while matchingRoleChildIndex counts only those of the same
    // role. Both start at 0, so this is the sixth child but the second button.
    EXPECT_EQ(button.value("childIndex"), QVariant(5));
    EXPECT_EQ(button.value("matchingRoleChildIndex"), QVariant(1));
    EXPECT_EQ(button.value("childCount"), QVariant(0));
    EXPECT_EQ(button.value("localRect"), QVariant(QRect(290, 150, 90, 28)));
    // One below the first level and one past the last: reads there give empty or invalid results.
    for (int outside : {-1, 3}) {
        EXPECT_TRUE(ok->attributeValuesForElementAtHierarchyLevel(outside).isEmpty());
        EXPECT_TRUE(ok->definingAttributesForElementAtHierarchyLevel(outside).isEmpty());
        EXPECT_FALSE(ok->optionForElementAtHierarchyLevel(outside, "x").isValid());
    }

    // A title kept only in the property shows; a recorded one is never overwritten.
    UIElement_p *impl = ok->platformSpecificEntity();
    // This is a copy, so an edit reaches the element only when the map is written back through the
    // property.
    NWSerializableVariantMap attributes = impl->attributes();
    attributes.remove("AXTitle");
    impl->setProperty("attributes", QVariant::fromValue(attributes));
    impl->setProperty("title", "Save");
    EXPECT_EQ(ok->attributeValuesForElementAtHierarchyLevel(2).value("AXTitle"), QVariant(QString("Save")));
    attributes.insert("AXTitle", QString("Recorded"));
    // A list of acceptable values comes back whole instead of being reduced to the single number
    // in the property.
    attributes.insert("childIndex", QVariantList{1, 2});
    impl->setProperty("attributes", QVariant::fromValue(attributes));
    EXPECT_EQ(ok->attributeValuesForElementAtHierarchyLevel(2).value("AXTitle"), QVariant(QString("Recorded")));
    EXPECT_EQ(ok->attributeValuesForElementAtHierarchyLevel(2).value("childIndex"), QVariant(QVariantList{1, 2}));
}

// An edit goes to the property and to the recorded map, so both are checked.
TEST_F(AttributesAndTexts, WritingEditedValues)
{
    const auto ok = record("ok");
    UIElement_p *impl = ok->platformSpecificEntity();
    ok->setAttributeValueForElementAtHierarchyLevel(2, "AXTitle", QString("Open"));
    EXPECT_EQ(impl->title(), "Open");
    EXPECT_EQ(impl->attributes().value("AXTitle"), QVariant(QString("Open")));

    // The property holds one number and takes the first entry, "1" becoming 1, while the map keeps
    // the whole list.
    ok->setAttributeValueForElementAtHierarchyLevel(2, "childIndex", QStringList{"1", "2"});
    EXPECT_EQ(impl->childIndex(), 1);
    EXPECT_EQ(impl->attributes().value("childIndex"), QVariant(QStringList{"1", "2"}));

    // An empty list stands for no value and turns into empty text.
    ok->setAttributeValueForElementAtHierarchyLevel(2, "AXRoleDescription", QVariantList());
    EXPECT_EQ(impl->roleDescription(), "");
    ok->setAttributeValueForElementAtHierarchyLevel(2, "AXFrontmost", true);   // not recorded for a button

    // With AXHelp as the only recorded attribute, the map itself shows that an empty list is
    // stored as empty text, not as a list.
    impl->setProperty("attributes", QVariant::fromValue(NWSerializableVariantMap{{"AXHelp", QString("h")}}));
    ok->setAttributeValueForElementAtHierarchyLevel(2, "AXHelp", QVariantList());
    EXPECT_EQ(impl->attributes().value("AXHelp"), QVariant(QString("")));
    // The level picks which element of the chain is written: this changes the dialog, not the
    // button.
    ok->setAttributeValueForElementAtHierarchyLevel(1, "AXRole", QString("AXSheet"));
    EXPECT_EQ(level(*ok, 1)->role(), "AXSheet");
    // A value the property cannot take leaves it as it was.
    ok->setAttributeValueForElementAtHierarchyLevel(2, "childCount", QString("many"));
    EXPECT_EQ(impl->childCount(), 0);

    // The capture has to exist before the call whose message it checks. An unknown name is logged
    // and leaves no stray key in the map.
    LogCapture log;
    ok->setAttributeValueForElementAtHierarchyLevel(2, "AXNoSuchThing", 3);
    EXPECT_TRUE(log.contains("Tried to set invalid attribute name on UI element: \"AXNoSuchThing\""));
    EXPECT_FALSE(impl->attributes().contains("AXNoSuchThing"));
    // Level 7 is past the end of the chain, so the title from the first edit stays.
    ok->setAttributeValueForElementAtHierarchyLevel(7, "AXTitle", QString("x"));
    EXPECT_EQ(impl->title(), "Open");
}

TEST_F(AttributesAndTexts, DisplayNamesAndBooleanAttributes)
{
    struct Case { const char *name; const char *display; bool boolean; };
    const Case cases[] = {
        {"AXPosition", "Position in parent", false},
        {"childIndex", "Sibling order", false},
        {"AXInsertionPointLineNumber", "Insertion point line number", false},
        {"AXEdited", "Edited", false},
        {"AXValueWraps", "Value wraps", false},
        {"AXDisclosing", "Disclosing", true},
        {"AXFocused", "Focused", true},
        {"AXHidden", "Hidden", true},
        {"AXWhatever", "AXWhatever", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A name without a display text comes back unchanged. Having a display text does not make
        // an attribute boolean, as AXEdited shows.
        EXPECT_EQ(UIElement::attributeDisplayName(c.name), c.display);
        EXPECT_EQ(UIElement::attributeHasBooleanValue(c.name), c.boolean);
    }
}

TEST_F(AttributesAndTexts, DescriptionsOfAChain)
{
    const auto ok = record("ok");
    // The first flag adds the role and the second the application's name; without them only the
    // quoted title remains.
    EXPECT_EQ(ok->shortDescription(true, true, false), "button: \"OK\" - Notes");
    EXPECT_EQ(ok->shortDescription(false, false, false), "\"OK\"");
    EXPECT_EQ(ok->shortDescriptionOfElementAtHierarchyLevel(1, true, false, false), "dialog: \"Save\"");
    // One past the last level gives empty text, not the text for an invalid element.
    EXPECT_EQ(ok->shortDescriptionOfElementAtHierarchyLevel(3, true, false, false), "");
    EXPECT_EQ(ok->hierarchyDescription(), "Notes > dialog: \"Save\" > button: \"OK\"");
    // Only the separators are markup; the quotes around the titles are escaped along with the
    // titles.
    EXPECT_EQ(ok->htmlHierarchyDescription(),
              "<span>Notes <b>&gt;</b> dialog: &quot;Save&quot; <b>&gt;</b> button: &quot;OK&quot;</span>");
    ok->setTargetType("window");
    EXPECT_EQ(ok->hierarchyDescription(), "window containing Notes > dialog: \"Save\" > button: \"OK\"");
    // A level without a title shows its role alone.
    EXPECT_EQ(record("share")->hierarchyDescription(), "Notes > standard window: \"Notes\" > toolbar > button");

    // Texts of other applications never become markup.
    desktop().setElementAttribute("cancel", "AXTitle", QString("<img src=x onerror=alert(1)>"));
    // The element is recorded after its title was changed, because the description uses the
    // recorded title.
    const QString html = record("cancel")->htmlHierarchyDescription();
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_TRUE(html.contains("&lt;img src=x onerror=alert(1)&gt;"));

    // No fixture element is recorded at this point, so every description falls back to the
    // placeholder, escaped in the HTML form.
    const UIElement nothing(QPoint(1900, 1070));
    EXPECT_EQ(nothing.shortDescription(true, true, true), "< Invalid UI element >");
    EXPECT_EQ(nothing.hierarchyDescription(), "< Invalid UI element >");
    EXPECT_EQ(nothing.htmlHierarchyDescription(), "&lt; Invalid UI element &gt;");

    UIElementCollection collection;
    EXPECT_EQ(collection.hierarchyDescription(), "< No UI element >");
    // release() ends the unique_ptr's ownership, so the element is not deleted with the temporary.
    collection.setElements(UIElementList{record("ok").release()});
    EXPECT_EQ(collection.hierarchyDescription(), "Notes > dialog: \"Save\" > button: \"OK\"");
    EXPECT_EQ(collection.actionNames(), QStringList{"AXPress"});
    // The pick was at the centre of a 90 by 28 frame. QRect's right edge is left + 89 and its
    // bottom is top + 27, so halving gives offsets 44 and 13.
    EXPECT_EQ(collection.localInteractionPoint(), QPoint(44, 13));
}

TEST_F(AttributesAndTexts, LevelSettings)
{
    const auto ok = record("ok");
    ok->setDefiningAttributesForElementAtHierarchyLevel(1, {"AXTitle"});
    EXPECT_EQ(level(*ok, 1)->definingAttributes(), QStringList{"AXTitle"});
    // Level 3 does not exist, and setting it leaves the chain usable.
    ok->setDefiningAttributesForElementAtHierarchyLevel(3, {"AXTitle"});
    EXPECT_TRUE(ok->canEditDefiningAttributesAtHierarchyLevel(1));
    // The defaults replace the hand-picked AXTitle of level 1 and differ by level: the application
    // is defined by its bundle id alone.
    ok->selectDefaultDefiningAttributesForHierarchy();
    EXPECT_EQ(level(*ok, 0)->definingAttributes(), QStringList{"bundleId"});
    EXPECT_EQ(level(*ok, 1)->definingAttributes(), (QStringList{"AXModal", "AXRole", "AXSubrole"}));

    struct Case { QVariant value; bool specialized; };
    // The text "true" counts as true and an invalid value as false. The invalid one comes last
    // because the check after the loop looks at what it left behind.
    const Case cases[] = {{QString("true"), true}, {true, true}, {false, false}, {QVariant(), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.value.toString()));
        ok->setOptionForElementAtHierarchyLevel(2, "syncToProToolsSelectedTrack", c.value);
        EXPECT_EQ(ok->usesSpecializedMatchingMethodAtHierarchyLevel(2), c.specialized);
    }
    EXPECT_TRUE(level(*ok, 2)->options().contains("syncToProToolsSelectedTrack"));   // an invalid value is kept
    QSignalSpy optionsChanged(level(*ok, 0), &UIElement_p::optionsChanged);
    ok->setOptionForElementAtHierarchyLevel(0, "x", QVariant());
    // Even an invalid value is a change: it is announced once and its key is stored.
    EXPECT_EQ(optionsChanged.count(), 1);
    EXPECT_TRUE(level(*ok, 0)->options().contains("x"));

    // The matching method and the target type reach the level they are set on and those above.
    level(*ok, 1)->setMatchingMethod(2);
    EXPECT_EQ(level(*ok, 0)->matchingMethod(), 2);
    EXPECT_EQ(level(*ok, 2)->matchingMethod(), 0);
    // Set on the picked element, the lowest level, the method reaches the whole chain and replaces
    // the 2 and the 0 checked before.
    ok->setMatchingMethod(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(level(*ok, i)->matchingMethod(), 1);
    // Unlike the matching method, this mark stays on the picked element and does not reach the
    // dialog above.
    ok->markAsDegenerate();
    EXPECT_TRUE(ok->isDegenerate());
    EXPECT_FALSE(level(*ok, 1)->isDegenerate());
}
