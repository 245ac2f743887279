#include "applicationmanager.h"

#include "dialogresponder.h"
#include "threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

ApplicationManager *ApplicationManager::get()
{
    static ApplicationManager *manager = [] {
        auto *created = new ApplicationManager;
        // The manager belongs to the main thread, whichever thread asks first.
        if (QCoreApplication *application = QCoreApplication::instance())
            created->moveToThread(application->thread());
        return created;
    }();
    return manager;
}

QList<NWProjectSharedPtr> ApplicationManager::openProjects() const
{
    return projects;
}

void ApplicationManager::addOpenProject(const NWProjectSharedPtr &project)
{
    if (project && !projects.contains(project))
        projects.append(project);
}

void ApplicationManager::removeOpenProject(NWProject *project)
{
    for (int i = projects.size() - 1; i >= 0; --i) {
        if (projects.at(i).data() == project)
            projects.removeAt(i);
    }
}

NWProjectSharedPtr ApplicationManager::projectSharedPointerForAddress(NWProject *project) const
{
    for (const NWProjectSharedPtr &open : projects) {
        if (open.data() == project)
            return open;
    }
    qWarning() << "Warning: tried to get project shared pointer for invalid address";
    return NWProjectSharedPtr();
}

void ApplicationManager::displayErrorDialog(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    DialogRequest request;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = QMessageBox::Ok;
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        executeInMainThread([request] { showDialog(request); });
        return;
    }
    showDialog(request);
}

QString ApplicationManager::generalFileErrorText(const QString &path, const QString &verb, const QString &noun,
                                                 NWDataError error)
{
    QString text;
    switch (error) {
    case UnknownError:
        text = tr("Could not %1 the %2:\n%3\n\nAn unknown error occurred. See Console.app for more "
                  "information.\n\nError number: %4");
        break;
    case AccessDenied:
        text = tr("Could not %1 the %2:\n%3\n\nAccess is denied.");
        break;
    case InvalidFormat:
        text = tr("Could not %1 the %2:\n%3\n\nThe file's format is invalid. The file may be corrupted.");
        break;
    case InvalidData:
        text = tr("Could not %1 the %2:\n%3\n\nThe file's data is invalid. The file may be corrupted.");
        break;
    case FileNotFound:
        text = tr("Could not %1 the %2:\n%3\n\nThe file was not found.");
        break;
    case FileCopyError:
        text = tr("Could not %1 the %2:\n%3\n\nThe file could not be copied.");
        break;
    default:
        text = tr("Could not %1 the %2:\n%3\n\nAn unexpected error occurred. See Console.app for more "
                  "information.\n\nError number: %4");
        break;
    }
    // One pass, so that a "%" in the path is never taken for a placeholder.
    return text.arg(verb, noun, path, QString::number(int(error)));
}

void ApplicationManager::displayGeneralFileErrorDialog(const QString &path, const QString &verb,
                                                       const QString &noun, NWDataError error)
{
    if (error == NoError)
        return;
    displayErrorDialog(tr("File Error"), generalFileErrorText(path, verb, noun, error), QMessageBox::Warning);
}
