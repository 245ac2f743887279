#include "nwfilesystemactiondirectory.h"

#include "geometryhelpers.h"
#include "nwfilesystemmacroaction.h"
#include "nwmetatyperegistrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

template class NWMetaTypeObjectRegistrar<NWFilesystemActionDirectory>;

NWFilesystemActionDirectory::NWFilesystemActionDirectory(const QString &inName, QObject *parent)
    : NWFilesystemActionDirectory(inName, QString(), QString(), parent)
{
}

NWFilesystemActionDirectory::NWFilesystemActionDirectory(const QString &inName, const QString &inDisplayName,
                                                         QObject *parent)
    : NWFilesystemActionDirectory(inName, inDisplayName, QString(), parent)
{
}

NWFilesystemActionDirectory::NWFilesystemActionDirectory(const QString &inName, const QString &inDisplayName,
                                                         const QString &inFullPath, QObject *parent)
    : NWActionDirectory(inName, inDisplayName, parent)
    , m_directoryPath(inFullPath)
{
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
    return QDir(parentFolder->filesystemDirectory()).absoluteFilePath(name());
}

void NWFilesystemActionDirectory::createCache()
{
    clearCache();
    // Marked first: adding the items must not list the directory again.
    m_read = true;
    const QString path = filesystemDirectory();
    if (path.isEmpty())
        return;
    const QDir directory(path);
    const QStringList folders = directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &folderName : folders)
        addSubdirectory(new NWFilesystemActionDirectory(folderName, this));

    const QString extension = NWMacroAction::fileExtension;
    const QStringList files = directory.entryList({QStringLiteral("*.%1").arg(extension)}, QDir::Files,
                                                  QDir::Unsorted);
    for (const QString &fileName : files) {
        auto *macro = new NWFilesystemMacroAction(fileName.left(fileName.size() - extension.size() - 1), this);
        macro->setListedFileName(fileName);
        addAction(macro);
    }
}

void NWFilesystemActionDirectory::clearCache()
{
    const NWActionDirectoryList folders = m_subdirectories;
    const NWMacroActionList macros = m_actions;
    m_subdirectories.clear();
    m_actions.clear();
    qDeleteAll(folders);
    qDeleteAll(macros);
    clearSortedItemsCache();
    m_read = false;
}

NWFilesystemActionDirectory *NWFilesystemActionDirectory::builtinActionLibrary()
{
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
