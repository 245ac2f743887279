// The Invocation page of the menu editor: the keystrokes and hot corner that
// toggle the current menu, opening it with its project, and the application
// whose launch, activation and exit open and close it.

#include "qmenueditorwindow.h"

#include "applicationmanager.h"
#include "editoractionmanager.h"
#include "functionaction.h"
#include "methodaction.h"
#include "nwmenu.h"
#include "periphery.h"
#include "qmenueditorwindowform.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedkeystrokelineedit.h"
#include "updatepauser.h"
#include "workspacemanager.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>

namespace {

// The state handed over with undo steps for menu settings: the current menu and the settings page,
// in place of the selected button.
constexpr int menuSettingsState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SettingsPageState;

} // namespace

// Copies the values of the current menu into the page. The handlers below listen to clicked and
// activated, which Qt sends only for what the user does, so filling the boxes here makes no undo
// steps.
void QMenuEditorWindow::refreshMenuInvocationSettings()
{
    UpdatePauser pauser(this);
    if (!currentMenu) {
        ui->menuInvocationKeystrokeLineEdit->setKeystroke(QString());
        ui->menuInvocationPersistentKeystrokeLineEdit->setKeystroke(QString());
        return;
    }
    ui->menuInvocationKeystrokeLineEdit->setKeystroke(currentMenu->getInvocationKeystroke());
    ui->menuInvocationPersistentKeystrokeLineEdit->setKeystroke(currentMenu->getPersistentInvocationKeystroke());
    // The model's value serves directly as the position in the list, and the handler for the list
    // stores the position back the same way, so the order of the entries must match the model's
    // values.
    ui->menuInvocationHotCornerComboBox->setCurrentIndex(currentMenu->getHotCorner());
    ui->menuInvocationApplicationLineEdit->setText(currentMenu->invokeWithApp());
    ui->menuInvocationProjectOpenedCheckBox->setChecked(currentMenu->invokeWhenProjectOpened());
    // Without an application the four settings keep their values in the
    // model but show unchecked.
    const bool withApp = !currentMenu->invokeWithApp().isEmpty();
    // Pairs each check box with its value. For a menu with openAtLaunch set but no application,
    // the box shows unchecked and disabled while the model keeps true, so the tick returns once an
    // application is entered.
    const struct
    {
        QCheckBox *box;
        bool value;
    } appBoxes[] = {{ui->menuInvocationOpenAtLaunchCheckBox, currentMenu->openAtLaunch()},
                    {ui->menuInvocationCloseOnExitCheckBox, currentMenu->closeOnExit()},
                    {ui->menuInvocationOpenWhenActiveCheckBox, currentMenu->openWhenActive()},
                    {ui->menuInvocationCloseWhenInactiveCheckBox, currentMenu->closeWhenInactive()}};
    for (const auto &entry : appBoxes) {
        entry.box->setChecked(withApp && entry.value);
        entry.box->setEnabled(withApp);
    }
    ui->menuInvocationOpenLabel->setEnabled(withApp);
    ui->menuInvocationCloseLabel->setEnabled(withApp);
    refreshMenuInvocationAppColor();
}

void QMenuEditorWindow::refreshMenuInvocationAppColor()
{
    if (!currentMenu)
        return;
    // Red marks a text for which no valid application identifier is known. An empty field names no
    // application and is therefore not marked.
    const bool unknown = !currentMenu->invokeWithApp().isEmpty() && !currentMenu->hasValidAppInvocationIdentifier();
    ui->menuInvocationApplicationLineEdit->setStyleSheet(unknown ? QStringLiteral("QLineEdit { color: red; }")
                                                                 : QStringLiteral("QLineEdit { color: black; }"));
}

// The editor compares a keystroke only with the menu's other one; the field
// itself refuses what cannot be a system-wide hot key.
void QMenuEditorWindow::editInvocationKeystroke(bool persistent, const QString &keystroke)
{
    if (!currentMenu)
        return;
    const QString current =
        persistent ? currentMenu->getPersistentInvocationKeystroke() : currentMenu->getInvocationKeystroke();
    const QString other =
        persistent ? currentMenu->getInvocationKeystroke() : currentMenu->getPersistentInvocationKeystroke();
    // Entering the same keystroke again would otherwise add an undo step that changes nothing.
    if (keystroke == current)
        return;
    QKeystrokeLineEdit *field =
        persistent ? ui->menuInvocationPersistentKeystrokeLineEdit : ui->menuInvocationKeystrokeLineEdit;
    // Empty keystrokes are left out of the comparison, since both fields may be empty at once. A
    // real clash leaves the model as it is and makes no undo step.
    if (!keystroke.isEmpty() && keystroke == other) {
        field->indicateKeystrokeUnavailable(current, QString());
        return;
    }
    // One setter serves both directions: it gets the new keystroke when the step is done and the
    // current one when it is undone. It is called by name, so the strings must match NWMenu's
    // methods.
    const char *setter = persistent ? "setPersistentInvocationKeystroke" : "setInvocationKeystroke";
    QString label;
    if (keystroke.isEmpty())
        label = persistent ? tr("Clear Persistent Invocation Keystroke") : tr("Clear Invocation Keystroke");
    else
        label = persistent ? tr("Edit Persistent Invocation Keystroke") : tr("Edit Invocation Keystroke");
    actionManager()->executeAction(new MethodAction(currentMenu, setter, keystroke, setter, current), label,
                                   getUIStateRetriever(menuSettingsState));
}

void QMenuEditorWindow::on_menuInvocationKeystrokeLineEdit_keystrokeEdited(const QString &keystroke)
{
    editInvocationKeystroke(false, keystroke);
}

void QMenuEditorWindow::on_menuInvocationPersistentKeystrokeLineEdit_keystrokeEdited(const QString &keystroke)
{
    editInvocationKeystroke(true, keystroke);
}

// Qt sends activated even when the user picks the entry already shown, so an unchanged corner is
// filtered out here.
void QMenuEditorWindow::on_menuInvocationHotCornerComboBox_activated(int index)
{
    if (!currentMenu || index == currentMenu->getHotCorner())
        return;
    actionManager()->executeAction(
        new MethodAction(currentMenu, "setHotCorner", index, "setHotCorner", currentMenu->getHotCorner()),
        tr("Edit Menu Hot Corner"), getUIStateRetriever(menuSettingsState));
}

void QMenuEditorWindow::on_menuInvocationProjectOpenedCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Edit Menu Invoked With Project"), {{"invokeWhenProjectOpened", checked}});
}

// The application and its identifier change together, so that undo brings
// back both.
AbstractAction *QMenuEditorWindow::appInvocationAction(const QString &newText, const QString &oldText,
                                                       const QString &oldIdentifier)
{
    // The functions run later, again on undo and redo, so they hold copies of the texts and a
    // guarded pointer instead of referring to this call's variables or to currentMenu, which may
    // be another menu by then.
    QPointer<NWMenu> menu = currentMenu;
    // Looked up once, when the action is built, so a redo sets the identifier found at that time.
    const QString newIdentifier = WorkspaceManager::appIdentifierForAppNameOrPath(newText);
    auto set = [menu](const QString &text, const QString &identifier) {
        menu->setInvokeWithApp(text);
        menu->setInvokeWithAppIdentifier(identifier);
    };
    return new FunctionAction(menu, [set, newText, newIdentifier] { set(newText, newIdentifier); },
                              [set, oldText, oldIdentifier] { set(oldText, oldIdentifier); });
}

void QMenuEditorWindow::on_menuInvocationApplicationLineEdit_editUpdated(const QString &oldText,
                                                                         const QString &currentText)
{
    if (!currentMenu)
        return;
    // The first change of a stretch of typing finds the model still at the
    // text the stretch began with.
    if (currentMenu->invokeWithApp() == oldText)
        appInvocationEditStartIdentifier = currentMenu->invokeWithAppIdentifier();
    // Typing on from "Mail" to "Mailb" and "Mailbo", the old text stays "Mail". On the first
    // change the model still holds "Mail" and its identifier is kept; on the second the model
    // holds "Mailb", so the kept identifier is not overwritten and undo restores the pair that
    // belongs together.
    actionManager()->executeOpenEndedAction(appInvocationAction(currentText, oldText,
                                                                appInvocationEditStartIdentifier),
                                            tr("Edit Menu App Invocation"), getUIStateRetriever(menuSettingsState),
                                            ui->menuInvocationApplicationLineEdit, "resetUndoData");
    // Only the colour is refreshed while typing. A full refresh would set the text of the field
    // the user is still editing.
    refreshMenuInvocationAppColor();
}

void QMenuEditorWindow::on_menuInvocationApplicationLineEdit_editingFinished()
{
    // The typing ends as one finished step before the page is filled again. The refresh then
    // enables or disables the four application check boxes to fit the new text.
    closeOpenEndedAction();
    refreshMenuInvocationSettings();
}

void QMenuEditorWindow::on_menuInvocationApplicationBrowseButton_clicked()
{
    if (!currentMenu)
        return;
    // The dialog may outlast the menu it was opened for, so what is shown is recorded first and
    // compared before currentMenu is used again. The chosen folder is remembered either way.
    const ShownObjects shown = shownObjects();
    ApplicationManager *manager = ApplicationManager::get();
    const QString path = chooseApplication(this, manager->getFileBrowserDirectory(ApplicationManager::GeneralFiles));
    if (!path.isEmpty())
        manager->updateFileBrowserDirectoryWithFilePath(path, ApplicationManager::GeneralFiles);
    if (path.isEmpty() || !stillShows(shown))
        return;
    // The old text and identifier are read after the dialog, so undo returns to what the menu held
    // just before this step.
    actionManager()->executeAction(
        appInvocationAction(path, currentMenu->invokeWithApp(), currentMenu->invokeWithAppIdentifier()),
        tr("Edit Menu App Invocation"), getUIStateRetriever(menuSettingsState));
    refreshMenuInvocationSettings();
}

// This and the next three settings apply to the menu's application; the refresh disables their
// boxes while none is entered. Each handler passes on the name of the setting and the new value.
void QMenuEditorWindow::on_menuInvocationOpenAtLaunchCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Edit Menu Opens At Launch"), {{"openAtLaunch", checked}});
}

void QMenuEditorWindow::on_menuInvocationCloseOnExitCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Edit Menu Closes On Exit"), {{"closeOnExit", checked}});
}

void QMenuEditorWindow::on_menuInvocationOpenWhenActiveCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Edit Menu Open When Active"), {{"openWhenActive", checked}});
}

void QMenuEditorWindow::on_menuInvocationCloseWhenInactiveCheckBox_clicked(bool checked)
{
    executeMenuSettingStep(tr("Edit Menu Close When Inactive"), {{"closeWhenInactive", checked}});
}
