// The icon of a message box action: a file named by `iconPath`, or an icon
// embedded in the options.

#include "nwaction.h"

#include "modeluiconstants.h"
#include "nwproject.h"
#include "qsettingsserializer.h"
#include "uiutilities.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

bool isResourcePath(const QString &path)
{
    return path.startsWith(QLatin1Char(':'));
}

// The absolute path of a path stored in a project: "~" is the home folder,
// a relative native path lies in the project's directory.
QString fullPathOfProjectFile(const NWProject *project, const QString &path)
{
    const QString expanded = expandHomeRelativePath(path);
    if (isResourcePath(expanded) || !QDir::isRelativePath(expanded))
        return expanded;
    return QDir(project->projectDirectory()).absoluteFilePath(expanded);
}

} // namespace

QIcon NWAction::actionIcon(const QString &iconPath, const QIcon &embeddedIcon, NWProject *project)
{
    if (!embeddedIcon.isNull())
        return embeddedIcon;
    if (!project || iconPath.isEmpty())
        return QIcon();
    // The message box images are resources of the model's drawing constants.
    UIConstants::initializeIconResources();
    const QString path = fullPathOfProjectFile(project, iconPath);
    if (!QFileInfo::exists(path)) {
        qDebug() << "Error: icon does not exist at path:" << path;
        return QIcon();
    }
    QIcon icon(path);
    if (isResourcePath(path) && iconPath.contains(QLatin1String("&template")))
        icon.setIsMask(true);
    return icon;
}

bool NWAction::hasActionIcon() const
{
    return !option("iconPath").toString().isEmpty()
        || !entityVariantToIcon(option("embeddedIcon")).isNull();
}

QIcon NWAction::actionIcon() const
{
    return actionIcon(option("iconPath").toString(), entityVariantToIcon(option("embeddedIcon")), project());
}

bool NWAction::convertActionIconToEmbedded(QSet<QString> &failedFiles)
{
    const QString iconPath = option("iconPath").toString();
    if (!entityVariantToIcon(option("embeddedIcon")).isNull() || iconPath.isEmpty() || isResourcePath(iconPath))
        return true;
    const QIcon icon = actionIcon();
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
        m_options->setOption(QStringLiteral("embeddedIcon"), icon);
        m_options->setOption(QStringLiteral("iconPath"), QString());
        return true;
    }
    const NWProject *owner = project();
    failedFiles.insert(owner ? fullPathOfProjectFile(owner, iconPath) : iconPath);
    return false;
}
