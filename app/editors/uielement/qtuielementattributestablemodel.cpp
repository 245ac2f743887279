/*
 * Presents the attributes of one UI element, at one level of its hierarchy, as a table of names
 * and values. The rows are a sorted snapshot that rebuildListData takes from the element, so
 * whatever changes the element, its level or a value must rebuild them. Edits arrive as text or
 * check states in setData, are converted to the type of the row's present value and leave through
 * setAttributeValue as an action with its reverse. Which attributes are defining is not part of
 * the snapshot but asked of the element each time.
 */
#include "qtuielementattributestablemodel.h"

#include "editoractionmanager.h"
#include "functionaction.h"
#include "methodaction.h"
#include "qtuielementeditor.h"
#include "uiconstants.h"
#include "uielement.h"

#include <QApplication>
#include <QBrush>
#include <QDebug>
#include <QFont>
#include <QHeaderView>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegularExpression>

#include <algorithm>
#include <type_traits>

namespace {

// The free functions here have no tr() of their own, so they name the translation context
// themselves.
const char *const context = "QtUIElementAttributesTableModel";

QString translated(const char *text)
{
    return QCoreApplication::translate(context, text);
}

// The shortest text that reads back as the same double.
QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Coordinates may be negative; real ones may carry an exponent, as the
// shortest form of a large or small number does.
const QString integerPattern = QStringLiteral("([-+]?\\d+)");
// Only the outer parentheses capture, so each number takes exactly one group; capturedNumbers and
// its callers' size checks count on that.
const QString realPattern = QStringLiteral("([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][-+]?\\d+)?)");

// A single arg call replaces every %1, so both coordinates get the same number pattern. Spaces are
// optional and case is ignored: "point(3,-4)" reads like "Point( 3,-4 )".
QRegularExpression pointExpression(const QString &number)
{
    return QRegularExpression(QStringLiteral("^Point\\s*\\(\\s*%1\\s*,\\s*%1\\s*\\)$").arg(number),
                              QRegularExpression::CaseInsensitiveOption);
}

// Reads what variantToDisplayString writes: "Rect( 10,20  300x40 )" captures 10, 20, 300 and 40,
// in the order x, y, width, height. The space between y and the width is required, as nothing else
// separates them.
QRegularExpression rectExpression(const QString &number)
{
    return QRegularExpression(
        QStringLiteral("^Rect\\s*\\(\\s*%1\\s*,\\s*%1\\s+%1\\s*x\\s*%1\\s*\\)$").arg(number),
        QRegularExpression::CaseInsensitiveOption);
}

// The captured numbers of the whole text, or none when it does not match.
template <typename Number>
QList<Number> capturedNumbers(const QRegularExpression &expression, const QString &text)
{
    const QRegularExpressionMatch match = expression.match(text);
    QList<Number> numbers;
    if (!match.hasMatch())
        return numbers;
    for (int group = 1; group <= expression.captureCount(); ++group) {
        bool ok = false;
        const QString captured = match.captured(group);
        if constexpr (std::is_integral_v<Number>)
            numbers << captured.toInt(&ok);
        else
            numbers << captured.toDouble(&ok);
        // Digits can match the pattern and still not fit the type, such as 99999999999 for an int.
        // One such number empties the whole list, so callers see a wrong count and reject the
        // text.
        if (!ok)
            return {};
    }
    return numbers;
}

QVariant invalidValue(const char *message, const QString &text)
{
    qDebug() << message << text;
    return QVariant();
}

bool isList(const QVariant &value)
{
    return value.type() == QVariant::List || value.type() == QVariant::StringList;
}

} // namespace

QtUIElementAttributesTableModel::QtUIElementAttributesTableModel(QtUIElementEditor *editor, QObject *parent)
    : QAbstractTableModel(parent)
    , m_editor(editor)
{
}

// Decides which attributes get a row at all: rebuildListData leaves out values of other types. A
// type added here also needs a case in the conversions to and from text.
bool QtUIElementAttributesTableModel::variantIsEditableType(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QVariant::List:
    case QVariant::String:
    case QVariant::StringList:
    case QVariant::Url:
    case QVariant::Rect:
    case QVariant::RectF:
    case QVariant::Point:
    case QVariant::PointF:
        return true;
    default:
        return false;
    }
}

// Gives the text for a single value. The order of the tests matters: doubles and booleans can also
// convert to an integer, so they must be handled before the general integer test, or 2.5 would
// lose its fraction and a boolean would show as a number.
QVariant QtUIElementAttributesTableModel::variantToDisplayString(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::String:
        return value.toString();
    case QVariant::Double:
        return numberText(value.toDouble());
    case QVariant::Bool:
        return value.toBool() ? translated("Yes") : translated("No");
    default:
        break;
    }
    if (value.userType() == QMetaType::Float)
        return numberText(double(value.toFloat()));
    // Unsigned values go first because a 64-bit one above the signed maximum would come out
    // negative through toLongLong.
    if (value.type() == QVariant::UInt || value.type() == QVariant::ULongLong)
        return QString::number(value.toULongLong());
    if (value.canConvert<qlonglong>())
        return QString::number(value.toLongLong());
    switch (value.type()) {
    case QVariant::Point: {
        const QPoint p = value.toPoint();
        return QStringLiteral("Point( %1,%2 )").arg(p.x()).arg(p.y());
    }
    case QVariant::PointF: {
        const QPointF p = value.toPointF();
        return QStringLiteral("Point( %1,%2 )").arg(numberText(p.x()), numberText(p.y()));
    }
    case QVariant::Rect: {
        const QRect r = value.toRect();
        return QStringLiteral("Rect( %1,%2  %3x%4 )").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QVariant::RectF: {
        const QRectF r = value.toRectF();
        return QStringLiteral("Rect( %1,%2  %3x%4 )")
            .arg(numberText(r.x()), numberText(r.y()), numberText(r.width()), numberText(r.height()));
    }
    // Lists at the top level are summarised by displayStringForVariantOrList; this text serves a
    // list nested inside another.
    case QVariant::List:
    case QVariant::StringList:
        return translated("(Multiple values)");
    default:
        return QVariant();
    }
}

// Parses text into a value of the wanted type. Failure is an invalid QVariant, which
// setAttributeValue refuses, so a typing error leaves the stored value alone. An empty string is a
// valid String but fails for numbers, points and rectangles.
QVariant QtUIElementAttributesTableModel::displayStringToVariant(const QString &text, QVariant::Type type)
{
    switch (type) {
    case QVariant::Bool: {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("1") || t == translated("True").toLower() || t == translated("on")
            || t == translated("yes"))
            return true;
        if (t == QLatin1String("0") || t == translated("False").toLower() || t == translated("off")
            || t == translated("no"))
            return false;
        return invalidValue("Invalid attribute value for boolean:", text);
    }
    case QVariant::Double: {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok ? QVariant(value) : invalidValue("Invalid attribute value for decimal number:", text);
    }
    case QVariant::String:
        return text;
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong: {
        bool ok = false;
        // All four integer types are read as a signed 64-bit number and returned as one, so the
        // result's type can differ from the type asked for.
        const qlonglong value = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(value) : invalidValue("Invalid attribute value for integer:", text);
    }
    case QVariant::Rect: {
        const QList<int> n = capturedNumbers<int>(rectExpression(integerPattern), text);
        return n.size() == 4 ? QVariant(QRect(n[0], n[1], n[2], n[3]))
                             : invalidValue("Invalid attribute value for QRect:", text);
    }
    case QVariant::RectF: {
        const QList<double> n = capturedNumbers<double>(rectExpression(realPattern), text);
        return n.size() == 4 ? QVariant(QRectF(n[0], n[1], n[2], n[3]))
                             : invalidValue("Invalid attribute value for QRectF:", text);
    }
    case QVariant::Point: {
        const QList<int> n = capturedNumbers<int>(pointExpression(integerPattern), text);
        return n.size() == 2 ? QVariant(QPoint(n[0], n[1])) : invalidValue("Invalid attribute value for QPoint:", text);
    }
    case QVariant::PointF: {
        const QList<double> n = capturedNumbers<double>(pointExpression(realPattern), text);
        return n.size() == 2 ? QVariant(QPointF(n[0], n[1]))
                             : invalidValue("Invalid attribute value for QPointF:", text);
    }
    default:
        qDebug() << "Invalid attribute type:" << type;
        return QVariant();
    }
}

// A list shows its first item and the number of the others: three items starting with "Save" give
// "Save + 2 more...". The empty list returns early because there is no first item to read.
QString QtUIElementAttributesTableModel::displayStringForVariantOrList(const QVariant &value)
{
    if (!isList(value))
        return variantToDisplayString(value).toString();
    const QVariantList items = value.toList();
    if (items.isEmpty())
        return QString();
    return translated("%1 + %2 more...")
        .arg(variantToDisplayString(items.first()).toString())
        .arg(items.size() - 1);
}

// The level goes back to -1 because a level of the previous element means nothing for the new one.
// The table therefore stays empty until setHierarchyLevel is called, which has to come after this.
void QtUIElementAttributesTableModel::setElement(UIElement *element)
{
    beginResetModel();
    m_element = element;
    m_level = -1;
    rebuildListData();
    endResetModel();
}

void QtUIElementAttributesTableModel::setHierarchyLevel(int level)
{
    beginResetModel();
    m_level = level;
    rebuildListData();
    endResetModel();
}

void QtUIElementAttributesTableModel::refresh()
{
    beginResetModel();
    rebuildListData();
    endResetModel();
}

// Takes a fresh snapshot from the element. It sends no model signals itself: the callers that may
// change the number of rows wrap it in a reset, and setAttributeValue reports the changed cell
// afterwards.
void QtUIElementAttributesTableModel::rebuildListData()
{
    m_rows.clear();
    if (!m_element || m_level < 0)
        return;
    const QMap<QString, QVariant> attributes = m_element->attributeValuesForElementAtHierarchyLevel(m_level);
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        if (!variantIsEditableType(it.value()))
            continue;
        m_rows.append({it.key(), UIElement::attributeDisplayName(it.key()), it.value(),
                       UIElement::attributeHasBooleanValue(it.key())});
    }
    // Sorting by name and not by value keeps a row in place when its value is edited. Rows with
    // equal display names stay in the order of their attribute names, as the map is walked in key
    // order and the sort is stable.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const AttributeRow &a, const AttributeRow &b) { return a.displayName < b.displayName; });
}

int QtUIElementAttributesTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_element ? 0 : m_rows.size();
}

int QtUIElementAttributesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

// Boolean rows return no text in the value column, only a check state, so the cell shows a check
// box without "Yes" or "No" beside it. The row accessors return empty values for a row out of
// range.
QVariant QtUIElementAttributesTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_element)
        return QVariant();
    const int row = index.row();
    const bool valueColumn = index.column() == 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!valueColumn)
            return attributeDisplayNameForRow(row);
        if (attributeValueIsBooleanAtRow(row))
            return QVariant();
        return displayStringForVariantOrList(attributeValueForRow(row));
    case Qt::CheckStateRole:
        if (valueColumn && attributeValueIsBooleanAtRow(row))
            return attributeValueForRow(row).toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::BackgroundRole:
        // Defining attributes stand out only while the element's matching method is 2; otherwise
        // both columns use the regular colour.
        return QBrush(m_element->matchingMethod() == 2 && attributeIsDefiningAtRow(row)
                          ? UIConstants::definingAttributeColor
                          : UIConstants::regularAttributeColor);
    default:
        return QVariant();
    }
}

// Lists get no editable flag, since one line of text cannot be turned back into several values.
// Booleans are toggled by their check box instead of opening an editor.
Qt::ItemFlags QtUIElementAttributesTableModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (index.column() != 1 || attributeValueIsListAtRow(index.row()))
        return base;
    if (attributeValueIsBooleanAtRow(index.row()))
        return base | Qt::ItemIsUserCheckable;
    return base | Qt::ItemIsEditable;
}

QVariant QtUIElementAttributesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::FontRole) {
        QFont font = QApplication::font("QHeaderView");
        font.setPointSizeF(font.pointSizeF() - 3);
        return font;
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QString();
    return section == 0 ? tr("Attribute Name") : tr("Value");
}

// Brings both kinds of edit to text and parses that by the type of the row's current value, so
// editing does not turn a point into a string. A check state is reduced to a boolean first:
// Unchecked is 0 and gives false, Checked is 2 and gives true. Returns false when the text does
// not parse or the value is unchanged.
bool QtUIElementAttributesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_element || index.column() != 1 || !isValidRow(index.row()))
        return false;
    if (role != Qt::EditRole && role != Qt::CheckStateRole)
        return false;
    const QVariant given = role == Qt::CheckStateRole ? QVariant(value.toInt() != 0) : value;
    const QVariant converted = displayStringToVariant(given.toString(), m_rows.at(index.row()).value.type());
    return setAttributeValue(index, converted);
}

QString QtUIElementAttributesTableModel::attributeNameForRow(int row) const
{
    return isValidRow(row) ? m_rows.at(row).name : QString();
}

QString QtUIElementAttributesTableModel::attributeDisplayNameForRow(int row) const
{
    return isValidRow(row) ? m_rows.at(row).displayName : QString();
}

QVariant QtUIElementAttributesTableModel::attributeValueForRow(int row) const
{
    return isValidRow(row) ? m_rows.at(row).value : QVariant();
}

bool QtUIElementAttributesTableModel::attributeValueIsBooleanAtRow(int row) const
{
    return isValidRow(row) && m_rows.at(row).isBoolean;
}

bool QtUIElementAttributesTableModel::attributeValueIsListAtRow(int row) const
{
    return isValidRow(row) && isList(m_rows.at(row).value);
}

// Asks the element on each call instead of keeping the answer in the row, which is why toggling
// needs no rebuild.
bool QtUIElementAttributesTableModel::attributeIsDefiningAtRow(int row) const
{
    return m_element && isValidRow(row)
        && m_element->definingAttributesForElementAtHierarchyLevel(m_level).contains(m_rows.at(row).name);
}

QString QtUIElementAttributesTableModel::uiElementAppId() const
{
    return m_element ? m_element->applicationId() : QString();
}

// The common end of in-place edits and the dialog of several values. An invalid or equal value
// returns false before an action is made, so confirming a cell without changing it leaves no step
// to undo.
bool QtUIElementAttributesTableModel::setAttributeValue(const QModelIndex &index, QVariant value)
{
    EditorActionManager *manager = actionManager();
    if (!m_element || index.column() != 1 || !isValidRow(index.row()) || !manager)
        return false;
    // A copy, not a reference: rebuildListData clears the rows below, and the undo function still
    // needs the old value later. The functions capture the element, level, name and values by
    // copy, so selecting another element in the table does not redirect an undo.
    const AttributeRow row = m_rows.at(index.row());
    if (!value.isValid() || value == row.value)
        return false;
    UIElement *element = m_element;
    const int level = m_level;
    // The untyped setter stores every value type as it is, also on undo.
    manager->executeAction(
        new FunctionAction(
            element, [=] { element->setAttributeValueForElementAtHierarchyLevel(level, row.name, value); },
            [=] { element->setAttributeValueForElementAtHierarchyLevel(level, row.name, row.value); }),
        tr("Set Attribute Value"),
        m_editor->getUIStateRetriever(QtUIElementEditor::SelectedElementState
                                      | QtUIElementEditor::SelectedHierarchyRowState));
    // The value is read back from the element, so the table shows what was stored there rather
    // than what was typed. The signal must follow the rebuild, or views would fetch the old value.
    rebuildListData();
    emit dataChanged(index, index);
    return true;
}

// Adds the attribute to the defining ones or removes it, as a step that carries both whole lists.
// With "a" and "b" defining, toggling "b" sets only "a", and the reverse call sets "a" and "b"
// again in their old order.
void QtUIElementAttributesTableModel::toggleAttributeAsDefining(const QModelIndex &index)
{
    EditorActionManager *manager = actionManager();
    if (!m_element || !isValidRow(index.row()) || !manager)
        return;
    const QString name = m_rows.at(index.row()).name;
    const QStringList old = m_element->definingAttributesForElementAtHierarchyLevel(m_level);
    QStringList changed = old;
    if (old.contains(name))
        changed.removeAll(name);
    else
        changed.append(name);
    manager->executeAction(new MethodAction(m_element, "setDefiningAttributesForElementAtHierarchyLevel", m_level,
                                            changed, "setDefiningAttributesForElementAtHierarchyLevel", m_level, old),
                           tr("Toggle Defining Attribute"),
                           m_editor->getUIStateRetriever(QtUIElementEditor::SelectedElementState
                                                         | QtUIElementEditor::SelectedHierarchyRowState));
    // Both cells are reported because the background colour marks the name as well as the value.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 1));
}

// Null when there is no editor; the editing methods then change nothing.
EditorActionManager *QtUIElementAttributesTableModel::actionManager() const
{
    return m_editor ? m_editor->actionManager() : nullptr;
}
