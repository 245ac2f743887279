/*
 * Decides once which desktop backend serves the process, builds it and makes it the installed one.
 * The forced choice is settled first and Qt's platform name counts only without one; an X11
 * backend is installed only after it proves valid, otherwise control falls through to the
 * simulated desktop. The caller owns the result, and the wrapper class ties installation to that
 * ownership. Work put off until after the first window holds a weak token of the wrapper, so it
 * does nothing once the backend is gone.
 */
#include "backendselection.h"

#include "apppreferences.h"
#include "platformstartup.h"
#include "simulateddesktop.h"
#include "x11desktop.h"

#include <QDebug>
#include <QGuiApplication>

#include <X11/Xlib.h>

#include <memory>

PlatformBackendKind choosePlatformBackend(const QString &qtPlatformName, const QString &forced)
{
    // Case and surrounding blanks do not matter: " X11 " forces X11. An unknown word such as
    // "auto" falls through to Qt's platform name.
    const QString choice = forced.trimmed().toLower();
    if (choice == QLatin1String("x11"))
        return PlatformBackendKind::X11;
    if (choice == QLatin1String("simulated"))
        return PlatformBackendKind::Simulated;
    return qtPlatformName == QLatin1String("xcb") ? PlatformBackendKind::X11 : PlatformBackendKind::Simulated;
}

bool x11DisplayCanBeOpened()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

namespace {

// Uninstalls the backend when it goes.
template <class Backend>
class InstalledBackend : public Backend
{
public:
    ~InstalledBackend() override
    {
        // Another backend may have been installed since; only the pointer to this one is cleared.
        if (platformBackend() == this)
            setPlatformBackend(nullptr);
    }

    // Expires with the backend.
    std::weak_ptr<void> lifetime() const { return alive; }

private:
    const std::shared_ptr<void> alive = std::make_shared<int>(0);
};

} // namespace

std::unique_ptr<PlatformBackend> installPlatformBackendForWindowSystem()
{
    QString forced = qEnvironmentVariable("QUINTARO_PLATFORM_BACKEND");
    if (forced.isEmpty())
        forced = getAppPreference(QStringLiteral("platformBackend")).toString();
    if (choosePlatformBackend(QGuiApplication::platformName(), forced) == PlatformBackendKind::X11) {
        auto x11 = std::make_unique<InstalledBackend<X11Desktop>>();
        if (x11->isValid()) {
            qDebug() << "NB: platform backend: X11 display" << qgetenv("DISPLAY");
            setPlatformBackend(x11.get());
            // Other applications' accessibility trees are not needed for
            // the first window.
            addPlatformServiceAfterFirstWindow([desktop = x11.get(), alive = x11->lifetime()] {
                if (!alive.expired())
                    desktop->connectAccessibilitySoon();
            });
            return x11;
        }
        qWarning() << "Warning: the X11 backend has no display; using the simulated desktop";
    }
    auto simulated = std::make_unique<InstalledBackend<SimulatedDesktop>>();
    simulated->setPostedEventLimit(runningProgramPostedEventLimit);
    setPlatformBackend(simulated.get());
    qDebug() << "NB: platform backend: simulated desktop";
    return simulated;
}
