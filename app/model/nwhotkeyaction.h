#pragma once

#include "nwprojectentity.h"
#include "nwserializablestructure.h"

#include <QPointer>
#include <QStringList>

class NWHotkeyAction;
class NWMacroAction;

// What a binding needs of the action engine: registering its keystroke,
// running its macro and hearing of the front application. The engine's
// HotkeyActionManager installs itself; without a host nothing registers.
class NWHotkeyBindingHost
{
public:
    virtual ~NWHotkeyBindingHost();
    virtual void registerForHotkeyNotifications(const QString &keystroke, NWHotkeyAction *binding) = 0;
    virtual void deregisterForHotkeyNotifications(NWHotkeyAction *binding) = 0;
    virtual void runMacro(NWHotkeyAction *binding) = 0;
    // An object with the signal frontAppChanged(QString appId, bool active).
    virtual QObject *workspace() = 0;

    static NWHotkeyBindingHost *get();
    // Installs `host` (not owned; null removes it); returns the one replaced.
    static NWHotkeyBindingHost *install(NWHotkeyBindingHost *host);
};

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
// A binding that is a child of a project holds its hot key while it is
// enabled, has a keystroke and, when it is for one application, that
// application is in front.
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

    // The key of the conflict maps: keystroke, then application identifier;
    // the display name takes no part in order or equality.
    struct Key
    {
        QString keystroke;
        QString applicationId;
        QString applicationDisplayName;
        bool operator<(const Key &other) const;
        bool operator==(const Key &other) const;
        QString humanReadableDescription() const;
    };
    Key key() const;

    ~NWHotkeyAction() override;

    // Follows a library item that moved when the macro path equals `oldPath`.
    void updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    bool referencesGlobalMacros() const override;
    bool isActiveForOneApplication() const;
    // The info text of the macro at the path; empty when none is found.
    QString macroInfo();
    void setupAfterProjectLoad() override;
    void parentEntityChanged(NWQuintaroEntity *parent) override;
    bool isRegisteredParent() const { return parentIsProject; }

public slots:
    void refreshHotkey();
    void onHotkeyTriggered();
    void onFrontAppChanged(QString appId, bool active);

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
    void macroInfoChanged();
    void applicationChanged();

private:
    void updateMacroAndConnections();
    void updateApplicationConnections();

    bool parentIsProject = false;
    bool applicationIsFrontmost = false;
    bool frontAppConnected = false;
    QPointer<NWMacroAction> trackedMacro;

    QString m_keystroke;
    bool m_enabled = false;
    QStringList m_macroPath;
    QString m_applicationId;
    QString m_applicationDisplayName;
};
