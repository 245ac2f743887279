#pragma once

// The on-screen keyboards that the keyboard action toggles: the Keyboard
// Viewer (through a state machine on the main thread that survives its slow
// start, its stale processes and quick toggling), the Accessibility Keyboard
// and KeyUp. Whether a keyboard shows is asked of it each time.

#include "accessibility.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

// The time constants of the Keyboard Viewer and of the input menu, in
// milliseconds. Tests shorten them; the program keeps the defaults.
struct KeyboardViewerTimings
{
    int showRetryDelay = 50;
    int showRetryLimit = 3999;
    int hideRetryInterval = 50;
    int hideRetryLimit = 4000;
    int quietAfterShow = 650;
    int quietAfterHide = 1000;
    int observerRetryInterval = 100;
    int terminationCheckInterval = 100;
    int politeTerminationAfter = 1000;
    int forcedTerminationAfter = 3000;
    int staleProcessTimeout = 300;
    int staleProcessRecheck = 20;
    int helperProgramTimeout = 5000;
    int inputMenuTimeout = 5000;
    int inputMenuPollInterval = 5;
};
KeyboardViewerTimings keyboardViewerTimings();
void setKeyboardViewerTimings(const KeyboardViewerTimings &timings);

// The clock that the Keyboard Viewer's quiet periods, terminations and retry
// limits read, in milliseconds: `milliseconds()` unless one is set (an empty
// function goes back to it). Tests step it by hand.
void setKeyboardViewerClock(const std::function<double()> &clock);

// What a keyboard toggle tells once it is done: empty, or why the keyboard
// could not be found or started. Called on the thread that ends the toggle.
using OnScreenKeyboardDone = std::function<void(const QString &failure)>;

// The macro primitive: 0 the system's keyboard (the Accessibility Keyboard
// from Big Sur on, else the Keyboard Viewer), 1 KeyUp, 2 the Accessibility
// Keyboard; other values nothing. A desktop with keyboards of its own (a
// Linux desktop's keyboard program and screen keyboard setting) toggles
// those instead. `done` is told once (a Keyboard Viewer that shows or hides
// later is done at once). Any thread.
void toggleOnScreenKeyboard(int onScreenKeyboardType, const OnScreenKeyboardDone &done = {});

// The helper program that shows the Keyboard Viewer through the input menu:
// by default "showKeyboardViewer" beside the program.
QString showKeyboardViewerProgramPath();
void setShowKeyboardViewerProgramPath(const QString &path);

AXUIElementRef copyKeyboardViewerWindowElement();
bool keyboardViewerIsInInputMenu();

class KeyboardViewerManager : public QObject
{
    Q_OBJECT
public:
    // The one manager, on the main thread.
    static KeyboardViewerManager *get();
    KeyboardViewerManager();
    ~KeyboardViewerManager() override;

    // Hides the viewer when it has a window, else shows it; on the main
    // thread.
    void toggleKeyboardViewer();

    // The state, for those who watch it.
    bool toggleIsDisabled() const { return toggleDisabled; }
    bool showIsInProgress() const { return showInProgress; }
    bool isTerminating() const;
    bool isInQuietPeriod() const;
    bool isWatchingForClose() const { return observerToken != 0; }
    bool isRetryingShow() const { return showRetryTimer != nullptr; }
    bool isRetryingHide() const { return hideRetryTimer != nullptr; }
    bool isCreatingObserver() const { return observerCreationTimer != nullptr; }
    // No timer runs and no show is under way.
    bool isIdle() const;

signals:
    void keyboardViewerClosed();
    void keyboardViewerTerminated();

public slots:
    void showKeyboardViewerTimerCallback();
    void hideKeyboardViewerTimerCallback();
    void checkKeyboardViewerTerminated();
    void createObserverTimerCallback();

private:
    void showStep();
    void hideStep();
    void performShowKeyboardViewer(const std::function<void(bool)> &done);
    bool performHideKeyboardViewer();
    void createShowKeyboardViewerTimer();
    void createHideKeyboardViewerTimer();
    void removeShowRetryTimer();
    void removeHideRetryTimer();
    void showKeyboardUsingInputMenu(const std::function<void(bool)> &done);
    void showKeyboardByLaunchingApp(const std::function<void(bool)> &done);
    // Ends a viewer process left from before, then shows; a viewer that will
    // not end fails `done`.
    void afterStaleViewerEnds(const std::function<void(bool)> &done,
                              const std::function<void(KeyboardViewerManager *)> &show);
    void maybeTerminateKeyboardViewerProcessWithTimeoutMS(int timeoutMs, const std::function<void(bool)> &next);
    static void asynchronouslyCheckForTermination(int timeoutMs, double startMs,
                                                  const std::function<void(bool)> &next);
    // After the viewer was started: a quiet period, and its process ends
    // with its window.
    void keyboardViewerShown();
    void ensureKeyboardViewerTerminates();
    bool createNotificationWhenKeyboardViewerCloses();
    bool attemptToCreateKeyboardViewerClosedObserverNow();
    void keyboardViewerWindowClosed();
    void releaseObserver();
    void startQuietPeriod(int milliseconds);
    QTimer *createTimer(int interval, bool singleShot, void (KeyboardViewerManager::*slot)());
    static void removeTimer(QTimer *&timer);

    std::optional<double> quietUntil;
    std::optional<double> terminationStart;
    QTimer *terminationCheckTimer = nullptr;
    bool politeTerminationSent = false;
    bool toggleDisabled = false;
    int observerToken = 0;
    QTimer *observerCreationTimer = nullptr;
    QTimer *showRetryTimer = nullptr;
    std::optional<double> showRetryStarted;   // the show retry's stopwatch
    QTimer *hideRetryTimer = nullptr;
    std::optional<double> hideRetryStarted;   // the hide retry's stopwatch
    bool terminateAfterClose = false;
    bool showInProgress = false;
};

// KeyUp, an on-screen keyboard application of another firm (on a desktop
// with keyboards of its own, the keyboard program in its place).
QString keyUpBundleIdentifier();
void KeyUpToggle(const OnScreenKeyboardDone &done = {});
bool KeyUpIsInstalled();
bool KeyUpIsVisible();
// The name of the keyboard that stands for KeyUp: on a desktop with
// keyboards of its own, its keyboard program (the preference
// "onScreenKeyboardProgram"), else "KeyUp".
QString KeyUpName();
// The name of the system's own screen keyboard where the platform has one;
// empty where it has none.
QString desktopScreenKeyboardName();

// The system's Accessibility Keyboard: through the universal-access
// functions before minor version 15, through the input menu's keyboard item
// from 15 on.
// Each gives the failure of a keyboard that cannot be reached or switched
// (empty when none; the input menu's route is done once it is handed over).
QString toggleAccessibilityKeyboard();
QString showAccessibilityKeyboard();
QString hideAccessibilityKeyboard();
QString setAccessibilityKeyboardEnabledUsingUAMethod(bool enabled);
void toggleKeyboardViewerMenuItemUsingKeyboardViewerMenuItem();
bool ensureKeyboardViewerMenuItemIsAvailable();
void ensureKeyboardViewerMenuItemIsAvailableInCatalina();
bool showInputMenu();
// The last item identified as the keyboard item; null when there is none.
AXUIElementRef findKeyboardViewerMenuItem(const UIElementArray &items);
