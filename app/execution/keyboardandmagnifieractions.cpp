// Toggling the on-screen keyboard and driving the magnifier.

#include "actionexecutionhandler.h"

#include "actionoptionvalues.h"
#include "macroexecutionhost.h"
#include "onscreenkeyboards.h"
#include "qmagnifierwindow.h"
#include "threadhandoff.h"

#include <QDebug>

using namespace ActionOptionValues;

namespace {

// Returned as a QPointer so that callers notice when the window has since been destroyed. A
// missing window is logged here, and the callers simply do nothing.
QPointer<QMagnifierWindow> magnifier()
{
    QMagnifierWindow *window = MacroExecutionHost::get()->getMagnifierWindow();
    if (!window)
        qWarning() << "Error: there is no magnifier window";
    return window;
}

} // namespace

// A keyboard that cannot be found or started fails the action.
void ActionExecutionHandler::toggleOnScreenKeyboard(const NWAction &action)
{
    // Set before the call, so that it cannot overwrite anything the callback does.
    actionState = kActionWaiting;
    const std::function<void()> completed = completionReport();
    const std::function<void(const QString &, bool)> failed = failureReport();
    ::toggleOnScreenKeyboard(intOption(action, "onScreenKeyboardType"), [completed, failed](const QString &failure) {
        if (failure.isEmpty())
            completed();
        else
            failed(failure, false);
    });
}

void ActionExecutionHandler::toggleMagnification(const NWAction &action)
{
    const QPointer<QMagnifierWindow> window = magnifier();
    if (!window)
        return;
    const NWMagnifierShape shape =
        boolOption(action, "ellipitcalMagnifier") ? NWMagnifierShapeElliptical : NWMagnifierShapeRectangular;
    const int width = intOption(action, "magnifierWidth");
    const int height = intOption(action, "magnifierHeight");
    // The option is a percentage: 250 becomes a factor of 2.5.
    const double factor = doubleOption(action, "magnification") / 100;
    // On the window's thread, so that its visibility is read there and the
    // shape and size come before the toggle.
    executeInMainThread([window, shape, width, height, factor] {
        // Tested again because the window may have gone by the time this task runs.
        if (!window)
            return;
        // Shape and size are applied only on the way to showing the window; a toggle while it is
        // visible leaves them alone.
        if (!window->isVisible()) {
            window->setShape(shape);
            window->setSize(width, height);
        }
        window->toggleMagnification(factor);
    });
}

void ActionExecutionHandler::increaseMagnification(const NWAction &action)
{
    // An increment of 25 gives the factor 1 + 25 / 100 = 1.25.
    if (const QPointer<QMagnifierWindow> window = magnifier())
        window->adjustMagnification(1 + doubleOption(action, "magnificationIncrement") / 100);
}

void ActionExecutionHandler::decreaseMagnification(const NWAction &action)
{
    // The reciprocal of the increase, so equal steps cancel out: 25 gives 1 / 1.25 = 0.8, and 1.25
    // * 0.8 = 1. Subtracting the percentage would give 0.75 and drift.
    if (const QPointer<QMagnifierWindow> window = magnifier())
        window->adjustMagnification(1 / (1 + doubleOption(action, "magnificationDecrement") / 100));
}
