// The text forms of attribute values and the rules of the editor's tables.

#include "uielementeditorfixture.h"
#include "checkedlists.h"

#include "qtuielementattributestablemodel.h"
#include "qtuielementeditor.h"
#include "qtuielementlisttablemodel.h"
#include "uiconstants.h"

#include <QBrush>
#include <QRect>
#include <QUrl>

namespace {

using AttributeTexts = ::testing::Test;

TEST(AttributeTexts, ValuesShowAsText)
{
    const struct
    {
        QVariant value;
        // A variant and not a string, because a type without a text form, such as the URL in the
        // last row, gives an invalid variant.
        QVariant text;
    } cases[] = {
        {QStringLiteral("  padded  "), QStringLiteral("  padded  ")},
        {1234567.0, QStringLiteral("1234567")},
        {0.1, QStringLiteral("0.1")},
        {1e21, QStringLiteral("1e+21")},
        {true, QStringLiteral("Yes")},
        {false, QStringLiteral("No")},
        {42, QStringLiteral("42")},
        {qulonglong(18446744073709551615ull), QStringLiteral("18446744073709551615")},
        {QPoint(-3, 4), QStringLiteral("Point( -3,4 )")},
        {QPointF(1.5, -2.25), QStringLiteral("Point( 1.5,-2.25 )")},
        {QRect(10, 20, 30, 40), QStringLiteral("Rect( 10,20  30x40 )")},
        {QRectF(0.5, 1, 2, 3), QStringLiteral("Rect( 0.5,1  2x3 )")},
        {QVariantList{1, 2}, QStringLiteral("(Multiple values)")},
        {QStringList{"a"}, QStringLiteral("(Multiple values)")},
        {QUrl(QStringLiteral("file:///x")), QVariant()},
    };
    // Whole doubles show neither a decimal point nor an exponent while they are short, so
    // 1234567.0 reads 1234567 but 1e21 reads 1e+21. Lists show a fixed text whatever they hold.
    for (const auto &c : cases) {
        // QVariant has no string for points and rectangles, so for those rows the trace is blank
        // and the compared texts have to tell the row.
        SCOPED_TRACE(qPrintable(c.value.toString()));
        EXPECT_EQ(QtUIElementAttributesTableModel::variantToDisplayString(c.value), c.text);
    }
}

// Case and spacing are free, punctuation is not: "rect(10,20 30X40)" parses, but a comma before
// the size or a missing one between coordinates does not. Numbers and truth values may have spaces
// around them, while strings keep theirs.
TEST(AttributeTexts, TextsParseAsTheirType)
{
    const struct
    {
        const char *text;
        // The type asked for, which need not be the type that comes back: integers are returned as
        // qlonglong, even -7 where an unsigned type was asked for.
        QVariant::Type type;
        QVariant value; // invalid: the text does not parse
    } cases[] = {
        {"Rect( 10,20  30x40 )", QVariant::Rect, QRect(10, 20, 30, 40)},
        {"rect(10,20 30X40)", QVariant::Rect, QRect(10, 20, 30, 40)},
        {"Rect( 10,20, 30x40 )", QVariant::Rect, QVariant()},
        {"Rect( -10,-20  30x40 )", QVariant::Rect, QRect(-10, -20, 30, 40)},
        {"Point( -3,4 )", QVariant::Point, QPoint(-3, 4)},
        {"Point( 3 4 )", QVariant::Point, QVariant()},
        {"Point( 1.5,-2.25 )", QVariant::PointF, QPointF(1.5, -2.25)},
        {"Rect( 1e+21,0  2x3 )", QVariant::RectF, QRectF(1e21, 0, 2, 3)},
        {" 42 ", QVariant::Int, qlonglong(42)},
        {"4.5", QVariant::Int, QVariant()},
        {"-7", QVariant::ULongLong, qlonglong(-7)},
        {"1.23457e+06", QVariant::Double, 1234570.0},
        {"abc", QVariant::Double, QVariant()},
        {" ON ", QVariant::Bool, true},
        {"Yes", QVariant::Bool, true},
        {"1", QVariant::Bool, true},
        {"no", QVariant::Bool, false},
        {"2", QVariant::Bool, QVariant()},
        {"  kept  ", QVariant::String, QStringLiteral("  kept  ")},
        {"file:///x", QVariant::Url, QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant parsed = QtUIElementAttributesTableModel::displayStringToVariant(QString::fromUtf8(c.text), c.type);
        // Checked for each row, so a text that should be refused fails the test if it parses to
        // anything at all.
        EXPECT_EQ(parsed.isValid(), c.value.isValid());
        if (c.value.isValid()) {
            EXPECT_EQ(parsed, c.value);
            // QVariant compares numbers across types, so an int 42 would equal a qlonglong 42. The
            // types are therefore compared separately.
            EXPECT_EQ(parsed.type(), c.value.type());
        }
    }
}

// The text must carry enough digits to give the number back. Six would turn 1.0 / 3.0 into
// 0.333333, which no longer compares equal. Editing relies on this, since a cell's text is parsed
// again when it is committed.
TEST(AttributeTexts, ShownNumbersReadBackAsTheSameValue)
{
    const QVariant values[] = {1234567.0, 0.1, 1.0 / 3.0, -2.5e-12, QPointF(0.1, 1e30), QRectF(-0.3, 2, 1e-5, 7)};
    for (const QVariant &value : values) {
        SCOPED_TRACE(qPrintable(value.toString()));
        const QString text = QtUIElementAttributesTableModel::variantToDisplayString(value).toString();
        // Parsed as the type the value had, so points and rectangles go through their own text
        // forms with the same precision.
        EXPECT_EQ(QtUIElementAttributesTableModel::displayStringToVariant(text, value.type()), value) << qPrintable(text);
    }
}

using AttributeTable = UIElementEditorsTest;

// The editor on a target of one element, the element's own level selected.
struct OpenEditor
{
    explicit OpenEditor(UIElementCollection *collection)
        : editor(collection, QString(), QString(), QString(), QString(), QStringLiteral("Set Offset"), QString(), true,
                 false, true, nullptr)
    {
        // Takes the first element, so the collection must hold at least one.
        editor.selectUIElement(collection->elements().first());
        // Levels count from 0 and the element itself is the last, so a hierarchy of three levels
        // selects index 2. The tests work out their level in the same way.
        editor.setIndexOfSelectedUIElementInHierarchy(collection->elements().first()->hierarchySize() - 1);
    }
    QtUIElementAttributesTableModel *model() const { return editor.attributesModel(); }
    // Rows are sorted by display name, so a test cannot know them beforehand and searches by
    // attribute name. The result is -1 when no row has that name.
    int rowOf(const QString &name) const
    {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (model()->attributeNameForRow(row) == name)
                return row;
        return -1;
    }
    // Lives and dies with this object, and with it the models the tests reach through it.
    QtUIElementEditor editor;
};

TEST_F(AttributeTable, RowsAreTheEditableAttributesSortedByDisplayName)
{
    OpenEditor open(storeTarget({NotesPoints::fileName}));
    UIElement *element = open.editor.selectedUIElement();
    const int level = element->hierarchySize() - 1;
    // With only one or two rows the comparison with the sorted list would prove little.
    ASSERT_GT(open.model()->rowCount(), 2);
    QStringList names;
    for (int row = 0; row < open.model()->rowCount(); ++row) {
        names << open.model()->attributeDisplayNameForRow(row);
        EXPECT_TRUE(QtUIElementAttributesTableModel::variantIsEditableType(open.model()->attributeValueForRow(row)));
    }
    QStringList sorted = names;
    // QString's operator< compares character codes, so "Zoom" comes before "area". A sort that
    // follows the locale would put them the other way round.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted) << "by display name, capitals first";

    element->setAttributeValueForElementAtHierarchyLevel(level, QStringLiteral("AXDescription"), QVariantList{7, 8, 9});
    // The value was set on the element behind the model's back, so the model has to be told to
    // read it again.
    open.model()->refresh();
    const QModelIndex list = open.model()->index(open.rowOf(QStringLiteral("AXDescription")), 1);
    // A list shows its first value and the number of the others: 7, 8, 9 becomes "7 + 2 more...".
    EXPECT_EQ(list.data().toString(), QStringLiteral("7 + 2 more..."));
    // A list cannot be typed as one text, so its cell is read-only.
    EXPECT_FALSE(open.model()->flags(list) & Qt::ItemIsEditable);
    EXPECT_TRUE(open.model()->attributeValueIsListAtRow(list.row()));
    // The attribute table shows no row numbers, while the other two number their rows from one, so
    // section 2 reads 3.
    EXPECT_EQ(open.model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(open.editor.listModel()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(open.editor.hierarchyModel()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("3"));
    EXPECT_EQ(open.editor.hierarchyModel()->rowCount(), element->hierarchySize());
}

TEST_F(AttributeTable, ValueEditsAreUndoableStepsAndUntouchedTextsChangeNothing)
{
    OpenEditor open(storeTarget({NotesPoints::fileName}));
    UIElement *element = open.editor.selectedUIElement();
    const int level = element->hierarchySize() - 1;
    // The two names only provide rows to work on; their values are replaced below by a fraction
    // and a whole number.
    const QString ratio = QStringLiteral("AXNumberOfCharacters");
    const QString count = QStringLiteral("AXDescription");
    element->setAttributeValueForElementAtHierarchyLevel(level, ratio, 1.0 / 3.0);
    element->setAttributeValueForElementAtHierarchyLevel(level, count, 5);
    open.model()->refresh();
    EditorActionManager *steps = open.editor.actionManager();
    // Reads from the element and not from the model, so the checks see what was really stored.
    const auto valueOf = [&](const QString &name) {
        return element->attributeValuesForElementAtHierarchyLevel(level).value(name);
    };

    for (const QString &name : {ratio, count}) {
        const QModelIndex cell = open.model()->index(open.rowOf(name), 1);
        // This is what happens when a cell is opened and left unchanged: its own text comes back.
        // The model must see that nothing changed, or merely looking at a value would add a step.
        EXPECT_FALSE(open.model()->setData(cell, cell.data(Qt::EditRole), Qt::EditRole)) << qPrintable(name);
    }
    EXPECT_TRUE(steps->isUndoQueueEmpty());
    EXPECT_EQ(valueOf(ratio), QVariant(1.0 / 3.0));

    const QModelIndex cell = open.model()->index(open.rowOf(count), 1);
    // The current value is a whole number, so the text is parsed as one: "many" is refused, and "
    // 12 " is accepted without its spaces.
    EXPECT_FALSE(open.model()->setData(cell, QStringLiteral("many"), Qt::EditRole));
    EXPECT_TRUE(open.model()->setData(cell, QStringLiteral(" 12 "), Qt::EditRole));
    EXPECT_EQ(steps->nextUndoLabel(), QStringLiteral("Set Attribute Value"));
    EXPECT_EQ(valueOf(count).toInt(), 12);

    // Undo restores the value and the selection of element and level.
    open.editor.setIndexOfSelectedUIElementInHierarchy(0);
    open.editor.undo();
    EXPECT_EQ(valueOf(count).toInt(), 5);
    EXPECT_EQ(open.editor.selectedUIElement(), element);
    EXPECT_EQ(open.editor.indexOfSelectedUIElementInHierarchy(), level);
}

TEST_F(AttributeTable, DefiningAttributesToggleAndColourUnderCustomMatching)
{
    OpenEditor open(storeTarget({NotesPoints::fileName}));
    UIElement *element = open.editor.selectedUIElement();
    const int level = element->hierarchySize() - 1;
    const int row = open.rowOf(QStringLiteral("AXRole"));
    // Without the row the index below would be invalid and the later checks would mean nothing.
    ASSERT_GE(row, 0);
    const QModelIndex name = open.model()->index(row, 0);
    const QStringList before = element->definingAttributesForElementAtHierarchyLevel(level);

    // Puts the name in twice on purpose. Removing a single occurrence would leave the attribute
    // defining after a toggle that should have turned it off.
    element->setDefiningAttributesForElementAtHierarchyLevel(level, before + QStringList{"AXRole", "AXRole"});
    open.model()->toggleAttributeAsDefining(name);
    EXPECT_FALSE(element->definingAttributesForElementAtHierarchyLevel(level).contains(QStringLiteral("AXRole")))
        << "one toggle removes every occurrence";
    open.model()->toggleAttributeAsDefining(name);
    EXPECT_EQ(element->definingAttributesForElementAtHierarchyLevel(level).count(QStringLiteral("AXRole")), 1);
    // An attribute switched on again goes to the end of the list and not back to where it was.
    EXPECT_EQ(lastOf(element->definingAttributesForElementAtHierarchyLevel(level)), QStringLiteral("AXRole"));
    EXPECT_EQ(open.editor.actionManager()->nextUndoLabel(), QStringLiteral("Toggle Defining Attribute"));

    // Asks the model anew on each call, because the colour depends on the matching method as well
    // as on the attribute.
    const auto background = [&] { return name.data(Qt::BackgroundRole).value<QBrush>().color(); };
    element->setMatchingMethod(0);
    // AXRole is defining at this point, since the second toggle put it back, but under method 0
    // that is not shown. Method 2 gives the same cell the defining colour.
    EXPECT_EQ(background(), UIConstants::regularAttributeColor);
    element->setMatchingMethod(2);
    EXPECT_EQ(background(), UIConstants::definingAttributeColor);
}

} // namespace
