#include "nwfilesystemmacroaction.h"

#include "applicationmanager.h"
#include "entityfiles.h"
#include "nwfilesystemactiondirectory.h"
#include "nwmetatyperegistrar.h"

#include <QDir>

template class NWMetaTypeObjectRegistrar<NWFilesystemMacroAction>;

NWFilesystemMacroAction::NWFilesystemMacroAction(const QString &inName, QObject *parent)
    : NWMacroAction(inName, parent)
{
}

void NWFilesystemMacroAction::ensureRead() const
{
    if (!m_read)
        const_cast<NWFilesystemMacroAction *>(this)->createCache();
}

NWActionList NWFilesystemMacroAction::actions() const
{
    ensureRead();
    return m_actions;
}

QString NWFilesystemMacroAction::info() const
{
    ensureRead();
    return m_info;
}

QString NWFilesystemMacroAction::filesystemPath() const
{
    const auto *folder = qobject_cast<const NWFilesystemActionDirectory *>(parent());
    if (!folder)
        return QString();
    const QString fileName = m_listedFileName.isEmpty()
        ? name() + QLatin1Char('.') + NWMacroAction::fileExtension
        : m_listedFileName;
    return QDir(folder->filesystemDirectory()).absoluteFilePath(fileName);
}

void NWFilesystemMacroAction::createCache()
{
    clearCache();
    // Marked first: a broken file is not read again, and the walk of the
    // reader that asks for the current values does not start a second read.
    m_read = true;
    const QString listedName = name();
    const QString path = filesystemPath();
    NWDataError error = FileNotFound;
    if (!path.isEmpty()) {
        // The global library writes its files itself, saying how many
        // actions each holds, and brings those of an earlier writer to that
        // form.
        const bool global = NWActionDirectory::pathIsInGlobalLibrary(fullPath());
        error = global ? loadObjectFromFileWithListSizes(path, this) : loadObjectFromFile(path, this);
    }
    setName(listedName);
    ApplicationManager::get()->displayGeneralFileErrorDialog(path, tr("open"), tr("action"), error);
}

void NWFilesystemMacroAction::clearCache()
{
    const NWActionList actionsRead = m_actions;
    m_actions.clear();
    qDeleteAll(actionsRead);
    m_read = false;
}
