// The pages of the application, file, script and shell actions, and of the
// menu and project actions: paths chosen in file dialogs, the quit page's
// wait rows, and the target project and menus of the open/close menu page.

#include "qtmacroeditorwindow.h"
#include "ui_qtmacroeditorwindow.h"

#include "coreapplicationmanager.h"
#include "createobjectaction.h"
#include "deleteobjectaction.h"
#include "dialogresponder.h"
#include "editoractionmanager.h"
#include "geometryhelpers.h"
#include "methodaction.h"
#include "nwproject.h"
#include "nwprojectidentifier.h"
#include "periphery.h"
#include "platform.h"
#include "qtbugworkarounds.h"
#include "qtcustomizablecombobox.h"
#include "uiconstants.h"
#include "updatepauser.h"

#include <QListWidget>

// Ties the widgets of several action pages to named options of the current action, and handles by
// hand what a plain binding cannot do. The two setup methods pair each bound widget with an action
// kind, an option name and an undo text. The browse buttons all lead to one routine that asks for
// a path and stores it as a single undoable step. The open/close menu page works as a cycle: its
// refresh rebuilds the project and menu lists from the stored options, and its two handlers write
// the user's choices back to them. The options hold the state, and the widgets only mirror it.
void QtMacroEditorWindow::setupApplicationAndFileBindings()
{
    const QString activate = QStringLiteral("activateApplication");
    setupLineEditOrTextEdit(ui->activateApplicationPathLineEdit, activate, QStringLiteral("application"),
                            tr("Edit Activate Application"), false);
    // Buttons and stored values are paired by position: 0 launches and activates, 1 only
    // activates, 2 only launches. Reordering one list without the other would change what saved
    // actions mean.
    setupRadioButtonGroup(activate, QStringLiteral("activationType"), tr("Edit Activation Options"),
                          {ui->activateApplicationLaunchActivateRadioButton, ui->activateApplicationOnlyActivateRadioButton,
                           ui->activateApplicationOnlyLaunchRadioButton},
                          {0, 1, 2});
    setupCheckBox(ui->activateApplicationWaitCheckBox, activate, QStringLiteral("waitUntilActivated"),
                  tr("Set Wait Until Activated"));

    // The quit and toggle pages share their widgets' names after the kind.
    struct WaitPage
    {
        // The kind is both the action's identifier and the prefix of its widget names; the other
        // four members are undo texts.
        QString kind, application, wait, time, behaviour;
    };
    const WaitPage waitPages[] = {
        {QStringLiteral("quitApplication"), tr("Edit Quit Application"), tr("Set Wait Until Quit"),
         tr("Set Quit Wait Time"), tr("Set Quit Post-wait Behavior")},
        {QStringLiteral("toggleApplication"), tr("Edit Toggle Application"), tr("Set Wait Until Start / Quit"),
         tr("Set Start / Quit Wait Time"), tr("Set Start / Quit Post-wait Behavior")},
    };
    // Both pages go through the same calls, so they store under the same option names. Even the
    // toggle page keeps its wait flag in waitForQuit and its time in quitPauseTime, although it
    // may be waiting for a start.
    for (const WaitPage &page : waitPages) {
        // Builds the widget's name from the kind, so "quitApplication" with "PathLineEdit" gives
        // quitApplicationPathLineEdit. Renaming such a widget in the form breaks the lookup
        // without a compile error. The page is captured by reference, which holds because the
        // lambda is used only within its own loop pass.
        auto widget = [this, &page](const char *suffix) { return formWidget<QWidget>(page.kind + QLatin1String(suffix)); };
        setupLineEditOrTextEdit(widget("PathLineEdit"), page.kind, QStringLiteral("application"), page.application,
                                false);
        setupCheckBox(formWidget<QCheckBox>(page.kind + QLatin1String("WaitCheckBox")), page.kind,
                      QStringLiteral("waitForQuit"), page.wait);
        setupSpinBox(formWidget<QtCustomUndoSpinBox>(page.kind + QLatin1String("WaitTimeSpinBox")), page.kind,
                     QStringLiteral("quitPauseTime"), page.time);
        // Stored values by position: 0 continues, 1 stops and 2 forces the application to quit
        // once the wait is over.
        setupRadioButtonGroup(page.kind, QStringLiteral("afterWaitingBehavior"), page.behaviour,
                              {formWidget<QAbstractButton>(page.kind + QLatin1String("ContinueRadioButton")),
                               formWidget<QAbstractButton>(page.kind + QLatin1String("StopRadioButton")),
                               formWidget<QAbstractButton>(page.kind + QLatin1String("ForceQuitRadioButton"))},
                              {0, 1, 2});
    }

    setupLineEditOrTextEdit(ui->openFileLineEdit, QStringLiteral("openFile"), QStringLiteral("filePath"),
                            tr("Edit Open File"), false);
    const QString shell = QStringLiteral("executeShellCommand");
    // The font is set here rather than taken from the form, because the fixed-width font is found
    // at run time.
    ui->executeShellCommandTextEdit->setFont(QtBugWorkarounds::fixedWidthSystemFont());
    setupLineEditOrTextEdit(ui->executeShellCommandTextEdit, shell, QStringLiteral("shellCommand"),
                            tr("Edit Shell Command"), false);
    setupCheckBox(ui->executeShellCommandWaitCheckBox, shell, QStringLiteral("pauseDuring"),
                  tr("Edit Wait For Shell Command"));
    // The desktop may say otherwise of the script and workflow files.
    const struct
    {
        QString kind;
        QLineEdit *field;
        QCheckBox *wait;
        QString option;
        QString editUndoText;
        QString waitUndoText;
    } fileFields[] = {
        {QStringLiteral("runAppleScript"), ui->runAppleScriptLineEdit, ui->runAppleScriptWaitCheckBox,
         QStringLiteral("appleScriptPath"), tr("Edit AppleScript"), tr("Edit Wait For AppleScript")},
        {QStringLiteral("runAutomatorWorkflow"), ui->runAutomatorWorkflowLineEdit,
         ui->runAutomatorWorkflowWaitCheckBox, QStringLiteral("automatorWorkflowPath"), tr("Edit Automator Workflow"),
         tr("Edit Wait For Automator Workflow")},
    };
    for (const auto &field : fileFields) {
        // When the platform supplies texts for this kind, they replace both undo texts below and
        // add a tooltip; when it returns nothing, the table's texts are used and the form's
        // tooltip stays.
        const auto texts = platformBackend()->desktopActionFileTexts(field.kind);
        setupLineEditOrTextEdit(field.field, field.kind, field.option,
                                texts ? texts->editUndoText : field.editUndoText, false);
        setupCheckBox(field.wait, field.kind, QStringLiteral("pauseDuring"),
                      texts ? texts->waitUndoText : field.waitUndoText);
        if (texts)
            field.field->setToolTip(QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(texts->toolTip));
    }
}

// ---- Paths from file dialogs ----

namespace {

using FilePathQuestion = std::function<QString(const QString &startDirectory)>;

} // namespace

// One step that stores a chosen path, relative to the active project's folder
// when it lies inside it. The dialog runs an event loop of its own: the
// action must still be the one shown when it closes.
static void setOptionFromChosenPath(QtMacroEditorWindow *window, const FilePathQuestion &ask, const QString &undoText,
                                    const QString &optionName, ApplicationManager::FileBrowserDirectory directory)
{
    // All three are needed further down: the action to write to, the project to make the path
    // relative, and the manager to record the step. They are checked first so that no dialog opens
    // whose answer could not be stored.
    NWAction *current = window->currentAction();
    const NWProjectSharedPtr project = window->currentProject();
    if (!current || !project || !window->actionManager())
        return;
    // The guarded pointer turns null if the action is destroyed while the dialog is open, whereas
    // the raw pointer would dangle. The project needs no such guard, since the shared pointer
    // above keeps it alive.
    const QPointer<NWAction> action(current);
    ApplicationManager *manager = ApplicationManager::get();
    const QString path = ask(manager->getFileBrowserDirectory(directory));
    // An empty path means that the dialog was cancelled. The other tests drop the answer if the
    // action was deleted, another one was selected or the project changed; without them the path
    // would land in an action the user no longer sees, or be made relative to the wrong folder.
    if (path.isEmpty() || !action || action != window->currentAction() || project != window->currentProject())
        return;
    // Reached only with an accepted path, so a cancelled dialog leaves the remembered start folder
    // as it was.
    manager->updateFileBrowserDirectoryWithFilePath(path, directory);
    NWActionOptions *options = action->options();
    // The first setOption call carries the new value and the second the one to restore on undo.
    // The old value is read here, after the dialog has closed, so it matches the state that the
    // step really replaces.
    window->actionManager()->executeAction(
        new MethodAction(options, "setOption", optionName, project->fileProjectPath(path), "setOption", optionName,
                         options->getOption(optionName)),
        undoText, window->getUIStateRetriever(QtMacroEditorWindow::LibraryAndActionSelectionUIState));
    // The option was changed behind the line edit's back, so the page is refreshed to show the
    // path as stored, which may be the relative form.
    window->refreshButtonActionOptions();
}

void QtMacroEditorWindow::setOptionUsingFileBrowser(const QString &caption, const QString &filter,
                                                    const QString &undoText, const QString &optionName,
                                                    ApplicationManager::FileBrowserDirectory directory)
{
    // Tested before the dialog opens, so the user is not asked for a file that a read-only action
    // could not take.
    if (!isEditableAction(currentAction()))
        return;
    // Only the question differs between the three browse methods. It is passed as a function of
    // the start folder, and the shared routine does the checks, the storing and the undo step.
    setOptionFromChosenPath(
        this,
        [this, caption, filter](const QString &start) {
            return askFilePath(DialogRequest::OpenFile, this, caption, start, filter);
        },
        undoText, optionName, directory);
}

void QtMacroEditorWindow::setOptionUsingFileAndFolderBrowser(const QString &caption, const QString &undoText,
                                                             const QString &optionName,
                                                             ApplicationManager::FileBrowserDirectory directory)
{
    if (!isEditableAction(currentAction()))
        return;
    // This dialog takes folders as well as files, and so has no filter to pass on.
    setOptionFromChosenPath(
        this, [caption](const QString &start) { return showOpenFileOrFolderDialog(caption, tr("Choose"), start); },
        undoText, optionName, directory);
}

void QtMacroEditorWindow::setApplicationUsingChooser(const QString &undoText)
{
    if (!isEditableAction(currentAction()))
        return;
    // The option name is fixed because the activate, quit and toggle actions all keep their path
    // under "application"; the undo text alone tells them apart.
    setOptionFromChosenPath(
        this, [this](const QString &start) { return chooseApplication(this, start); }, undoText,
        QStringLiteral("application"), ApplicationManager::ApplicationFiles);
}

void QtMacroEditorWindow::on_activateApplicationBrowseButton_clicked()
{
    setApplicationUsingChooser(tr("Edit Activate Application"));
}

void QtMacroEditorWindow::on_quitApplicationBrowseButton_clicked()
{
    setApplicationUsingChooser(tr("Edit Quit Application"));
}

void QtMacroEditorWindow::on_toggleApplicationBrowseButton_clicked()
{
    setApplicationUsingChooser(tr("Edit Toggle Application"));
}

void QtMacroEditorWindow::on_openFileBrowseButton_clicked()
{
    // Uses the variant that accepts folders, since the action can open either; the script and
    // workflow buttons below ask for a file through a filter.
    setOptionUsingFileAndFolderBrowser(tr("Select a file or folder:"), tr("Edit Open File / Folder"),
                                       QStringLiteral("filePath"), ApplicationManager::GeneralFiles);
}

void QtMacroEditorWindow::on_runAppleScriptBrowseButton_clicked()
{
    setOptionUsingActionFileBrowser(QStringLiteral("runAppleScript"), tr("Select an AppleScript script file"),
                                    tr("AppleScript script file (*.scpt)"), tr("Edit AppleScript"),
                                    QStringLiteral("appleScriptPath"));
}

void QtMacroEditorWindow::on_runAutomatorWorkflowBrowseButton_clicked()
{
    setOptionUsingActionFileBrowser(QStringLiteral("runAutomatorWorkflow"), tr("Select an Automator workflow"),
                                    tr("Automator workflow (*.workflow)"), tr("Edit Automator Workflow"),
                                    QStringLiteral("automatorWorkflowPath"));
}

// The desktop may say otherwise of the action's file than the usual texts.
void QtMacroEditorWindow::setOptionUsingActionFileBrowser(const QString &kind, const QString &caption,
                                                          const QString &filter, const QString &undoText,
                                                          const QString &optionName)
{
    // Asks with the same kind as the setup method does, so browsing for the file and typing its
    // path get the same undo text whether or not the platform replaces it.
    const std::optional<PlatformBackend::ActionFileTexts> texts = platformBackend()->desktopActionFileTexts(kind);
    setOptionUsingFileBrowser(texts ? texts->caption : caption, texts ? texts->filter : filter,
                              texts ? texts->editUndoText : undoText, optionName, ApplicationManager::GeneralFiles);
}

// Enables the widgets that say how long to wait for the quit and what to do afterwards, but only
// while waiting is switched on. Their stored values are left alone, so switching the wait off and
// on again brings back the earlier choice.
void QtMacroEditorWindow::refreshQuitApplicationOptions()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    if (!action)
        return;
    const bool wait = action->options()->getOption(QStringLiteral("waitForQuit")).toBool();
    // The casts give the list one element type; without them the compiler could not deduce it from
    // a mix of spin box, label and radio buttons.
    for (QWidget *widget : {static_cast<QWidget *>(ui->quitApplicationWaitTimeSpinBox),
                            static_cast<QWidget *>(ui->quitApplicationDoesNotQuitLabel),
                            static_cast<QWidget *>(ui->quitApplicationContinueRadioButton),
                            static_cast<QWidget *>(ui->quitApplicationStopRadioButton),
                            static_cast<QWidget *>(ui->quitApplicationForceQuitRadioButton)})
        widget->setEnabled(wait);
}

// ---- Menus and projects ----

void QtMacroEditorWindow::setupMenuAndProjectBindings()
{
    const QString menus = QStringLiteral("openCloseMenu");
    // The values do not follow the button order: open is 3, close 5, toggle 6 and close current 4.
    // refreshOpenCloseMenuPage compares against these same numbers, so the two places must be
    // changed together.
    setupRadioButtonGroup(menus, QStringLiteral("menuWindowAction"), tr("Set Menu Window Action"),
                          {ui->openCloseMenuOpenRadioButton, ui->openCloseMenuCloseRadioButton,
                           ui->openCloseMenuToggleRadioButton, ui->openCloseMenuCloseCurrentRadioButton},
                          {3, 5, 6, 4});
    setupCheckBox(ui->openCloseMenuForceCheckBox, menus, QStringLiteral("force"), tr("Set Menu Window Forced to Open"));
    setupLineEditOrTextEdit(ui->openProjectLineEdit, QStringLiteral("openProject"), QStringLiteral("projectPath"),
                            tr("Edit Open Project Path"), false);
    setupCheckBox(ui->openProjectSetActiveCheckBox, QStringLiteral("openProject"), QStringLiteral("setActiveProject"),
                  tr("Edit Set Active Project"));
    setupLineEditOrTextEdit(ui->closeProjectLineEdit, QStringLiteral("closeProject"), QStringLiteral("projectPath"),
                            tr("Edit Close Project Path"), false);
    setupCheckBox(ui->closeProjectFailIfNotOpenCheckBox, QStringLiteral("closeProject"),
                  QStringLiteral("failIfNotOpen"), tr("Edit Fail If Not Open"));
}

// Puts an explanation into the list where menu names would otherwise stand. With no item flags the
// row can be neither selected nor used, so on_openCloseMenuListWidget_itemSelectionChanged does
// not take its text for a menu name.
void QtMacroEditorWindow::appendMessageToMenuList(const QString &text)
{
    // Passing the list to the constructor appends the item and hands its ownership to the list,
    // which deletes it on the next clear().
    auto *item = new QListWidgetItem(text, ui->openCloseMenuListWidget);
    item->setFont(italicizedFont(ui->openCloseMenuListWidget->font()));
    item->setFlags(Qt::NoItemFlags);
}

// Rebuilds the page from the action's options. The target is found first, then the project box is
// filled, then the list shows either the target's menus or a message saying why there are none.
// Nothing is written to the action, so it can run at any time.
void QtMacroEditorWindow::refreshOpenCloseMenuPage()
{
    UpdatePauser pauser(this);
    NWAction *action = currentAction();
    const NWProjectSharedPtr active = currentProject();
    if (!action || !active)
        return;
    QListWidget *list = ui->openCloseMenuListWidget;
    QtCustomizableComboBox *projects = ui->openCloseMenuProjectComboBox;
    // Clearing the list and selecting rows would otherwise emit itemSelectionChanged, whose
    // handler would record undo steps and overwrite the stored menus with a half-built selection.
    // The blocker is released on every return path. The project box needs none, because its
    // handler listens to activated, which only the user's choice emits.
    const QSignalBlocker blocker(list);
    projects->clear();
    // Removes the "not found" text that an earlier refresh may have left behind.
    projects->setInvalidItemText(QString());
    list->clear();

    NWActionOptions *options = action->options();
    ui->openCloseMenuForceCheckBox->setChecked(options->getOption(QStringLiteral("force")).toBool());
    const int menuAction = options->getOption(QStringLiteral("menuWindowAction")).toInt();
    // Forcing applies only to actions that can open a menu, which are toggle (6) and open (3); for
    // 5 and 4 the box is disabled but still shows the stored value.
    ui->openCloseMenuForceCheckBox->setEnabled(menuAction == 6 || menuAction == 3);
    // Closing the current menu needs neither a project nor menu names, so both widgets stay empty
    // and disabled and the rest is skipped. The stored project and menus are kept for when another
    // choice is made.
    const bool closeCurrent = menuAction == 4;
    projects->setEnabled(!closeCurrent);
    list->setEnabled(!closeCurrent);
    if (closeCurrent)
        return;

    // Null when no identifier has been stored, which stands for the active project.
    const auto *identifier =
        qobject_cast<NWProjectIdentifier *>(options->getOption(QStringLiteral("menusProject")).value<QObject *>());
    QList<NWProjectSharedPtr> candidates;
    // A null target is possible only with an identifier. The candidates list then tells the two
    // failures apart: empty means that no open project fits, filled means that several do.
    const NWProjectSharedPtr target =
        identifier ? CoreApplicationManager::get()->projectForProjectIdentifier(identifier, active, candidates) : active;

    // Each row carries its project as item data, which the activated handler reads back; the
    // visible name need not be unique.
    projects->addItem(tr("%1 (current project)").arg(active->name()), QVariant::fromValue(active));
    if (target == active)
        projects->setCurrentIndex(0);
    // The separator takes up row 1, so the other projects begin at row 2. That is why the row to
    // select is worked out from count() rather than from the loop position.
    projects->insertSeparator(1);
    const QList<NWProjectSharedPtr> open = ApplicationManager::get()->openProjects();
    for (const NWProjectSharedPtr &project : open) {
        if (project == active)
            continue;
        projects->addItem(project->name(), QVariant::fromValue(project));
        if (project == target)
            projects->setCurrentIndex(projects->count() - 1);
    }

    if (target) {
        QStringList names = target->menuNames();
        const QStringList selected = options->getOption(QStringLiteral("menus")).toStringList();
        // The target exists but has nothing to choose from. The stored menu names are left as they
        // are.
        if (names.isEmpty()) {
            appendMessageToMenuList(tr("No other menus have been created"));
            return;
        }
        list->setEnabled(true);
        // Sorted without regard to case, so "apple" comes before "Banana"; a plain comparison
        // would put every capital letter first.
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (const QString &name : qAsConst(names)) {
            auto *item = new QListWidgetItem(name, list);
            // The match is case-sensitive, unlike the sorting: a stored "Edit" does not select a
            // menu called "edit". The item must already be in the list, because selection is kept
            // by the view and not by the item.
            item->setSelected(selected.contains(name, Qt::CaseSensitive));
        }
        return;
    }
    // The identifier cannot be null here: without one the target would have been the active
    // project, and the branch above would have returned.
    projects->setInvalidItemText(tr("%1 (not found)").arg(identifier->projectName()));
    projects->setInvalidItemColor(UIConstants::invalidItemColor);
    projects->setInvalidItemFont(italicizedFont(projects->font()));
    // Adding the first row to an empty combo box makes it current, so the selection is cleared
    // explicitly; otherwise the active project would appear to be the target.
    projects->setCurrentIndex(-1);
    if (candidates.isEmpty()) {
        // Both texts go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%1" or "%2" inside a path could be taken for a marker.
        appendMessageToMenuList(QStringLiteral("%1\n\n%2").arg(tr("The target project is not open:"),
                                                               identifier->fullPath()));
        return;
    }
    QStringList paths;
    for (const NWProjectSharedPtr &candidate : qAsConst(candidates))
        paths.append(candidate->path());
    appendMessageToMenuList(QStringLiteral("%1\n\n%2").arg(
        tr("There is more than one open project that can match the target project. This usually happens because "
           "the target project was moved or copied on disk. Try selecting a new target project to resolve this."
           "\n\nPossible matches are:"),
        paths.join(QLatin1Char('\n'))));
}

// Stores the whole selection again after each change instead of adding or removing one name. With
// rows Apple, banana and Cherry, and the first and last selected, the option becomes Apple,
// Cherry, in row order. An empty selection stores an empty list.
void QtMacroEditorWindow::on_openCloseMenuListWidget_itemSelectionChanged()
{
    NWAction *action = editableCurrentActionOfKind(QStringLiteral("openCloseMenu"));
    if (!action)
        return;
    QStringList names;
    for (int row = 0; row < ui->openCloseMenuListWidget->count(); ++row) {
        QListWidgetItem *item = ui->openCloseMenuListWidget->item(row);
        if (item->isSelected())
            names.append(item->text());
    }
    executeOptionStep(action, tr("Edit Open / Close Menus"), QStringLiteral("menus"), names,
                      action->options()->getOption(QStringLiteral("menus")));
}

void QtMacroEditorWindow::on_openCloseMenuProjectComboBox_activated(int index)
{
    // A row without a project, such as the separator, yields a null pointer, and nothing is
    // recorded for it.
    const NWProjectSharedPtr chosen =
        ui->openCloseMenuProjectComboBox->itemData(index).value<NWProjectSharedPtr>();
    NWAction *action = editableCurrentActionOfKind(QStringLiteral("openCloseMenu"));
    EditorActionManager *manager = actionManager();
    if (chosen && action && manager) {
        NWActionOptions *options = action->options();
        const QString menusProject = QStringLiteral("menusProject");
        auto *old = qobject_cast<NWProjectIdentifier *>(options->getOption(menusProject).value<QObject *>());
        // A fresh identifier is made instead of changing the old one in place, so that undo can
        // bring the old object back unchanged.
        auto *identifier = new NWProjectIdentifier(action);
        identifier->setFromProject(chosen, currentProject());
        // Creating the new identifier, deleting the old one, pointing the option at the new one
        // and clearing the menus form one block, so a single undo reverts them all. They run
        // together at the end, which means that the old values passed in are read before anything
        // has changed.
        manager->beginUndoBlock(tr("Edit Open / Close Menu Project"),
                                getUIStateRetriever(LibraryAndActionSelectionUIState));
        manager->addActionToUndoBlock(new CreateObjectAction(identifier));
        if (old)
            manager->addActionToUndoBlock(new DeleteObjectAction(old));
        // The old value may be a null pointer, which later reads back as no identifier, so undoing
        // the first choice returns to the active project.
        manager->addActionToUndoBlock(new MethodAction(options, "setOption", menusProject,
                                                       QVariant::fromValue(identifier), "setOption", menusProject,
                                                       QVariant::fromValue(old)));
        // The selected names belong to the previous project's menus, so they are cleared with the
        // change and restored by the same undo.
        const QString menus = QStringLiteral("menus");
        manager->addActionToUndoBlock(new MethodAction(options, "setOption", menus, QStringList(), "setOption", menus,
                                                       options->getOption(menus)));
        manager->endUndoBlockAndExecute();
    }
    // Runs even when nothing was recorded, so that the box returns to the stored target instead of
    // keeping a choice that was not applied.
    refreshOpenCloseMenuPage();
}

void QtMacroEditorWindow::on_openProjectBrowseButton_clicked()
{
    // Open and close project both store under "projectPath"; the value goes to whichever action is
    // current, and the filter comes from NWProject.
    setOptionUsingFileBrowser(tr("Select a Quintaro project"), NWProject::fileDialogFilterString(),
                              tr("Edit Open Project Path"), QStringLiteral("projectPath"),
                              ApplicationManager::GeneralFiles);
}

void QtMacroEditorWindow::on_closeProjectBrowseButton_clicked()
{
    setOptionUsingFileBrowser(tr("Select a Quintaro project"), NWProject::fileDialogFilterString(),
                              tr("Edit Close Project Path"), QStringLiteral("projectPath"),
                              ApplicationManager::GeneralFiles);
}
