// The services that the first window does not need start after it: the
// driver connection, MIDI (probed off the main thread) and the platform's
// deferred services. Each reports a missing service as it did at start-up,
// once.

#include "coreapplicationmanager.h"

#include "midimanager.h"
#include "platformstartup.h"
#include "threadhandoff.h"

#include <QDebug>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <mutex>
#include <thread>

// The start of MIDI on a thread of its own: the teardown keeps it from
// running when it has not begun, and leaves it when it has. A start that
// never ends (a MIDI system that takes the connection and never answers)
// keeps neither the teardown nor the end of the process waiting; what it
// finds afterwards is dropped.
struct BackgroundMIDIStart
{
    std::mutex mutex;
    bool cancelled = false;
    bool running = false;

    bool begin()
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = !cancelled;
        return running;
    }

    void end()
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }

    // True when the start is still running.
    bool cancel()
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        return running;
    }
};

void CoreApplicationManager::scheduleServicesAfterFirstWindow()
{
    if (servicesScheduled)
        return;
    servicesScheduled = true;
    const qint64 elapsed = initializationClock.isValid() ? initializationClock.elapsed() : 0;
    QTimer::singleShot(int(qMax<qint64>(0, servicesWithoutWindowMs - elapsed)), this,
                       &CoreApplicationManager::startServicesAfterFirstWindow);
}

void CoreApplicationManager::noteWindowExposed(QObject *watched)
{
    if (!servicesScheduled || servicesStarted || !watched->isWindowType())
        return;
    if (!static_cast<QWindow *>(watched)->isExposed())
        return;
    // After the window's first paint, which the expose event brings.
    QTimer::singleShot(0, this, &CoreApplicationManager::startServicesAfterFirstWindow);
}

void CoreApplicationManager::startServicesAfterFirstWindow()
{
    if (servicesStarted || quitting)
        return;
    servicesStarted = true;
    // The driver library's start-up turns the event loop: a terminating
    // signal that comes meanwhile is acted on once it has returned.
    ++loopTurningStartSteps;
    connectDriver();
    driverConnected = true;
    startPlatformServicesAfterFirstWindow();
    --loopTurningStartSteps;
    startMIDI();
    if (loopTurningStartSteps == 0 && quitAfterStartSteps) {
        quitAfterStartSteps = false;
        quit(false);
    }
}

void CoreApplicationManager::startMIDI()
{
    const QPointer<CoreApplicationManager> manager(this);
    midiStart = std::make_shared<BackgroundMIDIStart>();
    const std::shared_ptr<BackgroundMIDIStart> start = midiStart;
    MIDIManager *midi = MIDIManager::get();
    std::thread([manager, start, midi] {
        if (!start->begin())
            return;
        QString error;
        const bool started = midi->startOnce(error);
        start->end();
        if (started)
            return;
        executeInMainThreadLater([manager, error] {
            if (manager && !manager->isQuitting())
                manager->reportMIDIFailure(error);
        });
    }).detach();
}

void CoreApplicationManager::stopMIDI()
{
    if (midiStart && midiStart->cancel())
        qDebug().noquote() << "Note: MIDI has not started yet; quitting without waiting for it";
    MIDIManager::get()->deinitialize();
}

void CoreApplicationManager::reportMIDIFailure(const QString &error)
{
    // Shown once the projects of the launch are open, so that it does not
    // hide under their questions; nothing waits for it.
    const auto warn = [this, error] {
        // Seconds into the start, where the user may be typing elsewhere.
        BoxesLeaveTheKeyboard leave;
        displayErrorDialog(tr("Quintaro failed to set up MIDI"),
                           tr("MIDI event actions will not function. Setup failed with the following "
                              "error:\n\n%1")
                               .arg(error),
                           QMessageBox::Warning);
    };
    if (openingProjectsAtLaunch) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &CoreApplicationManager::projectsOpenedAtLaunch, this,
                              [this, connection, warn] {
                                  QObject::disconnect(*connection);
                                  QTimer::singleShot(0, this, warn);
                              });
    } else {
        QTimer::singleShot(0, this, warn);
    }
}
