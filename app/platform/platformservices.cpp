// Small services of the system and the adjustments of the application's
// behaviour that Qt cannot express.

#include "platform.h"

#include "applicationcorehooks.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMutex>

#include <cmath>

namespace {

// Holds the handler together with the mutex guarding it; the setter and the caller below both lock
// that mutex before touching the function.
struct Hooks
{
    QMutex mutex;
    std::function<void()> showMacroEditorWindow;
};

// The instance is built on the first call, so it is ready even when another file's static
// initializer gets here first.
Hooks &hooks()
{
    static Hooks h;
    return h;
}

int reopenObserver = 0;

} // namespace

void ApplicationCoreHooks::setShowMacroEditorWindow(const std::function<void()> &handler)
{
    QMutexLocker locker(&hooks().mutex);
    hooks().showMacroEditorWindow = handler;
}

// Copies the handler under the lock and calls it after release, because QMutex is not recursive by
// default and a handler that set a new one would deadlock. Without a handler this does nothing.
void ApplicationCoreHooks::showMacroEditorWindow()
{
    std::function<void()> handler;
    {
        QMutexLocker locker(&hooks().mutex);
        handler = hooks().showMacroEditorWindow;
    }
    if (handler)
        handler();
}

int getOSXMinorVersionNumber()
{
    return platformBackend()->osMinorVersion();
}

bool isBigSurOrLater()
{
    return getOSXMinorVersionNumber() > 15;
}

PlatformImage QIconToNSImage(const QIcon &icon)
{
    PlatformImage image;
    if (icon.isNull())
        return image;
    // With this attribute and a ratio of 2, QIcon::pixmap() returns up to twice the requested
    // size, so a 32-pixel representation is requested as 16. The cast comes first because qApp has
    // a device pixel ratio only in a GUI application.
    const bool halve = QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps)
        && qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && qApp->devicePixelRatio() == 2.0;
    for (const QSize &size : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        const QSize requested = halve ? QSize(int(std::lround(size.width() / 2.0)),
                                              int(std::lround(size.height() / 2.0)))
                                      : size;
        image.representations.append(icon.pixmap(requested).toImage());
    }
    image.isTemplate = icon.isMask();
    return image;
}

void playSystemAlertSound()
{
    platformBackend()->beep();
}

void unconstrainNSWindowClass(QWidget *window)
{
    if (!window)
        return;
    PlatformBackend *backend = platformBackend();
    // Reading the state first keeps its other fields as they were when it is written back.
    NativeWindowState state = backend->windowState(window);
    state.unconstrained = true;
    backend->setWindowState(window, state);
}

bool fixQuitWithUnsavedChangesBehavior()
{
    // A quit request of the session reaches the application as a close of
    // the application through Qt, which already passes the unsaved-changes
    // query; nothing to replace here.
    return true;
}

void setupOpeningFinderIconShowsSettingsWindow()
{
    PlatformBackend *backend = platformBackend();
    // A repeated call replaces the earlier observer, which must go before its id is overwritten; 0
    // means none is registered yet.
    if (reopenObserver)
        backend->removeReopenObserver(reopenObserver);
    reopenObserver = backend->addReopenObserver([] {
        if (wasAppReopenedViaFinderIcon()) {
            qDebug() << "Detected app Finder icon was opened";
            ApplicationCoreHooks::showMacroEditorWindow();
        }
    });
}

// Looks up the sender's pid among the running applications; no sender (0) or an unlisted pid gives
// false.
bool wasAppReopenedViaFinderIcon()
{
    PlatformBackend *backend = platformBackend();
    const int sender = backend->currentReopenSenderPid();
    if (sender == 0)
        return false;
    for (const RunningApplication &app : backend->runningApplications()) {
        if (app.pid == sender)
            return app.bundleIdentifier == QLatin1String("com.apple.finder");
    }
    return false;
}

void setupAccessibilityDialog(QWidget *dialog)
{
    if (!dialog)
        return;
    PlatformBackend *backend = platformBackend();
    NativeWindowState state = backend->windowState(dialog);
    state.collectionBehavior = 4;
    backend->setWindowState(dialog, state);
}
