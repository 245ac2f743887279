/*
 * Declares the stored state of a click action and the questions asked of it. Each property comes
 * with two signals: the plain one is the property's NOTIFY signal, the other carries the old and
 * new values. Type and target are separate fields, so changing the type keeps the previous path
 * and name.
 */
#pragma once

#include "nwprojectentity.h"

#include <QStringList>

class NWMacroAction;

// What one kind of click on a button does: nothing (type 1), run the macro at
// macroPath (2), or act on menus by name: open (3), close the current menu
// (4), close (5), toggle (6), close the current menu and open another (7).
class NWMenuItemAction : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(QStringList actionPath READ actionPath WRITE setActionPath NOTIFY actionPathChanged)
    Q_PROPERTY(bool repeats READ repeats WRITE setRepeats NOTIFY repeatsChanged)
    Q_PROPERTY(QStringList macroPath READ macroPath WRITE setMacroPath NOTIFY macroPathChanged)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString menuName READ menuName WRITE setMenuName NOTIFY menuNameChanged)
public:
    // The type property and the menuWindowAction option of actions hold these as plain numbers, so
    // renumbering changes what existing data means. The menu types must also stay contiguous, 3 to
    // 7, for isMenuWindowAction().
    enum Type {
        NoAction = 1,
        RunMacro = 2,
        OpenMenu = 3,
        CloseCurrentMenu = 4,
        CloseMenu = 5,
        ToggleMenu = 6,
        CloseCurrentAndOpenMenu = 7,
    };

    Q_INVOKABLE explicit NWMenuItemAction(QObject *parent = nullptr);

    virtual QStringList actionPath() const { return m_actionPath; }
    virtual void setActionPath(const QStringList &value);
    virtual bool repeats() const { return m_repeats; }
    virtual void setRepeats(bool value);
    virtual QStringList macroPath() const { return m_macroPath; }
    virtual void setMacroPath(const QStringList &value);
    virtual int type() const { return m_type; }
    virtual void setType(int value);
    virtual QString menuName() const { return m_menuName; }
    virtual void setMenuName(const QString &value);

    bool isNoAction() const;
    bool isMacroAction() const;
    bool isMenuWindowAction() const;
    bool shouldRepeat() const;
    // Can be null, for one when the path is empty, so test the result before use.
    NWMacroAction *actionAtPath() const;
    bool isSubmenu() const;
    QString description() const;
    // NWProject asks this of its descendants to tell whether the project uses global macros.
    bool referencesGlobalMacros() const override;

    void updatePathIfChanged(const QStringList &oldPath, const QStringList &newPath);
    void updateMenuName(const QString &oldName, const QString &newName);

signals:
    void actionPathChanged();
    void actionPathChangedToValue(const QStringList &oldValue, const QStringList &newValue);
    void repeatsChanged();
    void repeatsChangedToValue(const bool &oldValue, const bool &newValue);
    void macroPathChanged();
    void macroPathChangedToValue(const QStringList &oldValue, const QStringList &newValue);
    void typeChanged();
    void typeChangedToValue(const int &oldValue, const int &newValue);
    void menuNameChanged();
    void menuNameChangedToValue(const QString &oldValue, const QString &newValue);

private:
    QStringList m_actionPath;
    bool m_repeats = false;
    QStringList m_macroPath;
    // An int rather than a Type, so it can hold a number the enum lacks.
    int m_type = NoAction;
    // Read for types 3, 5, 6 and 7 when describing the action; CloseCurrentMenu needs no name.
    QString m_menuName;
};
