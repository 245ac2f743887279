#pragma once

#include "nwdataerror.h"
#include "nwprojectentity.h"

#include <QString>

// The document of the system. This is the part the project content needs:
// its stored identity and information, its file path, directory and name,
// and its read-only and loading state.
class NWProject : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY infoChanged)
    Q_PROPERTY(bool showInfoAtLoad READ showInfoAtLoad WRITE setShowInfoAtLoad NOTIFY showInfoAtLoadChanged)
    Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
    Q_PROPERTY(int projectVersion READ projectVersion WRITE setProjectVersion NOTIFY projectVersionChanged)
public:
    static constexpr int currentProjectVersion = 12;

    Q_INVOKABLE explicit NWProject(QObject *parent = nullptr);
    Q_INVOKABLE explicit NWProject(const QString &inPath, QObject *parent = nullptr);

    QString path() const { return filePath; }
    void setPath(const QString &newPath) { filePath = newPath; }
    // The file name without its last suffix.
    QString name() const;
    NWDataError lastError() const { return error; }
    QString sourceHash() const { return fileSourceHash; }
    bool wasUpgraded() const { return upgraded; }
    bool hasUnsavedChanges() const { return unsavedChanges || newProject; }
    bool isBuiltInProject() const;
    static bool isProjectPathBuiltIn(const QString &path);

    QString projectDirectory() const override;
    QString projectName() const override;
    bool isReadOnly() const override;
    bool isProjectLoading() const override;

    virtual QString info() const { return m_info; }
    virtual void setInfo(const QString &value);
    virtual bool showInfoAtLoad() const { return m_showInfoAtLoad; }
    virtual void setShowInfoAtLoad(bool value);
    virtual QString uuid() const { return m_uuid; }
    virtual void setUuid(const QString &value);
    virtual int projectVersion() const { return m_projectVersion; }
    virtual void setProjectVersion(int value);

signals:
    void infoChanged();
    void infoChangedToValue(const QString &oldValue, const QString &newValue);
    void showInfoAtLoadChanged();
    void showInfoAtLoadChangedToValue(const bool &oldValue, const bool &newValue);
    void uuidChanged();
    void uuidChangedToValue(const QString &oldValue, const QString &newValue);
    void projectVersionChanged();
    void projectVersionChangedToValue(const int &oldValue, const int &newValue);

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
    QString m_info;
    bool m_showInfoAtLoad = false;
    QString m_uuid;
    int m_projectVersion = currentProjectVersion;
};
