#pragma once

#include "dialogresponder.h"
#include "nwdataerror.h"
#include "nwprojectentity.h"

#include <QFlags>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The process-wide application manager as every folder of the program sees
// it: the open projects, the active project and the dialog services. The
// application core derives the running application's manager from it and
// installs it at start-up (CoreApplicationManager in app/core); until then,
// and in tests of lower folders, this class itself serves, with a plain list
// of open projects, dialogs through the dialog seam and no editors.
class ApplicationManager : public QObject
{
    Q_OBJECT
public:
    // The kinds of file dialog whose last directory is remembered for the run.
    enum FileBrowserDirectory {
        GeneralFiles = 0,
        ApplicationFiles = 1,
        ProjectFiles = 2,
        ExportDestinations = 3,
    };
    Q_ENUM(FileBrowserDirectory)

    enum CloseProjectOption {
        QueryUserToSaveChanges = 0x1,
        DisallowCancel = 0x2,
    };
    Q_DECLARE_FLAGS(CloseProjectOptions, CloseProjectOption)
    Q_FLAG(CloseProjectOptions)

    // The installed manager, else the stand-in.
    static ApplicationManager *get();
    // Installs `manager` (not owned); null restores the stand-in.
    static void install(ApplicationManager *manager);

    ~ApplicationManager() override;

    // ---- Open projects (any thread) ----

    // A copy of the open projects, in opening order.
    QList<NWProjectSharedPtr> openProjects() const;
    NWProjectSharedPtr activeProject() const;
    // The open project at that address; null after a warning when none is.
    NWProjectSharedPtr projectSharedPointerForAddress(NWProject *project) const;
    // The stand-in's own list; the core adopts projects by opening them.
    void addOpenProject(const NWProjectSharedPtr &project);
    void removeOpenProject(NWProject *project);

    // ---- Operations the core implements (the stand-in does nothing) ----

    Q_INVOKABLE virtual NWProjectSharedPtr openProject(const QString &path, bool setActive);
    // The same; when no project was opened, `whyNot` (when given) says why.
    virtual NWProjectSharedPtr openProject(const QString &path, bool setActive, QString *whyNot);
    Q_INVOKABLE virtual bool closeProject(NWProjectWeakPtr project, CloseProjectOptions options);
    Q_INVOKABLE virtual void closeNonPersistentMenus();
    Q_INVOKABLE virtual void signalUnsavedChangesStateChanged();
    virtual bool isQuitting() const;
    virtual void selectMacroActionInMacroEditorWindow(const QStringList &path, NWProjectSharedPtr project);
    virtual void selectActionInMacroEditorWindow(const QStringList &path, int actionIndex,
                                                 NWProjectSharedPtr project);
    virtual void selectMenuInMenuEditorWindow(const QString &menuName, NWProjectSharedPtr project);
    virtual void selectButtonInMenuEditorWindow(const QString &menuName, int buttonIndex,
                                                NWProjectSharedPtr project);
    // The active project's folder, else the home folder.
    virtual QString getActiveProjectRoot() const;
    // The widget that counts as active for parenting dialogs: the active
    // modal widget, else an active editor window, else null.
    virtual QWidget *activeWindowOrModalWidget() const;
    virtual void bringApplicationToFront();
    // The screen magnifier, made by the core at start-up; null before.
    virtual QWidget *getMagnifierWindow() const;
    // Where the windows that stay above every other one are (the open
    // menus), in global coordinates: message boxes open beside them.
    virtual QList<QRect> windowsThatStayAboveDialogs() const;
    // Builds the menus every window of the program has (File, Edit, Windows,
    // Help) into `menuBar`; every out-pointer that is not null receives its
    // action or menu, or null where there is none. The stand-in builds an
    // Edit menu with Copy alone.
    virtual void createCommonMenus(QMenuBar *menuBar, QAction **undo = nullptr, QAction **redo = nullptr,
                                   QAction **cut = nullptr, QAction **copy = nullptr, QAction **paste = nullptr,
                                   QAction **clear = nullptr, QAction **quitAction = nullptr,
                                   QAction **preferences = nullptr, QMenu **fileMenu = nullptr,
                                   QMenu **editMenu = nullptr, QMenu **windowsMenu = nullptr,
                                   QMenu **helpMenu = nullptr);

    // ---- Dialog services (main thread, unless stated) ----

    // Modal box with one OK button; from another thread it is handed to the
    // main thread and this returns at once. Under a BoxesLeaveTheKeyboard it
    // leaves the keyboard, and this returns at once (so do info boxes).
    void displayErrorDialog(const QString &title, const QString &text, QMessageBox::Icon icon);
    // The request of that box, for showing it without waiting (main thread).
    DialogRequest errorDialogRequest(const QString &title, const QString &text, QMessageBox::Icon icon) const;
    void displayInfoDialog(const QString &title, const QString &text, bool noParent = false);
    void displayCriticalErrorDialog(const QString &title, const QString &text);
    // "File Error" with the text for `error`; nothing for NoError.
    void displayGeneralFileErrorDialog(const QString &path, const QString &verb, const QString &noun,
                                       NWDataError error);
    static QString generalFileErrorText(const QString &path, const QString &verb, const QString &noun,
                                        NWDataError error);
    // The entered text, or a null text when cancelled.
    QString displayInputDialog(const QString &label, const QString &initialText);
    // Questions answer with the role of the clicked button (a standard
    // button's role for the first form); -1 when closed without a button or
    // asked from another thread.
    int displayQueryDialog(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton defaultButton, QMessageBox::Icon icon);
    int displayQueryDialog(const QString &title, const QString &text, const DialogButtonList &buttons,
                           int defaultIndex, QMessageBox::Icon icon);
    int displayQueryDialogWithCheckBox(const QString &title, const QString &text, const DialogButtonList &buttons,
                                       int defaultIndex, const QString &checkBoxText, bool &checked,
                                       QMessageBox::Icon icon);
    int displayQueryDialogWithOptionToNotAskAgain(const QString &title, const QString &text,
                                                  const DialogButtonList &buttons, int defaultIndex,
                                                  const QString &checkBoxText, const QString &preferenceKey,
                                                  int roleWhenNotAsked, QMessageBox::Icon icon);
    // The clicked standard button; NoButton when the preference silenced it.
    QMessageBox::StandardButton displayMessageWithOptionToNotShowAgain(QMessageBox::Icon icon, const QString &title,
                                                                       const QString &text,
                                                                       const QString &preferenceKey,
                                                                       QMessageBox::StandardButtons buttons,
                                                                       QMessageBox::StandardButton defaultButton);
    // Runs `function` once `window` (or, when null, any window that counts as
    // active) is the active window: with false then, with true after
    // `timeoutMs` without it.
    void executeWhenWindowIsOpen(QWidget *window, const std::function<void(bool timedOut)> &function,
                                 int timeoutMs);

    QString getFileBrowserDirectory(FileBrowserDirectory kind) const;

signals:
    void projectOpened();
    void projectClosed(NWProjectWeakPtr project);
    // The open projects or the active project changed.
    void projectsChanged();
    void activeProjectAboutToChange();
    void activeProjectChanged();
    // Whether a project is open.
    void openProjectStateChanged(bool open);
    // Whether anything is unsaved.
    void unsavedChangesStateChanged(bool unsaved);
    void updatedDockIconVisibility();

public slots:
    void updateFileBrowserDirectoryWithFilePath(const QString &filePath,
                                                ApplicationManager::FileBrowserDirectory kind = GeneralFiles);

protected:
    ApplicationManager();

    // A box request with the manager's window title, parent and icon.
    DialogRequest baseMessageBoxRequest(QMessageBox::Icon icon, const QString &title, const QString &text,
                                        bool noParent) const;
    void setOpenProjectList(const QList<NWProjectSharedPtr> &projects);
    void setActiveProjectPointer(const NWProjectSharedPtr &active);
    virtual QString applicationsFolder() const;

private:
    bool askedOffMainThread() const;

    mutable std::mutex projectsMutex;
    QList<NWProjectSharedPtr> projects;
    NWProjectSharedPtr active;
    QMap<int, QString> fileBrowserDirectories;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(ApplicationManager::CloseProjectOptions)
