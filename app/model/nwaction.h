#pragma once

#include "nwactionoptions.h"
#include "nwprojectentity.h"
#include "nwserializablestructure.h"

#include <QIcon>
#include <QSet>
#include <QStringList>

class NWAction;
class NWProject;

// The actions of a macro, in the order in which they run.
class NWActionList : public NWSerializableSequence<QList<NWAction *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<NWAction *>>::NWSerializableSequence;
    NWActionList() = default;
    virtual ~NWActionList();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
Q_DECLARE_METATYPE(NWActionList)

// One step of a macro: its kind (`name`), what happens when it fails, and
// its options. The option set is the USER property, so its map is written
// directly under the action's path.
class NWAction : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int failureAction READ failureAction WRITE setFailureAction NOTIFY failureActionChanged)
    Q_PROPERTY(NWActionOptions *options READ options WRITE setOptions NOTIFY optionsChanged USER true)
public:
    // Failure actions, as the action engine applies them.
    enum FailureAction {
        kFailureStopWithError = 0,
        kFailureStopWithAlertSound = 1,
        kFailureStopSilently = 2,
        kFailureNestedActionsKeepTheirOwn = 3,
    };

    Q_INVOKABLE explicit NWAction(QObject *parent = nullptr);
    Q_INVOKABLE NWAction(const QString &inName, const QString &optionName, const QVariant &optionValue,
                         int inFailureAction, QObject *parent = nullptr);

    virtual QString name() const;
    virtual void setName(const QString &newName);
    virtual int failureAction() const;
    virtual void setFailureAction(int newFailureAction);

    NWActionOptions *options() const { return m_options; }
    // Replaces the option set by a deep copy of `newOptions`, which stays
    // with its owner.
    void setOptions(NWActionOptions *newOptions);

    // The state of a new action, without signals.
    void initialize();
    // A new, empty option set whose changes the action announces.
    void initializeOptions();

    bool actionCanBeRepeated() const { return true; }
    bool isNoAction() const { return m_name.isEmpty(); }
    bool isAllowedToRun() const { return true; }
    bool isNestedMacro() const;
    bool isNonBuiltInNestedMacro() const;
    bool referencesGlobalMacros() const override;

    // One line for the editors' lists.
    QString actionOptionsDescription() const;

    // Rewrites a nested-macro path that begins with `oldPath`; an empty
    // `oldPath` matches nothing.
    void updateNestedMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    // Renames the menu in `menus`; an action that did not name it is left
    // alone.
    void updateMenuName(const QString &oldName, const QString &newName);

    bool hasActionIcon() const;
    QIcon actionIcon() const;
    // Moves an icon file into the options; false (and the file in
    // `failedFiles`) when the file cannot be read.
    bool convertActionIconToEmbedded(QSet<QString> &failedFiles);

    static QString primaryOptionNameForAction(const QString &kind);
    static QIcon actionIcon(const QString &iconPath, const QIcon &embeddedIcon, NWProject *project);

    // Parts of the description.
    QString UIElementDescription(const QString &optionName) const;
    QString clickDescription() const;
    QString scrollDescription() const;
    QString clickAndDragDescription() const;
    QString moveMouseDescription() const;
    QString macroActionDescription() const;
    QString windowActionDescription() const;
    QString clippedTextDescription(const QString &optionName) const;
    QString openCloseMenuDescription() const;
    QString onScreenKeyboardDescription() const;
    QString midiEventDescription() const;

signals:
    void nameChanged();
    void nameChangedToValue(const QString &oldValue, const QString &newValue);
    void failureActionChanged();
    void failureActionChangedToValue(int oldValue, int newValue);
    void optionsChanged();

private:
    QVariant option(const char *optionName) const;
    int intOption(const char *optionName) const;
    int roundedOption(const char *optionName) const;
    QString pointDescription(const char *xOption, const char *yOption) const;
    QString targetPointDescription() const;
    QString primaryOptionDescription() const;
    QString pauseDescription() const;
    QString keystrokeDescription() const;
    QString firstLineDescription() const;
    QString bracketedElementDescription() const;
    QString bareElementDescription() const;
    QString waitDescription() const;
    QString magnifierDescription() const;
    QString magnificationStepDescription() const;

    QString m_name;
    int m_failureAction = kFailureStopWithError;
    NWActionOptions *m_options = nullptr;

    // Scratch mark with which a macro tells, in linear time, which actions
    // enter or leave its list.
    friend class NWMacroAction;
    quint64 m_listMark = 0;
};
