/*
 * Edits a set of values as rows of text and turns them back into one QVariant. The constructor
 * splits the incoming value into rows of one type and values of other types, which stay out of
 * sight; value() parses the rows again and appends the hidden ones. Text enters a row by typing,
 * from translations of the selected row, or from an element picked on screen. A pick runs while
 * m_highlighter is set: keystrokes are intercepted, the dialog is disabled, and accepting,
 * cancelling or destroying the dialog must end the interception.
 */
#include "qtuielementattributevalueeditor.h"

#include "applicationmanager.h"
#include "elementhighlighters.h"
#include "eventfiltering.h"
#include "pickingkeystrokes.h"
#include "platform.h"
#include "qtfixedmenupushbutton.h"
#include "qtuielementattributestablemodel.h"
#include "uielement.h"
#include "uiutilities.h"
#include "windowplacement.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

QString displayText(const QVariant &value)
{
    return QtUIElementAttributesTableModel::variantToDisplayString(value).toString();
}

} // namespace

QtUIElementAttributeValueEditor::QtUIElementAttributeValueEditor(const QVariant &value, const QString &attributeName,
                                                                 const QString &applicationId, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QtUIElementAttributeValueEditor)
    , m_attributeName(attributeName)
    , m_applicationId(applicationId)
{
    ui->setupUi(this);
    keepWithinScreen(this);
    connect(ui->valueListWidget, &QListWidget::itemSelectionChanged, this,
            &QtUIElementAttributeValueEditor::refreshEnabled);
    QVariantList values;
    // The first element of a list decides the type being edited. For the list "a", 3, "b" that
    // type is String: "a" and "b" become rows, while 3 goes to m_otherTypedValues and comes back
    // at the end in value(). An empty list is edited as strings.
    if (value.type() == QVariant::List || value.type() == QVariant::StringList) {
        const QVariantList all = value.toList();
        m_valueType = all.isEmpty() ? QVariant::String : all.first().type();
        for (const QVariant &element : all) {
            if (element.type() == m_valueType)
                values << element;
            else
                m_otherTypedValues << element;
        }
    } else {
        values << value;
        m_valueType = value.type();
    }
    // A value with no text form yields an empty string here, so like an empty text it gets no row.
    for (const QVariant &element : qAsConst(values)) {
        const QString text = displayText(element);
        if (!text.isEmpty())
            addItem(text);
    }
    refreshEnabled();
}

QtUIElementAttributeValueEditor::~QtUIElementAttributeValueEditor()
{
    // Closing the dialog in the middle of a pick would otherwise leave the keystrokes intercepted
    // for a receiver that no longer exists. The highlighter itself is a child of the dialog and
    // goes with it.
    if (m_highlighter)
        endInterceptingKeystrokes();
    delete m_infoWindow.data();
    delete ui;
}

void QtUIElementAttributeValueEditor::addItem(const QString &text)
{
    // The text and its role are set before the item joins the list, so
    // on_valueListWidget_itemChanged() does not run for them. List items are not editable by
    // default, hence the explicit flags.
    auto *item = new QListWidgetItem(text);
    item->setData(lastParsedTextRole, text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    ui->valueListWidget->addItem(item);
}

QVariant QtUIElementAttributeValueEditor::value() const
{
    const QListWidget *list = ui->valueListWidget;
    QVariantList values;
    // Rows are read in their current order. When there are several, one that does not parse is
    // left out: two rows of which one parses give a single plain value, not a list of one.
    for (int row = 0; row < list->count(); ++row) {
        const QVariant parsed =
            QtUIElementAttributesTableModel::displayStringToVariant(list->item(row)->text(), m_valueType);
        // A single entry that does not parse makes the whole value invalid.
        if (parsed.isValid() || (list->count() == 1 && m_otherTypedValues.isEmpty()))
            values << parsed;
    }
    values += m_otherTypedValues;
    // No values at all gives a valid empty string, which a caller can tell apart from the invalid
    // value of a lone entry that does not parse.
    if (values.isEmpty())
        return QString();
    if (values.size() == 1)
        return values.first();
    return values;
}

void QtUIElementAttributeValueEditor::refreshEnabled()
{
    const int selected = ui->valueListWidget->selectedItems().size();
    // Removing is barred when the whole list is selected, so one entry remains: of three rows, one
    // or two can be removed at once, but not three.
    ui->removeButton->setEnabled(selected > 0 && selected < ui->valueListWidget->count());
    ui->addTranslationsButton->setEnabled(selected == 1);
}

void QtUIElementAttributeValueEditor::on_addButton_clicked()
{
    addItem(QString());
    QListWidgetItem *item = ui->valueListWidget->item(ui->valueListWidget->count() - 1);
    // The new row becomes the only selected one before its editor opens, so the buttons already
    // refer to it.
    ui->valueListWidget->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    ui->valueListWidget->editItem(item);
}

void QtUIElementAttributeValueEditor::on_removeButton_clicked()
{
    // Deleting an item also takes it out of its list widget. selectedItems() returned a separate
    // list, so the deletions do not disturb the iteration.
    qDeleteAll(ui->valueListWidget->selectedItems());
    refreshEnabled();
}

void QtUIElementAttributeValueEditor::on_valueListWidget_itemChanged(QListWidgetItem *item)
{
    const QVariant parsed = QtUIElementAttributesTableModel::displayStringToVariant(item->text(), m_valueType);
    // Both branches change the item, which would emit itemChanged again and re-enter this slot.
    // With a numeric type and "12" as the last good text, typing "abc" puts "12" back.
    const QSignalBlocker blocker(ui->valueListWidget);
    if (parsed.isValid())
        item->setData(lastParsedTextRole, item->text());
    else
        item->setText(item->data(lastParsedTextRole).toString());
}

void QtUIElementAttributeValueEditor::informLater(const QString &text) const
{
    // The timer's context is the application manager, not this dialog, and the text is captured by
    // value, so the message still appears if the dialog is gone by then.
    QTimer::singleShot(0, ApplicationManager::get(),
                       [text] { ApplicationManager::get()->displayInfoDialog(text, QString()); });
}

void QtUIElementAttributeValueEditor::on_addTranslationsButton_clicked()
{
    const QList<QListWidgetItem *> selected = ui->valueListWidget->selectedItems();
    if (selected.size() != 1)
        return;
    const QString search = selected.first()->text().trimmed();
    QSet<QString> translations = findTranslationsOfStringForApplicationWithID(search, m_applicationId);
    // The searched text may be among its own translations. It is removed first so that "none
    // found" and, further down, "all already in the list" remain separate answers.
    translations.remove(search);
    if (translations.isEmpty()) {
        ApplicationManager::get()->displayInfoDialog(tr("Could not find any translations for: \"%1\"").arg(search),
                                                     QString());
        return;
    }
    for (int row = 0; row < ui->valueListWidget->count(); ++row)
        translations.remove(ui->valueListWidget->item(row)->text());
    if (translations.isEmpty()) {
        ApplicationManager::get()->displayInfoDialog(
            tr("All translations for \"%1\" are already in the list.").arg(search), QString());
        return;
    }
    // A set has no fixed order; sorting makes the order of the added rows predictable.
    QStringList sorted = translations.values();
    std::sort(sorted.begin(), sorted.end());
    for (const QString &text : qAsConst(sorted))
        addItem(text);
}

// ---- Picking a value on screen ----

void QtUIElementAttributeValueEditor::on_addValueFromUIElementButton_clicked()
{
    delete m_highlighter.data();
    m_highlighter = new QtUIElementHighlighter(QString(), false, false, this);
    // The slot is given as a string, so renaming it or changing its parameter types here and not
    // there is not caught when compiling.
    beginInterceptingKeystrokes(this, SLOT(receiveKeystrokeWhileSettingUIElement(long, Qt::KeyboardModifiers)),
                                PickingKeystrokes::acceptCancelAndMove());
    showInstructions(tr("Move the mouse cursor over the UI element with the attribute whose value you want to add. "
                        "Press {ACCEPT} to select it, or press {CANCEL} to cancel."));
}

void QtUIElementAttributeValueEditor::receiveKeystrokeWhileSettingUIElement(long nativeKeycode,
                                                                            Qt::KeyboardModifiers modifiers)
{
    if (!m_highlighter)
        return;
    const QString keystroke = nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned(nativeKeycode), modifiers);
    // The two move keystrokes change the highlighted level and keep the pick going. Any other
    // keystroke that arrives ends it, and only an accepting one adds a value first.
    if (keystroke == PickingKeystrokes::moveUp()) {
        m_highlighter->moveUpHierarchy();
        return;
    }
    if (keystroke == PickingKeystrokes::moveDown()) {
        m_highlighter->moveDownHierarchy();
        return;
    }
    if (PickingKeystrokes::accepts(keystroke))
        addAttributeValueFromSelectedUIElement();
    // The value has to be read before this point, as the pointer is cleared at once and
    // isPicking() turns false, while the highlighter object lives until the event loop deletes it.
    m_highlighter->deleteLater();
    m_highlighter = nullptr;
    endInterceptingKeystrokes();
    hideInstructions();
    refreshEnabled();
}

void QtUIElementAttributeValueEditor::addAttributeValueFromSelectedUIElement()
{
    if (!m_highlighter)
        return;
    UIElement element;
    m_highlighter->selectedUIElement(&element);
    if (element.isNull())
        return;
    QVariant found;
    // The search starts at the highest level number and stops at the first usable value. With a
    // hierarchy of four it tries levels 3, 2, 1 and 0; an empty string does not count, so a lower
    // level can still supply the value.
    for (int level = element.hierarchySize() - 1; level >= 0 && !found.isValid(); --level) {
        const QVariant candidate = element.attributeValuesForElementAtHierarchyLevel(level).value(m_attributeName);
        if (candidate.isValid() && (candidate.type() != QVariant::String || !candidate.toString().isEmpty()))
            found = candidate;
    }
    const QString name = UIElement::attributeDisplayName(m_attributeName);
    if (!found.isValid()) {
        informLater(tr("The selected UI element does not have the attribute \"%1\".").arg(name));
        return;
    }
    const QVariant text = QtUIElementAttributesTableModel::variantToDisplayString(found);
    if (!text.isValid())
        informLater(tr("The selected UI element had an invalid value for the attribute \"%1\".").arg(name));
    else if (text.toString().isEmpty())
        informLater(tr("The selected UI element had an empty value for the attribute \"%1\".").arg(name));
    else
        addItem(text.toString());
}

// ---- Instructions ----

void QtUIElementAttributeValueEditor::createInfoWindow(QString text)
{
    PickingKeystrokes::showInfoWindow(m_infoWindow, text, this);
}

void QtUIElementAttributeValueEditor::destroyInfoWindow()
{
    PickingKeystrokes::dismissInfoWindow(m_infoWindow);
}

void QtUIElementAttributeValueEditor::showInstructions(QString instructions)
{
    createInfoWindow(PickingKeystrokes::substituted(instructions));
    // The list and buttons take no input until hideInstructions() enables the dialog again;
    // meanwhile the pick is driven by the intercepted keystrokes.
    setEnabled(false);
}

void QtUIElementAttributeValueEditor::hideInstructions()
{
    destroyInfoWindow();
    setEnabled(true);
}
