#pragma once

#include "nwabstractlibraryitem.h"
#include "nwaction.h"
#include "nwdataerror.h"

#include <QSet>

class NWMacroAction;

// The macros of a library folder.
class NWMacroActionList : public NWSerializableSequence<QList<NWMacroAction *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<NWMacroAction *>>::NWSerializableSequence;
    NWMacroActionList() = default;
    virtual ~NWMacroActionList();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
Q_DECLARE_METATYPE(NWMacroActionList)

// The outcome of collecting the macros that a macro runs.
struct NestedMacroSearchResult
{
    enum Status {
        kNestedMacrosOk = 0,
        kNestedMacroRecursion = 1,
        kNestedMacroNotFound = 2,
    };
    int status = kNestedMacrosOk;
    NWMacroAction *macro = nullptr;   // holds the offending action
    NWAction *action = nullptr;       // the offending nested-macro action
};

// A macro: a named, ordered list of actions with an optional information
// text; a leaf of a macro library. Macros run other library macros through
// "macroAction" actions that store the path of the macro they run.
class NWMacroAction : public NWAbstractLibraryItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(NWActionList actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY infoChanged)
public:
    static const QString fileExtension;             // "qnmacro"
    static const QString nestedMacrosFileExtension; // "qnmacros"

    Q_INVOKABLE explicit NWMacroAction(QObject *parent = nullptr);
    Q_INVOKABLE explicit NWMacroAction(const QString &inName, QObject *parent = nullptr);

    virtual NWActionList actions() const;
    virtual void setActions(const NWActionList &list);
    virtual QString info() const;
    virtual void setInfo(const QString &newInfo);

    // The sanitised name with the extension "qnmacro".
    QString fileName() const override;
    bool isNoAction() const;
    bool isAllowedToRun() const { return true; }
    QString description() const;

    // These read the stored actions: a file-system macro that has not been
    // read yet has none.
    bool actionsCanBeRepeated() const;
    bool hasNestedMacros() const;
    bool hasNonBuiltInNestedMacros() const;

    void updateNestedMacroActionPath(const QStringList &oldPath, const QStringList &newPath);
    void updateMenuName(const QString &oldName, const QString &newName);

    // Whether one of this macro's own actions runs `macro`.
    bool containsNestedMacro(const NWMacroAction *macro) const;
    bool containsAnyNestedMacro(const QSet<NWMacroAction *> &macros) const;

    // Appends every non-built-in macro that this macro runs, directly or
    // through others, once each. Recursion is a macro that runs a macro on
    // its own chain of callers; a macro reached along two routes is not.
    NestedMacroSearchResult recursivelyGetNonBuiltInNestedMacros(NWMacroActionList &list) const;

    // The single-macro file with its trailer lines.
    NWDataError exportMacroAction(const QString &path);
    // The macro with copies of the macros it runs, under "@root"; false when
    // they could not be collected or the file could not be written.
    bool exportMacroActionWithNestedMacros(const QString &path);

public slots:
    void onOptionsChanged();

signals:
    void actionsChanged();
    void actionsChangedToValue(const NWActionList &oldValue, const NWActionList &newValue);
    void infoChanged();
    void infoChangedToValue(const QString &oldValue, const QString &newValue);
    void optionsChanged(int index);

protected:
    void childEvent(QChildEvent *event) override;

    NWActionList m_actions;
    QString m_info;

private:
    void connectAction(NWAction *action);
    void disconnectAction(NWAction *action);

    // Whether an action may have left the children since the list was last
    // set, so that not every listed action is a child any more.
    bool m_childMayHaveLeft = true;

    NestedMacroSearchResult collectNestedMacros(NWMacroActionList &list, QList<QStringList> &callers,
                                                QSet<QStringList> &collected) const;
};
