#include "threadhandoff.h"

#include "eventloopwait.h"
#include "logcapture.h"
#include "qtprinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Runs `body` on a new thread and waits for it without spinning the main
// event loop, so nothing posted to the main thread runs meanwhile.
void runInWorkerBlockingMain(const std::function<void()> &body)
{
    std::unique_ptr<QThread> thread(QThread::create(body));
    thread->start();
    thread->wait();
}

// Runs `body` on a new thread while the main event loop turns.
void runInWorkerWithEventLoop(const std::function<void()> &body)
{
    std::unique_ptr<QThread> thread(QThread::create(body));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
}

void drainMainQueue()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ThreadHandOff, ExecuteInMainThreadRunsInlineOnMainThread)
{
    bool ran = false;
    executeInMainThread([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(ThreadHandOff, ExecuteInMainThreadFromWorkerRunsLaterOnMainThread)
{
    auto ranOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    runInWorkerBlockingMain([ranOn] {
        executeInMainThread([ranOn] { ranOn->store(QThread::currentThread()); });
    });
    EXPECT_EQ(ranOn->load(), nullptr);
    drainMainQueue();
    EXPECT_EQ(ranOn->load(), QCoreApplication::instance()->thread());
}

TEST(ThreadHandOff, MaximumPriorityNeverRunsInline)
{
    bool ran = false;
    executeInMainThreadWithMaximumPriority([&ran] { ran = true; });
    EXPECT_FALSE(ran);
    drainMainQueue();
    EXPECT_TRUE(ran);
}

TEST(ThreadHandOff, MaximumPriorityCallsRunInOrderBeforeEarlierNormalCalls)
{
    auto order = std::make_shared<QStringList>();
    runInWorkerBlockingMain([order] {
        executeInMainThread([order] { order->append("normal"); });
        executeInMainThreadWithMaximumPriority([order] { order->append("first"); });
        executeInMainThreadWithMaximumPriority([order] { order->append("second"); });
    });
    drainMainQueue();
    EXPECT_EQ(*order, QStringList({"first", "second", "normal"}));
}

// What a call to the main thread holds goes while the call is delivered: an
// object that it lets go of by a deferred deletion is deleted by the loop
// that delivered the call, also by a loop that runs inside another event's
// handler, as a modal box's does (a deletion made between two events of
// such a loop waits until the loop ends).
TEST(ThreadHandOff, WhatACallHoldsIsDeletedWhileABoxsLoopGoesOn)
{
    QPointer<QObject> held = new QObject;
    bool deletedInTheLoop = false;
    QEventLoop application;
    QTimer::singleShot(0, [&] {
        std::shared_ptr<QObject> holder(held.data(), [](QObject *object) { object->deleteLater(); });
        executeInMainThreadLater([holder] {});
        holder.reset();
        deletedInTheLoop = waitUntil([&] { return held.isNull(); });
        application.quit();
    });
    application.exec();
    EXPECT_TRUE(deletedInTheLoop);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ThreadHandOff, WaitingCallReturnsTrueWhenFinishedInTime)
{
    std::atomic<bool> result{false};
    std::atomic<QThread *> ranOn{nullptr};
    runInWorkerWithEventLoop([&] {
        result = executeInMainThreadAndWaitForCompletion(-1, [&ranOn] {
            ranOn = QThread::currentThread();
        });
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST(ThreadHandOff, WaitingCallTimesOutAndCallableStillRunsLater)
{
    // The main thread is blocked for the whole wait, so the time-out is
    // certain; the callable owns its state, as callers must after a time-out.
    auto ran = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> result{true};
    runInWorkerBlockingMain([&result, ran] {
        auto local = std::make_shared<QString>("owned by the callable");
        result = executeInMainThreadAndWaitForCompletion(20, [ran, local] {
            if (*local == "owned by the callable")
                ran->fetch_add(1);
        });
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(ran->load(), 0);
    drainMainQueue();
    EXPECT_EQ(ran->load(), 1);
}

TEST(ThreadHandOff, WaitingCallOnMainThreadRunsInlineWithoutBlocking)
{
    bool ran = false;
    EXPECT_TRUE(executeInMainThreadAndWaitForCompletion(60000, [&ran] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(ThreadHandOff, ThreadWithoutEventLoopDropsCallableWithMessage)
{
    QThread notStarted;
    LogCapture log;
    bool ran = false;
    executeInThread(&notStarted, [&ran] { ran = true; });
    drainMainQueue();
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.count("Error: tried to execute function in thread with no event dispatcher"), 1);
}

TEST(ThreadHandOff, ExecuteInThreadQueuesToRunningThread)
{
    // started() comes after the thread has made its event dispatcher.
    QThread target;
    QSemaphore running;
    QObject::connect(&target, &QThread::started, [&running] { running.release(); });
    target.start();
    ASSERT_TRUE(running.tryAcquire(1, 30000));
    QSemaphore done;
    std::atomic<QThread *> ranOn{nullptr};
    executeInThread(&target, [&] {
        ranOn = QThread::currentThread();
        done.release();
    });
    ASSERT_TRUE(done.tryAcquire(1, 30000));
    EXPECT_EQ(ranOn.load(), &target);
    target.quit();
    target.wait();
}

TEST(ThreadHandOff, SeparateThreadCallsRunConcurrently)
{
    // Each task waits until all have started: only concurrent tasks finish.
    const int tasks = qMin(4, QThreadPool::globalInstance()->maxThreadCount());
    ASSERT_GE(tasks, 2);
    QSemaphore started;
    QSemaphore allStarted;
    QSemaphore finished;
    std::atomic<int> concurrentOk{0};
    for (int i = 0; i < tasks; ++i) {
        executeInSeparateThread([&] {
            started.release();
            if (allStarted.tryAcquire(1, 30000))
                concurrentOk.fetch_add(1);
            finished.release();
        });
    }
    ASSERT_TRUE(started.tryAcquire(tasks, 30000));
    allStarted.release(tasks);
    ASSERT_TRUE(finished.tryAcquire(tasks, 30000));
    EXPECT_EQ(concurrentOk.load(), tasks);
}

// At the program's end a call still queued to the main thread, owning
// something that posts an event as it goes (as a deleteLater() does), is
// dropped before the application object goes: the application's end would
// destroy it holding the lock of its queue, and never end. A call made
// afterwards is dropped as it comes, and a thread that waits for one learns
// it at once.
TEST(ThreadHandOffDeathTest, CallsQueuedAtTheEndAreDroppedBeforeTheApplicationGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A hang fails rather than holds the test.
            ::alarm(60);
            {
                const std::shared_ptr<QObject> postsAsItGoes(new QObject,
                                                             [](QObject *object) { object->deleteLater(); });
                runInWorkerBlockingMain([postsAsItGoes] { executeInMainThread([postsAsItGoes] {}); });
            }
            closeMainThreadHandOffs();
            bool waited = true;
            runInWorkerBlockingMain([&waited] { waited = executeInMainThreadAndWaitForCompletion(-1, [] {}); });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The application object of the test's main(), ended here.
            QCoreApplication::instance()->~QCoreApplication();
            // The child runs the test program anew, with temporary folders
            // of its own that its main() does not reach now.
            for (const char *folder : {"HOME", "XDG_RUNTIME_DIR"})
                QDir(qEnvironmentVariable(folder)).removeRecursively();
            ::_exit(waited ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
