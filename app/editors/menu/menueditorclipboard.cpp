// Buttons through the clipboard, menus and buttons through files, buttons
// dragged onto each other in the preview, and the Edit menu, whose Cut,
// Copy, Paste and Clear act on the focused text field or, when the preview
// has the focus, on the selected button.

#include "qmenueditorwindow.h"

#include "applicationmanager.h"
#include "coreapplicationmanager.h"
#include "createobjectaction.h"
#include "deleteobjectaction.h"
#include "editoractionmanager.h"
#include "entityfiles.h"
#include "focussignaller.h"
#include "geometryhelpers.h"
#include "methodaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "platform.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "textwidgetproxy.h"
#include "uiutilities.h"
#include "updatepauser.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>

namespace {

// The parts of the editor's state handed over with the undo blocks below: which menu is current
// and which button is selected.
constexpr int buttonState = QMenuEditorWindow::CurrentMenuState | QMenuEditorWindow::SelectedButtonState;
const char buttonMimeType[] = "application/quintaro-button";
const char menuFileExtension[] = "qnmenu";
const char buttonFileExtension[] = "qnbutton";

// Tests only for the format, not whether the bytes can be read, so Paste Button may be enabled for
// data that the paste then turns down. The clipboard may give no data object at all, hence the
// null test before hasFormat().
bool clipboardHoldsButton()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasFormat(QLatin1String(buttonMimeType));
}

// Whether both indexes name buttons of the list.
bool namesButtons(const NWMenuItemVector &items, int first, int second)
{
    // With 8 buttons, 0 to 7 pass while 8 and -1 fail. An empty list fails for any index, which
    // lets callers pass one in place of a missing menu.
    return first >= 0 && first < items.size() && second >= 0 && second < items.size();
}

// The text is translated before the extension is filled in, so a translation has to keep %1:
// "Quintaro Menu (*.%1)" becomes "Quintaro Menu (*.qnmenu)".
QString fileFilter(const QString &text, const char *extension)
{
    return text.arg(QLatin1String(extension));
}

} // namespace

// ---- Replacing a button ----

void QMenuEditorWindow::setMenuItem(NWMenuItem *item, int index, const QString &label)
{
    // Without a current menu the list is empty, so any index is out of range and the one test
    // below covers that case too.
    const NWMenuItemVector items = currentMenu ? currentMenu->menuItems() : NWMenuItemVector();
    if (!item || index < 0 || index >= items.size()) {
        // Callers hand the item over for good, so it is freed here when there is no slot for it.
        // Deleting null does nothing.
        delete item;
        return;
    }
    // Fetched before the block runs: afterwards the slot holds the new button, and undo needs the
    // old one to put back.
    NWMenuItem *old = items.at(index);
    EditorActionManager *manager = actionManager();
    // The new button's creation, the old one's deletion and the change of the slot form one block,
    // so a single undo reverts all three.
    manager->beginUndoBlock(label, getUIStateRetriever(buttonState));
    manager->addActionToUndoBlock(new CreateObjectAction(item));
    manager->addActionToUndoBlock(new DeleteObjectAction(old));
    // The setter and its arguments are given twice, first for doing the step and then for undoing
    // it. The setter is named by a string, so the compiler would not notice if NWMenu's method
    // were renamed.
    manager->addActionToUndoBlock(new MethodAction(currentMenu, "setMenuItem", index, QVariant::fromValue(item),
                                                   "setMenuItem", index, QVariant::fromValue(old)));
    manager->endUndoBlockAndExecute();
}

// ---- The clipboard ----

bool QMenuEditorWindow::putButtonOnClipboard(NWMenuItem *item, const char *failure)
{
    // The clipboard is touched only once serialization has succeeded, so a failure keeps its
    // earlier content. The result tells cutSelectedButton() whether it may empty the slot.
    QByteArray bytes;
    const NWDataError error = serializeQuintaroObjectToByteArray(item, bytes);
    if (error != NoError) {
        qWarning() << failure << dataErrorName(error);
        return false;
    }
    auto *data = new QMimeData;
    data->setData(QLatin1String(buttonMimeType), bytes);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    return true;
}

// Copying leaves the project as it is, so it makes no undo step and refreshes nothing. Without a
// selected button it does nothing.
void QMenuEditorWindow::copySelectedButton()
{
    if (NWMenuItem *item = currentMenuItem())
        putButtonOnClipboard(item, "Error: failed to copy button; serialization failed with error:");
}

// The button reaches the clipboard before its slot is emptied. If it cannot be serialized, the cut
// stops there and the menu keeps its button.
void QMenuEditorWindow::cutSelectedButton()
{
    NWMenuItem *item = currentMenuItem();
    if (!item || !putButtonOnClipboard(item, "Error: failed to cut button; serialization failed with error:"))
        return;
    // A new, blank button takes the place of the cut one instead of the slot being removed, so the
    // other buttons keep their indexes.
    setMenuItem(new NWMenuItem, ui->menuPreviewWidget->selectedButtonIndex(), tr("Cut Button"));
    refreshSettings();
}

// The clipboard may hold anything any program put there: its bytes are read
// as a button's file would be (bounded, and making only model objects).
void QMenuEditorWindow::pasteOverSelectedButton()
{
    if (!currentMenuItem())
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // A clipboard without this format gives an empty array, just like one with no data object.
    const QByteArray bytes = data ? data->data(QLatin1String(buttonMimeType)) : QByteArray();
    auto *button = new NWMenuItem;
    // Empty bytes count as InvalidData without being decoded, so a missing button and a damaged
    // one take the same way out below.
    const NWDataError error =
        bytes.isEmpty() ? InvalidData : deserializeQuintaroObjectFromByteArray(button, bytes, true);
    if (error != NoError) {
        qWarning() << "Error: failed to paste button; deserialization failed with error:" << dataErrorName(error);
        // Until setMenuItem() takes it over, the new button belongs to this method, so the failing
        // path has to free it.
        delete button;
        return;
    }
    setMenuItem(button, ui->menuPreviewWidget->selectedButtonIndex(), tr("Paste Button"));
    refreshSettings();
}

// Does what a cut does to the menu but leaves the clipboard alone, so the button can be brought
// back only by undo.
void QMenuEditorWindow::clearSelectedButton()
{
    if (!currentMenuItem())
        return;
    setMenuItem(new NWMenuItem, ui->menuPreviewWidget->selectedButtonIndex(), tr("Clear Button"));
    refreshSettings();
}

// ---- Files ----

// A label or menu name as one file name: it may hold "/", which would reach
// into other folders, and be longer than a file name may be.
QString QMenuEditorWindow::exportFileName(const QString &name, const char *extension) const
{
    // A label "Cut/Copy" goes on as "Cut-Copy". Null characters are dropped because file functions
    // of the system would take one as the end of the name.
    QString component = name;
    component.replace(QLatin1Char('/'), QLatin1Char('-'));
    component.remove(QChar(0));
    return fileNameWithExtension(component, QLatin1String(extension));
}

// Logs the failure and shows it to the user. The verb and noun complete the sentence: "export",
// "menu" and "/tmp/a.qnmenu" give "could not export the menu /tmp/a.qnmenu:".
void QMenuEditorWindow::reportFileError(const QString &path, const QString &verb, const QString &noun, int error)
{
    // All three values go into one arg() call, which fills them in together. Chained calls would
    // replace a "%2" that happened to be part of an earlier value.
    qWarning().noquote() << QStringLiteral("Error: could not %1 the %2 %3:").arg(verb, noun, path)
                         << dataErrorName(NWDataError(error));
    ApplicationManager::get()->displayGeneralFileErrorDialog(path, verb, noun, NWDataError(error));
}

// The menu or button chosen when the dialog opens is the one written, and
// only while it exists: anything may happen while the dialog shows (a
// request that closes the project or makes another one active).
void QMenuEditorWindow::exportMenu()
{
    // The guarded pointer turns null if the menu is destroyed while the dialog is open, which the
    // second test below catches. Reading currentMenu again there could export a different menu
    // from the one the user chose.
    const QPointer<NWMenu> menu = currentMenu;
    if (!menu)
        return;
    ApplicationManager *manager = ApplicationManager::get();
    DialogRequest request;
    request.kind = DialogRequest::SaveFile;
    request.title = tr("Select a location to export the current menu");
    // The directory carries a suggested file name as well, built from the menu's name.
    request.directory = joinPaths(manager->getFileBrowserDirectory(ApplicationManager::ExportDestinations),
                                  {exportFileName(menu->menuName(), menuFileExtension)});
    request.fileFilter = fileFilter(tr("Quintaro Menu (*.%1)"), menuFileExtension);
    request.parent = this;
    const QString path = askDialog(request).text;
    if (path.isEmpty() || !menu)
        return;
    // The folder is remembered before writing, so the next export starts there even if this one
    // fails.
    manager->updateFileBrowserDirectoryWithFilePath(path, ApplicationManager::ExportDestinations);
    const NWDataError error = menu->exportMenu(path);
    if (error != NoError)
        reportFileError(path, tr("export"), tr("menu"), error);
}

// Works as exportMenu() does, with a guarded pointer to the button held across the dialog. The
// label and the index are read before it opens, while they still belong to the button being
// exported.
void QMenuEditorWindow::exportButton()
{
    const QPointer<NWMenuItem> item = currentMenuItem();
    if (!item)
        return;
    QString name = item->label();
    // Indexes start at 0 but the suggested name counts from 1: an unlabelled button at index 0 is
    // offered as "Button 1".
    if (name.isEmpty())
        name = tr("Button %1").arg(ui->menuPreviewWidget->selectedButtonIndex() + 1);
    ApplicationManager *manager = ApplicationManager::get();
    DialogRequest request;
    request.kind = DialogRequest::SaveFile;
    request.title = tr("Select a location to export the current button");
    request.directory = joinPaths(manager->getFileBrowserDirectory(ApplicationManager::ExportDestinations),
                                  {exportFileName(name, buttonFileExtension)});
    request.fileFilter = fileFilter(tr("Quintaro Button (*.%1)"), buttonFileExtension);
    request.parent = this;
    const QString path = askDialog(request).text;
    if (path.isEmpty() || !item)
        return;
    manager->updateFileBrowserDirectoryWithFilePath(path, ApplicationManager::ExportDestinations);
    const NWDataError error = item->exportMenuItem(path);
    if (error != NoError)
        reportFileError(path, tr("export"), tr("button"), error);
}

// Gives an empty path when no file was chosen, and then leaves the remembered folder as it was.
// Opening uses the folder of general files, which is kept apart from the one for exports.
QString QMenuEditorWindow::askForFileToOpen(const QString &title, const QString &filter)
{
    ApplicationManager *manager = ApplicationManager::get();
    DialogRequest request;
    request.kind = DialogRequest::OpenFile;
    request.title = title;
    request.directory = manager->getFileBrowserDirectory(ApplicationManager::GeneralFiles);
    request.fileFilter = filter;
    request.parent = this;
    const QString path = askDialog(request).text;
    if (!path.isEmpty())
        manager->updateFileBrowserDirectoryWithFilePath(path, ApplicationManager::GeneralFiles);
    return path;
}

// A file chosen, or an import agreed to, for one project (and one button)
// is imported only while the editor still shows them.
void QMenuEditorWindow::queryForMenuToImport()
{
    if (!currentProject())
        return;
    // Recorded before the dialog opens, to be compared after it closes. An imported menu replaces
    // no button, so false leaves the button out of the comparison.
    const ShownObjects shown = shownObjects(false);
    const QString path =
        askForFileToOpen(tr("Select a Quintaro menu file"), fileFilter(tr("Quintaro Menu (*.%1)"), menuFileExtension));
    if (!path.isEmpty() && stillShows(shown))
        importMenu(path);
}

// Here the selected button is part of what must still be shown, because the import replaces it:
// had the selection moved during the dialog, the file would overwrite a button the user did not
// mean.
void QMenuEditorWindow::queryForButtonToImport()
{
    const ShownObjects shown = shownObjects();
    const QString path = askForFileToOpen(tr("Select a Quintaro button file"),
                                          fileFilter(tr("Quintaro Button (*.%1)"), buttonFileExtension));
    if (!path.isEmpty() && stillShows(shown))
        importButton(path);
}

// A file that cannot be read is reported and changes nothing.
FileOpenOutcome QMenuEditorWindow::importMenu(const QString &path)
{
    // Tested here as well as in the callers, so the method can be called directly with a path and
    // still gives a reason when it does nothing.
    if (!currentProject())
        return FileOpenOutcome::notOpened(tr("no project is open"));
    NWDataError error = NoError;
    // Null means the file could not be read, and the error then says why. Nothing in the project
    // has changed at that point.
    NWMenu *menu = NWMenu::importMenu(path, &error);
    if (!menu) {
        reportFileError(path, tr("import"), tr("menu"), error);
        return FileOpenOutcome::notOpened(
            tr("could not import the menu: %1").arg(CoreApplicationManager::generalFileErrorReason(error)));
    }
    // A menu is found by its name: one without a name is named after its
    // file.
    QString name = menu->menuName().trimmed();
    // The complete base name drops only the last extension: "tools.v2.qnmenu" gives "tools.v2". A
    // file called just ".qnmenu" gives an empty name, which the next test replaces with "Untitled
    // Menu".
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName().trimmed();
    if (name.isEmpty())
        name = tr("Untitled Menu");
    // The name is made unique and set before the menu joins the project, so it needs no undo
    // action of its own.
    menu->setMenuName(uniqueMenuName(name));
    executeAddMenuStep(menu, tr("Import Menu"));
    // Filled again only after the step, when the project holds the new menu.
    populateMenuComboBox();
    return FileOpenOutcome::done();
}

// Needs a selected button, since the imported one takes its slot. The test comes before the file
// is read, so a file is not loaded, or reported as unreadable, when it has nowhere to go.
FileOpenOutcome QMenuEditorWindow::importButton(const QString &path)
{
    if (!currentMenuItem())
        return FileOpenOutcome::notOpened(tr("no button is selected"));
    NWDataError error = NoError;
    NWMenuItem *button = NWMenuItem::importMenuItem(path, &error);
    if (!button) {
        reportFileError(path, tr("import"), tr("button"), error);
        return FileOpenOutcome::notOpened(
            tr("could not import the button: %1").arg(CoreApplicationManager::generalFileErrorReason(error)));
    }
    // From here setMenuItem() owns the button, and the whole import is one undo step.
    setMenuItem(button, ui->menuPreviewWidget->selectedButtonIndex(), tr("Import Button"));
    refreshButtonSettings();
    refreshMenuPreviewAndWindow();
    return FileOpenOutcome::done();
}

// Files handed over by the desktop: the user is asked first, unless they
// chose never to be asked again, and told what keeps a file out.
static bool userAgreesToImport(const QString &question, const QString &checkBoxText, const QString &preference)
{
    // The result is the role of the chosen button, not its position. The preference key differs
    // for menus and buttons, so silencing one question leaves the other in place.
    const int role = ApplicationManager::get()->displayQueryDialogWithOptionToNotAskAgain(
        question, QMenuEditorWindow::tr("This action can be undone."),
        {{QMenuEditorWindow::tr("Cancel"), QMessageBox::RejectRole},
         {QMenuEditorWindow::tr("Import"), QMessageBox::AcceptRole}},
        1, checkBoxText, preference, QMessageBox::AcceptRole, QMessageBox::Question);
    return role == QMessageBox::AcceptRole;
}

// What keeps a file of the desktop out after the question: the answer, or
// a change of the project or button it was asked about.
static FileOpenOutcome outcomeOfQuestion(bool agreed, bool stillShown)
{
    // The refusal is tested first, so a cancelled question counts as cancelled even if the editor
    // has moved on meanwhile. The last result, done(), only means that the import may go ahead:
    // the caller then returns the outcome of the import itself.
    if (!agreed)
        return FileOpenOutcome::cancelled();
    if (!stillShown)
        return FileOpenOutcome::notOpened(QMenuEditorWindow::tr("the editor showed another project or button by then"));
    return FileOpenOutcome::done();
}

// Makes sure that a project is open before asking, so the user is not asked to agree to an import
// that cannot happen. The objects shown are recorded before the question and compared after it.
FileOpenOutcome QMenuEditorWindow::queryToImportMenu(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return FileOpenOutcome::refused(
            tr("Could not import the menu \"%1\"").arg(name),
            tr("No project is open. Open or create a project, then import the menu again."), tr("no project is open"));
    const ShownObjects shown = shownObjects(false);
    const bool agreed = userAgreesToImport(
        tr("Do you want to import the menu \"%1\" into the project \"%2\"?").arg(name, project->name()),
        tr("Don't ask again and always import menus"), QStringLiteral("dontAskAboutImportingMenus"));
    // stillShows() is consulted only after a yes. If the user agreed but another project is active
    // by then, the outcome is "not opened" and importMenu() is not called.
    const FileOpenOutcome asked = outcomeOfQuestion(agreed, agreed && stillShows(shown));
    return asked.opened ? importMenu(path) : asked;
}

// Has two preconditions, an open project and a selected button, each refused with its own
// explanation before the question. Unlike for a menu, the comparison afterwards includes the
// button, which would be lost to the wrong import.
FileOpenOutcome QMenuEditorWindow::queryToImportButton(const QString &path)
{
    const QString name = QFileInfo(path).completeBaseName();
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return FileOpenOutcome::refused(tr("Could not import the button \"%1\"").arg(name),
                                        tr("No project is open. Open or create a project, then import the button "
                                           "again."),
                                        tr("no project is open"));
    if (!currentMenuItem())
        return FileOpenOutcome::refused(tr("Could not import the button \"%1\"").arg(name),
                                        tr("An imported button replaces the selected button, and no button is "
                                           "selected. Select a button of a menu, then import the button again."),
                                        tr("no button is selected"));
    const ShownObjects shown = shownObjects();
    const bool agreed = userAgreesToImport(
        tr("Do you want to import the button \"%1\" into the project \"%2\" and replace the selected button?")
            .arg(name, project->name()),
        tr("Don't ask again and always import buttons"), QStringLiteral("dontAskAboutImportingButtons"));
    const FileOpenOutcome asked = outcomeOfQuestion(agreed, agreed && stillShows(shown));
    return asked.opened ? importButton(path) : asked;
}

// ---- Dragging in the preview ----

void QMenuEditorWindow::switchButtons(int draggedButton, int droppedOntoButton)
{
    // A drag gives two indexes that may no longer fit the menu, so they are checked against the
    // list as it is now.
    const NWMenuItemVector items = currentMenu ? currentMenu->menuItems() : NWMenuItemVector();
    if (!namesButtons(items, draggedButton, droppedOntoButton))
        return;
    // Both buttons are fetched before either action runs. With A at 0 and B at 3, the first action
    // puts B at 0, so A could no longer be found there for the second, which puts it at 3.
    NWMenuItem *first = items.at(draggedButton);
    NWMenuItem *second = items.at(droppedOntoButton);
    EditorActionManager *manager = actionManager();
    // No button is created or deleted, only placed elsewhere. The two placements share one block
    // because undoing just one would leave the same button in both slots.
    manager->beginUndoBlock(tr("Switch Buttons"), getUIStateRetriever(buttonState));
    manager->addActionToUndoBlock(new MethodAction(currentMenu, "setMenuItem", draggedButton,
                                                   QVariant::fromValue(second), "setMenuItem", draggedButton,
                                                   QVariant::fromValue(first)));
    manager->addActionToUndoBlock(new MethodAction(currentMenu, "setMenuItem", droppedOntoButton,
                                                   QVariant::fromValue(first), "setMenuItem", droppedOntoButton,
                                                   QVariant::fromValue(second)));
    manager->endUndoBlockAndExecute();
    // The selection follows the dragged button.
    setSelectedButton(droppedOntoButton);
}

// Puts a separate copy of the dragged button in the target slot, so later edits to one do not show
// in the other. The button that was there is replaced through setMenuItem(), in one undo step.
void QMenuEditorWindow::copyButton(int draggedButton, int droppedOntoButton)
{
    const NWMenuItemVector items = currentMenu ? currentMenu->menuItems() : NWMenuItemVector();
    if (!namesButtons(items, draggedButton, droppedOntoButton))
        return;
    NWMenuItem *source = items.at(draggedButton);
    auto *copy = new NWMenuItem(source->parent());
    duplicateQuintaroEntities(source, copy, false);
    // The state before the step names the target button.
    setSelectedButton(droppedOntoButton);
    setMenuItem(copy, droppedOntoButton, tr("Copy Button"));
    refreshButtonSettings();
}

// The numbers show only while the button is held down: pressing turns them on and releasing turns
// them off.
void QMenuEditorWindow::on_buttonNumberButton_pressed()
{
    ui->menuPreviewWidget->setNumbersVisible(true);
}

void QMenuEditorWindow::on_buttonNumberButton_released()
{
    ui->menuPreviewWidget->setNumbersVisible(false);
}

// ---- The Edit menu ----

void QMenuEditorWindow::refreshEditMenu()
{
    // In a read-only project copying stays possible while cut, paste and clear do not: with a
    // button selected and the preview focused, only Copy Button is enabled.
    const bool canEdit = !readOnlyProject();
    const bool buttonOnClipboard = clipboardHoldsButton();
    const bool buttonSelected = currentMenuItem();
    // The plain names are put back first, or "Cut Button" would remain after the focus had moved
    // from the preview to a text field.
    cutAction->setText(tr("Cut"));
    copyAction->setText(tr("Copy"));
    pasteAction->setText(tr("Paste"));
    clearAction->setText(tr("Clear"));
    bool canCopy = false;
    bool canPaste = false;
    bool canCutOrClear = false;
    // The focused widget decides. A text field reports for itself what it can do; the preview
    // counts only when its scroll area has the focus and a button is selected. For anything else
    // all four commands stay disabled.
    const TextWidgetProxy text(focusWidget());
    if (text.isTextWidget()) {
        canCopy = text.canCopy();
        canPaste = text.canPaste();
        canCutOrClear = text.canCutOrClear();
    } else if (buttonSelected && focusWidget() == ui->menuPreviewScrollArea) {
        cutAction->setText(tr("Cut Button"));
        copyAction->setText(tr("Copy Button"));
        clearAction->setText(tr("Clear Button"));
        if (buttonOnClipboard) {
            pasteAction->setText(tr("Paste Button"));
            canPaste = true;
        }
        canCopy = canCutOrClear = true;
    }
    copyAction->setEnabled(canCopy);
    pasteAction->setEnabled(canPaste && canEdit);
    cutAction->setEnabled(canCutOrClear && canEdit);
    clearAction->setEnabled(canCutOrClear && canEdit);
    pasteButtonAction->setEnabled(buttonSelected && buttonOnClipboard);
}

// Watches the widgets there are now; later ones are not watched.
void QMenuEditorWindow::monitorWidgetsForFocusAndSelectionChanges()
{
    // The handler is passed by name, so onFocusChanged() must keep its name and stay callable
    // through Qt's meta-object system. The same holds for the refreshEditMenu() slot connected
    // below.
    auto *signaller = new FocusSignaller(this, QByteArrayLiteral("onFocusChanged"), this);
    for (QWidget *widget : findChildren<QWidget *>()) {
        widget->installEventFilter(signaller);
        const TextWidgetProxy text(widget);
        if (text.isTextWidget())
            text.connectSelectionChangedToSlot(this, SLOT(refreshEditMenu()));
    }
}

// Losing the focus needs no refresh of its own: when it moves within the window, the widget that
// gains it reports the change.
void QMenuEditorWindow::onFocusChanged(QWidget *, bool focused)
{
    if (focused)
        refreshEditMenu();
}

// Makes the same choice by focus as refreshEditMenu(), so a command acts on what its menu text
// names; the two must change together. With the focus elsewhere nothing happens. The button
// commands test for a selected button themselves.
void QMenuEditorWindow::routeEditCommand(void (TextWidgetProxy::*textCommand)() const,
                                         void (QMenuEditorWindow::*buttonCommand)())
{
    const TextWidgetProxy text(focusWidget());
    if (text.isTextWidget())
        (text.*textCommand)();
    else if (focusWidget() == ui->menuPreviewScrollArea)
        (this->*buttonCommand)();
}

// This and the next three slots differ only in the pair they pass on: what to do with a text field
// and what to do with the selected button.
void QMenuEditorWindow::copyActionTriggered()
{
    routeEditCommand(&TextWidgetProxy::copy, &QMenuEditorWindow::copySelectedButton);
}

void QMenuEditorWindow::pasteActionTriggered()
{
    routeEditCommand(&TextWidgetProxy::paste, &QMenuEditorWindow::pasteOverSelectedButton);
}

void QMenuEditorWindow::cutActionTriggered()
{
    routeEditCommand(&TextWidgetProxy::cut, &QMenuEditorWindow::cutSelectedButton);
}

void QMenuEditorWindow::clearActionTriggered()
{
    routeEditCommand(&TextWidgetProxy::clear, &QMenuEditorWindow::clearSelectedButton);
}
