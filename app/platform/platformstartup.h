#pragma once

#include <QString>

#include <functional>

// The steps of the platform layer's start and end, in their order. The
// defaults are the real steps; the application core uses them as they are.
struct PlatformStartupSteps
{
    std::function<bool()> initializeEventMonitor;
    std::function<bool()> initializeInterception;
    std::function<void()> initializeKeycodeTranslation;
    std::function<bool()> fixQuitBehavior;
    // Optional: what translations are looked up in is read ahead, on the
    // thread pool, once the first window has shown.
    std::function<void()> prepareTranslations;
    std::function<void()> deinitializeAutoUpdate;
    std::function<void()> deinitializeEventMonitor;
    std::function<void()> deinitializeKeycodeTranslation;
    std::function<void()> settleColorDialog;
    std::function<void()> stopPreparingTranslations;

    static PlatformStartupSteps defaults();
};

bool platformInitialize(const PlatformStartupSteps &steps);
void platformDeinitialize(const PlatformStartupSteps &steps);
// Starts updates from the preference "automaticUpdates".
void platformInitializeAfterBecomingBackgroundOnly();

// ---- Software updates and login items ----

// The updater of softwareupdates.h: created by osxInitializeAutoUpdate
// (which checks at once when automatic checks are on and a feed is set) and
// deleted by osxDeinitializeAutoUpdate; the others do nothing without it.
void osxInitializeAutoUpdate(bool automatic);
void osxDeinitializeAutoUpdate();
// A check whose every outcome is told in a box.
void checkForUpdates();
void osxCheckForUpdates();
void setAutomaticUpdates(bool on);
void osxSetAutomaticUpdates(bool on);
int updateCheckIntervalSeconds();

// Starting at login is an XDG autostart entry in $XDG_CONFIG_HOME/autostart
// whose program has the application's file name.
bool currentApplicationIsLoginItem();
void setCurrentApplicationStartAtLogin(bool start);
QString autostartFolder();
// Equal when equal ignoring case after dropping a trailing ".app" from each.
bool applicationsMatchExcludingExtension(const QString &a, const QString &b);

// ---- Services started after the first window ----

// A service of the platform layer that the program starts once its first
// window has shown (or later), not before it: the backend registers it, the
// application core starts the registered services once.
void addPlatformServiceAfterFirstWindow(std::function<void()> start);
void startPlatformServicesAfterFirstWindow();
