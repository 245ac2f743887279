#pragma once

#include "nwprojectentity.h"

#include <QList>
#include <QSharedPointer>

// Names a project from inside another one by its UUID, its file path relative
// to the holding project's directory and its full path, and finds it again
// among the open projects.
class NWProjectIdentifier : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
    Q_PROPERTY(QString relativePath READ relativePath WRITE setRelativePath NOTIFY relativePathChanged)
    Q_PROPERTY(QString fullPath READ fullPath WRITE setFullPath NOTIFY fullPathChanged)
public:
    Q_INVOKABLE explicit NWProjectIdentifier(QObject *parent = nullptr);

    virtual QString uuid() const { return m_uuid; }
    virtual void setUuid(const QString &value);
    virtual QString relativePath() const { return m_relativePath; }
    virtual void setRelativePath(const QString &value);
    virtual QString fullPath() const { return m_fullPath; }
    virtual void setFullPath(const QString &value);

    // The name of the identified project.
    QString projectName() const override;

    void setFromProject(const QSharedPointer<NWProject> &project, const QSharedPointer<NWProject> &baseProject);
    QSharedPointer<NWProject> matchingProjectInList(const QList<QSharedPointer<NWProject>> &projects,
                                                    const QString &baseDirectory,
                                                    QList<QSharedPointer<NWProject>> &candidates) const;

signals:
    void uuidChanged();
    void uuidChangedToValue(const QString &oldValue, const QString &newValue);
    void relativePathChanged();
    void relativePathChangedToValue(const QString &oldValue, const QString &newValue);
    void fullPathChanged();
    void fullPathChangedToValue(const QString &oldValue, const QString &newValue);

private:
    QString m_uuid;
    QString m_relativePath;
    QString m_fullPath;
};
