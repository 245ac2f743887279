#pragma once

// The platform operations: synthesised input, key codes, screens, the
// program's own windows, scripts and files, other applications and their
// interface strings, their accessibility elements. Everything here reaches
// the system through the PlatformBackend.

#include "accessibility.h"
#include "nativeuielement.h"
#include "platformbackend.h"
#include "startenvironment.h"

#include <QIcon>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QTranslator;
class QWidget;

// ---- Start and end ----

// Starts the event monitor, keystroke interception, key-code translation and
// the quit behaviour, in that order; false when the monitor or interception
// fails to start.
bool platformInitialize();
void platformDeinitialize();
// One entry in the system log.
void platformPrint(const QByteArray &text);
// The message handler before the application object exists, and the
// console and system-log side of the later one. Warnings and worse are for
// the user: on standard error and in the system log. Debug and info
// messages are developer lines: on standard error only while the logging
// rules turn them on (see developerlog.h).
void logDebugMessages(QtMsgType type, const QMessageLogContext &context, const QString &message);
// Qt's X11 connection warns of each of its own requests that the server
// refuses, such as those on its tray icon's window when a tray that goes
// away destroys it: developer lines, of nothing a user can act on. The type
// the message is handled as.
QtMsgType messageTypeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message);

// ---- Synthesised input and modifier state ----

void postKeyboardEvent(int keyCode, Qt::KeyboardModifiers modifiers);
void postMouseMove(QPoint point);
void postMouseDown(QPoint point, int button, int clickCount, Qt::KeyboardModifiers modifiers);
void postMouseUp(QPoint point, int button, int clickCount, Qt::KeyboardModifiers modifiers);
void postMouseDragged(QPoint point, int button, int clickCount, Qt::KeyboardModifiers modifiers);
void postScrollEvent(QPoint point, int horizontal, int vertical, Qt::KeyboardModifiers modifiers);
void postMouseEventCGEventInterface(int type, double x, double y, int clickCount,
                                    unsigned long long flags);
QPoint currentMouseLocation();
// The mouse buttons down in the system's state: bit 0 the left, 1 the right,
// 2 the middle button, then the further buttons (a wheel's steps).
int pressedMouseButtons();
// Waits until the system holds no mouse button but those of `heldBefore`:
// until it has taken the button events posted since, which a program that
// holds the pointer still (a window manager before it passes a click on to
// the window) keeps back. False when `timeoutMs` passed first, or the wait
// was interrupted (waitinterruption.h).
bool waitForPostedMouseButtonsToBeTaken(int heldBefore, int timeoutMs);
// Why posted keystrokes would reach no program now (a box of this program's
// own would take them), or posted pointer events at the point (a window
// that synthesised input cannot reach is there); empty when they would.
QString keystrokeTargetUnreachable();
QString pointerTargetUnreachable(QPoint point);
bool escapeKeyIsDown();
Qt::KeyboardModifiers getCurrentModifiers();
unsigned long long getNativeModifiers(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers getQtModifiers(unsigned long long flags);
int getCarbonModifiers(Qt::KeyboardModifiers modifiers);
int getDoubleClickTimeInMS();
double milliseconds();

// ---- Key codes and keystroke text ----

// One layout's key map: key text -> preferred key code and modifiers.
struct KeycodeAndModifiers
{
    int keyCode = -1;
    Qt::KeyboardModifiers modifiers;
};
using KeycodeMap = QMap<QString, KeycodeAndModifiers>;

void initializeKeycodeTranslation();
void deinitializeKeycodeTranslation();
QString nativeKeyCodeToStringRepresentation(unsigned keyCode);
void nativeKeyCodeToStringRepresentation(QString &text, Qt::KeyboardModifiers &remaining,
                                         int keyCode, Qt::KeyboardModifiers modifiers);
void nativeKeyCodeToStringRepresentation(QString &text, Qt::KeyboardModifiers &remaining,
                                         int keyCode, Qt::KeyboardModifiers modifiers,
                                         const KeyboardLayout *layout);
QString translateNativeKeyCodeToCharacter(Qt::KeyboardModifiers &remaining, int keyCode,
                                          Qt::KeyboardModifiers modifiers,
                                          const KeyboardLayout *layout);
QString nativeKeyCodeAndModifiersToCanonicalRepresentation(unsigned keyCode,
                                                           Qt::KeyboardModifiers modifiers);
void stringRepresentationToNativeKeyCode(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                         const QString &keyText);
// The key codes whose canonical text, with the modifiers read from its
// prefixes, is `keystroke`; empty when no key of the layout has its name.
QList<int> nativeKeyCodesForCanonicalRepresentation(const QString &keystroke, Qt::KeyboardModifiers &modifiers);
KeycodeMap constructKeycodeMap(const KeyboardLayout *layout);
qint64 getCurrentKeyboardType();
bool isNumpadKey(int keyCode);
// The macOS virtual key code of an X11 key symbol; -1 when it has none.
int nativeKeyCodeForX11KeySym(quint32 keySym);
// The macOS virtual key code of a Qt key event: from its X11 key symbol when
// it has one, else from its Qt key (keypad keys by the keypad modifier);
// -1 when it has none.
int nativeKeyCodeForKeyEvent(const QKeyEvent *event);
// Whether the key code is one of the modifier keys (Command, Shift, Caps
// Lock, Option, Control, Function), which alone make no keystroke.
bool isModifierKeyCode(int keyCode);
// The key of this keyboard that a modifier stands for: Qt's Control
// modifier (the stored "Cmd") is "Ctrl", its Meta (the stored "Ctrl")
// "Super", Alt (the stored "Option") "Alt", its group switch (the
// level-three key, which stored texts have no word for) "AltGr", and Shift
// "Shift".
QString modifierKeyName(Qt::KeyboardModifier modifier);
// A keystroke text, or a sequence of them, as shown to the user: the stored
// modifier words name the keys of this keyboard ("Cmd+Option+w" shows as
// "Ctrl+Alt+w", the stored "Ctrl+" as "Super+"), and keys stored under the
// other system's names have their names here ("Help" shows as "Ins",
// "Clear" as "NumLock", also as position keys). Typed characters, pauses
// and blanks stay as they are.
QString keystrokeTextForDisplay(const QString &stored);
// One canonical keystroke (a hotkey, a menu's keystroke) as shown: as
// keystrokeTextForDisplay, with a letter key in upper case as it is printed
// on the key ("Cmd+Option+y" shows as "Ctrl+Alt+Y").
QString singleKeystrokeTextForDisplay(const QString &stored);
// A key pressed with its modifiers as shown, AltGr included before the key
// ("Ctrl+AltGr+Q"): for telling a keystroke that cannot be recorded.
QString pressedKeystrokeTextForDisplay(unsigned keyCode, Qt::KeyboardModifiers modifiers);
// The stored text of a shown one, with the words the keystroke editor
// writes ("Command+", "Control+", "Option+", "Shift+") and the stored names
// of renamed keys; the words of other systems (Cmd, Option, Meta) are taken
// too.
QString keystrokeTextFromDisplay(const QString &shown);
// A translator that gives the modifier keys in the shortcuts Qt shows (the
// entries of menus) the names of modifierKeyName: Qt's "Meta" is "Super".
// The application installs it once.
QTranslator *createModifierKeyNamesTranslator(QObject *parent);

// ---- Screens, displays and coordinates ----

QRect QRectFromInvertedGlobalNSRect(const QRectF &rect);
QPoint pointToInvertedPoint(QPoint point);
PlatformScreen NSScreenContainingPoint(QPoint point);
void getBoundsOfActiveDisplays(QList<QRectF> &bounds);
quint64 CGWindowIDForWindow(QWidget *widget);

// ---- Platform services ----

int getOSXMinorVersionNumber();
bool isBigSurOrLater();
// The system image made from an icon: one representation per listed size.
struct PlatformImage
{
    QList<QImage> representations;
    bool isTemplate = false;
    bool isNull() const { return representations.isEmpty() && !isTemplate; }
};
PlatformImage QIconToNSImage(const QIcon &icon);
void playSystemAlertSound();
void unconstrainNSWindowClass(QWidget *window);
bool fixQuitWithUnsavedChangesBehavior();
void setupOpeningFinderIconShowsSettingsWindow();
bool wasAppReopenedViaFinderIcon();
void setupAccessibilityDialog(QWidget *dialog);

// ---- Own windows: levels, overlays and placement ----

void setupNonActivatingOverlayWindow(QWidget *widget);
void platformSpecificMenuWindowSetup(QWidget *window);
void platformSpecificDesktopIconWindowSetup(QWidget *window);
void platformSpecificMagnifierWindowSetup(QWidget *window);
void platformSpecificMenuEditorWindowSetup(QWidget *window);
void platformSpecificConfigInfoWindowSetup(QWidget *window);
void platformSpecificBeforeInvokeWindow(QWidget *window);
void platformSpecificAfterInvokeWindow(QWidget *window);
void bringWindowToFront(QWidget *widget, bool raiseLevel);
void addChildWindow(QWidget *parent, QWidget *child);
int systemMenuBarHeight();
QRect menuFriendlyAreaOfDisplayRect(QRect displayRect);
void preventBadWindowPosition(QWidget *widget, bool enabled);
void getScreenGrab(QPixmap &pixmap, QRectF rect, QWidget *widget);
// Whether translucent overlay windows show what lies below them; without a
// compositor an overlay shows only where it is shaped to be.
bool overlayWindowsAreTranslucent();

// ---- Scripts, shell commands and opening files ----

QProcess *runAppleScript(QString scriptPath);
QProcess *runAutomatorWorkflow(QString workflowPath);
QProcess *executeShellCommand(const QString &command);
// Opens the file or folder with the desktop's handler. `verdict` hears once
// whether it opens and, when not, why (at once, or later on the main
// thread); without one a failure goes to the log.
void openFile(const QString &path, const OpeningVerdict &verdict = nullptr);
// Opens a web page in the user's browser through the desktop's handler; when
// nothing opens it, a box says why.
void openWebPage(const QUrl &address);
// Says in a box that a web page did not open, and why; the box leaves the
// keyboard, since it comes when the opener gives up.
void displayWebPageNotOpened(const QUrl &address, const QString &failure);
// The program that runs AppleScript (a setting, empty by default).
QString appleScriptProgramPath();
// The settings that choose the programs of AppleScript and Automator
// actions, and the file that holds them.
QString appleScriptProgramSetting();
QString automatorProgramSetting();
QString scriptProgramSettingsFile();

// How a script or workflow file runs: with the program that its setting
// names, the file's path its one argument; where the setting names none, as
// the file itself: an executable file directly, another through the
// interpreter that its first line ("#!") names. A file that is neither is
// not runnable.
struct ScriptFileCommand
{
    QString program;
    QStringList arguments;
    bool fromSetting = false;
    bool runnable = true;
};
ScriptFileCommand scriptFileCommand(const QString &programSettingKey, const QString &path);

// ---- Other applications ----

struct FrontAppChangedCallbackData
{
    int activated = 0;
    int deactivated = 0;
    int terminated = 0;
};
struct AppRunningChangedCallbackData
{
    int launched = 0;
    int terminated = 0;
};

void bringAppToFront();
// The program comes to the front and the window, shown, in front of its
// other windows with the keyboard focus.
void bringAppAndWindowToFront(QWidget *window);
void setApplicationBackgroundOnly(bool backgroundOnly);
QString findApplicationByName(QString name);
QString applicationIdentifierForPath(const QString &path);
QString applicationIdentifierForAppName(const QString &name);
QString applicationPathForIdentifier(const QString &bundleId);
QString bundleIdForApplicationAtPath(const QString &path);
QString applicationIdentifierOfFrontmostApp();
bool applicationIsRunning(const QString &bundleId);
std::optional<RunningApplication> getRunningApplicationForBundleId(const QString &bundleId);
int applicationPidForBundleId(const QString &bundleId);
QList<int> applicationPidsForBundleId(const QString &bundleId);
QString applicationNameForBundleId(const QString &bundleId);
bool activateApplication(const QString &applicationPath, int activationType,
                         bool waitUntilActivated);
bool quitApplication(const QString &applicationPath, bool waitForQuit, int quitPauseTime,
                     int afterWaitingBehavior);
QSharedPointer<FrontAppChangedCallbackData>
registerForFrontAppChangedNotifications(std::function<void(const QString &, bool)> callback);
void unregisterForFrontAppChangedNotifications(QSharedPointer<FrontAppChangedCallbackData> token);
QSharedPointer<AppRunningChangedCallbackData>
registerForAppRunningNotifications(std::function<void(const QString &, bool)> callback);
void unregisterForAppRunningNotifications(QSharedPointer<AppRunningChangedCallbackData> token);

// ---- Translations of other applications' interface strings ----

QSet<QString> translationsOfStringForProcess(const QString &text, int pid);
QSet<QString> translationsOfStringForApplicationWithID(const QString &text,
                                                       const QString &bundleIdentifier);
QSet<QString> findTranslationsOfStringForApplicationWithID(const QString &text,
                                                           const QString &bundleIdentifier);
QSet<QString> translationsOfStringForAppAtPath(const QString &text, const QString &appPath);
QSet<QString> translationsOfStringForBundleAtPath(const QString &text, const QString &bundlePath);
// Reads on the thread pool what translations are looked up in, so that no
// question waits for it: the desktop's standard texts, and the tables of each
// Linux application that runs now or starts later, until
// endPreparingTranslations(). Each is read once in the process.
void beginPreparingTranslations();
void endPreparingTranslations();
// Whether the readings begun so far are done within the time.
bool waitForPreparedTranslations(int timeoutMs);

// ---- Accessibility and screen-recording permissions ----

bool accessibilityAvailable();
// Asynchronous: reports a failure with a message box when it ends.
void enableAccessibilityInterfaceLegacy();
void openAccessibilityPreferences();
void restartApplicationAfterExit();
bool hasScreenRecordingPermission();
void requestScreenRecordingPermission();
void openScreenRecordingPreferences();
// The shell script that waits for the process of its first argument to end
// and then starts the program of its second, and starting it detached.
QString relaunchAfterExitScript();
bool startRelaunchAfterExit(qint64 pid, const QString &program);

// ---- File-system functions ----

// A name in file-name form: "." and ".." become "_" and "__", an empty name
// "_", "/" and ":" become "_", and the result has at most the file system's
// limit of bytes.
QString sanitizeFileName(QString name);
// The text cut to whole characters whose UTF-8 form has at most `bytes` bytes.
QString truncatedToUtf8Bytes(const QString &text, int bytes);
// `name` + "." + `extension`, the name cut to whole characters so that the
// whole has at most the file system's limit of bytes.
QString fileNameWithExtension(const QString &name, const QString &extension);
bool moveToTrash(const QStringList &paths);
// Applications are their .desktop files in the XDG applications folders:
// those that exist, the user's first. The folder a choice of an application
// starts in is the system's (the last), else the home folder.
QStringList getApplicationsFolders();
QString getApplicationsFolder();
QString nullFilePath();
int maximumFileNameLength();
