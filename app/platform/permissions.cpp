// Accessibility and screen-recording permissions, and relaunching the
// program once it has ended.

#include "platform.h"

#include "dialogresponder.h"
#include "startenvironment.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

namespace {

// Handed over as a single "-e" argument without a shell, so its inner quotes need no further
// escaping.
const char legacyEnableScript[] = "tell application \"System Events\" to set UI elements enabled to true";

// The per-process permission exists from minor version 9, the screen-capture
// permission from minor version 15.
bool hasPerProcessAccessibilityPermission()
{
    return getOSXMinorVersionNumber() >= 9;
}

bool hasScreenCapturePermission()
{
    return getOSXMinorVersionNumber() >= 15;
}

// The system's preference panes have no counterpart here: whether one opens
// is not told.
void ignoredVerdict(bool, const QString &) {}

void reportLegacyEnablingFailed()
{
    qWarning() << "Enabling Access for Assisitive Devices failed.";
    DialogRequest request;
    request.icon = QMessageBox::Warning;
    request.text = QCoreApplication::translate(
        "QObject", "Failed to enable Accessibility. See the system log for details.");
    request.buttons = QMessageBox::Ok;
    showDialog(request);
}

} // namespace

// Minor version 8 asks for the system-wide setting, 9 and later for this process's own permission.
// A backend that doesn't override accessibilityAPIEnabled() gives the same answer for both.
bool accessibilityAvailable()
{
    PlatformBackend *backend = platformBackend();
    return hasPerProcessAccessibilityPermission() ? backend->accessibilityTrusted()
                                                  : backend->accessibilityAPIEnabled();
}

// Returns before the script ends. The process object has no parent and is deleted by whichever
// handler below ends the run.
void enableAccessibilityInterfaceLegacy()
{
    if (accessibilityAvailable())
        return;
    qWarning() << "Enabling Access for Assisitive Devices...";
    auto *process = new QProcess;
    // Other errors are left to the finished handler: a crash emits both signals and would be
    // reported twice, while a failed start never emits finished.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qWarning() << "Enabling accessibility failed! Error dictionary:" << process->errorString();
        reportLegacyEnablingFailed();
        process->deleteLater();
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process](int exitCode, QProcess::ExitStatus status) {
        // Deletion waits for the event loop, so the error output can still be read below.
        process->deleteLater();
        // Exit code 0 alone is not success: the setting is read again, and if it is still off the
        // failure box follows.
        if (status != QProcess::NormalExit || exitCode != 0) {
            qWarning() << "Enabling accessibility failed! Error dictionary:"
                       << QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        } else if (platformBackend()->accessibilityAPIEnabled()) {
            qWarning() << "...done.";
            return;
        }
        reportLegacyEnablingFailed();
    });
    useStartEnvironment(*process);
    // Started after both connections, since an empty program path makes start() emit FailedToStart
    // before it returns.
    process->start(appleScriptProgramPath(), {QStringLiteral("-e"), QLatin1String(legacyEnableScript)});
}

void openAccessibilityPreferences()
{
    if (getOSXMinorVersionNumber() < 10)
        platformBackend()->openFile(QStringLiteral("/System/Library/PreferencePanes/Security.prefPane"),
                                    ignoredVerdict);
    else
        platformBackend()->openURL(
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"),
            ignoredVerdict);
}

// ps prints a heading plus one line for a live process, so the count is 2 while it runs and 1 once
// it is gone. exec then replaces the shell with the program.
QString relaunchAfterExitScript()
{
    // The process id and the program arrive as positional arguments, never
    // as part of the command text. "-eq": the shell's test knows no "==".
    return QStringLiteral("while [ `ps -p \"$1\" | wc -l` -eq 2 ]; do sleep 0.5; done; exec \"$2\"");
}

bool startRelaunchAfterExit(qint64 pid, const QString &program)
{
    // After "-c" and the script, the next argument becomes $0; without that name the process id
    // would no longer be $1 nor the program $2.
    return startDetachedInStartEnvironment(QStringLiteral("/bin/sh"),
                                           {QStringLiteral("-c"), relaunchAfterExitScript(),
                                            QStringLiteral("quintaro-relaunch"), QString::number(pid), program});
}

void restartApplicationAfterExit()
{
    // Doesn't quit anything: the new instance waits until the caller has ended this process.
    startRelaunchAfterExit(QCoreApplication::applicationPid(), QCoreApplication::applicationFilePath());
}

bool hasScreenRecordingPermission()
{
    // Below minor version 15 recording counts as allowed, without asking the backend.
    return hasScreenCapturePermission() ? platformBackend()->screenRecordingAllowed() : true;
}

void requestScreenRecordingPermission()
{
    if (hasScreenCapturePermission())
        platformBackend()->requestScreenRecordingAccess();
}

void openScreenRecordingPreferences()
{
    // Below minor version 15 this request does nothing, but the address is still opened.
    requestScreenRecordingPermission();
    platformBackend()->openURL(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"),
        ignoredVerdict);
}
