#pragma once

#include "nwprojectentity.h"
#include "nwserializablestructure.h"

#include <QStringList>

class NWHotkeyAction;

// The hotkeys of a project.
class NWHotkeyActionList : public NWSerializableSequence<QList<NWHotkeyAction *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<NWHotkeyAction *>>::NWSerializableSequence;
    NWHotkeyActionList() = default;
    virtual ~NWHotkeyActionList();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
Q_DECLARE_METATYPE(NWHotkeyActionList)

// A hotkey bound to a library macro, optionally only for one application.
class NWHotkeyAction : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QString keystroke READ keystroke WRITE setKeystroke NOTIFY keystrokeChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QStringList macroPath READ macroPath WRITE setMacroPath NOTIFY macroPathChanged)
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY applicationIdChanged)
    Q_PROPERTY(QString applicationDisplayName READ applicationDisplayName WRITE setApplicationDisplayName NOTIFY applicationDisplayNameChanged)
public:
    Q_INVOKABLE explicit NWHotkeyAction(QObject *parent = nullptr);

    virtual QString keystroke() const { return m_keystroke; }
    virtual void setKeystroke(const QString &value);
    virtual bool enabled() const { return m_enabled; }
    virtual void setEnabled(bool value);
    virtual QStringList macroPath() const { return m_macroPath; }
    virtual void setMacroPath(const QStringList &value);
    virtual QString applicationId() const { return m_applicationId; }
    virtual void setApplicationId(const QString &value);
    virtual QString applicationDisplayName() const { return m_applicationDisplayName; }
    virtual void setApplicationDisplayName(const QString &value);

    // Follows a library item that moved when the macro path equals `oldPath`.
    void updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    bool referencesGlobalMacros() const override;

signals:
    void keystrokeChanged();
    void keystrokeChangedToValue(const QString &oldValue, const QString &newValue);
    void enabledChanged();
    void enabledChangedToValue(const bool &oldValue, const bool &newValue);
    void macroPathChanged();
    void macroPathChangedToValue(const QStringList &oldValue, const QStringList &newValue);
    void applicationIdChanged();
    void applicationIdChangedToValue(const QString &oldValue, const QString &newValue);
    void applicationDisplayNameChanged();
    void applicationDisplayNameChangedToValue(const QString &oldValue, const QString &newValue);

private:
    QString m_keystroke;
    bool m_enabled = true;
    QStringList m_macroPath;
    QString m_applicationId;
    QString m_applicationDisplayName;
};
