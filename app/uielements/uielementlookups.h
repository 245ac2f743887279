#pragma once

// Screen rectangles of recorded elements, looked up on the main thread ahead
// of other queued work and delivered into the receiver's thread. The
// callback gets the rectangle, or the null QRect when the element was not
// found, the lookup was aborted or the identifier was destroyed first; it is
// dropped when the receiver is destroyed first. Callable from any thread.

#include "uielementsearchoption.h"

#include <QPoint>
#include <QRect>

#include <functional>

class QObject;
class UIElement;
class UIElementIdentifier;

void getScreenRectOfUIElementOrCollectionAsynchronously(UIElementIdentifier *identifier, QPoint hint,
                                                        UIElementSearchOptions options, QObject *receiver,
                                                        const std::function<void(QRect)> &callback);
// The rectangle of one level of the element's chain (0 is the topmost).
void getScreenRectOfUIElementAtHierarchyLevelAsynchronously(UIElement *element, int level, QPoint hint,
                                                            UIElementSearchOptions options, QObject *receiver,
                                                            const std::function<void(QRect)> &callback);
// Asks every lookup running at this moment to stop.
void abortAllAsynchronousUIElementOperations();
