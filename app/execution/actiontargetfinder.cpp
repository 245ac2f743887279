#include "actiontargetfinder.h"

#include "otherwindows.h"
#include "uielementcollection.h"

#include <QDebug>

#include <atomic>

namespace {

QVariant windowValue(const ElementReference &element)
{
    return QVariant::fromValue(WindowElement{element});
}

// Windows come from the accessibility elements of the desktop. Recorded
// elements are not looked for: every lookup of one reports it invalid.
class DesktopActionTargetFinder : public ActionTargetFinder
{
public:
    bool isNull(const UIElementIdentifier *identifier) override
    {
        const auto *collection = qobject_cast<const UIElementCollection *>(identifier);
        return !identifier || (collection && collection->elements().isEmpty());
    }

    int findInteractionPoint(const UIElementIdentifier *, QPoint &, bool, int, const QVariant &,
                             QObject **) override
    {
        qWarning() << "Error: recorded UI elements cannot be looked up";
        return 3;
    }

    void raiseElement(QObject *, int, int) override {}

    int findWindow(const UIElementIdentifier *, QVariant &, int, const QVariant &) override
    {
        qWarning() << "Error: recorded UI elements cannot be looked up";
        return 3;
    }

    QVariant focusedWindow() override { return windowValue(focusedWindowElement()); }
    QVariant windowUnderMouse() override { return windowValue(windowElementUnderMouse()); }
    bool isNullWindow(const QVariant &window) override { return !window.value<WindowElement>().element; }

    QPoint proportionalScreenPosition(int display, double xFraction, double yFraction,
                                      const QVariant &window) override
    {
        const ElementReference element = window.value<WindowElement>().element;
        return getProportionalScreenPosition(display, xFraction, yFraction, &element);
    }
};

std::atomic<ActionTargetFinder *> installedFinder{nullptr};

} // namespace

ActionTargetFinder *ActionTargetFinder::get()
{
    static DesktopActionTargetFinder desktopFinder;
    ActionTargetFinder *finder = installedFinder.load();
    return finder ? finder : &desktopFinder;
}

ActionTargetFinder *ActionTargetFinder::install(ActionTargetFinder *finder)
{
    return installedFinder.exchange(finder);
}
