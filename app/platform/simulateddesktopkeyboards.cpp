// The simulated desktop's services behind the on-screen keyboards: text
// input sources, the system's preference domains, the universal-access
// functions and notifications of destroyed elements.

#include "simulateddesktop.h"

#include "simulatedelement.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMutexLocker>

namespace {

// Joins both parts into one map key. The line break keeps "a" with "bc" apart from "ab" with "c",
// provided that domains contain no line break themselves.
QString preferenceKey(const QString &domain, const QString &key)
{
    return domain + QLatin1Char('\n') + key;
}

} // namespace

// Adds to the present state instead of clearing it. Sources and preferences that the object does
// not name keep their values, and a missing section reads as an empty object, so its loop does
// nothing.
void SimulatedDesktop::loadKeyboardServices(const QJsonObject &o)
{
    const QJsonObject sources = o.value("inputSources").toObject();
    // A value that is not a boolean reads as false, which leaves the source installed but
    // disabled.
    for (auto it = sources.begin(); it != sources.end(); ++it)
        setInputSource(it.key(), it.value().toBool());
    const QJsonObject domains = o.value("systemPreferences").toObject();
    for (auto domain = domains.begin(); domain != domains.end(); ++domain) {
        const QJsonObject values = domain.value().toObject();
        for (auto it = values.begin(); it != values.end(); ++it)
            setSystemPreference(domain.key(), it.key(), it.value().toVariant());
    }
    // This section replaces the whole record, but only when the key is present; otherwise the
    // earlier universal access stays.
    if (o.contains("universalAccess")) {
        const QJsonObject u = o.value("universalAccess").toObject();
        const QJsonArray functions = u.value("functions").toArray();
        UniversalAccess access;
        // Each name listed adds one flag, so a description can offer any subset of the three
        // functions.
        if (functions.contains(QStringLiteral("isEnabled")))
            access.functions |= KeyboardIsEnabledFunction;
        if (functions.contains(QStringLiteral("setEnabled")))
            access.functions |= KeyboardSetEnabledFunction;
        if (functions.contains(QStringLiteral("startStop")))
            access.functions |= KeyboardStartStopFunction;
        access.keyboardEnabled = u.value("keyboardEnabled").toBool();
        // A missing status reads as 0, which the setter treats as success.
        access.setEnabledStatus = u.value("setEnabledStatus").toInt();
        access.startStopStatus = u.value("startStopStatus").toInt();
        setUniversalAccess(access);
    }
}

// On failure the token is left untouched, so the caller must look at the result before using it.
int SimulatedDesktop::addElementDestroyedObserver(PlatformElement *element, const std::function<void()> &callback,
                                                  int &token)
{
    Locker locker(m_mutex);
    if (!element || !element->valid)
        return kAXErrorInvalidUIElement;
    token = m_nextToken++;
    // The element is looked at again in notifyDestroyedElements, so it has to remain readable
    // after its valid flag goes false, until the observer has been notified or removed.
    m_destroyedObservers.insert(token, {element, callback});
    return kAXErrorSuccess;
}

void SimulatedDesktop::removeElementDestroyedObserver(int token)
{
    // Has no effect on a callback that notifyDestroyedElements has already queued; that one still
    // runs.
    Locker locker(m_mutex);
    m_destroyedObservers.remove(token);
}

int SimulatedDesktop::elementDestroyedObservers() const
{
    Locker locker(m_mutex);
    return m_destroyedObservers.size();
}

// Finds observers whose element is no longer valid, takes them off the list and queues their
// callbacks. Each observer thus fires at most once, and calling this again is harmless.
void SimulatedDesktop::notifyDestroyedElements()
{
    QList<std::function<void()>> callbacks;
    {
        Locker locker(m_mutex);
        for (auto it = m_destroyedObservers.begin(); it != m_destroyedObservers.end();) {
            if (it->element->valid) {
                ++it;
                continue;
            }
            callbacks << it->callback;
            // erase returns the next entry, so the iterator is advanced by hand only for entries
            // that stay.
            it = m_destroyedObservers.erase(it);
        }
    }
    // Without an application there is no event loop to queue on: the observers are still removed,
    // but their callbacks do not run.
    QCoreApplication *application = QCoreApplication::instance();
    for (const std::function<void()> &callback : callbacks) {
        // As a run-loop source: after the event that destroyed the element.
        if (application)
            QMetaObject::invokeMethod(application, callback, Qt::QueuedConnection);
    }
}

// Three states are possible: true is enabled, false is installed but disabled, and an empty value
// removes the source.
void SimulatedDesktop::setInputSource(const QString &identifier, std::optional<bool> enabled)
{
    Locker locker(m_mutex);
    if (enabled)
        m_inputSources.insert(identifier, *enabled);
    else
        m_inputSources.remove(identifier);
}

std::optional<bool> SimulatedDesktop::inputSourceEnabled(const QString &identifier) const
{
    Locker locker(m_mutex);
    const auto found = m_inputSources.constFind(identifier);
    // An empty result means an unknown source, which callers can tell apart from false for a
    // disabled one.
    if (found == m_inputSources.cend())
        return std::nullopt;
    return *found;
}

int SimulatedDesktop::enableInputSource(const QString &identifier)
{
    Locker locker(m_mutex);
    // Only a known source can be enabled. An unknown one is refused with an error and not added.
    if (!m_inputSources.contains(identifier))
        return -50;
    m_inputSources.insert(identifier, true);
    return 0;
}

QVariant SimulatedDesktop::systemPreference(const QString &domain, const QString &key) const
{
    Locker locker(m_mutex);
    // A preference that was not set gives an invalid QVariant.
    return m_systemPreferences.value(preferenceKey(domain, key));
}

void SimulatedDesktop::setSystemPreference(const QString &domain, const QString &key, const QVariant &value)
{
    Locker locker(m_mutex);
    m_systemPreferences.insert(preferenceKey(domain, key), value);
}

void SimulatedDesktop::setUniversalAccess(const UniversalAccess &access)
{
    Locker locker(m_mutex);
    m_universalAccess = access;
}

SimulatedDesktop::UniversalAccess SimulatedDesktop::universalAccess() const
{
    Locker locker(m_mutex);
    return m_universalAccess;
}

int SimulatedDesktop::accessibilityKeyboardFunctions() const
{
    Locker locker(m_mutex);
    // A combination of the Keyboard...Function flags, to be tested bit by bit.
    return m_universalAccess.functions;
}

bool SimulatedDesktop::accessibilityKeyboardEnabled() const
{
    Locker locker(m_mutex);
    return m_universalAccess.keyboardEnabled;
}

int SimulatedDesktop::setAccessibilityKeyboardEnabled(bool enabled)
{
    Locker locker(m_mutex);
    // Recorded before the status is looked at, so a call that is set up to fail shows in the
    // record too.
    recordService(QStringLiteral("accessibilityKeyboard"), enabled ? QStringLiteral("show") : QStringLiteral("hide"));
    // Only status 0 changes the state. With a setEnabledStatus of -1, the call returns -1 and
    // accessibilityKeyboardEnabled keeps its old answer.
    if (m_universalAccess.setEnabledStatus == 0)
        m_universalAccess.keyboardEnabled = enabled;
    return m_universalAccess.setEnabledStatus;
}

int SimulatedDesktop::startStopAccessibilityKeyboardProcesses()
{
    Locker locker(m_mutex);
    // Only the call is recorded and the configured status returned; keyboardEnabled does not
    // change.
    recordService(QStringLiteral("accessibilityKeyboardProcesses"), QString());
    return m_universalAccess.startStopStatus;
}
