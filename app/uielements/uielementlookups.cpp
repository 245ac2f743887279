#include "uielementlookups.h"

#include "qtvaluetransmitter.h"
#include "threadhandoff.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"

#include <QPointer>
#include <QThread>

#include <mutex>
#include <set>

namespace {

std::mutex abortMutex;
std::set<bool *> abortFlags;

// Runs `lookup` on the main thread with an abort flag of its own and hands
// the rectangle it finds to the callback in the receiver's thread. The
// transmitter lives in that thread too and is deleted there after the
// callback ran, so the callback's copy ends where it was called.
void lookUpAsynchronously(QObject *receiver, const std::function<void(QRect)> &callback,
                          const std::function<int(QRect &, bool *)> &lookup)
{
    auto *transmitter = new QtValueTransmitter;
    if (QThread *thread = receiver ? receiver->thread() : nullptr)
        transmitter->moveToThread(thread);
    QObject::connect(transmitter, &QtValueTransmitter::sendRect, receiver, callback);
    executeInMainThreadWithMaximumPriority([transmitter, lookup] {
        bool abort = false;
        {
            std::lock_guard<std::mutex> lock(abortMutex);
            abortFlags.insert(&abort);
        }
        QRect rect;
        const int result = lookup(rect, &abort);
        {
            std::lock_guard<std::mutex> lock(abortMutex);
            abortFlags.erase(&abort);
        }
        emit transmitter->sendRect(result == UIElementFound ? rect : QRect());
        // Handed to its thread, after the callback that the signal queued there.
        executeInThread(transmitter->thread(), [transmitter] { delete transmitter; });
    });
}

} // namespace

void getScreenRectOfUIElementOrCollectionAsynchronously(UIElementIdentifier *identifier, QPoint hint,
                                                        UIElementSearchOptions options, QObject *receiver,
                                                        const std::function<void(QRect)> &callback)
{
    // A guarded pointer: an identifier destroyed before the lookup runs
    // gives the null rectangle.
    const QPointer<UIElementIdentifier> guarded(identifier);
    lookUpAsynchronously(receiver, callback, [guarded, hint, options](QRect &rect, bool *abort) {
        UIElementIdentifier *target = guarded.data();
        if (!qobject_cast<UIElement *>(target) && !qobject_cast<UIElementCollection *>(target))
            return int(UIElementInvalid);
        return target->findUIElementAndGetScreenRect(rect, options, QVariant(hint), abort);
    });
}

void getScreenRectOfUIElementAtHierarchyLevelAsynchronously(UIElement *element, int level, QPoint hint,
                                                            UIElementSearchOptions options, QObject *receiver,
                                                            const std::function<void(QRect)> &callback)
{
    const QPointer<UIElement> guarded(element);
    lookUpAsynchronously(receiver, callback, [guarded, level, hint, options](QRect &rect, bool *abort) {
        const UIElement_p *impl = guarded ? guarded->platformSpecificEntity() : nullptr;
        if (!impl)
            return int(UIElementInvalid);
        return impl->findUIElementAtHierarchyLevelAndGetScreenRect(rect, level, QVariant(hint), options, abort);
    });
}

void abortAllAsynchronousUIElementOperations()
{
    std::lock_guard<std::mutex> lock(abortMutex);
    for (bool *flag : abortFlags)
        requestSearchAbort(flag);
}
