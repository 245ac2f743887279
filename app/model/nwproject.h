#pragma once

#include "nwdataerror.h"
#include "nwhotkeyaction.h"
#include "nwmenu.h"
#include "nwprojectentity.h"

#include <QDir>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class NWActionDirectory;
class QMenuWindow;

// The document of the system: the menus with their buttons, the project's own
// macro library, the hotkeys, a free information text and the project's
// identity, saved as one INI file with trailer lines.
class NWProject : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(NWActionDirectory *actionLibrary MEMBER m_actionLibrary)
    Q_PROPERTY(NWMenuMap menus READ menus WRITE setMenus NOTIFY menusChanged)
    Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY infoChanged)
    Q_PROPERTY(bool showInfoAtLoad READ showInfoAtLoad WRITE setShowInfoAtLoad NOTIFY showInfoAtLoadChanged)
    Q_PROPERTY(NWHotkeyActionList hotkeys READ hotkeys WRITE setHotkeys NOTIFY hotkeysChanged)
    Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
    Q_PROPERTY(int projectVersion READ projectVersion WRITE setProjectVersion NOTIFY projectVersionChanged)
public:
    static constexpr int currentProjectVersion = 12;
    static const QString projectLibraryRoot;  // "@project"
    static const QString projectFileSuffix;   // ".qnproj"

    enum LoadResult {
        LoadFailed = 1,
        LoadUpgraded = 2,
        LoadNewerVersion = 4,
    };

    enum ExportOption {
        ExportGlobalMacros = 1,
        EmbedImages = 2,
        UseExistingFolder = 4,
        ResetLastPositions = 16,
    };
    Q_DECLARE_FLAGS(ExportOptions, ExportOption)

    Q_INVOKABLE NWProject();
    explicit NWProject(QObject *parent);
    Q_INVOKABLE explicit NWProject(const QString &inPath, QObject *parent = nullptr);
    ~NWProject() override;

    QString path() const { return filePath; }
    void setPath(const QString &newPath) { filePath = newPath; }
    // The file name without its last suffix.
    QString name() const;
    QStringList menuNames() const { return m_menus.keys(); }
    NWDataError lastError() const { return error; }
    QString sourceHash() const { return fileSourceHash; }
    bool wasUpgraded() const { return upgraded; }
    bool hasUnsavedChanges() const { return unsavedChanges || newProject; }
    // Created here and never written: there is no file at the path yet.
    bool isNewProject() const { return newProject; }
    bool isBuiltInProject() const;
    static bool isProjectPathBuiltIn(const QString &path);
    static QString fileDialogFilterString();

    QString projectDirectory() const override;
    QString projectName() const override;
    bool isReadOnly() const override;
    bool isProjectLoading() const override;
    bool referencesGlobalMacros() const override;
    void setupAfterProjectLoad() override;

    NWActionDirectory *actionLibrary() const { return m_actionLibrary; }

    virtual NWMenuMap menus() const { return m_menus; }
    virtual void setMenus(const NWMenuMap &value);
    virtual QString info() const { return m_info; }
    virtual void setInfo(const QString &value);
    virtual bool showInfoAtLoad() const { return m_showInfoAtLoad; }
    virtual void setShowInfoAtLoad(bool value);
    virtual NWHotkeyActionList hotkeys() const { return m_hotkeys; }
    virtual void setHotkeys(const NWHotkeyActionList &value);
    virtual QString uuid() const { return m_uuid; }
    virtual void setUuid(const QString &value);
    virtual int projectVersion() const { return m_projectVersion; }
    virtual void setProjectVersion(int value);

    // Referenced files: the stored form (relative below the project directory)
    // and the absolute form of a stored path.
    QString fileProjectPath(const QString &path) const;
    QString fullPathOfProjectFile(const QString &path) const;
    static QString fullPathOfProjectFile(const NWProject *project, const QString &path);

    // Result bits of LoadResult.
    int load(QString &sourceHash, bool &checksumValid);
    NWDataError save();
    bool validate() const;
    void resetVersionDependentProperties();
    bool upgradeProjectToLatestVersion();
    void clearUnsavedChangesFlags();

    // The display anchor nearest to a point: position code, display index
    // (from 0) and the anchor point.
    static void nearestDisplayAnchor(const QPoint &point, int &code, int &display, QPoint &anchor);

    // Menu windows.
    void createMenuWindowNoUpdate(const QString &name, NWMenu *menu);
    void createMenuWindow(const QString &name, NWMenu *menu);
    void deleteMenuWindowNoUpdate(const QString &name);
    void deleteMenuWindow(const QString &name);
    void deleteMenuWindowsNoUpdate();
    void deleteMenuWindows();
    void createMenuWindows();
    void handleChangeToMenuWindows();
    QList<QMenuWindow *> getMenuWindows() const;
    // Also called from other threads: reads the map under its lock.
    QList<QMenuWindow *> getVisibleMenuWindows() const;
    QMenuWindow *getMenuWindow(const QString &name) const;
    bool menuIsOpen(const QString &name) const;
    bool anyMenusOpen(const QStringList &names) const;
    void openMenusAtProjectOpen();

    // Export and backup.
    NWDataError exportProject(const QString &parentDirectory, const QString &name, ExportOptions options,
                              QSet<QString> &failedFiles, QSet<QString> &nonRelativeFiles) const;
    bool maybeExportProjectFile(const QString &path, const QDir &exportDirectory, QSet<QString> &failedFiles,
                                QSet<QString> &nonRelativeFiles) const;
    QStringList copyGlobalMacroAndReturnExportedPath(const QStringList &globalPath);
    static QString globalMacroDisplayPath(const QStringList &globalPath);
    bool backupProject() const;
    NWDataError createBackup() const;

    // False when a menu of that name exists already or the old one is missing.
    bool renameMenuNoUpdate(const QString &oldName, const QString &newName);

    // Records the menu names and macro paths that the project's menus,
    // buttons, hotkeys and macros hold now; calling the result puts them back
    // (holders deleted meanwhile are skipped). Renaming a menu or moving a
    // library item rewrites every reference to its old name, also ones left
    // over from a deleted item of that name, so reverting a rename alone
    // cannot tell which references to put back.
    std::function<void()> referenceRestorer() const;

public slots:
    void openMenu(const QString &menuName, bool persistent, bool force, QMenuWindow *triggeringMenuWindow);
    void closeMenu(const QString &menuName, QMenuWindow *triggeringMenuWindow);
    void toggleMenu(const QString &name, QMenuWindow *triggeringMenuWindow);
    void persistentlyOpenMenu(const QString &name, QMenuWindow *triggeringMenuWindow);
    void openMenus(const QStringList &menuNames, bool persistent, bool force, QMenuWindow *triggeringMenuWindow);
    void closeMenus(const QStringList &menuNames, QMenuWindow *triggeringMenuWindow);
    void toggleMenus(const QStringList &menuNames, bool persistent, bool force, QMenuWindow *triggeringMenuWindow);
    void closeNonPersistentMenus();
    void renameMenu(const QString &oldName, const QString &newName);
    void onActionLibraryPathChanged(const QStringList &oldPath, const QStringList &newPath);
    void onMenuNameChanged(const QString &oldName, const QString &newName);
    bool upgradeProjectVersion_0_to_1();
    bool upgradeProjectVersion_1_to_2();
    bool upgradeProjectVersion_2_to_3();
    bool upgradeProjectVersion_3_to_4();
    bool upgradeProjectVersion_4_to_5();
    bool upgradeProjectVersion_5_to_6();
    bool upgradeProjectVersion_6_to_7();
    bool upgradeProjectVersion_7_to_8();
    bool upgradeProjectVersion_8_to_9();
    bool upgradeProjectVersion_9_to_10();
    bool upgradeProjectVersion_10_to_11();
    bool upgradeProjectVersion_11_to_12();

signals:
    void menusChanged();
    void menusChangedToValue(const NWMenuMap &oldValue, const NWMenuMap &newValue);
    void infoChanged();
    void infoChangedToValue(const QString &oldValue, const QString &newValue);
    void showInfoAtLoadChanged();
    void showInfoAtLoadChangedToValue(const bool &oldValue, const bool &newValue);
    void hotkeysChanged();
    void hotkeysChangedToValue(const NWHotkeyActionList &oldValue, const NWHotkeyActionList &newValue);
    void uuidChanged();
    void uuidChangedToValue(const QString &oldValue, const QString &newValue);
    void projectVersionChanged();
    void projectVersionChangedToValue(const int &oldValue, const int &newValue);
    void menuWindowsChanged();
    void menuWindowWillClose();
    void menuWindowWasOpened(bool persistent);
    void projectSaved();

protected:
    void initialize();

    QString filePath;
    NWDataError error = NoError;
    QString fileSourceHash;
    bool projectLoading = false;
    bool unsavedChanges = false;
    bool newProject = true;
    bool upgraded = false;

private:
    void exportGlobalMacroReference(const QStringList &path, QSet<QString> &failedFiles,
                                    const std::function<void(const QStringList &)> &setPath);

    NWActionDirectory *m_actionLibrary = nullptr;
    NWMenuMap m_menus;
    QString m_info;
    bool m_showInfoAtLoad = false;
    NWHotkeyActionList m_hotkeys;
    QString m_uuid;
    int m_projectVersion = currentProjectVersion;

    QMap<QString, QMenuWindow *> menuWindows;
    // A standard mutex, so that thread checkers see the ordering.
    mutable std::mutex menuWindowsMutex;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(NWProject::ExportOptions)
