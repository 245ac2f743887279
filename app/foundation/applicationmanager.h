#pragma once

#include "nwdataerror.h"
#include "nwprojectentity.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

// The process-wide application manager: the open projects and the
// application's dialogs.
class ApplicationManager : public QObject
{
    Q_OBJECT
public:
    static ApplicationManager *get();

    QList<NWProjectSharedPtr> openProjects() const;
    void addOpenProject(const NWProjectSharedPtr &project);
    void removeOpenProject(NWProject *project);

    // The open project at that address; null after a warning when none is.
    NWProjectSharedPtr projectSharedPointerForAddress(NWProject *project) const;

    // A modal box with one OK button; from another thread it is handed to the
    // main thread.
    void displayErrorDialog(const QString &title, const QString &text, QMessageBox::Icon icon);
    // "File Error" with the text for `error`; nothing for NoError.
    void displayGeneralFileErrorDialog(const QString &path, const QString &verb, const QString &noun,
                                       NWDataError error);
    static QString generalFileErrorText(const QString &path, const QString &verb, const QString &noun,
                                        NWDataError error);

private:
    ApplicationManager() = default;

    QList<NWProjectSharedPtr> projects;
};
