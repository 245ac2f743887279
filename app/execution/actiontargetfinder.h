#pragma once

#include "otherwindows.h"

#include <QMetaType>
#include <QPoint>
#include <QVariant>

class QObject;
class UIElementIdentifier;

// What the targets of actions need of UI-element identification and of
// other applications' windows. Look-ups run on the main thread; isNull and
// isNullWindow only read values and proportionalScreenPosition runs on the
// action thread. Windows travel as opaque values.
//
// Lookup result codes: 0 found, 1 not found, 2 found but not clickable,
// 3 invalid, 5 aborted.
class ActionTargetFinder
{
public:
    enum SearchOption { kMatchTranslatedTitles = 1 };

    virtual ~ActionTargetFinder() = default;

    // Whether a recorded identifier holds nothing to look for.
    virtual bool isNull(const UIElementIdentifier *identifier) = 0;
    // The screen point to act on of the recorded element; with `clickable`
    // its centre must be on screen and uncovered. `matchedElement` receives
    // the recorded element that produced the result.
    virtual int findInteractionPoint(const UIElementIdentifier *identifier, QPoint &point, bool clickable,
                                     int searchOptions, const QVariant &hint, QObject **matchedElement) = 0;
    // Brings a found element forward: its window while `attempt` is below 2,
    // its application after that.
    virtual void raiseElement(QObject *matchedElement, int attempt, int searchOptions) = 0;
    virtual int findWindow(const UIElementIdentifier *identifier, QVariant &window, int searchOptions,
                           const QVariant &hint) = 0;

    virtual QVariant focusedWindow() = 0;
    virtual QVariant windowUnderMouse() = 0;
    virtual bool isNullWindow(const QVariant &window) = 0;
    // The point at the given fractions of a display's usable area (-1 the
    // display of `window`, -2 the one under the pointer, 0 or more by index).
    // Called on the action thread.
    virtual QPoint proportionalScreenPosition(int display, double xFraction, double yFraction,
                                              const QVariant &window) = 0;

    static ActionTargetFinder *get();
    // Installs `finder` (not owned; null restores the default) and returns
    // the one it replaces.
    static ActionTargetFinder *install(ActionTargetFinder *finder);
};

// A window as the default finder carries it: its accessibility element.
struct WindowElement
{
    ElementReference element;
};
Q_DECLARE_METATYPE(WindowElement)
