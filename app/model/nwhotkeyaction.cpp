/*
 * Ties a keystroke to a library macro, optionally for one application only. Changes of keystroke,
 * enabled state or application emit signals that the constructor connects to refreshHotkey, which
 * withdraws the registration at the installed NWHotkeyBindingHost and registers again if the
 * conditions hold. A triggered hotkey passes itself to the host, which is asked to run the macro.
 * Separately, the object follows the macro at its path and passes on that macro's infoChanged.
 * Without a host the properties still work, but nothing is registered.
 */
#include "nwhotkeyaction.h"

#include "nwactiondirectory.h"
#include "librarylookup.h"
#include "nwmacroaction.h"
#include "platform.h"
#include "nwmetatyperegistrar.h"
#include "nwproject.h"
#include "platform.h"

#include <QSignalBlocker>

#include <atomic>

template class NWMetaTypeObjectRegistrar<NWHotkeyAction>;
template class NWMetaTypeRegistrar<NWHotkeyActionList>;

NWHotkeyActionList::~NWHotkeyActionList() = default;

bool NWHotkeyActionList::isSequentialStructure() const
{
    return true;
}

NWHotkeyBindingHost::~NWHotkeyBindingHost() = default;

namespace {
// Atomic, so that get and install may run on different threads. The host is only pointed to, not
// owned.
std::atomic<NWHotkeyBindingHost *> installedHost{nullptr};
}

NWHotkeyBindingHost *NWHotkeyBindingHost::get()
{
    return installedHost.load();
}

// Returns the previous host, so a caller can put it back later.
NWHotkeyBindingHost *NWHotkeyBindingHost::install(NWHotkeyBindingHost *host)
{
    return installedHost.exchange(host);
}

// Orders by keystroke, then by application id. The display name is left out here and in
// operator==, so keys that differ only in it count as the same key in sorted containers too.
bool NWHotkeyAction::Key::operator<(const Key &other) const
{
    if (keystroke != other.keystroke)
        return keystroke < other.keystroke;
    return applicationId < other.applicationId;
}

bool NWHotkeyAction::Key::operator==(const Key &other) const
{
    return keystroke == other.keystroke && applicationId == other.applicationId;
}

QString NWHotkeyAction::Key::humanReadableDescription() const
{
    const QString shown = singleKeystrokeTextForDisplay(keystroke);
    if (applicationId.isEmpty())
        return shown;
    return QStringLiteral("%1 (%2)").arg(shown, applicationDisplayName);
}

NWHotkeyAction::Key NWHotkeyAction::key() const
{
    return {keystroke(), applicationId(), applicationDisplayName()};
}

NWHotkeyAction::NWHotkeyAction(QObject *parent)
    : NWProjectEntity(parent)
    , parentIsProject(qobject_cast<NWProject *>(parent) != nullptr)
{
    // The setters reach refreshHotkey only through these connections; while this object's signals
    // are blocked, a change does not update the registration.
    connect(this, &NWHotkeyAction::keystrokeChanged, this, &NWHotkeyAction::refreshHotkey);
    connect(this, &NWHotkeyAction::enabledChanged, this, &NWHotkeyAction::refreshHotkey);
    connect(this, &NWHotkeyAction::applicationChanged, this, &NWHotkeyAction::refreshHotkey);
}

NWHotkeyAction::~NWHotkeyAction()
{
    // The host must not keep a pointer to a destroyed hotkey. The call is made whether or not a
    // registration exists.
    if (NWHotkeyBindingHost *host = NWHotkeyBindingHost::get())
        host->deregisterForHotkeyNotifications(this);
}

void NWHotkeyAction::setKeystroke(const QString &value)
{
    m_keystroke = value;
    emit keystrokeChanged();
}

void NWHotkeyAction::setEnabled(bool value)
{
    const bool old = m_enabled;
    m_enabled = value;
    // refreshHotkey runs within this emit, so the registration is up to date before
    // enabledChangedToValue goes out.
    emit enabledChanged();
    emit enabledChangedToValue(old, value);
}

void NWHotkeyAction::setMacroPath(const QStringList &value)
{
    m_macroPath = value;
    // Without this, changes to the former macro's information would still be reported as changes
    // of the new one.
    if (trackedMacro) {
        disconnect(trackedMacro.data(), &NWMacroAction::infoChanged, this, &NWHotkeyAction::macroInfoChanged);
        trackedMacro = nullptr;
    }
    // While the project loads only the path is kept; setupAfterProjectLoad then looks up the macro
    // and emits the signals.
    if (!parent() || isProjectLoading())
        return;
    updateMacroAndConnections();
    emit macroPathChanged();
    emit macroInfoChanged();
}

void NWHotkeyAction::setApplicationId(const QString &value)
{
    m_applicationId = value;
    // Must be settled before applicationChanged is emitted, because refreshHotkey reads it to
    // decide whether to register.
    applicationIsFrontmost = !value.isEmpty() && value == applicationIdentifierOfFrontmostApp();
    updateApplicationConnections();
    emit applicationIdChanged();
    emit applicationChanged();
}

void NWHotkeyAction::setApplicationDisplayName(const QString &value)
{
    m_applicationDisplayName = value;
    updateApplicationConnections();
    emit applicationDisplayNameChanged();
    emit applicationChanged();
}

bool NWHotkeyAction::isActiveForOneApplication() const
{
    return !m_applicationId.isEmpty() || !m_applicationDisplayName.isEmpty();
}

QString NWHotkeyAction::macroInfo()
{
    // A file-backed macro may read its file inside info(). An infoChanged arising from that is not
    // passed on as macroInfoChanged while the question is being answered.
    const QSignalBlocker blocker(this);
    NWMacroAction *macro = macroActionAtPath(m_macroPath, openedProject(), false);
    return macro ? macro->info() : QString();
}

void NWHotkeyAction::setupAfterProjectLoad()
{
    updateMacroAndConnections();
    if (!m_macroPath.isEmpty()) {
        emit macroPathChanged();
        emit macroInfoChanged();
    }
}

// Only a hotkey directly below a project may be registered, so moving it elsewhere or to no parent
// withdraws it.
void NWHotkeyAction::parentEntityChanged(NWQuintaroEntity *parent)
{
    parentIsProject = qobject_cast<NWProject *>(parent) != nullptr;
    refreshHotkey();
}

void NWHotkeyAction::updateMacroAndConnections()
{
    if (m_macroPath.isEmpty())
        return;
    NWMacroAction *macro = macroActionAtPath(m_macroPath, openedProject(), false);
    if (macro) {
        // Keeps repeated look-ups of the same macro from connecting twice, which would emit
        // macroInfoChanged twice per change.
        connect(macro, &NWMacroAction::infoChanged, this, &NWHotkeyAction::macroInfoChanged,
                Qt::UniqueConnection);
        trackedMacro = macro;
    } else {
        trackedMacro = nullptr;
    }
}

void NWHotkeyAction::updateApplicationConnections()
{
    NWHotkeyBindingHost *host = NWHotkeyBindingHost::get();
    QObject *workspace = host ? host->workspace() : nullptr;
    const bool wanted = isActiveForOneApplication() && workspace;
    // The host hands out the workspace as a plain QObject, hence the connection by signature text.
    // It is checked only at run time, so both signatures must match exactly.
    if (wanted && !frontAppConnected)
        connect(workspace, SIGNAL(frontAppChanged(QString,bool)), this, SLOT(onFrontAppChanged(QString,bool)));
    else if (!wanted && frontAppConnected && workspace)
        disconnect(workspace, SIGNAL(frontAppChanged(QString,bool)), this, SLOT(onFrontAppChanged(QString,bool)));
    // Remembered because both application setters come through here; the flag prevents a second
    // connection when one already exists.
    frontAppConnected = wanted;
}

void NWHotkeyAction::onFrontAppChanged(QString appId, bool active)
{
    // Deactivations are ignored: the state changes only when an application comes to the front, by
    // comparing its id.
    if (!active)
        return;
    applicationIsFrontmost = appId == m_applicationId;
    refreshHotkey();
}

void NWHotkeyAction::refreshHotkey()
{
    NWHotkeyBindingHost *host = NWHotkeyBindingHost::get();
    if (!host)
        return;
    // Withdrawn first in every case, so a changed keystroke leaves no old registration behind and
    // the early returns below mean unregistered.
    host->deregisterForHotkeyNotifications(this);
    if (!m_enabled || m_keystroke.isEmpty() || !parentIsProject)
        return;
    // A hotkey limited to one application is registered only while that application is frontmost;
    // onFrontAppChanged calls this again at each activation.
    if (isActiveForOneApplication() && !applicationIsFrontmost)
        return;
    host->registerForHotkeyNotifications(m_keystroke, this);
}

void NWHotkeyAction::onHotkeyTriggered()
{
    if (NWHotkeyBindingHost *host = NWHotkeyBindingHost::get())
        host->runMacro(this);
}

void NWHotkeyAction::updateMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    // Like buttons, a hotkey follows its macro when a folder above it moves.
    QStringList moved;
    // Goes through setMacroPath instead of assigning the member, so the macro is looked up at the
    // new path and the connection follows it.
    if (libraryPathAfterMove(m_macroPath, oldPath, newPath, &moved))
        setMacroPath(moved);
}

bool NWHotkeyAction::referencesGlobalMacros() const
{
    return NWActionDirectory::pathIsInGlobalLibrary(m_macroPath);
}
