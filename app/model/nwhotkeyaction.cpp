#include "nwhotkeyaction.h"

#include "nwactiondirectory.h"
#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<NWHotkeyAction>;
template class NWMetaTypeRegistrar<NWHotkeyActionList>;

NWHotkeyActionList::~NWHotkeyActionList() = default;

bool NWHotkeyActionList::isSequentialStructure() const
{
    return true;
}

NWHotkeyAction::NWHotkeyAction(QObject *parent)
    : NWProjectEntity(parent)
{
}

void NWHotkeyAction::setKeystroke(const QString &value)
{
    nwSetPropertyAndNotify(this, m_keystroke, value, &NWHotkeyAction::keystrokeChanged,
                           &NWHotkeyAction::keystrokeChangedToValue);
}

void NWHotkeyAction::setEnabled(bool value)
{
    nwSetPropertyAndNotify(this, m_enabled, value, &NWHotkeyAction::enabledChanged,
                           &NWHotkeyAction::enabledChangedToValue);
}

void NWHotkeyAction::setMacroPath(const QStringList &value)
{
    nwSetPropertyAndNotify(this, m_macroPath, value, &NWHotkeyAction::macroPathChanged,
                           &NWHotkeyAction::macroPathChangedToValue);
}

void NWHotkeyAction::setApplicationId(const QString &value)
{
    nwSetPropertyAndNotify(this, m_applicationId, value, &NWHotkeyAction::applicationIdChanged,
                           &NWHotkeyAction::applicationIdChangedToValue);
}

void NWHotkeyAction::setApplicationDisplayName(const QString &value)
{
    nwSetPropertyAndNotify(this, m_applicationDisplayName, value, &NWHotkeyAction::applicationDisplayNameChanged,
                           &NWHotkeyAction::applicationDisplayNameChangedToValue);
}

void NWHotkeyAction::updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    // Like buttons, a hotkey follows its macro when a folder above it moves.
    QStringList moved;
    if (libraryPathAfterMove(m_macroPath, oldPath, newPath, &moved))
        setMacroPath(moved);
}

bool NWHotkeyAction::referencesGlobalMacros() const
{
    return NWActionDirectory::pathIsInGlobalLibrary(m_macroPath);
}
