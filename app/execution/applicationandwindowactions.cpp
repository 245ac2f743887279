// Activating, quitting and toggling applications, and acting on one window
// of another application. Application work runs on the action thread; a
// window operation runs on the main thread while the run waits for it.

#include "actionexecutionhandler.h"

#include "actionoptionvalues.h"
#include "nwproject.h"
#include "otherwindows.h"
#include "platform.h"

using namespace ActionOptionValues;

// The option holds either a path, resolved against the project, or a name to search for. Callers
// treat an empty result as not found.
QString ActionExecutionHandler::applicationPathOption(const NWAction &action) const
{
    const QString application = stringOption(action, "application");
    if (NWActionOptions::applicationOptionIsPath(application))
        return NWProject::fullPathOfProjectFile(project.data(), application);
    return findApplicationByName(application);
}

void ActionExecutionHandler::activateApplication(const NWAction &action)
{
    const QString path = applicationPathOption(action);
    if (path.isEmpty()) {
        signalActionFailed(tr("The application:\n%1\ncould not be found.").arg(stringOption(action, "application")),
                           false);
        return;
    }
    // The leading `::` reaches the platform function; without it the name would mean this method.
    if (!::activateApplication(path, intOption(action, "activationType"), boolOption(action, "waitUntilActivated")))
        signalActionFailed(tr("Could not activate the application:\n\n%1").arg(path), false);
}

void ActionExecutionHandler::quitApplication(const NWAction &action)
{
    const QString path = applicationPathOption(action);
    if (path.isEmpty()) {
        signalActionFailed(tr("The application:\n%1\ncould not be found.").arg(stringOption(action, "application")),
                           false);
        return;
    }
    // Passes true, unlike a failed activation: an application that has not quit yet may do so by a
    // later attempt.
    if (!::quitApplication(path, boolOption(action, "waitForQuit"), intOption(action, "quitPauseTime"),
                           intOption(action, "afterWaitingBehavior")))
        signalActionFailed(tr("Could not quit the application:\n\n%1").arg(path), true);
}

// Whether the application runs is decided once, by its identifier rather than its path. It is
// launched if it is not running and quit if it is.
void ActionExecutionHandler::toggleApplication(const NWAction &action)
{
    const QString path = applicationPathOption(action);
    if (path.isEmpty()) {
        signalActionFailed(tr("The application:\n%1\ncould not be found.").arg(stringOption(action, "application")),
                           false);
        return;
    }
    const QString identifier = applicationIdentifierForPath(path);
    if (identifier.isEmpty()) {
        signalActionFailed(tr("The application:\n%1\ndoes not have an identifier.").arg(path), false);
        return;
    }
    // Serves both directions: despite its name, the option also decides whether a launch is waited
    // for.
    const bool wait = boolOption(action, "waitForQuit");
    if (!applicationIsRunning(identifier)) {
        if (!::activateApplication(path, 0, wait))
            signalActionFailed(tr("Could not launch the application:\n\n%1").arg(path), false);
        return;
    }
    if (!::quitApplication(path, wait, intOption(action, "quitPauseTime"), intOption(action, "afterWaitingBehavior")))
        signalActionFailed(tr("Could not quit the application:\n\n%1").arg(path), true);
}

void ActionExecutionHandler::moveWindow(const NWAction &action)
{
    // The window comes first, because a position on a display is worked out with it. Both getters
    // have reported their own failure when they return false.
    NativeUIElement window;
    if (!getTargetWindow(window, action))
        return;
    QPoint point(0, 0);
    if (!getWindowTargetPosition(point, action, window))
        return;
    const int anchor = intOption(action, "windowHotSpot");
    // The task holds copies of the window, anchor and point, so it does not need the action on the
    // main thread.
    maybeExecuteInMainThreadAndContinueWhenFinished([window, anchor, point] { ::moveWindow(window, anchor, point); });
}

// Type 3 gives a width and height and needs no position. Every other type gives a point, and the
// window is resized to reach it. Both ways end in one task, so the hand-over to the main thread is
// written once.
void ActionExecutionHandler::resizeWindow(const NWAction &action)
{
    const int targetType = intOption(action, "targetType");
    NativeUIElement window;
    if (!getTargetWindow(window, action))
        return;
    const int anchor = intOption(action, "windowHotSpot");
    std::function<void()> task;
    if (targetType == 3) {
        const int width = intOption(action, "width");
        const int height = intOption(action, "height");
        task = [window, anchor, width, height] { ::resizeWindow(window, anchor, width, height); };
    } else {
        QPoint point(0, 0);
        if (!getWindowTargetPosition(point, action, window))
            return;
        task = [window, anchor, point] { resizeWindowToPoint(window, anchor, point); };
    }
    maybeExecuteInMainThreadAndContinueWhenFinished(task);
}

namespace {

// performOnTargetWindow takes a plain pointer to a function of one window that returns nothing.
// This wrapper has exactly that type, whatever else the platform function may accept or return;
// `focus` below does the same.
void fullScreen(const NativeUIElement &window)
{
    ::fullScreenWindow(window);
}

void focus(const NativeUIElement &window)
{
    ::focusWindow(window);
}

} // namespace

// The common path of closing, minimizing, full screen, zooming and focusing. The operation is
// handed over only once a window was found. It is a bare function pointer, so it can carry no
// further settings from the action.
void ActionExecutionHandler::performOnTargetWindow(const NWAction &action,
                                                   void (*operation)(const NativeUIElement &window))
{
    NativeUIElement window;
    if (!getTargetWindow(window, action))
        return;
    maybeExecuteInMainThreadAndContinueWhenFinished([window, operation] { operation(window); });
}

void ActionExecutionHandler::closeWindow(const NWAction &action)
{
    // `::` is needed here too: unqualified, the name would find the member function, whose pointer
    // does not fit the parameter.
    performOnTargetWindow(action, &::closeWindow);
}

void ActionExecutionHandler::minimizeWindow(const NWAction &action)
{
    performOnTargetWindow(action, &::minimizeWindow);
}

void ActionExecutionHandler::fullScreenWindow(const NWAction &action)
{
    performOnTargetWindow(action, &fullScreen);
}

void ActionExecutionHandler::zoomWindow(const NWAction &action)
{
    performOnTargetWindow(action, &::zoomWindow);
}

void ActionExecutionHandler::focusWindow(const NWAction &action)
{
    performOnTargetWindow(action, &focus);
}
