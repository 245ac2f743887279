// The page of the message box action: its texts, buttons and place, its icon
// chosen from the message box images, and the remembered choice not to show
// it again.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "apppreferences.h"
#include "editoractionmanager.h"
#include "methodaction.h"
#include "qsettingsserializer.h"
#include "qtcustomundoplaintextedit.h"
#include "qtimagebrowserdialog.h"
#include "uiconstants.h"
#include "uiutilities.h"
#include "updatepauser.h"

namespace {

// Ties the message box widgets to the options of the current action. Plain fields are bound once
// through the window's setup helpers, while the icon and the remembered choice have click handlers
// of their own. Each handler looks up the current action afresh and returns without a change when
// it is of another kind. The remembered choice lives outside the action, keyed by its uuid option,
// so the refresh methods combine both sources, and a preferences signal runs the same refresh.
const QString messageBox = QStringLiteral("messageBox");

} // namespace

void QtMacroEditorWindow::setupMessageBoxBindings()
{
    UIConstants::initializeIconResources();
    setupLineEditOrTextEdit(ui->messageBoxTitleLineEdit, messageBox, QStringLiteral("title"),
                            tr("Edit Message Box Title"), false);
    setupLineEditOrTextEdit(ui->messageBoxMessageTextEdit, messageBox, QStringLiteral("text"),
                            tr("Edit Message Box Text"), false);
    // Buttons and stored values pair by position: OK stores 0, OK and Cancel stores 1.
    setupRadioButtonGroup(messageBox, QStringLiteral("buttons"), tr("Set Message Box Buttons"),
                          {ui->messageBoxOKRadioButton, ui->messageBoxOKAndCancelRadioButton}, {0, 1});
    setupHotSpotRadioGroup(messageBox, QStringLiteral("displaySection"), tr("Set Message Box Display Position"));
    setupComboBox(ui->messageBoxDisplayComboBox, messageBox, QStringLiteral("targetDisplay"),
                  tr("Set Message Box Target Display"));
    connect(ApplicationPreferencesSignaller::get(),
            &ApplicationPreferencesSignaller::messageBoxDontShowAgainPreferencesChanged, this,
            &QtMacroEditorWindow::refreshMessageBoxDontShowAgainOptions);
}

// Gate for handlers that write: a non-null result has the asked kind, may be edited and has an
// action manager for the undo step. The null test comes first because the later tests use the
// action.
NWAction *QtMacroEditorWindow::editableCurrentActionOfKind(const QString &kind) const
{
    NWAction *action = currentAction();
    if (!action || action->name() != kind || !isEditableAction(action) || !actionManager())
        return nullptr;
    return action;
}

void QtMacroEditorWindow::refreshMessageBoxOptions()
{
    UpdatePauser pauser(this);
    fillDisplayComboBox(ui->messageBoxDisplayComboBox, false);
    refreshMessageBoxDontShowAgainOptions();
    refreshMessageBoxIcon();
}

void QtMacroEditorWindow::refreshMessageBoxDontShowAgainOptions()
{
    NWAction *action = currentAction();
    if (!action || action->name() != messageBox)
        return;
    const NWActionOptions *options = action->options();
    const bool offered = options->getOption(QStringLiteral("dontShowAgainButton")).toBool();
    const QString uuid = options->getOption(QStringLiteral("uuid")).toString();
    // setChecked does not emit clicked, so this refresh cannot run the checkbox handler and write
    // the option back.
    ui->messageBoxDontShowAgainCheckBox->setChecked(offered);
    // The order matters: the remembered choice is looked up only for a well-formed identifier.
    // With the box ticked and an empty uuid, the button is disabled without a lookup.
    ui->messageBoxDontShowAgainResetButton->setEnabled(offered && isMessageBoxIdentifier(uuid)
                                                       && getMessageBoxActionDontShowAgain(uuid));
}

void QtMacroEditorWindow::refreshMessageBoxIcon()
{
    NWAction *action = currentAction();
    if (!action || action->name() != messageBox)
        return;
    ui->messageBoxIconButton->setIcon(action->actionIcon());
    ui->messageBoxIconButton->setStyleSheet(
        iconButtonStyleSheetForColor(palette().color(QPalette::Current, QPalette::Window)));
}

void QtMacroEditorWindow::on_messageBoxDontShowAgainCheckBox_clicked(bool checked)
{
    NWAction *action = editableCurrentActionOfKind(messageBox);
    if (!action) {
        // Qt has already flipped the box when clicked arrives, so a refused edit must restore it
        // from the option.
        refreshMessageBoxDontShowAgainOptions();
        return;
    }
    NWActionOptions *options = action->options();
    const QString uuidOption = QStringLiteral("uuid");
    // Only an identifier of the braced form names a remembered choice: any
    // other text (empty, or read from a file) is replaced, outside the step.
    if (!isMessageBoxIdentifier(options->getOption(uuidOption).toString()))
        options->setOption(uuidOption, NWActionOptions::createUUID());
    const QString offered = QStringLiteral("dontShowAgainButton");
    executeOptionStep(action, tr("Set Message Box Includes Dont Show Again"), offered, checked,
                      options->getOption(offered));
    // Either direction of the click forgets the earlier choice. The uuid is read again because it
    // may have just been replaced above.
    clearMessageBoxActionDontShowAgain(options->getOption(uuidOption).toString());
    refreshMessageBoxDontShowAgainOptions();
}

// Takes the current action without asking whether it is editable, since only the remembered choice
// changes and no option is written.
void QtMacroEditorWindow::on_messageBoxDontShowAgainResetButton_clicked()
{
    NWAction *action = currentAction();
    if (!action || action->name() != messageBox)
        return;
    clearMessageBoxActionDontShowAgain(action->options()->getOption(QStringLiteral("uuid")).toString());
}

void QtMacroEditorWindow::on_messageBoxIconButton_clicked()
{
    NWAction *action = editableCurrentActionOfKind(messageBox);
    if (!action)
        return;
    // Becomes null if the action is deleted while the dialog is open; options must not be used
    // until that has been tested.
    const QPointer<NWAction> edited(action);
    NWActionOptions *options = action->options();
    const QString iconPathOption = QStringLiteral("iconPath");
    const QString embeddedOption = QStringLiteral("embeddedIcon");
    // Both old values are read before the dialog opens, and serve as the undo arguments below.
    const QString iconPath = options->getOption(iconPathOption).toString();
    const QIcon embedded = entityVariantToIcon(options->getOption(embeddedOption));
    QtImageBrowserDialog dialog(QStringLiteral(":/messageBoxIcons"), QString(), tr("Message Box Icon Selector"),
                                QSize(96, 80), this);
    dialog.setProject(currentProject());
    dialog.setSelectedImage(iconPath, !embedded.isNull());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog ran its own event loop.
    if (!accepted || !edited || edited != currentAction() || !actionManager())
        return;
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(tr("Edit Message Box Icon"), getUIStateRetriever(LibraryAndActionSelectionUIState));
    manager->addActionToUndoBlock(new MethodAction(options, "setOption", iconPathOption, dialog.getSelectedImage(),
                                                   "setOption", iconPathOption, iconPath));
    // A chosen path replaces the embedded icon, so that option is emptied in the same undo block.
    // Undoing restores both together.
    manager->addActionToUndoBlock(new MethodAction(options, "setOption", embeddedOption, QIcon(), "setOption",
                                                   embeddedOption, embedded));
    manager->endUndoBlockAndExecute();
    refreshMessageBoxIcon();
}
