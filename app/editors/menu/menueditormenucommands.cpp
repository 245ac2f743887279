// The menu editor's menu commands: New, Rename, Delete and Duplicate Menu,
// each one undo step, and the slots with which those steps bring the menu
// windows and the current menu along on undo and redo.

#include "qmenueditorwindow.h"

#include "applicationmanager.h"
#include "createobjectaction.h"
#include "entityfiles.h"
#include "deleteobjectaction.h"
#include "editoractionmanager.h"
#include "methodaction.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "propertyaction.h"
#include "restorereferencesaction.h"

namespace {

QString conflictText()
{
    return QMenuEditorWindow::tr("There is already a menu with that name. Please select another.");
}

NWMenuMap withMenu(NWMenuMap map, const QString &name, NWMenu *menu)
{
    map.insert(name, menu);
    return map;
}

NWMenuMap withoutMenu(NWMenuMap map, const QString &name)
{
    map.remove(name);
    return map;
}

} // namespace

QString QMenuEditorWindow::uniqueMenuName(const QString &name) const
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return name;
    const NWMenuMap menus = project->menus();
    QString candidate = name;
    for (int n = 2; menus.contains(candidate); ++n)
        candidate = QStringLiteral("%1 %2").arg(name).arg(n);
    return candidate;
}

// Asks for a menu name, trimmed; empty when the user cancelled, entered
// nothing, or entered a name that is taken (reported under `conflictTitle`).
// The project file carries any name.
static QString askForMenuName(QMenuEditorWindow *window, const QString &label, const QString &initialText,
                              const QString &conflictTitle)
{
    ApplicationManager *manager = ApplicationManager::get();
    const QString name = manager->displayInputDialog(label, initialText).trimmed();
    if (name.isEmpty())
        return QString();
    const NWProjectSharedPtr project = window->currentProject();
    if (project && project->menus().contains(name)) {
        manager->displayInfoDialog(conflictTitle, conflictText(), false);
        return QString();
    }
    return name;
}

// Each command asks first, and the answer applies only while the editor
// still shows what it showed when it asked.
void QMenuEditorWindow::newMenu()
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return;
    const ShownObjects shown = shownObjects(false);
    const QString name = askForMenuName(this, tr("Enter the name for the new menu:"), tr("Untitled Menu"),
                                        tr("Conflicting Name"));
    if (name.isEmpty() || !stillShows(shown))
        return;
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(tr("Create Menu"), getUIStateRetriever(CurrentMenuState));
    auto *menu = new NWMenu(name, project.data());
    manager->addActionToUndoBlock(new CreateObjectAction(menu));
    manager->addActionToUndoBlock(
        new PropertyAction(project.data(), "menus", QVariant::fromValue(withMenu(project->menus(), name, menu))));
    manager->addActionToUndoBlock(
        new MethodAction(this, "setupNewMenuParentAndMenuWindow", name, "removeMenuWindow", name));
    manager->endUndoBlockAndExecute();
    populateMenuComboBox();
    setCurrentMenu(name);
}

void QMenuEditorWindow::renameMenu()
{
    if (!currentMenu || !currentProject())
        return;
    const QString oldName = currentMenu->menuName();
    const ShownObjects shown = shownObjects();
    // The unchanged name counts as taken.
    const QString name = askForMenuName(this, tr("Enter a new name for the current menu:"), oldName,
                                        tr("Conflicting Name"));
    if (name.isEmpty() || !stillShows(shown) || currentMenu->menuName() != oldName)
        return;
    NWProject *project = currentProject().data();
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(tr("Rename Menu"), getUIStateRetriever(0));
    manager->addActionToUndoBlock(new RestoreReferencesAction(project));
    manager->addActionToUndoBlock(new MethodAction(project, "renameMenu", oldName, name, "renameMenu", name, oldName));
    manager->endUndoBlockAndExecute();
    populateMenuComboBox();
}

void QMenuEditorWindow::deleteMenu()
{
    const NWProjectSharedPtr project = currentProject();
    if (!project || !currentMenu)
        return;
    const QString name = currentMenu->menuName();
    const ShownObjects shown = shownObjects();
    const DialogButtonList buttons = {{tr("Delete Menu"), QMessageBox::YesRole},
                                      {tr("Cancel"), QMessageBox::NoRole}};
    const int role = ApplicationManager::get()->displayQueryDialog(
        tr("Are you sure you want to delete the menu '%1'?").arg(name), QString(), buttons, 0,
        QMessageBox::Question);
    if (role != QMessageBox::YesRole || !stillShows(shown) || currentMenu->menuName() != name)
        return;
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(tr("Delete Menu"), getUIStateRetriever(CurrentMenuState));
    // Undo runs the actions last to first: the menu is back in the map and
    // under the project before its window is made again.
    manager->addActionToUndoBlock(
        new MethodAction(this, "removeMenuWindow", name, "setupNewMenuParentAndMenuWindow", name));
    manager->addActionToUndoBlock(new DeleteObjectAction(currentMenu));
    manager->addActionToUndoBlock(
        new PropertyAction(project.data(), "menus", QVariant::fromValue(withoutMenu(project->menus(), name))));
    manager->endUndoBlockAndExecute();
    populateMenuComboBox();
    unsetCurrentMenu(name);
}

void QMenuEditorWindow::duplicateMenu()
{
    const NWProjectSharedPtr project = currentProject();
    if (!project || !currentMenu)
        return;
    const ShownObjects shown = shownObjects();
    const QString name = askForMenuName(this, tr("Enter the name for the duplicated menu:"),
                                        uniqueMenuName(currentMenu->menuName()), tr("Duplicate Menu"));
    if (name.isEmpty() || !stillShows(shown))
        return;
    auto *copy = new NWMenu(project.data());
    duplicateQuintaroEntities(currentMenu, copy, false);
    copy->setMenuName(name);
    executeAddMenuStep(copy, tr("Duplicate Menu"));
    populateMenuComboBox();
}

// Running it makes the menu part of the project, gives it its window and
// makes it current; undo takes all of it back.
void QMenuEditorWindow::executeAddMenuStep(NWMenu *menu, const QString &label)
{
    const NWProjectSharedPtr project = currentProject();
    const QString name = menu->menuName();
    EditorActionManager *manager = actionManager();
    manager->beginUndoBlock(label, getUIStateRetriever(0));
    manager->addActionToUndoBlock(new CreateObjectAction(menu));
    manager->addActionToUndoBlock(
        new PropertyAction(project.data(), "menus", QVariant::fromValue(withMenu(project->menus(), name, menu))));
    manager->addActionToUndoBlock(
        new MethodAction(this, "setupNewMenuParentAndMenuWindow", name, "removeMenuWindow", name));
    manager->addActionToUndoBlock(new MethodAction(this, "setCurrentMenu", name, "unsetCurrentMenu", name));
    manager->endUndoBlockAndExecute();
}

void QMenuEditorWindow::setupNewMenuParentAndMenuWindow(const QString &name)
{
    const NWProjectSharedPtr project = currentProject();
    NWMenu *menu = project ? project->menus().value(name) : nullptr;
    if (!menu)
        return;
    menu->setParent(project.data());
    project->createMenuWindow(name, menu);
}

void QMenuEditorWindow::removeMenuWindow(const QString &name)
{
    if (const NWProjectSharedPtr project = currentProject())
        project->deleteMenuWindow(name);
}

bool QMenuEditorWindow::unsetCurrentMenu(const QString &name)
{
    const NWProjectSharedPtr project = currentProject();
    if (!project)
        return false;
    if (currentMenu && currentMenu->menuName() == name) {
        // Undo may run this while the menu is still in the map: it is never
        // its own successor.
        const NWMenuMap menus = withoutMenu(project->menus(), name);
        return setCurrentMenu(menus.isEmpty() ? QString() : menus.firstKey());
    }
    return setCurrentMenu(QString());
}
