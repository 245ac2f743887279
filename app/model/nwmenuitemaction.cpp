/*
 * Answers what a click on a button should do from three stored values: a type, a macro path and a
 * menu name. The setters hand both change signals to one shared helper, and the queries work out
 * their answers on demand without caching. A macro is looked up through the opened project that
 * holds this entity, so actionAtPath(), isSubmenu() and description() follow later edits. The two
 * update methods rewrite a stored path or name after a macro has moved or a menu has been renamed.
 */
#include "nwmenuitemaction.h"

#include "librarylookup.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwactionoptions.h"
#include "nwmacroaction.h"
#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<NWMenuItemAction>;

NWMenuItemAction::NWMenuItemAction(QObject *parent)
    : NWProjectEntity(parent)
{
}

void NWMenuItemAction::setActionPath(const QStringList &value)
{
    nwSetPropertyAndNotify(this, m_actionPath, value, &NWMenuItemAction::actionPathChanged,
                           &NWMenuItemAction::actionPathChangedToValue);
}

void NWMenuItemAction::setRepeats(bool value)
{
    nwSetPropertyAndNotify(this, m_repeats, value, &NWMenuItemAction::repeatsChanged,
                           &NWMenuItemAction::repeatsChangedToValue);
}

void NWMenuItemAction::setMacroPath(const QStringList &value)
{
    nwSetPropertyAndNotify(this, m_macroPath, value, &NWMenuItemAction::macroPathChanged,
                           &NWMenuItemAction::macroPathChangedToValue);
}

void NWMenuItemAction::setType(int value)
{
    nwSetPropertyAndNotify(this, m_type, value, &NWMenuItemAction::typeChanged, &NWMenuItemAction::typeChangedToValue);
}

void NWMenuItemAction::setMenuName(const QString &value)
{
    nwSetPropertyAndNotify(this, m_menuName, value, &NWMenuItemAction::menuNameChanged,
                           &NWMenuItemAction::menuNameChangedToValue);
}

bool NWMenuItemAction::isNoAction() const
{
    // A macro action without a path counts as none, so with type 2 exactly one of isNoAction() and
    // isMacroAction() is true.
    return m_type == NoAction || (m_type == RunMacro && m_macroPath.isEmpty());
}

bool NWMenuItemAction::isMacroAction() const
{
    return m_type == RunMacro && !m_macroPath.isEmpty();
}

bool NWMenuItemAction::isMenuWindowAction() const
{
    // A range test over the enum's order; CloseCurrentMenu (4) is included although it names no
    // menu.
    return m_type >= OpenMenu && m_type <= CloseCurrentAndOpenMenu;
}

bool NWMenuItemAction::shouldRepeat() const
{
    return m_repeats && !isNoAction() && !isMenuWindowAction();
}

NWMacroAction *NWMenuItemAction::actionAtPath() const
{
    // No path names no macro; the project is not looked for.
    if (m_macroPath.isEmpty())
        return nullptr;
    return macroActionAtPath(m_macroPath, openedProjectSharedPtr(false), false);
}

static bool opensMenu(int type)
{
    return type == NWMenuItemAction::OpenMenu || type == NWMenuItemAction::ToggleMenu
           || type == NWMenuItemAction::CloseCurrentAndOpenMenu;
}

bool NWMenuItemAction::isSubmenu() const
{
    if (opensMenu(m_type))
        return true;
    const NWMacroAction *macro = actionAtPath();
    if (!macro)
        return false;
    // Looks at this macro's own actions and does not follow one that runs another macro. An option
    // that does not convert to a number gives 0, which opens nothing.
    for (const NWAction *action : macro->actions()) {
        if (action && action->name() == QLatin1String("openCloseMenu") && action->options()
            && opensMenu(action->options()->getOption(QStringLiteral("menuWindowAction")).toInt()))
            return true;
    }
    return false;
}

QString NWMenuItemAction::description() const
{
    switch (m_type) {
    case RunMacro: {
        const NWMacroAction *macro = actionAtPath();
        return macro ? macro->description() : tr("Invalid macro path");
    }
    case OpenMenu:
        return QStringLiteral("Opens menu: %1").arg(m_menuName);
    case CloseCurrentMenu:
        return QStringLiteral("Closes the current menu");
    case CloseMenu:
        return QStringLiteral("Closes menu: %1").arg(m_menuName);
    case ToggleMenu:
        return QStringLiteral("Toggles menu: %1").arg(m_menuName);
    case CloseCurrentAndOpenMenu:
        return QStringLiteral("Closes the current menu and opens menu: %1").arg(m_menuName);
    // Reached by NoAction and by a number outside the enum, as setType() checks no range.
    default:
        return QString();
    }
}

bool NWMenuItemAction::referencesGlobalMacros() const
{
    return isMacroAction() && NWActionDirectory::pathIsInGlobalLibrary(m_macroPath);
}

void NWMenuItemAction::updatePathIfChanged(const QStringList &oldPath, const QStringList &newPath)
{
    QStringList moved;
    // Goes through the setter so that listeners hear of the new path.
    if (libraryPathAfterMove(m_macroPath, oldPath, newPath, &moved))
        setMacroPath(moved);
}

void NWMenuItemAction::updateMenuName(const QString &oldName, const QString &newName)
{
    // With a rename from Tools to Apps, an OpenMenu action naming Tools changes; a RunMacro action
    // still holding Tools from an earlier type does not.
    if (isMenuWindowAction() && m_menuName == oldName)
        setMenuName(newName);
}
