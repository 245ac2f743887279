// The attribute view of a recorded level, its display names and the texts
// that describe a recorded element.

#include "uielement_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>

namespace {

// Turns a recorded level into name/value pairs, takes changes to those pairs back, and puts levels
// into words. A level holds its data in two places, its members and m_attributes, and in the
// attribute view an m_attributes entry wins over the member of the same name. When a property is
// given a list of values, the property gets the first and m_attributes the whole list. The
// descriptions read the members alone and follow m_parentElement up to the level that has no
// parent, which stands for the application.
const QString kApplicationRole = QStringLiteral("AXApplication");

// QVariant::toList() converts both of these types, so callers can treat a QStringList like a
// QVariantList once this returns true.
bool isListValue(const QVariant &value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

// Only these three attributes differ in name from their Qt property. Others pass through
// unchanged, so "childIndex" is looked up as the property "childIndex".
QString propertyNameForAttribute(const QString &name)
{
    if (name == QLatin1String("AXRole"))
        return QStringLiteral("role");
    if (name == QLatin1String("AXRoleDescription"))
        return QStringLiteral("roleDescription");
    if (name == QLatin1String("AXTitle"))
        return QStringLiteral("title");
    return name;
}

QString invalidElementText()
{
    return QStringLiteral("< %1 >").arg(UIElement_p::tr("Invalid UI element"));
}

} // namespace

// Starts from m_attributes and fills the gaps from the members, so a list stored for "childIndex"
// is returned whole instead of the single m_childIndex. The map is a copy, and changing it does
// not change the level.
QMap<QString, QVariant> UIElement_p::attributeValuesForElementAtHierarchyLevel(int level) const
{
    const UIElement_p *l = levelAt(level);
    if (!l)
        return {};
    // Both conditions are needed: an application role further down the chain still gets the
    // ordinary view. The root shows only what identifies the application, not its position or
    // rect.
    if (!l->m_parentElement && l->m_role == kApplicationRole)
        return {{QStringLiteral("bundleId"), l->m_bundleId}, {QStringLiteral("processName"), l->m_processName}};
    QMap<QString, QVariant> values = l->m_attributes;
    // An empty title adds no entry, so the key's absence means that no title was recorded.
    if (!l->m_title.isEmpty() && !values.contains(QStringLiteral("AXTitle")))
        values.insert(QStringLiteral("AXTitle"), l->m_title);
    const std::pair<QString, QVariant> own[] = {
        {QStringLiteral("childIndex"), l->m_childIndex},
        {QStringLiteral("matchingRoleChildIndex"), l->m_matchingRoleChildIndex},
        {QStringLiteral("childCount"), l->m_childCount},
        {QStringLiteral("localRect"), l->m_localRect},
    };
    for (const auto &entry : own) {
        if (!values.contains(entry.first))
            values.insert(entry.first, entry.second);
    }
    return values;
}

// Writes to the property, to m_attributes, or to both, depending on where the name is known. For
// example, "AXTitle" with the list "Save", "Save As" sets the title property to "Save" and stores
// both texts under "AXTitle", where the search finds them as alternatives.
void UIElement_p::setAttributeValueForElementAtHierarchyLevel(int level, const QString &name, const QVariant &value)
{
    UIElement_p *l = levelAt(level);
    if (!l)
        return;
    const QByteArray property = propertyNameForAttribute(name).toUtf8();
    QVariant stored = value;
    bool severalValues = false;
    if (isListValue(value)) {
        // An empty list has no first element to give the property, so it is replaced by an empty
        // string and then handled as a single value.
        severalValues = !value.toList().isEmpty();
        if (!severalValues)
            stored = QString(QLatin1String(""));
    }
    bool applied = false;
    // setProperty() with an undeclared name would quietly create a dynamic property, so the name
    // is checked first and an unknown one can reach the warning below.
    if (l->metaObject()->indexOfProperty(property.constData()) >= 0) {
        if (severalValues) {
            l->setProperty(property.constData(), stored.toList().first());
            // The property can hold just one value, so the full list goes into the map even if the
            // name had no entry there before.
            l->m_attributes.insert(name, stored);
        } else {
            l->setProperty(property.constData(), stored);
        }
        applied = true;
    }
    // Keeps an existing entry in step with the property. If a list is replaced by the single value
    // 3, a stale list left here would still win in the attribute view and in childIndexValues(). A
    // name with neither property nor entry is not added.
    if (l->m_attributes.contains(name)) {
        l->m_attributes.insert(name, stored);
        applied = true;
    }
    if (!applied)
        qWarning() << "Tried to set invalid attribute name on UI element:" << name;
}

// The table holds untranslated source texts: QT_TR_NOOP only marks them for extraction, and tr()
// translates at each call, so the result follows the translator installed at that time.
QString UIElement_p::attributeDisplayName(const QString &name)
{
    static QHash<QString, const char *> names;
    if (names.isEmpty()) {
        names = {
            {"childIndex", QT_TR_NOOP("Sibling order")},
            {"matchingRoleChildIndex", QT_TR_NOOP("Sibling type order")},
            {"childCount", QT_TR_NOOP("Number of children")},
            {"localRect", QT_TR_NOOP("Local rect")},
            {"bundleId", QT_TR_NOOP("Bundle ID")},
            {"processName", QT_TR_NOOP("Process name")},
            {"AXRole", QT_TR_NOOP("Element type")},
            {"AXSubrole", QT_TR_NOOP("Element subtype")},
            {"AXRoleDescription", QT_TR_NOOP("Type description")},
            {"AXHelp", QT_TR_NOOP("Help")},
            {"AXTitle", QT_TR_NOOP("Title")},
            {"AXValue", QT_TR_NOOP("Value")},
            {"AXValueDescription", QT_TR_NOOP("Value description")},
            {"AXMinValue", QT_TR_NOOP("Minimum value")},
            {"AXMaxValue", QT_TR_NOOP("Maximum value")},
            {"AXValueIncrement", QT_TR_NOOP("Value increment")},
            {"AXAllowedValues", QT_TR_NOOP("Allowed values")},
            {"AXPlaceholderValue", QT_TR_NOOP("Placeholder value")},
            {"AXEnabled", QT_TR_NOOP("Enabled")},
            {"AXElementBusy", QT_TR_NOOP("Element busy")},
            {"AXFocused", QT_TR_NOOP("Focused")},
            {"AXPosition", QT_TR_NOOP("Position in parent")},
            {"AXSize", QT_TR_NOOP("Size")},
            {"AXOrientation", QT_TR_NOOP("Orientation")},
            {"AXDescription", QT_TR_NOOP("Description")},
            {"AXText", QT_TR_NOOP("Text")},
            {"AXVisibleText", QT_TR_NOOP("Visible text")},
            {"AXIsEditable", QT_TR_NOOP("Is editable")},
            {"AXIdentifier", QT_TR_NOOP("Identifier")},
            {"AXFrontmost", QT_TR_NOOP("Frontmost")},
            {"AXSelectedText", QT_TR_NOOP("Selected text")},
            {"AXNumberOfCharacters", QT_TR_NOOP("Number of characters")},
            {"AXMain", QT_TR_NOOP("Main")},
            {"AXMinimized", QT_TR_NOOP("Minimized")},
            {"AXModal", QT_TR_NOOP("Modal")},
            {"AXEdited", QT_TR_NOOP("Edited")},
            {"AXValueWraps", QT_TR_NOOP("Value wraps")},
            {"AXTabs", QT_TR_NOOP("Tabs")},
            {"AXFilename", QT_TR_NOOP("Filename")},
            {"AXExpanded", QT_TR_NOOP("Expanded")},
            {"AXSelected", QT_TR_NOOP("Selected")},
            {"AXDocument", QT_TR_NOOP("Document")},
            {"AXContents", QT_TR_NOOP("Contents")},
            {"AXURL", QT_TR_NOOP("URL")},
            {"AXLabelValue", QT_TR_NOOP("Label value")},
            {"AXRows", QT_TR_NOOP("Rows")},
            {"AXVisibleRows", QT_TR_NOOP("Visible rows")},
            {"AXSelectedRows", QT_TR_NOOP("Selected rows")},
            {"AXColumns", QT_TR_NOOP("Columns")},
            {"AXIndex", QT_TR_NOOP("Index")},
            {"AXUnits", QT_TR_NOOP("Units")},
            {"AXUnitDescription", QT_TR_NOOP("Units description")},
            {"AXIsApplicationRunning", QT_TR_NOOP("Is application running")},
            {"AXRowCount", QT_TR_NOOP("Row count")},
            {"AXColumnCount", QT_TR_NOOP("Column count")},
            {"AXFullScreen", QT_TR_NOOP("Full screen")},
            {"AXDisclosing", QT_TR_NOOP("Disclosing")},
            {"AXDisclosureLevel", QT_TR_NOOP("Disclosure level")},
            {"AXInsertionPointLineNumber", QT_TR_NOOP("Insertion point line number")},
            {"AXHidden", QT_TR_NOOP("Hidden")},
        };
    }
    // An unlisted name yields a null pointer, and the raw attribute name is returned untranslated.
    const char *text = names.value(name);
    return text ? tr(text) : name;
}

// Decides by the exact name alone and does not look at a stored value.
bool UIElement_p::attributeHasBooleanValue(const QString &name)
{
    static QSet<QString> booleans;
    if (booleans.isEmpty()) {
        booleans = {"AXEnabled", "AXElementBusy", "AXFocused", "AXMain", "AXMinimized", "AXModal", "AXExpanded",
                    "AXSelected", "AXIsApplicationRunning", "AXIsEditable", "AXFrontmost", "AXHidden",
                    "AXFullScreen", "AXDisclosing"};
    }
    return booleans.contains(name);
}

// With all flags set, target type "group", role description "button", title "OK" and application
// "Mail" give: group containing button: "OK" - Mail. A null element ignores the flags.
QString UIElement_p::shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const
{
    if (m_null)
        return tr("< Invalid UI element >");
    QString text;
    if (withTargetType && !m_targetType.isEmpty())
        text += tr("%1 containing").arg(m_targetType) + QLatin1Char(' ');
    const QString quotedTitle = QLatin1Char('"') + m_title + QLatin1Char('"');
    // Without the role description the quotes are kept even around an empty title, while with it
    // an untitled element shows the description alone.
    if (!withRoleDescription)
        text += quotedTitle;
    else if (m_title.isEmpty())
        text += m_roleDescription;
    else
        text += m_roleDescription + QLatin1String(": ") + quotedTitle;
    if (withApplication)
        text += QLatin1String(" - ") + m_applicationName;
    return text;
}

// A level that levelAt() does not find gives an empty string, unlike a null level, which gives the
// invalid-element text.
QString UIElement_p::shortDescriptionOfElementAtHierarchyLevel(int level, bool withRoleDescription,
                                                              bool withApplication, bool withTargetType) const
{
    const UIElement_p *l = levelAt(level);
    return l ? l->shortDescription(withRoleDescription, withApplication, withTargetType) : QString();
}

// Walks from this level upwards and prepends, so the parts end up ordered from the application
// down. Callers pass an empty list, since entries already in it would end up after the new ones.
void UIElement_p::hierarchyDescriptionParts(QStringList &parts) const
{
    // Ends the walk if the parent pointers form a cycle, in which case no application name is
    // added.
    QSet<const UIElement_p *> seen;
    for (const UIElement_p *level = this; level && !seen.contains(level); level = level->m_parentElement) {
        seen.insert(level);
        if (level->m_null) {
            // One null level makes the whole path meaningless, so the parts gathered so far are
            // replaced, not extended.
            parts = QStringList{invalidElementText()};
            return;
        }
        if (!level->m_parentElement) {
            parts.prepend(level->m_applicationName);
            return;
        }
        parts.prepend(level->m_title.isEmpty()
                          ? level->m_roleDescription
                          : level->m_roleDescription + QLatin1String(": \"") + level->m_title + QLatin1Char('"'));
    }
}

// An untitled button in the window "Inbox" of Mail gives: Mail > window: "Inbox" > button. The
// target type prefix comes from this level only.
QString UIElement_p::hierarchyDescription() const
{
    QStringList parts;
    hierarchyDescriptionParts(parts);
    const QString prefix = m_targetType.isEmpty() ? QString() : tr("%1 containing").arg(m_targetType) + QLatin1Char(' ');
    return prefix + parts.join(QStringLiteral(" > "));
}

QString UIElement_p::htmlHierarchyDescription() const
{
    // Returns early without the span and the target type prefix. A null ancestor is not caught
    // here: its text arrives through the parts and is escaped with them.
    if (m_null)
        return QStringLiteral("&lt; %1 &gt;").arg(tr("Invalid UI element").toHtmlEscaped());
    // The parts are other applications' texts: escaped, so that they show as
    // text and never as markup.
    QStringList parts;
    hierarchyDescriptionParts(parts);
    for (QString &part : parts)
        part = part.toHtmlEscaped();
    const QString prefix = m_targetType.isEmpty()
        ? QString()
        : (tr("%1 containing").arg(m_targetType) + QLatin1Char(' ')).toHtmlEscaped();
    // The separator is joined in after the escaping, so its bold tags remain markup.
    return QStringLiteral("<span>") + prefix + parts.join(QStringLiteral(" <b>&gt;</b> ")) + QStringLiteral("</span>");
}
