// Option binding: every option widget of every page is tied to one named
// option of the selected action; each user edit becomes one undo step, and
// the panel shows the action's page, refreshed from its options.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "applicationmanager.h"
#include "columnresizer.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "geometryhelpers.h"
#include "methodaction.h"
#include "propertyaction.h"
#include "qcolorbutton.h"
#include "qtcustomundodoublespinbox.h"
#include "qtcustomundolineedit.h"
#include "qtcustomundoplaintextedit.h"
#include "qtcustomundospinbox.h"
#include "qtuielementpicker.h"
#include "uiconstants.h"
#include "updatepauser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>

namespace {

// Keys of the dynamic properties that connect a widget to its option. The setup functions write
// the option name and undo label onto the bound object. The edit slots read them back from
// sender(), and a page refresh uses the option name to find the value to show. One slot per widget
// type can therefore serve every page.
const char *const actionOptionProperty = "actionOption";
const char *const actionDescriptionProperty = "actionDescription";
const char *const buttonGroupValueProperty = "buttonGroupValue";
const char *const comboBoxProperty = "comboBox";

} // namespace

// ---- Binding ----

void QtMacroEditorWindow::bind(QObject *object, const QString &kind, const QString &option,
                               const QString &description)
{
    // The kind has to equal the action's name(), because refreshActionOptionUIValues() looks the
    // list up under that name. A widget filed under another key would still send edits but would
    // not be filled when its page is shown.
    actionOptionWidgets[kind].append(object);
    object->setProperty(actionOptionProperty, option);
    object->setProperty(actionDescriptionProperty, description);
}

// Shared by both spin box types, whose editUpdated signals differ in argument type, hence the slot
// parameter. Each editUpdated feeds the open-ended undo step, and editingFinished closes it so
// that the next edit starts a step of its own. For example, a change from 5 to 6 arrives as
// editUpdated(5, 6) and is stored as setOption(option, 6), with setOption(option, 5) as its undo.
template <typename SpinBox, typename Slot>
void QtMacroEditorWindow::setupOpenEndedSpinBox(SpinBox *box, const QString &kind, const QString &option,
                                                const QString &description, Slot slot)
{
    bind(box, kind, option, description);
    connect(box, &SpinBox::editUpdated, this, slot);
    connect(box, &QAbstractSpinBox::editingFinished, this,
            &QtMacroEditorWindow::closeOpenEndedActionInCurrentActionManager);
}

void QtMacroEditorWindow::setupDoubleSpinBox(QtCustomUndoDoubleSpinBox *box, const QString &kind,
                                             const QString &option, const QString &description)
{
    setupOpenEndedSpinBox(box, kind, option, description, &QtMacroEditorWindow::doubleSpinBoxEditUpdated);
}

void QtMacroEditorWindow::setupSpinBox(QtCustomUndoSpinBox *box, const QString &kind, const QString &option,
                                       const QString &description)
{
    setupOpenEndedSpinBox(box, kind, option, description, &QtMacroEditorWindow::spinBoxEditUpdated);
}

void QtMacroEditorWindow::setupCheckBox(QCheckBox *box, const QString &kind, const QString &option,
                                        const QString &description)
{
    bind(box, kind, option, description);
    // clicked is emitted for user clicks and not for setChecked(), so writing the value during a
    // refresh does not come back as an edit. toggled would fire in both cases.
    connect(box, &QCheckBox::clicked, this, &QtMacroEditorWindow::checkBoxClicked);
}

void QtMacroEditorWindow::setupComboBox(QComboBox *box, const QString &kind, const QString &option,
                                        const QString &description)
{
    bind(box, kind, option, description);
    // activated is emitted when the user picks a row, even the current one, and not for
    // setCurrentIndex(). A refresh can therefore move the selection without creating an undo step.
    connect(box, QOverload<int>::of(&QComboBox::activated), this, &QtMacroEditorWindow::comboBoxActivated);
    // Text typed into an editable box that inserts no new items does not reach the option through
    // activated alone, so the end of typing is handled as well. The inner line edit is the sender
    // then, so it carries a pointer back to its box. Editability and insert policy are tested
    // once, here, and must be set before this call.
    if (box->isEditable() && box->insertPolicy() == QComboBox::NoInsert && box->lineEdit()) {
        box->lineEdit()->setProperty(comboBoxProperty, QVariant::fromValue(box));
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, &QtMacroEditorWindow::comboBoxEditingFinished);
    }
}

void QtMacroEditorWindow::setupColorButton(QColorButton *button, const QString &kind, const QString &option,
                                           const QString &description)
{
    // A colour edit spans three signals: the opening of the dialog records which action is being
    // edited, and either the final colour or a cancel consumes that record.
    bind(button, kind, option, description);
    connect(button, &QColorButton::dialogAboutToShow, this, &QtMacroEditorWindow::colorDialogAboutToShow);
    connect(button, &QColorButton::colorFinalized, this, &QtMacroEditorWindow::colorButtonColorFinalized);
    connect(button, &QColorButton::canceled, this, &QtMacroEditorWindow::colorDialogCanceled);
}

void QtMacroEditorWindow::setupLineEditOrTextEdit(QObject *widget, const QString &kind, const QString &option,
                                                  const QString &description, bool integerValidator)
{
    bind(widget, kind, option, description);
    // The widget is passed as a plain QObject because line edits and text edits share no base
    // class that declares these signals. The string form of connect resolves them by signature at
    // run time, so renaming a signal or slot still compiles and fails only with a runtime warning.
    connect(widget, SIGNAL(editUpdated(QString, QString)), this, SLOT(textEditUpdated(QString, QString)));
    connect(widget, SIGNAL(editingFinished()), this, SLOT(closeOpenEndedActionInCurrentActionManager()));
    if (!integerValidator)
        return;
    // The validator is a child of the edit and is destroyed with it. It limits input to whole
    // numbers from -999999 to 999999. Only a line edit accepts a validator, so asking for one on a
    // text edit just logs a message and leaves the binding in place.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setValidator(new QIntValidator(-999999, 999999, edit));
    else
        qDebug() << "Error: tried to set input validator on non-line-edit widget";
}

void QtMacroEditorWindow::setupRadioButtonGroup(const QString &kind, const QString &option,
                                                const QString &description,
                                                const QList<QAbstractButton *> &buttons,
                                                const QList<QVariant> &values)
{
    // The group, owned by the window, is what gets bound to the option, while each button carries
    // the value it stands for. Button i takes value i, so values needs at least as many entries as
    // buttons.
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons.at(i)->setProperty(buttonGroupValueProperty, values.at(i));
        group->addButton(buttons.at(i));
    }
    bind(group, kind, option, description);
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &QtMacroEditorWindow::buttonGroupClicked);
}

// One button sets two options, so it carries two option names instead of going through bind(). It
// is not added to the widgets of a kind, and the kind argument is ignored: the button shows no
// value that a refresh would have to write. The fields for X and Y are bound separately.
void QtMacroEditorWindow::setupScreenPositionSetButton(QAbstractButton *button, const QString &,
                                                       const QString &optionX, const QString &optionY,
                                                       const QString &description, const QString &instructions)
{
    button->setProperty("actionOptionX", optionX);
    button->setProperty("actionOptionY", optionY);
    button->setProperty(actionDescriptionProperty, description);
    button->setProperty("actionInstructions", instructions);
    connect(button, &QAbstractButton::clicked, this, &QtMacroEditorWindow::screenPositionButtonClicked);
}

void QtMacroEditorWindow::setupUIElementPicker(QtUIElementPicker *picker, const QString &kind,
                                               const QString &option, const QString &editActionDescription,
                                               const QString &editorDescription, const QString &instructions,
                                               const QString &role, bool showMousePosition, bool requireActions)
{
    // The two empty offset texts are what turn the offset feature off, since the call below
    // derives it from them.
    setupUIElementPickerWithOffset(picker, kind, option, editActionDescription, editorDescription, instructions,
                                   QString(), QString(), role, showMousePosition, requireActions);
}

void QtMacroEditorWindow::setupUIElementPickerWithOffset(
    QtUIElementPicker *picker, const QString &kind, const QString &option, const QString &editActionDescription,
    const QString &editorDescription, const QString &instructions, const QString &offsetEditDescription,
    const QString &offsetInstructions, const QString &role, bool showMousePosition, bool requireActions)
{
    // A picker is registered without bind() because it receives its option name and labels through
    // its own setters. refreshActionOptionUIValues() hands it the whole action instead of a single
    // value.
    actionOptionWidgets[kind].append(picker);
    picker->setMacroEditor(this);
    picker->setOptionName(option);
    picker->setUiElementInstructions(instructions);
    picker->setUiElementEditorDescription(editorDescription);
    picker->setUiElementEditActionDescription(editActionDescription);
    picker->setOffsetInstructions(offsetInstructions);
    picker->setOffsetEditDescription(offsetEditDescription);
    picker->setUiElementRole(role);
    picker->setShowMousePosition(showMousePosition);
    picker->setRequireActions(requireActions);
    // An offset is offered as soon as either offset text is given; no separate flag has to be kept
    // in step with the texts.
    picker->setHasOffset(!offsetEditDescription.isEmpty() || !offsetInstructions.isEmpty());
    connect(picker, &QtUIElementPicker::showInstructions, this, &QtMacroEditorWindow::showActionOptionsInstructions);
    connect(picker, &QtUIElementPicker::hideInstructions, this, [this] { returnFromInstructions(true); });
}

// ---- Edits ----

void QtMacroEditorWindow::doubleSpinBoxEditUpdated(double oldValue, double newValue)
{
    // sender() is valid only while a slot runs for a signal, so these edit slots cannot be called
    // directly. The signal delivers the old value first, whereas setActionOptionFromUI() takes the
    // new value first.
    setActionOptionFromUI(sender(), newValue, oldValue, true);
}

void QtMacroEditorWindow::spinBoxEditUpdated(int oldValue, int newValue)
{
    setActionOptionFromUI(sender(), newValue, oldValue, true);
}

void QtMacroEditorWindow::textEditUpdated(const QString &oldText, const QString &currentText)
{
    setActionOptionFromUI(sender(), currentText, oldText, true);
}

void QtMacroEditorWindow::buttonGroupClicked(QAbstractButton *button)
{
    // The sender is the button group, which holds the option name and label, while the clicked
    // button holds the value. The invalid QVariant asks setActionOptionFromUI() to read the old
    // value from the action.
    setActionOptionFromUI(sender(), button->property(buttonGroupValueProperty), QVariant(), false);
}

void QtMacroEditorWindow::checkBoxClicked(bool checked)
{
    setActionOptionFromUI(sender(), checked, QVariant(), false);
}

void QtMacroEditorWindow::comboBoxActivated(int index)
{
    auto *box = qobject_cast<QComboBox *>(sender());
    if (!box)
        return;
    // A row with user data stores that data, and a row without any stores its index. The refresh
    // reverses this by searching for the data first and falling back to the value as an index, so
    // both places must change together.
    const QVariant data = box->itemData(index, Qt::UserRole);
    setActionOptionFromUI(box, data.isValid() ? data : QVariant(index), QVariant(), false);
}

void QtMacroEditorWindow::comboBoxEditingFinished()
{
    QObject *edit = sender();
    auto *box = edit ? edit->property(comboBoxProperty).value<QComboBox *>() : nullptr;
    if (!box)
        return;
    // MatchFixedString compares the whole text without regard to case, so typing "cut" finds an
    // item "Cut". Text that matches no item is replaced by the text of the current row, and the
    // option stays as it was.
    const int match = box->findText(box->lineEdit()->text(), Qt::MatchFixedString);
    if (match < 0) {
        box->lineEdit()->setText(box->itemText(box->currentIndex()));
        return;
    }
    // editingFinished also arrives when the field merely loses focus, so an unchanged row must not
    // produce a step.
    if (match == box->currentIndex())
        return;
    setActionOptionFromUI(box, match, QVariant(), false);
}

void QtMacroEditorWindow::colorDialogAboutToShow()
{
    // Captures everything the finished edit needs while the selection is still the one the user
    // clicked in: the button, the action, its project and the UI state to return to on undo or
    // redo.
    colorEdit = {sender(), currentAction(), currentProject(), getUiState(LibraryAndActionSelectionUIState)};
}

// The dialog ran an event loop, in which another action may have been
// selected or another project made active: the colour goes to the action
// the dialog was opened for, as a step of its own project, and the swatch
// shows what the window shows.
void QtMacroEditorWindow::colorButtonColorFinalized(const QColor &oldColor, const QColor &newColor)
{
    QObject *button = sender();
    // Taking the record and clearing it in one move keeps a later signal from reusing this edit's
    // target. If the record belongs to another button, or there is none, the colour is treated as
    // an ordinary edit of the current action.
    const ColorEdit edit = std::exchange(colorEdit, ColorEdit());
    if (edit.button != button) {
        setActionOptionFromUI(button, newColor, oldColor, false);
        return;
    }
    // The project is held weakly while the dialog is open, so it can be closed meanwhile. The
    // colour is dropped if the project is gone or no longer open, if the action is gone or
    // read-only, or if the colour did not change.
    const NWProjectSharedPtr project = edit.project.toStrongRef();
    NWAction *action = edit.action;
    if (action && project && ApplicationManager::get()->openProjects().contains(project) && isEditableAction(action)
        && oldColor != newColor) {
        const QString option = button->property(actionOptionProperty).toString();
        // The step goes to the undo manager of the recorded project, which need not be the active
        // one, and uses the UI state recorded at opening. executeOptionStep() would take both from
        // what is current now.
        editorActionManagers->managerForProject(project.data())
            ->executeAction(new MethodAction(action->options(), "setOption", option, newColor, "setOption", option,
                                             oldColor),
                            button->property(actionDescriptionProperty).toString(),
                            uiStateRetrieverForProject(this, project, LibraryAndActionSelectionUIState, edit.state));
    }
    refreshButtonActionOptions();
}

void QtMacroEditorWindow::colorDialogCanceled()
{
    colorEdit = ColorEdit();
    // Puts the stored colour back on the button, in case the swatch changed while the dialog was
    // open.
    refreshButtonActionOptions();
}

// Stores one complete undo step: doing it sets the option to the new value and undoing it sets the
// old one. Callers check beforehand that the action is editable and the value differs. Without a
// current undo manager nothing happens.
void QtMacroEditorWindow::executeOptionStep(NWAction *action, const QString &label, const QString &option,
                                            const QVariant &newValue, const QVariant &oldValue)
{
    if (EditorActionManager *manager = actionManager())
        manager->executeAction(new MethodAction(action->options(), "setOption", option, newValue, "setOption",
                                                option, oldValue),
                               label, getUIStateRetriever(LibraryAndActionSelectionUIState));
}

bool QtMacroEditorWindow::isEditableAction(const NWAction *action)
{
    if (!action || action->isReadOnly())
        return false;
    // A macro's read-only state covers the actions directly inside it. An action whose parent is
    // not a macro is judged by its own flag alone.
    const auto *macro = qobject_cast<const NWMacroAction *>(action->parent());
    return !macro || !macro->isReadOnly();
}

// Common end point of the edit slots. It works on the action that is current now, so the widget
// must belong to the page being shown. Edits of a read-only action, or without an undo manager,
// are dropped silently.
void QtMacroEditorWindow::setActionOptionFromUI(QObject *widget, QVariant newValue, QVariant oldValue,
                                                bool openEnded)
{
    NWAction *action = currentAction();
    EditorActionManager *manager = actionManager();
    if (!isEditableAction(action) || !manager)
        return;
    const QString option = widget->property(actionOptionProperty).toString();
    const QString label = widget->property(actionDescriptionProperty).toString();
    // Clicks and row choices come without an old value, so it is read from the options before the
    // step changes them. Spin boxes and text edits pass their own, because the option may already
    // hold an intermediate value of the same edit.
    if (!oldValue.isValid())
        oldValue = action->options()->getOption(option);
    if (openEnded) {
        // The widget and the name of its reset method go along with the step, so the manager can
        // address the widget the edit came from. This path returns before the comparison and the
        // refresh below, so the page is not rewritten here while the user is still typing.
        manager->executeOpenEndedAction(new MethodAction(action->options(), "setOption", option, newValue,
                                                         "setOption", option, oldValue),
                                        label, getUIStateRetriever(LibraryAndActionSelectionUIState), widget,
                                        "resetUndoData");
        return;
    }
    if (oldValue == newValue)
        return;
    executeOptionStep(action, label, option, newValue, oldValue);
    // Other parts of the page can depend on the option just changed, such as a picker enabled by
    // the target window choice, so the whole page is brought up to date.
    refreshButtonActionOptions();
}

void QtMacroEditorWindow::closeOpenEndedActionInCurrentActionManager()
{
    if (EditorActionManager *manager = actionManager())
        manager->closeOpenEndedAction();
}

// The failure method is a property of the action itself and not one of its options, so it is
// stored with a PropertyAction and has no entry among the bound widgets. The name follows Qt's
// convention for automatic connection, which ties it to the object name of the combo box.
void QtMacroEditorWindow::on_actionOptionsActionFailedComboBox_activated(int index)
{
    NWAction *action = currentAction();
    EditorActionManager *manager = actionManager();
    if (!isEditableAction(action) || !manager)
        return;
    const QVariant value = ui->actionOptionsActionFailedComboBox->itemData(index, Qt::UserRole);
    // activated also fires when the current row is chosen again, which must not add an empty undo
    // step.
    if (value == QVariant(action->failureAction()))
        return;
    manager->executeAction(new PropertyAction(action, "failureAction", value), tr("Edit Action Failure Method"),
                           getUIStateRetriever(ActionSelectionUIState));
}

// ---- Showing the options ----

void QtMacroEditorWindow::refreshButtonActionOptions()
{
    // Rebuilds the panel from the selection. The order matters: the failure box is refilled, the
    // page is switched, the page's own refresh runs, and only then are the option values written,
    // because a page refresh may refill combo boxes and lose their selection.
    UpdatePauser pauser(this);
    const NWActionList actions = selectedActions();
    ui->actionOptionsRunActionButton->setEnabled(!actions.isEmpty());
    ui->actionOptionsRunActionButton->setText(actions.size() < 2 ? tr("Run Action") : tr("Run Actions"));
    QComboBox *failure = ui->actionOptionsActionFailedComboBox;
    failure->setEnabled(actions.size() == 1 && isEditableAction(actions.constFirst()));
    // With no action or several selected there is no single set of options to show, so the empty
    // page is used. The run button still works for several actions.
    if (actions.size() != 1) {
        failure->setCurrentIndex(0);
        changeActionOptionsStackedWidgetToActionPage(QString());
        return;
    }
    NWAction *action = actions.constFirst();
    failure->clear();
    failure->addItem(tr("Stop macro and display error"), 0);
    failure->addItem(tr("Stop macro and play system alert"), 1);
    failure->addItem(tr("Stop macro"), 2);
    // The fourth choice exists only for nested macros, which is why the box is refilled for each
    // action. The separator takes a row as well: the choice with value 3 sits in row 4. The
    // current row is therefore found by its data and not by the stored number.
    if (action->isNestedMacro()) {
        failure->insertSeparator(failure->count());
        failure->addItem(tr("Use settings in nested macro"), 3);
    }
    failure->setCurrentIndex(failure->findData(action->failureAction(), Qt::UserRole, Qt::MatchExactly));
    changeActionOptionsStackedWidgetToActionPage(action->name());
    // Kinds without an entry yield an empty function, which is skipped; their pages need nothing
    // beyond the bound values.
    if (const RefreshFunction refreshPage = getActionSpecificRefreshFunctions().value(action->name()))
        refreshPage();
    refreshActionOptionUIValues(action);
    NWMacroAction *macro = currentMacroAction();
    // Disabling the stack locks all option widgets of a read-only macro at once. The edit
    // functions check again on their own.
    ui->actionOptionsStackedWidget->setEnabled(macro && !macro->isReadOnly());
}

void QtMacroEditorWindow::changeActionOptionsStackedWidgetToActionPage(const QString &kind)
{
    // Pages are found by object name, the kind followed by "Page", as in "clickPage" for "click".
    // An empty or unknown kind gives no page and leads to the empty one. The search stays at the
    // direct children of the stack, so widgets inside a page cannot match.
    QWidget *page = kind.isEmpty() ? nullptr
                                   : ui->actionOptionsStackedWidget->findChild<QWidget *>(
                                       kind + QLatin1String("Page"), Qt::FindDirectChildrenOnly);
    changeActionOptionsStackedWidgetPage(page);
}

void QtMacroEditorWindow::changeActionOptionsStackedWidgetPage(QWidget *page)
{
    QStackedWidget *stack = ui->actionOptionsStackedWidget;
    ui->noOptionsLabel->setVisible(true);
    QWidget *target = page ? page : ui->noOptionsPage;
    QWidget *current = stack->currentWidget();
    // Layout work is done only when the page really changes, since this runs on every refresh,
    // including the one after each completed edit.
    if (target != current) {
        UpdatePauser pauser(this, true);
        if (current && current != ui->noOptionsPage)
            hideDirectChildren(current);
        showDirectChildren(target);
        stack->setCurrentWidget(target);
        // The old resizer aligned the columns of the page being left, so it goes before a new one
        // is made. The new one lines up column 0 of the general group with column 0 of the page,
        // which requires a grid layout. Deleting a null pointer is harmless on the first call.
        delete actionOptionsColumnResizer.data();
        if (auto *grid = qobject_cast<QGridLayout *>(target->layout())) {
            actionOptionsColumnResizer = new ColumnResizer(this);
            actionOptionsColumnResizer->addWidgetsFromGridLayout(
                qobject_cast<QGridLayout *>(ui->actionOptionsGeneralGroup->layout()), 0);
            actionOptionsColumnResizer->addWidgetsFromGridLayout(grid, 0);
        }
    }
    // Runs even if the empty page was already showing, because the number of selected rows can
    // change without a page change. One selected row means an action that has no page, and the
    // text is left blank.
    if (target == ui->noOptionsPage) {
        const int rows = buttonActionListCurrentSelectedRows().size();
        if (!currentMacroAction() || rows == 0)
            ui->noOptionsLabel->setText(tr("No action selected"));
        else if (rows == 1)
            ui->noOptionsLabel->setText(QString());
        else
            ui->noOptionsLabel->setText(tr("Multiple actions selected"));
    }
}

// Writes the stored options into every widget bound to the action's kind. The page must have been
// refreshed first, since combo rows are looked up here and have to exist by now.
void QtMacroEditorWindow::refreshActionOptionUIValues(NWAction *action)
{
    UpdatePauser pauser(this);
    const QList<QObject *> objects = actionOptionWidgets.value(action->name());
    NWActionOptions *options = action->options();
    for (QObject *object : objects) {
        if (auto *picker = qobject_cast<QtUIElementPicker *>(object)) {
            // The picker gets the action and reads what it needs itself; it has no option name
            // property for the lookup below.
            picker->setAction(action);
            continue;
        }
        const QVariant value = options->getOption(object->property(actionOptionProperty).toString());
        if (auto *doubleBox = qobject_cast<QtCustomUndoDoubleSpinBox *>(object)) {
            // A written value is the start of the next edit, never an edit.
            const QSignalBlocker blocker(doubleBox);
            // Resetting the undo data after setting the value makes this value the old value of
            // the next edit. Without it, that edit could be recorded against a number from the
            // previously shown action.
            doubleBox->setValue(value.toDouble());
            doubleBox->resetUndoData();
        } else if (auto *box = qobject_cast<QtCustomUndoSpinBox *>(object)) {
            const QSignalBlocker blocker(box);
            box->setValue(value.toInt());
            box->resetUndoData();
        } else if (auto *edit = qobject_cast<QtCustomUndoLineEdit *>(object)) {
            edit->setText(value.toString());
        } else if (auto *text = qobject_cast<QtCustomUndoPlainTextEdit *>(object)) {
            text->programaticallySetText(value.toString());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(object)) {
            plain->setPlainText(value.toString());
        } else if (auto *group = qobject_cast<QButtonGroup *>(object)) {
            const QList<QAbstractButton *> buttons = group->buttons();
            // Checking the matching button unchecks the others through the exclusive group, which
            // itself ignores an attempt to uncheck its checked button. The order of the buttons
            // therefore does not matter.
            for (QAbstractButton *button : buttons)
                button->setChecked(value == button->property(buttonGroupValueProperty));
        } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
            // Rows with data are found by value: a display value of -2 selects the row carrying
            // -2. Rows without data find nothing, and the value serves as the row index, so a
            // stored 2 selects row 2. This mirrors comboBoxActivated().
            const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            combo->setCurrentIndex(index >= 0 ? index : value.toInt());
        } else if (auto *color = qobject_cast<QColorButton *>(object)) {
            // A value that cannot be read as a colour shows as an invalid QColor and does not
            // leave the previous action's colour on the button.
            color->setColor(value.canConvert<QColor>() ? value.value<QColor>() : QColor());
        } else if (auto *check = qobject_cast<QCheckBox *>(object)) {
            check->setChecked(value.toBool());
        } else {
            qDebug() << "Error: no handler for action UI element:" << object;
        }
    }
}

// Builds the table on first use and returns the same one afterwards. The keys are action names,
// and the entries capture this window and some of its pickers, so the form must exist before the
// first call. A page whose layout depends on its options needs an entry here.
const QHash<QString, QtMacroEditorWindow::RefreshFunction> &QtMacroEditorWindow::getActionSpecificRefreshFunctions()
{
    if (!actionSpecificRefreshFunctions.isEmpty())
        return actionSpecificRefreshFunctions;
    auto member = [this](void (QtMacroEditorWindow::*function)()) {
        return RefreshFunction([this, function] { (this->*function)(); });
    };
    QHash<QString, RefreshFunction> &table = actionSpecificRefreshFunctions;
    table.insert(QStringLiteral("performKeystroke"), member(&QtMacroEditorWindow::refreshPerformKeystrokeActionOptions));
    table.insert(QStringLiteral("toggleOnScreenKeyboard"), member(&QtMacroEditorWindow::refreshOnScreenKeyboardOptions));
    table.insert(QStringLiteral("click"), member(&QtMacroEditorWindow::refreshClickActionOptions));
    table.insert(QStringLiteral("clickAndDrag"), member(&QtMacroEditorWindow::refreshClickAndDragActionOptions));
    table.insert(QStringLiteral("scroll"), member(&QtMacroEditorWindow::refreshScrollActionOptions));
    table.insert(QStringLiteral("moveMouse"), member(&QtMacroEditorWindow::refreshMoveMouseActionOptions));
    table.insert(QStringLiteral("moveWindow"), member(&QtMacroEditorWindow::refreshMoveWindowOptions));
    table.insert(QStringLiteral("resizeWindow"), member(&QtMacroEditorWindow::refreshResizeWindowOptions));
    table.insert(QStringLiteral("quitApplication"), member(&QtMacroEditorWindow::refreshQuitApplicationOptions));
    table.insert(QStringLiteral("openCloseMenu"), member(&QtMacroEditorWindow::refreshOpenCloseMenuPage));
    table.insert(QStringLiteral("UIElementAction"), member(&QtMacroEditorWindow::refreshUIElementActionOptions));
    table.insert(QStringLiteral("comment"), member(&QtMacroEditorWindow::refreshCommentActionOptions));
    table.insert(QStringLiteral("macroAction"), member(&QtMacroEditorWindow::refreshNestedMacroActionOptions));
    table.insert(QStringLiteral("midiEvent"), member(&QtMacroEditorWindow::refreshMIDIEventOptions));
    table.insert(QStringLiteral("messageBox"), member(&QtMacroEditorWindow::refreshMessageBoxOptions));
    for (const char *kind : {"toggleMagnification", "increaseMagnification", "decreaseMagnification"})
        table.insert(QLatin1String(kind), member(&QtMacroEditorWindow::refreshCommonMagnifierUI));
    // These pages vary only in whether their picker is enabled, so they share one function with
    // the picker captured. The move and resize pages enable theirs in refreshWindowTargetRows().
    const QList<QPair<const char *, QtUIElementPicker *>> windowPickers = {
        {"closeWindow", ui->closeWindowUIElementPicker},
        {"minimizeWindow", ui->minimizeWindowUIElementPicker},
        {"fullScreenWindow", ui->fullScreenWindowUIElementPicker},
        {"zoomWindow", ui->zoomWindowUIElementPicker},
        {"focusWindow", ui->focusWindowUIElementPicker},
    };
    for (const auto &entry : windowPickers) {
        QtUIElementPicker *picker = entry.second;
        table.insert(QLatin1String(entry.first), [this, picker] { enablePickerForSpecificWindow(picker); });
    }
    return table;
}

void QtMacroEditorWindow::enablePickerForSpecificWindow(QtUIElementPicker *picker)
{
    // 3 is the stored value of the choice of a specific window; for the other choices a picked
    // element has no meaning.
    if (NWAction *action = currentAction())
        picker->setEnabled(action->options()->getOption(QStringLiteral("targetWindow")).toInt() == 3);
}

// ---- The bindings of the pages ----

void QtMacroEditorWindow::setupAndConnectUIElements()
{
    ui->libraryAddActionButton->setIcon(UIConstants::macroIcon());
    ui->buttonActionAddMacroActionButton->setIcon(UIConstants::macroIcon());
    ui->libraryAddDirectoryButton->setIcon(UIConstants::macroFolderIcon());
    setupMagnifierAndKeyboardBindings();
    setupPointerBindings();
    setupWindowBindings();
    setupApplicationAndFileBindings();
    setupMenuAndProjectBindings();
    setupUIElementActionBindings();
    setupCommentAndMIDIBindings();
    setupMessageBoxBindings();
}
