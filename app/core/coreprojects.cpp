// Opening, creating and choosing projects, launch reopening and the project
// look-ups.

#include "coreapplicationmanager.h"

#include "apppreferences.h"
#include "entityfiles.h"
#include "filetrailers.h"
#include "geometryhelpers.h"
#include "menuactionmanager.h"
#include "nwmenu.h"
#include "nwproject.h"
#include "nwprojectidentifier.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const char *const hotkeyWarningWhenOpening = "dontShowConflictingHotKeyWarningWhenOpening";

} // namespace

// ---- Dialogs ----

QString CoreApplicationManager::askProjectPath(int kind, const QString &title)
{
    // The application comes to the front before the question is put. An empty result means that
    // nothing was chosen, and callers then leave everything as it is.
    bringAppToFront();
    DialogRequest request;
    request.kind = DialogRequest::Kind(kind);
    request.title = title;
    request.directory = getFileBrowserDirectory(ProjectFiles);
    request.fileFilter = NWProject::fileDialogFilterString();
    const QString path = askDialog(request).text;
    // Only a real choice moves the remembered folder; a cancelled dialog leaves the next one
    // starting where this one did.
    if (!path.isEmpty())
        updateFileBrowserDirectoryWithFilePath(path, ProjectFiles);
    return path;
}

// The path from the dialog goes to newProject(), which may still give up when a project at the
// same path stays open. Either way an application left without any window gets the menu editor.
void CoreApplicationManager::newProjectDialog()
{
    const QString path = askProjectPath(DialogRequest::SaveFile, tr("Select a location for the root of your project"));
    if (path.isEmpty())
        return;
    newProject(path);
    if (!anyOpenWindows())
        showMenuEditorWindow();
}

// A project chosen by hand is made active even when others are open. If it is open already,
// openProject() only switches to it and does not load it again.
void CoreApplicationManager::openProjectDialog()
{
    const QString path = askProjectPath(DialogRequest::OpenFile, tr("Select a Quintaro project file"));
    if (!path.isEmpty())
        openProject(path, true);
}

// ---- Creating and opening ----

void CoreApplicationManager::newProject(const QString &path)
{
    // A path is open at most once: a project open at the chosen path closes
    // first, after the question about its changes; cancelling it keeps it.
    if (NWProjectSharedPtr open = projectWithPath(path)) {
        // False covers a cancelled question as well as a failed save, so in both cases the old
        // project stays and no second object is made for its path.
        if (!closeProject(open, QueryUserToSaveChanges))
            return;
    }
    // setupNewProject() takes over the bare pointer. Nothing is loaded here, so the steps that
    // follow a load in openProjectWithoutBecomingActive() are left out.
    setActiveProject(setupNewProject(new NWProject(path)));
}

NWProjectSharedPtr CoreApplicationManager::openProject(const QString &path, bool setActive)
{
    return openProject(path, setActive, nullptr);
}

// Returns the open project, or null with the reason in whyNot when the load, a question or the
// backup stopped it. A path that is already open gives back the existing object without touching
// the file.
NWProjectSharedPtr CoreApplicationManager::openProject(const QString &path, bool setActive, QString *whyNot)
{
    if (NWProjectSharedPtr open = projectWithPath(path)) {
        if (setActive)
            setActiveProject(open);
        return open;
    }
    // This must be read before the open, which adds the project to the list. With an empty list
    // and setActive false, noneOpen is true and the project still becomes active; with one project
    // open, that one stays active.
    const bool noneOpen = openProjects().isEmpty();
    NWProjectSharedPtr project = openProjectWithoutBecomingActive(path, whyNot);
    if (!project)
        return project;
    // setActiveProject() ends in handleProjectsChanged() itself, so the explicit call is needed
    // only for a project opened in the background.
    if (noneOpen || setActive)
        setActiveProject(project);
    else
        handleProjectsChanged();
    displayHotkeyConflictsInProject(project);
    return project;
}

// Loads the file, asks about its source, then about its version, makes the backup, and only then
// registers the project. Until setupNewProject() takes the object over it belongs to this
// function, so each early exit after its creation has to delete it.
NWProjectSharedPtr CoreApplicationManager::openProjectWithoutBecomingActive(const QString &path, QString *whyNot)
{
    if (NWProjectSharedPtr open = projectWithPath(path))
        return open;
    // Gives every failed exit the same shape: the reason is stored only if the caller wants one,
    // and the returned null pointer can be passed straight on.
    const auto notOpened = [whyNot](const QString &reason) {
        if (whyNot)
            *whyNot = reason;
        return NWProjectSharedPtr();
    };
    const QString name = QFileInfo(path).completeBaseName();
    auto *project = new NWProject(path);
    QString sourceHash;
    bool checksumValid = false;
    // The result is a set of flags, so a file can load and still be marked as upgraded or newer.
    // The call also fills in the source hash and the checksum state for the question below.
    const int result = project->load(sourceHash, checksumValid);
    if (result & NWProject::LoadFailed) {
        // The error is fetched while the project still exists, because it is needed for the box
        // now and for the reason after the delete.
        const NWDataError error = project->lastError();
        displayGeneralFileErrorDialog(path, tr("open"), tr("project"), error);
        delete project;
        return notOpened(tr("could not open the project: %1").arg(generalFileErrorReason(error)));
    }
    if (!queryUserForLoadWithSourceHashAndChecksumResult(sourceHash, checksumValid, name, tr("project"))) {
        delete project;
        return notOpened(FileOpenOutcome::cancelled().reason);
    }
    // The upgrade wins if both flags are set, so at most one of the two version questions is
    // asked.
    const bool upgraded = result & NWProject::LoadUpgraded;
    const bool newer = !upgraded && (result & NWProject::LoadNewerVersion);
    if (upgraded || newer) {
        bool backup = true;
        int answer;
        if (upgraded) {
            answer = displayQueryDialogWithCheckBox(
                tr("Do you want to upgrade the project:\n\n%1\n\n...to the latest version of Quintaro?").arg(path),
                tr("The project \"%1\" was created using an older version of Quintaro and needs to be upgraded "
                   "before it can be opened. Please note that upgrading the project may make it unreadable to "
                   "older versions of Quintaro.")
                    .arg(name),
                {{tr("Upgrade"), QMessageBox::YesRole}, {tr("Cancel and Close Project"), QMessageBox::NoRole}}, 0,
                tr("Create backup of project before upgrading"), backup, QMessageBox::Question);
        } else {
            answer = displayQueryDialogWithCheckBox(
                tr("The project:\n\n%1\n\n...was created with a newer version of Quintaro. Do you still want to "
                   "open it?")
                    .arg(path),
                tr("Opening a project that was created with a newer version of Quintaro may result in errors or "
                   "missing settings. More importantly, making changes to the project and saving it may result in "
                   "the project no longer functioning correctly in the newer version of Quintaro."),
                {{tr("Open Project"), QMessageBox::YesRole}, {tr("Cancel and Close Project"), QMessageBox::NoRole}},
                1, tr("Create backup of project before opening"), backup, QMessageBox::Warning);
        }
        // Anything but the Yes role counts as a refusal, which includes a box that was closed
        // without a choice.
        if (answer != QMessageBox::YesRole) {
            delete project;
            return notOpened(FileOpenOutcome::cancelled().reason);
        }
        // The backup has to come before the save below, which writes the upgraded project to the
        // path. If it fails, the project is not opened and that save is never reached.
        if (backup) {
            const NWDataError error = project->createBackup();
            if (error != NoError) {
                displayGeneralFileErrorDialog(path, tr("backup"), tr("project"), error);
                delete project;
                return notOpened(tr("could not back up the project: %1").arg(generalFileErrorReason(error)));
            }
        }
        // Only an upgrade is written back at once; a project from a newer version stays as it is
        // on disk until it is saved. A failed save is reported, but the project still opens.
        if (upgraded)
            displayGeneralFileErrorDialog(path, tr("save"), tr("project"), project->save());
    }
    // A question that leaves the keyboard is not modal: the same file may
    // have been opened while it waited.
    if (NWProjectSharedPtr open = projectWithPath(path)) {
        // The copy loaded here is dropped in favour of the registered one, which keeps a single
        // object per path.
        delete project;
        return open;
    }
    // Ownership passes to the shared pointer here, so nothing below may delete the project. The
    // bare pointer stays usable because shared still holds the object. The work after loading runs
    // when the project is already listed and has its menu windows.
    NWProjectSharedPtr shared = setupNewProject(project);
    project->setupAfterProjectLoad();
    return shared;
}

// The checksum is judged first, because a hash from a file that fails it says nothing. Even a hash
// equal to getComputerKey() gives UnknownSource while checksumValid is false.
CoreApplicationManager::FileSource CoreApplicationManager::fileSource(const QString &sourceHash, bool checksumValid)
{
    if (!checksumValid)
        return UnknownSource;
    return sourceHash == getComputerKey() || sourceIsTrusted(sourceHash) ? TrustedSource : ForeignSource;
}

// Reads the file and checks its end before anything is parsed. A read error is returned without
// touching reason; a damaged end empties bytes, fills reason and gives InvalidData.
NWDataError CoreApplicationManager::readWholeMacroFile(const QString &path, QByteArray &bytes, QString &sourceHash,
                                                       bool &checksumValid, QString &reason)
{
    checksumValid = false;
    const NWDataError error = readRegularFile(path, bytes);
    if (error != NoError)
        return error;
    const FileTrailers trailers = trailersOfData(bytes);
    // For most files missing trailers are let through and judged later by loadMacroFileBytes(). A
    // path ending in "qnmacros" is refused at once: "a.qnmacros" without trailers is InvalidData,
    // while the same bytes under another ending go on.
    const bool nested = path.endsWith(QLatin1String("qnmacros"));
    if (trailers == FileTrailers::Cut || (trailers == FileTrailers::Missing && nested)) {
        bytes.clear();
        reason = tr("The file is damaged: it ends before the whole checksum that Quintaro writes at the end of "
                    "every macro file.");
        return InvalidData;
    }
    // A checksum that does not match is no error here. The function still returns NoError, and
    // checksumValid carries the result to the caller.
    getSourceHashAndValidateChecksumFromData(bytes, sourceHash, checksumValid);
    return NoError;
}

NWDataError CoreApplicationManager::loadMacroFileBytes(const QByteArray &bytes, bool checksumValid,
                                                       NWQuintaroEntity *entity, QString &reason)
{
    // Without trailer lines the file itself must say that it ends whole.
    const FileVouch vouch = checksumValid                              ? FileVouch::Checksum
        : trailersOfData(bytes) == FileTrailers::Missing ? FileVouch::Nothing
                                                         : FileVouch::Trailers;
    // The two results separate two messages: flaw says what was found, and unverifiable says that
    // the file could not be checked rather than that it is damaged. If neither is set, reason
    // keeps the value it came with.
    QString flaw;
    bool unverifiable = false;
    const NWDataError error = loadObjectFromFileBytes(bytes, entity, vouch, &flaw, &unverifiable);
    if (unverifiable)
        reason = tr("The file cannot be checked to be whole: it has no checksum, and %1.").arg(flaw);
    else if (!flaw.isEmpty())
        reason = tr("The file is damaged: %1.").arg(flaw);
    return error;
}

QString CoreApplicationManager::generalFileErrorReason(NWDataError error)
{
    // The path stands for itself in the text: a character no path holds.
    const QString path(QChar(1));
    const QString text = generalFileErrorText(path, tr("open"), tr("file"), error);
    // Everything up to the placeholder and the blank line after it is cut off. A text of the form
    // "Cannot open", placeholder, blank line, "Access denied" leaves "Access denied"; without that
    // separator the result is empty.
    return inOneLine(text.section(path + QStringLiteral("\n\n"), 1));
}

// Joins a text of several lines into one, with a single space for each run of blanks and none at
// either end. For example, "  a\n\n b " becomes "a b".
QString CoreApplicationManager::inOneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        // QString::simplified() would take every Unicode space for a blank.
        const bool breaks = c.unicode() < 0x80 ? c.isSpace()
                                               : c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (breaks) {
            // A blank is only noted, not written. While line is still empty it is not even noted,
            // which drops the blanks at the start.
            blank = !line.isEmpty();
            continue;
        }
        // The noted space is written only once another character follows, so blanks at the end
        // never reach the result.
        if (blank)
            line += QLatin1Char(' ');
        blank = false;
        line += c;
    }
    return line;
}

// Returns true if the load may go on. A file from this computer or from a remembered source passes
// without a question; the other two kinds each have their own box, and only the second offers to
// remember the source, since an unknown one has no reliable hash to store.
bool CoreApplicationManager::queryUserForLoadWithSourceHashAndChecksumResult(const QString &sourceHash,
                                                                             bool checksumValid,
                                                                             const QString &name,
                                                                             const QString &kind)
{
    const QString warning = tr("Malicious functions could be embedded within a %1 so please be careful when "
                               "utilising macros from an unknown source.")
                                .arg(kind);
    const FileSource source = fileSource(sourceHash, checksumValid);
    if (source == UnknownSource) {
        const int answer = displayQueryDialog(
            tr("Quintaro is unable to determine the source of this %1. Are you sure you want to open it?").arg(kind),
            warning, {{tr("Cancel"), QMessageBox::NoRole}, {tr("Open"), QMessageBox::YesRole}}, 0,
            QMessageBox::Warning);
        return answer == QMessageBox::YesRole;
    }
    if (source == TrustedSource)
        return true;
    bool trust = false;
    const int answer = displayQueryDialogWithCheckBox(
        tr("The %2 \"%1\" was created on another computer. Are you sure you want to open this %3?")
            .arg(name, kind, kind),
        warning, {{tr("Open"), QMessageBox::YesRole}, {tr("Cancel"), QMessageBox::NoRole}}, 0,
        tr("Always trust files from this source"), trust, QMessageBox::Question);
    if (answer != QMessageBox::YesRole)
        return false;
    // The source is stored only after the file was accepted, so ticking the box and then
    // cancelling remembers nothing.
    if (trust)
        addTrustedSource(sourceHash);
    return true;
}

NWProjectSharedPtr CoreApplicationManager::setupNewProject(NWProject *project)
{
    // Deleted later, so that closing a project from inside one of its own
    // windows or actions never pulls the object out from under the caller.
    NWProjectSharedPtr shared(project, &QObject::deleteLater);
    // These connections must precede createMenuWindows() and openMenusAtProjectOpen(), or the
    // signals for the project's first windows would be missed.
    connect(project, &NWProject::menuWindowWillClose, this, &CoreApplicationManager::menuWindowWillClose);
    connect(project, &NWProject::menuWindowWasOpened, this, &CoreApplicationManager::menuWindowWasOpened);
    connect(project, &NWProject::menuWindowsChanged, this, [this] { updateMenusMenu(); });
    // A new project is remembered for the next launch from its first save on.
    connect(project, &NWProject::projectSaved, this, &CoreApplicationManager::recordLastOpenedProjects);
    // The list is a copy, so the project counts as open only once the changed copy is put back.
    // This happens before the menu windows are created, so code they set off already finds the
    // project through the look-ups.
    QList<NWProjectSharedPtr> list = openProjects();
    list.append(shared);
    setOpenProjectList(list);
    project->createMenuWindows();
    project->openMenusAtProjectOpen();
    if (project->showInfoAtLoad())
        showProjectInfoWindow(shared);
    addRecentProject(project->path());
    updateMenusMenu();
    // At this point the project is open but not yet active: the callers choose the active project
    // after this function returns, so receivers cannot expect activeProject() to be this one.
    emit projectOpened();
    return shared;
}

// ---- The active project ----

void CoreApplicationManager::setActiveProject(NWProjectSharedPtr project)
{
    // Setting the same project again sends no signals. A null project is a valid value and means
    // that none is active, as after the last one closes.
    if (project == activeProject())
        return;
    // Sent while the pointer still holds the old project, so receivers can reach it through
    // activeProject() for the last time. The repeating macro action is also told to stop before
    // the switch.
    emit activeProjectAboutToChange();
    MenuActionManager::get()->stopRepeatingMacroActionAtNextCycle();
    setActiveProjectPointer(project);
    emit unsavedChangesStateChanged(hasUnsavedChanges());
    emit openProjectStateChanged(!project.isNull());
    emit activeProjectChanged();
    // This comes after the pointer has changed, because the record for the next launch includes
    // the path of the active project.
    handleProjectsChanged();
}

void CoreApplicationManager::handleProjectsChanged()
{
    recordLastOpenedProjects();
    emit projectsChanged();
}

void CoreApplicationManager::recordLastOpenedProjects()
{
    // A new project that was never saved has no file to reopen: listing it
    // would only greet the next launch with a "file not found" box.
    QStringList paths;
    for (const NWProjectSharedPtr &project : openProjects()) {
        if (!project->isNewProject())
            paths.append(project->path());
    }
    // With nothing to reopen the old record is removed, so projects closed since then do not come
    // back at the next launch.
    if (paths.isEmpty()) {
        clearLastOpenedProjects();
        return;
    }
    const NWProjectSharedPtr active = activeProject();
    // The active path is empty when the active project was never saved. With a saved A open and a
    // new B active, the list holds A alone and no active path is stored.
    setLastOpenedProjects(paths, active && !active->isNewProject() ? active->path() : QString());
}

// Paths are compared as exact text, including case, so callers must pass the form that the project
// itself reports. Null means that no open project has this path.
NWProjectSharedPtr CoreApplicationManager::projectWithPath(const QString &path) const
{
    for (const NWProjectSharedPtr &project : openProjects()) {
        if (project->path() == path)
            return project;
    }
    return NWProjectSharedPtr();
}

// ---- Launch reopening ----

void CoreApplicationManager::maybeOpenProjectsAtLaunch()
{
    // The start's boxes come while the user may already be working
    // elsewhere.
    BoxesLeaveTheKeyboard leave;
    // The built-in projects come first and the last opened ones after them, so one of the latter
    // becomes active if any opens. Without the preference only the built-in ones are opened.
    QStringList paths = getBuiltInProjects();
    if (getAppPreference(QStringLiteral("reopenLastProjectsAtLaunch")).toBool())
        paths += getLastOpenedProjects();
    openProjectsAndSetLastToActive(paths);
    displayHotkeyConflictsInProjects();
    // The flag is cleared after the shared hot key check but before the signal, so receivers of
    // projectsOpenedAtLaunch already see the launch as finished.
    openingProjectsAtLaunch = false;
    emit projectsOpenedAtLaunch();
}

// Paths that fail are passed over, and the last one that opened becomes active: for A, B and C,
// where C fails, that is B. Activating once at the end spares the signals for each project in
// between.
void CoreApplicationManager::openProjectsAndSetLastToActive(const QStringList &paths)
{
    NWProjectSharedPtr last;
    for (const QString &path : paths) {
        if (NWProjectSharedPtr project = openProjectWithoutBecomingActive(path))
            last = project;
    }
    if (last)
        setActiveProject(last);
    else
        handleProjectsChanged();
}

QStringList CoreApplicationManager::getBuiltInProjects() const
{
    // A path starting with ":/" names Qt resources inside the program rather than a folder on
    // disk. If the folder is not there, the list is empty.
    const QString folder = QStringLiteral(":/eval_projects");
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return {};
    QStringList paths;
    const QDir dir(folder);
    // entryList() gives bare file names, so the folder is put in front to make paths that can be
    // opened.
    for (const QString &file : dir.entryList({QStringLiteral("*.%1").arg(QStringLiteral("qnproj"))},
                                             QDir::Files, QDir::Unsorted))
        paths.append(folder + QLatin1Char('/') + file);
    return paths;
}

bool CoreApplicationManager::hasBuiltInProjects() const
{
    return !getBuiltInProjects().isEmpty();
}

NWProjectSharedPtr CoreApplicationManager::projectForPartialOrFullPath(const QString &text) const
{
    // An empty text would match the tail of every project's path.
    if (text.isEmpty())
        return NWProjectSharedPtr();
    const QFileInfo info(text);
    const QString directory = info.path();
    // QFileInfo gives "." as the folder of a bare name. Joining that in would make a key that ends
    // no project path, so a bare name is used alone: "Studio" becomes "studio" and then
    // "studio.qnproj".
    QString key = directory != QLatin1String(".") ? joinPaths(directory, {info.fileName()}) : info.fileName();
    key = key.toLower();
    const QString candidate = text.endsWith(NWProject::projectFileSuffix) ? key : key + NWProject::projectFileSuffix;
    // The text's tail is compared alone: "studio" also matches
    // "mystudio.qnproj", and the project opened first wins.
    for (const NWProjectSharedPtr &project : openProjects()) {
        if (project->path().toLower().endsWith(candidate))
            return project;
    }
    return NWProjectSharedPtr();
}

NWProjectSharedPtr CoreApplicationManager::projectForProjectIdentifier(const NWProjectIdentifier *identifier,
                                                                       NWProjectSharedPtr baseProject,
                                                                       QList<NWProjectSharedPtr> &candidates) const
{
    if (!identifier)
        return NWProjectSharedPtr();
    // Without a base project the folder is left empty, and the identifier does the matching
    // against all open projects.
    const QString baseFolder = baseProject ? QFileInfo(baseProject->path()).absolutePath() : QString();
    return identifier->matchingProjectInList(openProjects(), baseFolder, candidates);
}
