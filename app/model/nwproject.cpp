/*
 * Holds a project's menus, hotkeys and macro library, loads and saves them as one file, and keeps
 * the references between them up to date. Menus, buttons and hotkeys point to menus by name and to
 * macros by path, so a rename or move arrives as a signal and is passed on to the holders of such
 * references. Loading reads, upgrades and then validates; setupAfterProjectLoad() is a separate
 * step. The look-ups of NWProjectEntity that need the full project class stand at the end.
 */
#include "nwproject.h"

#include "applicationmanager.h"
#include "apppreferences.h"
#include "entityfiles.h"
#include "geometryhelpers.h"
#include "nwactiondirectory.h"
#include "nwactionoptions.h"
#include "nwmacroaction.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "nwmetatyperegistrar.h"
#include "qmenuwindow.h"
#include "uiutilities.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QVector>

template class NWMetaTypeObjectRegistrar<NWProject>;

const QString NWProject::projectLibraryRoot = QStringLiteral("@project");
const QString NWProject::projectFileSuffix = QStringLiteral(".qnproj");

NWProject::NWProject()
    : NWProject(static_cast<QObject *>(nullptr))
{
}

NWProject::NWProject(QObject *parent)
    : NWProjectEntity(parent)
{
    initialize();
}

NWProject::NWProject(const QString &inPath, QObject *parent)
    : NWProjectEntity(parent)
    , filePath(inPath)
{
    initialize();
}

NWProject::~NWProject()
{
    // Runs here because the menu map, the window map and its mutex still exist; QObject deletes
    // the children only after these members are gone.
    deleteMenuWindowsNoUpdate();
}

// Shared by the constructors. It leaves a new, empty project with an identifier of its own, the
// current version and a macro library; load() later clears the new-project mark when it succeeds.
void NWProject::initialize()
{
    error = NoError;
    projectLoading = false;
    unsavedChanges = false;
    upgraded = false;
    setUuid(QUuid::createUuid().toString());
    setProjectVersion(currentProjectVersion);
    newProject = true;
    // The project is the library's parent, so the library is deleted with it.
    m_actionLibrary = new NWActionDirectory(projectLibraryRoot, tr("Project Macros"), this);
    connect(m_actionLibrary, &NWAbstractLibraryItem::descendantLibraryItemPathChanged, this,
            &NWProject::onActionLibraryPathChanged);
}

QString NWProject::name() const
{
    // Cuts at the last dot only: a file named tools.v2.qnproj gives tools.v2.
    return QFileInfo(filePath).completeBaseName();
}

bool NWProject::isProjectPathBuiltIn(const QString &path)
{
    return isBuiltInProjectPath(path);
}

bool NWProject::isBuiltInProject() const
{
    return isProjectPathBuiltIn(filePath);
}

QString NWProject::fileDialogFilterString()
{
    return tr("Quintaro Projects") + QStringLiteral(" (*.qnproj)");
}

QString NWProject::projectDirectory() const
{
    const QFileInfo info(filePath);
    // The project path may itself be a directory, which is then the answer; for a file it is the
    // directory around it. The canonical form resolves symbolic links and is empty when the
    // directory does not exist.
    if (info.isDir())
        return info.canonicalFilePath();
    return QFileInfo(info.absolutePath()).canonicalFilePath();
}

// A project's own name is the one its content answers.
QString NWProject::projectName() const
{
    return name();
}

bool NWProject::isReadOnly() const
{
    return isBuiltInProject();
}

bool NWProject::isProjectLoading() const
{
    return projectLoading;
}

bool NWProject::referencesGlobalMacros() const
{
    // findChildren() searches the whole object tree, so buttons' actions nested below menus are
    // asked too, provided they are parented there. The search stops at the first yes.
    const QList<NWProjectEntity *> entities = findChildren<NWProjectEntity *>();
    return std::any_of(entities.cbegin(), entities.cend(),
                       [](const NWProjectEntity *entity) { return entity->referencesGlobalMacros(); });
}

void NWProject::setupAfterProjectLoad()
{
    // The library may already have been connected by initialize(). UniqueConnection prevents a
    // second connection, which would run the path update twice for one move.
    if (m_actionLibrary)
        connect(m_actionLibrary, &NWAbstractLibraryItem::descendantLibraryItemPathChanged, this,
                &NWProject::onActionLibraryPathChanged, Qt::UniqueConnection);
    // The list is complete before the loop starts: entities created during setup are not visited,
    // and a setup step must not delete an entity still to come.
    for (NWProjectEntity *entity : findChildren<NWProjectEntity *>())
        entity->setupAfterProjectLoad();
}

void NWProject::setMenus(const NWMenuMap &value)
{
    // Disconnect the old menus first. A menu present in both maps would otherwise be connected
    // twice, and one that was dropped would go on reporting its renames here.
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (menu)
            disconnect(menu, &NWMenu::menuNameChangedToValue, this, &NWProject::onMenuNameChanged);
    }
    m_menus = value;
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (menu)
            connect(menu, &NWMenu::menuNameChangedToValue, this, &NWProject::onMenuNameChanged);
    }
}

void NWProject::setInfo(const QString &value)
{
    nwSetPropertyAndNotify(this, m_info, value, &NWProject::infoChanged, &NWProject::infoChangedToValue);
}

void NWProject::setShowInfoAtLoad(bool value)
{
    nwSetPropertyAndNotify(this, m_showInfoAtLoad, value, &NWProject::showInfoAtLoadChanged,
                           &NWProject::showInfoAtLoadChangedToValue);
}

void NWProject::setHotkeys(const NWHotkeyActionList &value)
{
    nwSetPropertyAndNotify(this, m_hotkeys, value, &NWProject::hotkeysChanged, &NWProject::hotkeysChangedToValue);
}

void NWProject::setUuid(const QString &value)
{
    nwSetPropertyAndNotify(this, m_uuid, value, &NWProject::uuidChanged, &NWProject::uuidChangedToValue);
}

void NWProject::setProjectVersion(int value)
{
    nwSetPropertyAndNotify(this, m_projectVersion, value, &NWProject::projectVersionChanged,
                           &NWProject::projectVersionChangedToValue);
}

QString NWProject::fileProjectPath(const QString &path) const
{
    if (QDir::isRelativePath(path) || isProjectPathBuiltIn(path))
        return path;
    // Empty for a file that does not exist, in which case the path is returned as given. Links are
    // resolved so that the comparison is made on the real location.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString directory = projectDirectory();
    if (!canonical.isEmpty() && pathIsInsideDirectory(canonical, directory))
        return QDir(directory).relativeFilePath(path);
    return path;
}

// The reverse of fileProjectPath(): a relative path is resolved against the project directory,
// while built-in and absolute paths need no directory. A home-relative path is expanded first.
QString NWProject::fullPathOfProjectFile(const QString &path) const
{
    const QString expanded = expandHomeRelativePath(path);
    if (QDir::isRelativePath(expanded) && !isProjectPathBuiltIn(expanded))
        return QDir(projectDirectory()).absoluteFilePath(path);
    return expanded;
}

QString NWProject::fullPathOfProjectFile(const NWProject *project, const QString &path)
{
    if (project)
        return project->fullPathOfProjectFile(path);
    const QString expanded = expandHomeRelativePath(path);
    // Without a project there is no directory to resolve against, so a relative path gives an
    // empty string rather than one based on the working directory.
    if (QDir::isRelativePath(expanded) && !isProjectPathBuiltIn(expanded))
        return QString();
    return expanded;
}

void NWProject::resetVersionDependentProperties()
{
    setProjectVersion(0);
}

void NWProject::clearUnsavedChangesFlags()
{
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (menu)
            menu->clearUnsavedInternalChanges();
    }
}

// Returns 0 for a plain success, LoadFailed, or LoadUpgraded and LoadNewerVersion added together.
// On failure the reason is left in error. The source hash is handed out even when reading failed.
int NWProject::load(QString &sourceHash, bool &checksumValid)
{
    qDebug() << "Loading project:" << filePath;
    QElapsedTimer timer;
    timer.start();
    // initialize() set the current version. It is cleared to 0 before reading, so that it cannot
    // pass for a version found in the file.
    resetVersionDependentProperties();
    sourceHash.clear();
    checksumValid = false;
    // isProjectLoading() is true only while the file is being read; upgrade and validation run
    // after it is reset.
    projectLoading = true;
    error = loadObjectFromFileWithSourceHashAndValidateChecksum(filePath, this, fileSourceHash, checksumValid);
    sourceHash = fileSourceHash;
    projectLoading = false;
    if (error != NoError)
        return LoadFailed;
    if (m_actionLibrary)
        m_actionLibrary->setDisplayName(tr("Project Macros"));
    clearUnsavedChangesFlags();
    // The upgrade stands first in the condition so that built-in projects are upgraded too; they
    // just do not report it, being read-only.
    int result = upgradeProjectToLatestVersion() && !isBuiltInProject() ? LoadUpgraded : 0;
    // Validation follows the upgrade, so it judges the upgraded data.
    if (!validate()) {
        error = InvalidData;
        qDebug() << "...Total load time:" << timer.elapsed() / 1000.0;
        return LoadFailed;
    }
    error = NoError;
    newProject = false;
    qDebug() << "Total load time:" << timer.elapsed() / 1000.0;
    if (m_projectVersion > currentProjectVersion)
        result += LoadNewerVersion;
    return result;
}

// Checks what other code takes for granted: each key has a menu, the key equals the menu's name,
// and there are enough items for the buttons. It stops at the first problem and changes nothing.
bool NWProject::validate() const
{
    for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
        const NWMenu *menu = it.value();
        if (!menu) {
            qWarning() << "Project failed validation: no menu under key:" << it.key();
            return false;
        }
        if (it.key() != menu->menuName()) {
            qWarning() << "Project failed validation: menu name does not match menu key:" << it.key() << "vs"
                       << menu->menuName();
            return false;
        }
        // Counts are bounded by the setters; a count outside them means the
        // menu was not filled through them.
        if (menu->numRings() < 1 || menu->numRings() > NWMenu::maximumNumberOfRings || menu->buttonsPerRing() < 1
            || menu->buttonsPerRing() > NWMenu::maximumButtonsPerRing || menu->rows() < 1
            || menu->rows() > NWMenu::maximumRowsOrColumns || menu->columns() < 1
            || menu->columns() > NWMenu::maximumRowsOrColumns) {
            qWarning() << "Project failed validation: menu" << menu->menuName() << "has an invalid number of buttons";
            return false;
        }
        // More items than buttons is accepted; only a shortage fails. A menu with 12 buttons
        // passes with 16 items and fails with 11.
        if (menu->buttonCount() > menu->menuItems().size()) {
            qWarning() << "Project failed validation: menu" << menu->menuName() << "does not have enough menu items";
            return false;
        }
    }
    return true;
}

NWDataError NWProject::save()
{
    qDebug() << "Saving project:" << filePath;
    QElapsedTimer timer;
    timer.start();
    const NWDataError result = saveObjectToFileWithSourceHashAndChecksum(filePath, this);
    // A failed save returns before the flags are touched, so the unsaved changes remain marked.
    if (result != NoError)
        return result;
    unsavedChanges = false;
    newProject = false;
    upgraded = false;
    clearUnsavedChangesFlags();
    emit projectSaved();
    qDebug() << "...Total save time:" << timer.elapsed() / 1000.0;
    return NoError;
}

// Runs when a connected menu announces a new name. The renamed menu is in the loop as well, since
// its own buttons may name it.
void NWProject::onMenuNameChanged(const QString &oldName, const QString &newName)
{
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (menu)
            menu->updateMenuName(oldName, newName);
    }
    if (m_actionLibrary)
        m_actionLibrary->updateMenuName(oldName, newName);
}

// Renames the menu, then its key in the menu map, then its key in the window map. It emits no
// menuWindowsChanged, so several renames can be followed by one signal.
bool NWProject::renameMenuNoUpdate(const QString &oldName, const QString &newName)
{
    NWMenu *menu = m_menus.value(oldName);
    if (!menu) {
        qWarning() << "Error: tried to rename a non-existent menu named" << oldName;
        return false;
    }
    if (oldName == newName)
        return true;
    // Two menus under one key would lose one of them.
    if (m_menus.contains(newName)) {
        qWarning() << "Error: tried to rename a menu to the name of an existing menu:" << newName;
        return false;
    }
    // Done while the menu is still connected, so that its signal reaches onMenuNameChanged() and
    // references are rewritten. At that moment the map still has the old key.
    menu->setMenuName(newName);
    NWMenuMap renamed = m_menus;
    renamed.remove(oldName);
    renamed.insert(newName, menu);
    // Re-keyed in a copy and put back through setMenus(), which renews the connections.
    setMenus(renamed);
    QMenuWindow *window = getMenuWindow(oldName);
    if (!window) {
        qWarning() << "Error: tried to rename a menu, but couldn't get its corresponding window:" << oldName;
        // The menu itself has been renamed by now, so a missing window still counts as success.
        return true;
    }
    // A std::mutex is not recursive: nothing called while this is held may lock it again. The
    // window was therefore looked up beforehand.
    std::lock_guard<std::mutex> locker(menuWindowsMutex);
    menuWindows.remove(oldName);
    menuWindows.insert(newName, window);
    return true;
}

void NWProject::renameMenu(const QString &oldName, const QString &newName)
{
    renameMenuNoUpdate(oldName, newName);
    emit menuWindowsChanged();
}

namespace {

// Stored menu names and macro paths as they stand: properties of menus,
// buttons and hotkeys, and options of actions.
class ReferenceSnapshot
{
public:
    // The names are kept as bare pointers, so pass string literals, which outlive the snapshot.
    void recordProperties(QObject *holder, std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            m_properties.append({holder, name, holder->property(name)});
    }
    // Only stored options: the defaults name nothing, and rewrites never
    // store one that was not.
    void recordOptions(NWActionOptions *holder, std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            const QString option = QString::fromLatin1(name);
            if (holder->hasOption(option))
                m_options.append({holder, option, holder->getOption(option)});
        }
    }
    // Writes only values that differ, which avoids needless change signals. Going through the
    // property system also runs the setters, so listeners hear of what is put back.
    void restore() const
    {
        for (const Property &entry : m_properties) {
            if (entry.holder && entry.holder->property(entry.name) != entry.value)
                entry.holder->setProperty(entry.name, entry.value);
        }
        for (const Option &entry : m_options) {
            if (entry.holder && entry.holder->getOption(entry.name) != entry.value)
                entry.holder->setOption(entry.name, entry.value);
        }
    }

private:
    struct Property
    {
        // A QPointer turns null when its object is deleted, so a holder that went away after the
        // snapshot is skipped.
        QPointer<QObject> holder;
        const char *name;
        QVariant value;
    };
    struct Option
    {
        QPointer<NWActionOptions> holder;
        QString name;
        QVariant value;
    };
    QVector<Property> m_properties;
    QVector<Option> m_options;
};

} // namespace

// Take this before a rename or move and call the result after undoing it. Undoing alone is not
// exact: if a button already named a missing menu B, renaming A to B and back would leave it
// naming A, and the snapshot puts B back. The menus' own names and the macros' own paths are not
// recorded, so the caller has to undo those.
std::function<void()> NWProject::referenceRestorer() const
{
    ReferenceSnapshot snapshot;
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (!menu)
            continue;
        snapshot.recordProperties(menu, {"positionTargetMenu", "invokesWhenMenuVisibleName", "desktopIconMacroPath"});
        for (NWMenuItem *item : menu->menuItems()) {
            if (!item)
                continue;
            for (NWMenuItemAction *action : item->allMenuItemActions()) {
                if (action)
                    snapshot.recordProperties(action, {"menuName", "macroPath"});
            }
        }
    }
    for (NWHotkeyAction *hotkey : qAsConst(m_hotkeys)) {
        if (hotkey)
            snapshot.recordProperties(hotkey, {"macroPath"});
    }
    const NWMacroActionList macros = m_actionLibrary ? m_actionLibrary->recursivelyGetMacroActions()
                                                     : NWMacroActionList();
    for (NWMacroAction *macro : macros) {
        if (!macro)
            continue;
        for (NWAction *action : macro->actions()) {
            if (action && action->options())
                snapshot.recordOptions(action->options(), {"menus", "macroActionPath"});
        }
    }
    // Captures the snapshot by value and not the project, so the function can outlive this call
    // and can be run more than once.
    return [snapshot] { snapshot.restore(); };
}

// The counterpart of onMenuNameChanged() for macros: one move is passed to the menus, the hotkeys
// and the macros that run other macros.
void NWProject::onActionLibraryPathChanged(const QStringList &oldPath, const QStringList &newPath)
{
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (menu)
            menu->updateMacroActionPath(oldPath, newPath);
    }
    for (NWHotkeyAction *hotkey : qAsConst(m_hotkeys)) {
        if (hotkey)
            hotkey->updateMacroActionPath(oldPath, newPath);
    }
    if (m_actionLibrary)
        m_actionLibrary->updateNestedMacroActionPath(oldPath, newPath);
}

// NWProjectEntity's look-ups that need the project class.

NWProject *NWProjectEntity::project() const
{
    // The cast of a null entity is null, so no project and an entity of another class give the
    // same answer.
    return qobject_cast<NWProject *>(projectEntity(false));
}

NWProject *NWProjectEntity::projectPtr(bool warnIfNone) const
{
    return qobject_cast<NWProject *>(projectEntity(warnIfNone));
}

NWProjectSharedPtr NWProjectEntity::openedProjectSharedPtr(bool warnIfNone) const
{
    NWProject *found = projectPtr(warnIfNone);
    if (!found)
        return NWProjectSharedPtr();
    // The manager is asked for the pointer it already shares. Wrapping the raw address in a new
    // shared pointer would start a second count and delete the project twice.
    return ApplicationManager::get()->projectSharedPointerForAddress(found);
}

NWProjectSharedPtr NWProjectEntity::openedProject() const
{
    return openedProjectSharedPtr(true);
}

bool NWProjectEntity::hasOpenedProject() const
{
    NWProject *found = project();
    // Having a project above is not enough: one the application manager has no shared pointer for
    // does not count as opened.
    return found && !ApplicationManager::get()->projectSharedPointerForAddress(found).isNull();
}
