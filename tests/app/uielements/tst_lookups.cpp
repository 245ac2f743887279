/*
 * Runs the asynchronous screen rectangle lookups against a test desktop and checks what reaches
 * the callback, and in which thread. Each test hands a lookup a callback that fills a Delivery,
 * then runs the main thread's events until its flag is set. The tests also destroy the receiver or
 * the identifier, or abort the search, between the request and the answer. A Delivery is captured
 * by reference and so has to outlive its lookup.
 */
#include "elementdesktop.h"
#include "eventloopwait.h"

#include "threadhandoff.h"
#include "uielementcollection.h"
#include "uielementlookups.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Where and with what a callback was called.
struct Delivery
{
    // Written last by the callback and read first by waitFor, so that a reader who sees true also
    // sees the thread and the rectangle, which are not atomic themselves.
    std::atomic<bool> done{false};
    QThread *thread = nullptr;
    // Starts as a rectangle that is not null, so that a delivered null rectangle differs from no
    // delivery.
    QRect rect{1, 1, 1, 1};
};

std::function<void(QRect)> deliverTo(Delivery &delivery)
{
    return [&delivery](QRect rect) {
        delivery.thread = QThread::currentThread();
        delivery.rect = rect;
        delivery.done = true;
    };
}

// Runs the main thread's events until the delivery arrives.
bool waitFor(const Delivery &delivery)
{
    // Bounds the wait: a callback that does not come gives false after the timeout instead of a
    // hanging test.
    const QDeadlineTimer deadline(hangTimeoutMs);
    while (!delivery.done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return delivery.done;
}

class Lookups : public ElementDesktopTest
{
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test early with the worker still running, and destroying a
        // running QThread ends the program. The worker is stopped before the desktop it may be
        // using is torn down.
        if (worker.isRunning()) {
            worker.quit();
            worker.wait(10000);
        }
        ElementDesktopTest::TearDown();
    }

    QThread worker;
};

} // namespace

TEST_F(Lookups, ResultsArriveInTheReceiversThread)
{
    const auto ok = record("ok");
    worker.start();
    // A call can be handed to the worker once its event loop is there.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QAbstractEventDispatcher::instance(&worker) != nullptr; }));
    QObject receiver;
    receiver.moveToThread(&worker);
    Delivery delivery;
    // Asked from the receiver's thread through a handed-off call, which
    // states its order for ThreadSanitizer; answered on the main thread.
    executeInThread(&worker, [&] {
        getScreenRectOfUIElementOrCollectionAsynchronously(ok.get(), QPoint(), {}, &receiver, deliverTo(delivery));
    });
    ASSERT_TRUE(waitFor(delivery));
    EXPECT_EQ(delivery.thread, &worker);
    EXPECT_EQ(delivery.rect, QRect(590, 400, 90, 28));
    std::atomic<bool> back{false};
    // An object can only be moved away by the thread it lives in, so the worker has to send the
    // receiver back. The test waits for that, since the receiver and the flag are locals used by
    // the handed-off call.
    executeInThread(&worker, [&] {
        receiver.moveToThread(qApp->thread());
        back = true;
    });
    const QDeadlineTimer deadline(hangTimeoutMs);
    while (!back && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(back);
}

TEST_F(Lookups, LevelsCollectionsAndFailures)
{
    const auto ok = record("ok");
    QObject receiver;
    struct Case { const char *name; std::function<void(const std::function<void(QRect)> &)> ask; QRect expected; };
    UIElementCollection collection;
    collection.setElements(UIElementList{record("send").release()});
    UIElementCollection empty;
    // Recorded while the element still exists, so the identifier is complete but its search finds
    // nothing.
    const auto gone = record("encrypt");
    desktop().removeElement("encrypt");
    const Case cases[] = {
        {"level", [&](auto callback) {
             // Level 0 is the application, so level 1 is the container that holds the button, not
             // the button itself.
             getScreenRectOfUIElementAtHierarchyLevelAsynchronously(ok.get(), 1, QPoint(), {}, &receiver, callback);
         }, QRect(300, 250, 400, 200)},
        {"collection", [&](auto callback) {
             getScreenRectOfUIElementOrCollectionAsynchronously(&collection, QPoint(), {}, &receiver, callback);
         }, QRect(2010, 128, 60, 28)},
        {"empty collection", [&](auto callback) {
             getScreenRectOfUIElementOrCollectionAsynchronously(&empty, QPoint(), {}, &receiver, callback);
         }, QRect()},
        {"not found", [&](auto callback) {
             getScreenRectOfUIElementOrCollectionAsynchronously(gone.get(), QPoint(), {}, &receiver, callback);
         }, QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Delivery delivery;
        c.ask(deliverTo(delivery));
        EXPECT_FALSE(delivery.done);   // never at once, also on the main thread
        ASSERT_TRUE(waitFor(delivery));
        EXPECT_EQ(delivery.rect, c.expected);
    }
}

TEST_F(Lookups, AReceiverDestroyedFirstGetsNothing)
{
    const auto ok = record("ok");
    Delivery delivery;
    auto *receiver = new QObject;
    getScreenRectOfUIElementOrCollectionAsynchronously(ok.get(), QPoint(), {}, receiver, deliverTo(delivery));
    delete receiver;
    Delivery later;
    QObject other;
    // The second lookup gives the test something to wait for. Waiting for the first would use up
    // the whole timeout, as its callback must not come.
    getScreenRectOfUIElementOrCollectionAsynchronously(ok.get(), QPoint(), {}, &other, deliverTo(later));
    ASSERT_TRUE(waitFor(later));
    EXPECT_FALSE(delivery.done);
}

TEST_F(Lookups, AnIdentifierDestroyedFirstGivesTheNullRectangle)
{
    auto ok = record("ok");
    QObject receiver;
    Delivery delivery;
    getScreenRectOfUIElementOrCollectionAsynchronously(ok.get(), QPoint(), {}, &receiver, deliverTo(delivery));
    // The receiver is still alive here, so the callback is owed an answer, unlike when the
    // receiver is gone.
    ok.reset();
    ASSERT_TRUE(waitFor(delivery));
    EXPECT_EQ(delivery.rect, QRect());
}

TEST_F(Lookups, AbortingEndsTheRunningLookups)
{
    abortAllAsynchronousUIElementOperations();   // none running: nothing happens

    const auto ok = record("ok");
    QObject receiver;
    Delivery delivery;
    // At the search's first request another thread aborts every running lookup.
    int aborts = 0;
    // The counter limits the abort to the first request. The join holds the search at that request
    // until the abort is made, so aborting must not wait for the search to end.
    desktop().setAccessibilityRequestObserver([&aborts](int) {
        if (aborts++ == 0)
            std::thread(abortAllAsynchronousUIElementOperations).join();
    });
    getScreenRectOfUIElementOrCollectionAsynchronously(ok.get(), QPoint(), {}, &receiver, deliverTo(delivery));
    ASSERT_TRUE(waitFor(delivery));
    EXPECT_EQ(delivery.rect, QRect());

    // A lookup started afterwards is not affected.
    desktop().setAccessibilityRequestObserver({});
    Delivery after;
    getScreenRectOfUIElementOrCollectionAsynchronously(ok.get(), QPoint(), {}, &receiver, deliverTo(after));
    ASSERT_TRUE(waitFor(after));
    EXPECT_EQ(after.rect, QRect(590, 400, 90, 28));
}
