/*
 * Records elements of a test desktop and checks what the chain of levels keeps: attributes,
 * geometry, positions among siblings and the way up to the application. The tests either record by
 * element name through the fixture or build a level directly with a list of ancestors, which is
 * empty when the level has to find its parents itself. Several change the desktop first, so that
 * parents and children contradict each other. Levels are counted from the outermost one, 0, down
 * to the element itself. A chain that does not reach its application is degenerate.
 */
#include "elementdesktop.h"
#include "logcapture.h"
#include "objecttreeserialization.h"

#include <QJsonArray>
#include <QSignalSpy>

using Recording = ElementDesktopTest;

TEST_F(Recording, ATopLevelWindowRecordsTwoLevels)
{
    const auto element = record("notesMain");
    // Later lines dereference levels 0 and 1, so a wrong size has to stop the test here.
    ASSERT_EQ(element->hierarchySize(), 2);
    const UIElement_p *application = level(*element, 0);
    const UIElement_p *window = level(*element, 1);
    EXPECT_EQ(application->role(), "AXApplication");
    EXPECT_EQ(application->definingAttributes(), QStringList{"bundleId"});
    EXPECT_EQ(application->applicationName(), "Notes");
    EXPECT_FALSE(application->isDegenerate());
    EXPECT_EQ(window->childIndex(), 1);             // after the Save dialog
    EXPECT_EQ(window->matchingRoleChildIndex(), 1);
    EXPECT_EQ(window->title(), "Notes");
    EXPECT_EQ(window->roleDescription(), "standard window");
    EXPECT_EQ(window->childCount(), 2);
    EXPECT_EQ(window->bundleId(), "com.example.Notes");
    EXPECT_EQ(window->processName(), "Notes");
    EXPECT_EQ(window->actionNames(), NWSerializableStringList{"AXRaise"});
    EXPECT_EQ(window->actionDescriptions(), NWSerializableStringList{"raise"});
    EXPECT_FALSE(element->isNull());
    EXPECT_FALSE(element->isDegenerate());
}

TEST_F(Recording, LevelsKeepGeometryRelativeToTheirParent)
{
    const auto element = record("ok");
    const UIElement_p *ok = element->platformSpecificEntity();
    EXPECT_TRUE(ok->hasGeometry());
    EXPECT_EQ(ok->screenRect(), QRect(590, 400, 90, 28));
    // Local values are relative to the parent level, which lies at (300, 250): 590 - 300 = 290 and
    // 400 - 250 = 150.
    EXPECT_EQ(ok->localRect(), QRect(290, 150, 90, 28));
    // The centre of the rectangle with integer division: (590 + 679) / 2 = 634 and (400 + 427) / 2
    // = 413. Less the element's own corner this gives the local point (44, 13).
    EXPECT_EQ(ok->screenInteractionPoint(), QPoint(634, 413));
    EXPECT_EQ(ok->localInteractionPoint(), QPoint(44, 13));
    // Both indexes count from 0. The button is the sixth child of its parent but only the second
    // one with its role.
    EXPECT_EQ(ok->childIndex(), 5);
    EXPECT_EQ(ok->matchingRoleChildIndex(), 1);
    // Every level keeps the picked point.
    EXPECT_EQ(level(*element, 1)->screenInteractionPoint(), QPoint(634, 413));
    // The same screen point measured from this level's corner: 634 - 300 = 334 and 413 - 250 =
    // 163.
    EXPECT_EQ(level(*element, 1)->localInteractionPoint(), QPoint(334, 163));

    // Without geometry both interaction points are the picked point.
    desktop().element("note1")->frame.reset();
    NativeUIElement note = native("note2");
    // The native element keeps the point taken for note2 while its reference now names note1,
    // which has lost its frame. That is why the expected point is the centre of note2.
    note.setOSSpecificElementReference(UIElementRef::retain(desktop().element("note1")).take());
    const UIElement unframed(note);
    EXPECT_FALSE(unframed.platformSpecificEntity()->hasGeometry());
    EXPECT_TRUE(unframed.platformSpecificEntity()->screenRect().isNull());
    EXPECT_EQ(unframed.platformSpecificEntity()->localInteractionPoint(), centreOf("note2"));
}

TEST_F(Recording, AttributeValuesAreRecordedInTheirStoredForm)
{
    desktop().setElementAttribute("fileName", "AXInsertionPointLineNumber", 5);
    desktop().setElementAttribute("fileName", "AXScale", QJsonObject{{"float", 2}});
    desktop().setElementAttribute("fileName", "AXOrigin", QJsonObject{{"point", QJsonArray{1, 2}}});
    const auto element = record("fileName");
    const NWSerializableVariantMap &attributes = element->platformSpecificEntity()->attributes();
    // Values are stored in a few simple forms: the integer 5 is expected as text and a float as a
    // double, while strings and booleans stay as they are. A point and the reference to the parent
    // get no entry.
    EXPECT_EQ(attributes.value("AXInsertionPointLineNumber"), QVariant(QString("5")));
    // The type is compared because a variant holding the integer 2 would also compare equal to
    // 2.0.
    EXPECT_EQ(attributes.value("AXScale").userType(), QMetaType::Double);
    EXPECT_EQ(attributes.value("AXValue"), QVariant(QString("Untitled")));
    EXPECT_EQ(attributes.value("AXEnabled"), QVariant(true));
    EXPECT_FALSE(attributes.contains("AXOrigin"));
    EXPECT_FALSE(attributes.contains("AXParent"));
    EXPECT_EQ(element->platformSpecificEntity()->roleDescription(), "text field");

    // An element without role description records its role in its place.
    EXPECT_EQ(record("note1")->platformSpecificEntity()->roleDescription(), "AXStaticText");
}

TEST_F(Recording, ASecureTextFieldsContentsAreNeverRecorded)
{
    const auto element = record("password");
    const NWSerializableVariantMap &attributes = element->platformSpecificEntity()->attributes();
    // The length is left out along with the text, since it tells something about the contents too.
    for (const char *secret : {"AXValue", "AXSelectedText", "AXNumberOfCharacters"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(attributes.contains(secret));
    }
    // The subrole stays, so the recording can still be recognized as a secure field.
    EXPECT_EQ(attributes.value("AXSubrole"), QVariant(QString("AXSecureTextField")));
    // The stored bytes cover the whole chain with its other properties, so this also notices the
    // contents when they slip in by a way other than the attribute map.
    const QByteArray stored = serializeObjectToByteArray(element.get());
    EXPECT_FALSE(stored.contains("hunter2"));
}

TEST_F(Recording, DefaultDefiningAttributes)
{
    struct Case { QStringList keys; QStringList expected; };
    // In these rows childIndex is added while at most two attributes were chosen and left out at
    // three. AXRole with AXSubrole gives two, so childIndex joins them; with AXFilename or AXModal
    // there are three and it does not. AXTitle, AXValue, AXIdentifier and AXRoleDescription are
    // passed over.
    const Case cases[] = {
        {{"AXRole", "AXTitle", "AXValue"}, {"AXRole", "childIndex"}},
        {{"AXDescription", "AXURL"}, {"AXDescription", "AXURL", "childIndex"}},
        {{"AXRole", "AXSubrole", "AXIdentifier"}, {"AXRole", "AXSubrole", "childIndex"}},
        {{"AXRole", "AXSubrole", "AXIdentifier", "AXFilename"}, {"AXFilename", "AXRole", "AXSubrole"}},
        {{"AXRole", "AXSubrole", "AXRoleDescription", "AXModal"}, {"AXModal", "AXRole", "AXSubrole"}},
        {{}, {"childIndex"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.keys.join(",")));
        UIElement_p level;
        level.setProperty("role", "AXButton");
        NWSerializableVariantMap attributes;
        for (const QString &key : c.keys)
            attributes.insert(key, QString("x"));
        level.setProperty("attributes", QVariant::fromValue(attributes));
        level.selectDefaultDefiningAttributes();
        QStringList selected = level.definingAttributes();
        // The order of selection is not part of what is checked. The expected lists therefore have
        // to be written in sorted order.
        selected.sort();
        EXPECT_EQ(selected, c.expected);
    }
    UIElement_p application;
    application.setProperty("role", "AXApplication");
    application.selectDefaultDefiningAttributes();
    // An application is defined by one attribute: the bundle identifier if it has one, otherwise
    // the process name. The second call below shows that selecting again replaces the earlier
    // choice instead of adding to it.
    EXPECT_EQ(application.definingAttributes(), QStringList{"processName"});
    application.setProperty("bundleId", "com.example.Notes");
    application.selectDefaultDefiningAttributes();
    EXPECT_EQ(application.definingAttributes(), QStringList{"bundleId"});

    const auto notepad = record("padText");
    EXPECT_EQ(level(*notepad, 0)->definingAttributes(), QStringList{"processName"});
    EXPECT_EQ(level(*notepad, 0)->applicationName(), "notepad");
}

TEST_F(Recording, AnElementItsParentDoesNotListHasNoPosition)
{
    UIElementArray ancestors;
    // The ancestors of note1 also fit note2, as both belong to the same list. They are gathered
    // before the list is changed.
    ASSERT_TRUE(searchTopDownForElementAndBuildAncestorList(desktop().element("note1"), ancestors));
    desktop().setElementAttribute("noteList", "AXChildren", QJsonObject{{"elements", QJsonArray{"note1", "note3"}}});
    LogCapture log;
    const UIElement_p note(desktop().element("note2"), QPoint(1, 1), ancestors);
    EXPECT_EQ(note.childIndex(), -1);
    EXPECT_EQ(note.matchingRoleChildIndex(), -1);
    EXPECT_EQ(log.count("Error: didn't find element in its parents own list of children!"), 1);
    // The ancestors were handed in, so the chain stays complete and only the position is unknown,
    // given as -1 in both indexes.
    EXPECT_EQ(note.hierarchySize(), 6);
    EXPECT_FALSE(note.isDegenerate());
}

TEST_F(Recording, AChainThatMissesTheApplicationIsDegenerate)
{
    // The list leaves the note out, and no sibling lists it either.
    desktop().setElementAttribute("noteList", "AXChildren", QJsonObject{{"elements", QJsonArray{"note1", "note3"}}});
    // Here no ancestors are handed in, so the parent has to be confirmed by its children. That
    // fails at once and only the element's own level is left.
    const auto element = record("note2");
    EXPECT_EQ(element->hierarchySize(), 1);
    EXPECT_TRUE(element->isDegenerate());

    // A chain that ends at an element that is not the application: every level.
    desktop().setElementAttribute("noteList", "AXChildren", QJsonObject{{"elements", QJsonArray{"note1", "note2", "note3"}}});
    desktop().setElementAttribute("sidebar", "AXChildren", QJsonObject{{"elements", QJsonArray{}}});
    // The note is listed again, but the sidebar no longer lists the note list. The chain gets one
    // step up and stops, which leaves two levels.
    const UIElement_p broken(desktop().element("note2"), QPoint(1, 1), UIElementArray());
    EXPECT_EQ(broken.hierarchySize(), 2);
    EXPECT_TRUE(broken.isDegenerate());
    EXPECT_TRUE(broken.parentElement()->isDegenerate());
}

TEST_F(Recording, AParentListedOnlyByASiblingIsVerifiedThroughIt)
{
    // The split group does not list the scroll area, but the scroll area's
    // parent level is then its sibling that lists it.
    desktop().setElementAttribute("split", "AXChildren", QJsonObject{{"elements", QJsonArray{"editor"}}});
    desktop().setElementAttribute("editor", "AXChildren", QJsonObject{{"elements", QJsonArray{"sidebar"}}});
    const UIElement_p sidebar(desktop().element("sidebar"), QPoint(1, 1), UIElementArray());
    // The next line dereferences the parent, so a missing one ends the test here.
    ASSERT_NE(sidebar.parentElement(), nullptr);
    // The text area is the editor, which takes the place of the split group as the parent level.
    // The split group lists the editor, so the chain goes on from there to the application.
    EXPECT_EQ(sidebar.parentElement()->role(), "AXTextArea");
    EXPECT_FALSE(sidebar.isDegenerate());
}

TEST_F(Recording, ACyclicChainOfParentsEndsTheRecording)
{
    loadDesktopFile("oddities.json");
    LogCapture log;
    const UIElement_p a(desktop().element("upA"), QPoint(15, 1015), UIElementArray());
    // Following the parents would not end by itself. The recording stops after two levels, logs
    // the cycle once and is degenerate, as no application was reached.
    EXPECT_EQ(a.hierarchySize(), 2);
    EXPECT_TRUE(a.isDegenerate());
    EXPECT_EQ(log.messages().filter("Error: UI element hierarchy is cyclic").size(), 1);
}

// A recording keeps the levels nearest the element, as many as a macro keeps:
// a deeper element's chain stops short of its application and is degenerate.
TEST_F(Recording, ADeeperElementKeepsTheLevelsAMacroKeeps)
{
    // Measured instead of written down, so that the number in an inserted id is the depth of that
    // element. If the editor had 4 levels, the first inserted element would be deep5 with a chain
    // of 5.
    const int editorLevels = record("editor")->hierarchySize();
    QString parent = QStringLiteral("editor");
    for (int depth = editorLevels + 1; depth <= UIElement::maximumHierarchySize + 5; ++depth) {
        const QString id = QStringLiteral("deep%1").arg(depth);
        // The title repeats the id, which lets the checks below tell which level was kept.
        ASSERT_NE(desktop().insertElement(parent, -1, QJsonObject{{"id", id}, {"role", "AXGroup"}, {"title", id}}),
                  nullptr);
        parent = id;
    }
    // The limit itself still fits whole. One level more already loses the outermost level, the
    // application, and five more lose the five outermost ones.
    const struct
    {
        int depth;
        int kept;
        bool cut;
    } cases[] = {
        {UIElement::maximumHierarchySize, UIElement::maximumHierarchySize, false},
        {UIElement::maximumHierarchySize + 1, UIElement::maximumHierarchySize, true},
        {UIElement::maximumHierarchySize + 5, UIElement::maximumHierarchySize, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        LogCapture log;
        const auto element = record(qPrintable(QStringLiteral("deep%1").arg(c.depth)));
        EXPECT_EQ(element->hierarchySize(), c.kept);
        EXPECT_EQ(element->isDegenerate(), c.cut);
        // Being cut short is reported separately, because a chain can also be degenerate for other
        // reasons, such as a parent that does not list its child.
        EXPECT_EQ(element->isCutShort(), c.cut);
        // The last kept level is the element itself, so the levels dropped are those at the
        // application's end.
        EXPECT_EQ(level(*element, c.kept - 1)->title(), QStringLiteral("deep%1").arg(c.depth));
        EXPECT_EQ(level(*element, 0)->role() == QLatin1String("AXApplication"), !c.cut);
        EXPECT_EQ(log.messages().filter("levels, more than a macro keeps; the recording stops at:").size(),
                  c.cut ? 1 : 0);
    }
}

TEST_F(Recording, NothingAtThePointGivesANullElement)
{
    const UIElement nothing(QPoint(1900, 1070));
    // A null element still has one level, which is what carries the null mark. Code that walks the
    // chain therefore finds a level here too, with no attributes in it.
    EXPECT_TRUE(nothing.isNull());
    EXPECT_EQ(nothing.hierarchySize(), 1);
    EXPECT_TRUE(nothing.platformSpecificEntity()->attributes().isEmpty());
    EXPECT_TRUE(UIElement(NativeUIElement()).isNull());
    EXPECT_EQ(UIElement(NativeUIElement()).hierarchySize(), 1);

    // The same constructor at a point where something lies, to show that the null result above
    // comes from the point and not from the way of recording.
    const UIElement picked(centreOf("deleteNote"));
    EXPECT_FALSE(picked.isNull());
    EXPECT_EQ(picked.hierarchySize(), 4);
    EXPECT_EQ(picked.platformSpecificEntity()->title(), "Delete");
}

TEST_F(Recording, ANewLevelHoldsItsStartValues)
{
    UIElement_p level;
    // Null marks a recording that found nothing. A level that was just made is not null, although
    // it holds no data yet.
    EXPECT_FALSE(level.isNull());
    EXPECT_EQ(level.childIndex(), -1);
    EXPECT_EQ(level.matchingRoleChildIndex(), -1);
    EXPECT_EQ(level.childCount(), 0);
    EXPECT_FALSE(level.strictMatching());
    EXPECT_TRUE(level.screenRect().isNull());
    EXPECT_EQ(level.hierarchySize(), 1);
    const UIElement element;
    EXPECT_FALSE(element.isNull());
    EXPECT_EQ(element.hierarchySize(), 1);
}

TEST_F(Recording, SettersSignalEveryWrite)
{
    UIElement_p level;
    QSignalSpy changed(&level, &UIElement_p::childIndexChanged);
    QSignalSpy toValue(&level, &UIElement_p::childIndexChangedToValue);
    // The index is -1 already, yet this write signals as well: the setter does not compare the old
    // and new value.
    level.setChildIndex(-1);
    level.setChildIndex(3);
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(toValue.count(), 2);
    // The signal carries the old value first and then the new one.
    EXPECT_EQ(toValue.at(1).at(0).toInt(), -1);
    EXPECT_EQ(toValue.at(1).at(1).toInt(), 3);

    // The interaction points follow each other through the recorded rectangle.
    level.setScreenRect(QRect(100, 200, 50, 50));
    // Needs the rectangle set above: the local point is added to its corner, 100 + 5 and 200 + 6.
    // The other direction subtracts it, 110 - 100 and 220 - 200.
    level.setInteractionPointFromLocalPoint(QPoint(5, 6));
    EXPECT_EQ(level.screenInteractionPoint(), QPoint(105, 206));
    level.setInteractionPointFromScreenPoint(QPoint(110, 220));
    EXPECT_EQ(level.localInteractionPoint(), QPoint(10, 20));
}
