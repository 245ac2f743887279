/*
 * Presents a directory tree on disk as library folders and macros, listing each directory only
 * when its contents are first asked for. The getters call ensureRead, which runs createCache; that
 * creates child folders which list themselves in turn when asked. Each listed folder carries the
 * device and inode of its directory, and the folders of a tree share one Walk that records where
 * links lead, so links cannot make the tree grow without end. clearCache deletes the children and
 * permits a new listing.
 */
#include "nwfilesystemactiondirectory.h"

#include "geometryhelpers.h"
#include "nwfilesystemmacroaction.h"
#include "nwmetatyperegistrar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

template class NWMetaTypeObjectRegistrar<NWFilesystemActionDirectory>;

// Created by the first folder that lists and handed to its children, so it lives as long as one of
// them still refers to it.
struct NWFilesystemActionDirectory::Walk
{
    QSet<Identity> linkTargets;
};

namespace {

// The directory a path leads to, links followed; false when there is none.
bool directoryIdentity(const QString &path, std::pair<quint64, quint64> &identity)
{
    struct stat status = {};
    // stat follows links where lstat would not, so a link and its target yield the same pair. A
    // dangling link fails here, and identity is left untouched.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    identity = {quint64(status.st_dev), quint64(status.st_ino)};
    return true;
}

} // namespace

NWFilesystemActionDirectory::NWFilesystemActionDirectory(const QString &inName, QObject *parent)
    : NWFilesystemActionDirectory(inName, QString(), QString(), parent)
{
}

NWFilesystemActionDirectory::NWFilesystemActionDirectory(const QString &inName, const QString &inDisplayName,
                                                         QObject *parent)
    : NWFilesystemActionDirectory(inName, inDisplayName, QString(), parent)
{
}

// An empty inFullPath, as the shorter constructors pass it, makes filesystemDirectory derive the
// path from the parent.
NWFilesystemActionDirectory::NWFilesystemActionDirectory(const QString &inName, const QString &inDisplayName,
                                                         const QString &inFullPath, QObject *parent)
    : NWActionDirectory(inName, inDisplayName, parent)
    , m_directoryPath(inFullPath)
{
}

NWFilesystemActionDirectory::~NWFilesystemActionDirectory()
{
    // Gives the link's target free again. Otherwise the next listing after clearCache would find
    // it still taken and leave the linked folder out.
    if (m_holdsLinkTarget && m_walk)
        m_walk->linkTargets.remove(m_identity);
}

void NWFilesystemActionDirectory::ensureRead() const
{
    if (!m_read)
        const_cast<NWFilesystemActionDirectory *>(this)->createCache();
}

NWActionDirectoryList NWFilesystemActionDirectory::subdirectories() const
{
    ensureRead();
    return m_subdirectories;
}

NWMacroActionList NWFilesystemActionDirectory::actions() const
{
    ensureRead();
    return m_actions;
}

QString NWFilesystemActionDirectory::filesystemDirectory() const
{
    if (!m_directoryPath.isEmpty())
        return m_directoryPath;
    const auto *parentFolder = qobject_cast<const NWFilesystemActionDirectory *>(parent());
    if (!parentFolder)
        return QString();
    // Climbs recursively to the folder that has a path of its own: a root at "/lib" with child "A"
    // and grandchild "B" gives "/lib/A/B".
    return QDir(parentFolder->filesystemDirectory()).absoluteFilePath(name());
}

// A library's root has depth 0, its direct subfolders 1.
int NWFilesystemActionDirectory::depth() const
{
    int levels = 0;
    for (auto *folder = qobject_cast<const NWFilesystemActionDirectory *>(parent()); folder;
         folder = qobject_cast<const NWFilesystemActionDirectory *>(folder->parent()))
        ++levels;
    return levels;
}

// Starts with this folder, so a link to the very directory being listed is caught too. It relies
// on m_identity being set before the children are examined.
bool NWFilesystemActionDirectory::isAncestorOrSelf(const Identity &identity) const
{
    for (auto *folder = this; folder; folder = qobject_cast<const NWFilesystemActionDirectory *>(folder->parent())) {
        if (folder->m_identity == identity)
            return true;
    }
    return false;
}

// Needs m_walk to exist. Admitting a link also records its target, so the caller must create a
// folder with m_holdsLinkTarget set, whose destructor removes the entry. With two links to one
// directory, the first listed becomes a folder and the second is skipped.
bool NWFilesystemActionDirectory::admitsDirectory(const QString &path, bool isLink, Identity &identity)
{
    if (!directoryIdentity(path, identity))
        return false;
    if (isAncestorOrSelf(identity)) {
        qWarning() << "Warning: library folder leads back into itself, not listed:" << path;
        return false;
    }
    // Plain directories are not recorded, so one may appear under its own name and once more
    // through a link.
    if (!isLink)
        return true;
    if (m_walk->linkTargets.contains(identity))
        return false;
    m_walk->linkTargets.insert(identity);
    return true;
}

void NWFilesystemActionDirectory::createCache()
{
    clearCache();
    // Marked first: adding the items must not list the directory again.
    m_read = true;
    const QString path = filesystemDirectory();
    // A listed folder knows its directory from its listing; a root asks.
    const bool root = !qobject_cast<const NWFilesystemActionDirectory *>(parent());
    // The folder stays marked as read, so a directory that appears later shows up only after
    // clearCache.
    if (path.isEmpty() || (root && !directoryIdentity(path, m_identity)))
        return;
    // A folder at this depth is still shown by its parent but remains empty.
    if (depth() >= maximumDepth) {
        qWarning() << "Warning: library folder nested too deeply, not listed:" << path;
        return;
    }
    if (!m_walk)
        m_walk = QSharedPointer<Walk>::create();
    const QDir directory(path);
    const QFileInfoList folders =
        directory.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : folders) {
        Identity identity;
        const bool isLink = entry.isSymLink();
        if (!admitsDirectory(entry.filePath(), isLink, identity))
            continue;
        auto *folder = new NWFilesystemActionDirectory(entry.fileName(), this);
        // Set before the folder can be asked for its contents: its own listing uses the shared
        // walk and does not determine its identity again.
        folder->m_walk = m_walk;
        folder->m_identity = identity;
        folder->m_holdsLinkTarget = isLink;
        addSubdirectory(folder);
    }

    const QString extension = NWMacroAction::fileExtension;
    const QStringList files = directory.entryList({QStringLiteral("*.%1").arg(extension)}, QDir::Files,
                                                  QDir::Unsorted);
    for (const QString &fileName : files) {
        // Cuts off the extension and its dot: "Play.qnmacro" has 12 characters, 12 - 7 - 1 = 4,
        // which leaves "Play".
        auto *macro = new NWFilesystemMacroAction(fileName.left(fileName.size() - extension.size() - 1), this);
        // Name filters of QDir ignore case by default, so "Play.QNMACRO" is listed as well; a path
        // rebuilt from name and extension could miss that file.
        macro->setListedFileName(fileName);
        addAction(macro);
    }
}

void NWFilesystemActionDirectory::clearCache()
{
    // The members are emptied before the objects are deleted, so the lists never hold deleted
    // children. Pointers handed out earlier become invalid.
    const NWActionDirectoryList folders = m_subdirectories;
    const NWMacroActionList macros = m_actions;
    m_subdirectories.clear();
    m_actions.clear();
    qDeleteAll(folders);
    qDeleteAll(macros);
    clearSortedItemsCache();
    // Reset last: while the children of a read folder are being deleted, an access finds empty
    // lists and does not start a new listing.
    m_read = false;
}

NWFilesystemActionDirectory *NWFilesystemActionDirectory::builtinActionLibrary()
{
    // Created at the first call with the path valid at that moment; a later change of the
    // environment variable does not move it. Callers must not delete it.
    static NWFilesystemActionDirectory library(QStringLiteral("@builtin"), tr("Built-in Macros"),
                                               builtinActionLibraryPath());
    return &library;
}

NWFilesystemActionDirectory *NWFilesystemActionDirectory::globalActionLibrary()
{
    static NWFilesystemActionDirectory library(QStringLiteral("@global"), tr("Global Macros"),
                                               globalActionLibraryPath());
    return &library;
}

QString NWFilesystemActionDirectory::globalActionLibraryPath()
{
    return joinPaths(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                     {QStringLiteral("Quintaro"), QStringLiteral("Global Macros")});
}

QString NWFilesystemActionDirectory::applicationResourcePath()
{
    const QString overridden = qEnvironmentVariable("QUINTARO_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return overridden;
    // A program in "/usr/bin" gets "/usr/share/quintaro"; cleanPath resolves the ".." textually.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quintaro"));
}

QString NWFilesystemActionDirectory::builtinActionLibraryPath()
{
    return joinPaths(applicationResourcePath(), {QStringLiteral("Built-in Macros")});
}

QString NWFilesystemActionDirectory::documentationFolderPath()
{
    return joinPaths(applicationResourcePath(), {QStringLiteral("docs")});
}
