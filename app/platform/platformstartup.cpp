// Start and end of the platform layer, the log handler used before the
// application object exists, and the login items' services.

#include "platformstartup.h"

#include "apppreferences.h"
#include "developerlog.h"
#include "displayloss.h"
#include "eventfiltering.h"
#include "eventmonitor.h"
#include "filetrailers.h"
#include "geometryhelpers.h"
#include "platform.h"

#include <QApplication>
#include <QByteArray>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <vector>

#include <syslog.h>

PlatformStartupSteps PlatformStartupSteps::defaults()
{
    PlatformStartupSteps steps;
    steps.initializeEventMonitor = &initializeQuintaroEventFiltering;
    // The interception thread lives until the process ends: a later start
    // of the platform layer finds it running.
    steps.initializeInterception = [] { return eventFilteringIsRunning() || initializeEventFiltering(); };
    steps.initializeKeycodeTranslation = [] { ::initializeKeycodeTranslation(); };
    steps.fixQuitBehavior = &fixQuitWithUnsavedChangesBehavior;
    steps.prepareTranslations = [] {
        addPlatformServiceAfterFirstWindow([] {
            if (getAppPreference(QStringLiteral("automaticallyFindTranslations")).toBool())
                beginPreparingTranslations();
        });
    };
    steps.deinitializeAutoUpdate = &osxDeinitializeAutoUpdate;
    steps.deinitializeEventMonitor = &deinitializeQuintaroEventFiltering;
    steps.deinitializeKeycodeTranslation = [] { ::deinitializeKeycodeTranslation(); };
    steps.stopPreparingTranslations = &endPreparingTranslations;
    steps.settleColorDialog = [] {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        QColorDialog dialog;
        dialog.setOption(QColorDialog::NoButtons);
        dialog.setCurrentColor(Qt::white);
    };
    return steps;
}

bool platformInitialize(const PlatformStartupSteps &steps)
{
    // The screens that the monitor's thread reads are kept from here on.
    currentScreenLayout();
    if (!steps.initializeEventMonitor())
        return false;
    if (!steps.initializeInterception())
        return false;
    steps.initializeKeycodeTranslation();
    steps.fixQuitBehavior();
    if (steps.prepareTranslations)
        steps.prepareTranslations();
    return true;
}

bool platformInitialize()
{
    return platformInitialize(PlatformStartupSteps::defaults());
}

void platformDeinitialize(const PlatformStartupSteps &steps)
{
    steps.deinitializeAutoUpdate();
    steps.deinitializeEventMonitor();
    steps.deinitializeKeycodeTranslation();
    if (steps.stopPreparingTranslations)
        steps.stopPreparingTranslations();
    steps.settleColorDialog();
}

void platformDeinitialize()
{
    platformDeinitialize(PlatformStartupSteps::defaults());
}

void platformInitializeAfterBecomingBackgroundOnly()
{
    osxInitializeAutoUpdate(getAppPreference(QStringLiteral("automaticUpdates")).toBool());
}

void platformPrint(const QByteArray &text)
{
    syslog(LOG_NOTICE, "%s", text.constData());
}

QtMsgType messageTypeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt's X11 connection says so when the server has gone, and then ends
    // the process itself beneath the program's other threads: it ends here
    // first, in order.
    if (type != QtDebugMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        reportDisplayLost(qgetenv("DISPLAY"));
        endIfDisplayLost();
    }
    // Requests that the server refused, and shared memory that it could not
    // give (Qt then sends images the plain way; a server that has just gone
    // answers so too, before the loss is told), are developer lines.
    if (qstrcmp(context.category, "qt.qpa.xcb") != 0
        || !(message.startsWith(QLatin1String("QXcbConnection: XCB error"))
             || message.startsWith(QLatin1String("xcb_shm_create_segment() failed"))))
        return type;
    return QtDebugMsg;
}

void logDebugMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    type = messageTypeToLog(type, context, message);
    // Debug and info messages are developer lines; warnings and worse are
    // for the user, also in the system log, and on standard error too: a
    // system without a system log still shows them.
    const bool developerLine = type == QtDebugMsg || type == QtInfoMsg;
    if (developerLine && !developerLog().isDebugEnabled())
        return;
    const QByteArray text = message.toLocal8Bit();
    if (!developerLine)
        platformPrint(text);
    const QByteArray line = text + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// ---- Login items ----

namespace {

QString withoutAppExtension(const QString &name)
{
    if (name.size() >= 4 && name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

QString applicationFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The first word of an Exec line, unquoted.
QString execProgram(const QString &exec)
{
    const QString line = exec.trimmed();
    if (!line.startsWith(QLatin1Char('"')))
        return line.section(QLatin1Char(' '), 0, 0);
    QString program;
    for (int i = 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size())
            program += line.at(++i);
        else if (c == QLatin1Char('"'))
            break;
        else
            program += c;
    }
    return program;
}

// The entry's program file name, else its display name.
bool entryMatches(const QString &path, const QString &fileName)
{
    QString exec, displayName;
    QFile file(path);
    if (file.size() < 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
        bool inEntry = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inEntry = line == QLatin1String("[Desktop Entry]");
            else if (inEntry && line.startsWith(QLatin1String("Exec=")))
                exec = line.mid(5);
            else if (inEntry && line.startsWith(QLatin1String("Name=")))
                displayName = line.mid(5);
        }
    }
    QString name = QFileInfo(execProgram(exec)).fileName();
    if (name.isEmpty())
        name = displayName;
    if (name.isEmpty()) {
        qWarning() << "Error: could not obtain a login item's file name or display name";
        return false;
    }
    return applicationsMatchExcludingExtension(name, fileName);
}

QStringList matchingEntries(const QString &fileName)
{
    QStringList matches;
    const QDir folder(autostartFolder());
    for (const QString &entry : folder.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name))
        if (entryMatches(folder.filePath(entry), fileName))
            matches << folder.filePath(entry);
    return matches;
}

QString quotedExecArgument(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

bool applicationsMatchExcludingExtension(const QString &a, const QString &b)
{
    return withoutAppExtension(a).compare(withoutAppExtension(b), Qt::CaseInsensitive) == 0;
}

bool currentApplicationIsLoginItem()
{
    return !matchingEntries(applicationFileName()).isEmpty();
}

void setCurrentApplicationStartAtLogin(bool start)
{
    const QString fileName = applicationFileName();
    if (!start) {
        for (const QString &path : matchingEntries(fileName))
            if (!QFile::remove(path))
                qWarning() << "Error: Could not remove item from login items list";
        return;
    }
    if (currentApplicationIsLoginItem())
        return;
    const QDir folder(autostartFolder());
    if (!folder.mkpath(QStringLiteral("."))) {
        qWarning() << "Warning: could not get snapshot of login items";
        return;
    }
    QString path = folder.filePath(withoutAppExtension(fileName) + QStringLiteral(".desktop"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1-%2.desktop").arg(withoutAppExtension(fileName)).arg(n));
    const QByteArray text = "[Desktop Entry]\nType=Application\nName="
                            + QCoreApplication::applicationName().toUtf8() + "\nExec="
                            + quotedExecArgument(QCoreApplication::applicationFilePath()).toUtf8()
                            + "\nX-GNOME-Autostart-enabled=true\n";
    // The reason is logged by the writer.
    if (writeWholeFile(path, text) != NoError)
        qWarning() << "Warning: could not add login item to list";
}

// ---- Services started after the first window ----

namespace {

std::vector<std::function<void()>> &servicesAfterFirstWindow()
{
    static std::vector<std::function<void()>> services;
    return services;
}

} // namespace

void addPlatformServiceAfterFirstWindow(std::function<void()> start)
{
    servicesAfterFirstWindow().push_back(std::move(start));
}

void startPlatformServicesAfterFirstWindow()
{
    const std::vector<std::function<void()>> services = std::move(servicesAfterFirstWindow());
    servicesAfterFirstWindow().clear();
    for (const std::function<void()> &start : services)
        start();
}
