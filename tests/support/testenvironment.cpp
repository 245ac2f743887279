// Common body of the test executables: a QApplication on the offscreen
// platform, settings and standard paths kept inside a private, temporary
// home so that no test touches the user's files.
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#include <private/qobject_p.h>

// The dynamic annotations merge what several threads released on one token.
extern "C" void AnnotateHappensBefore(const char *file, int line, const volatile void *address);
extern "C" void AnnotateHappensAfter(const char *file, int line, const volatile void *address);

namespace {

// Qt hands signals and events between threads through locks and atomics in
// its own library, which ThreadSanitizer does not see. These hooks state
// the order that Qt gives: what a thread did before it emitted a signal
// happens before a queued slot of that signal runs, and what a thread did
// before it posted an event to an object (releasing the object) happens
// before the event is delivered.
void releaseAtEmission(QObject *sender, int, void **)
{
    AnnotateHappensBefore(__FILE__, __LINE__, sender);
}

bool acquireAtDelivery(void **data)
{
    auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    AnnotateHappensAfter(__FILE__, __LINE__, receiver);
    if (event->type() == QEvent::MetaCall) {
        if (const QObject *sender = static_cast<QAbstractMetaCallEvent *>(event)->sender())
            AnnotateHappensAfter(__FILE__, __LINE__, sender);
    }
    return false;
}

void stateQtHandOffs()
{
    static QSignalSpyCallbackSet callbacks = {&releaseAtEmission, nullptr, nullptr, nullptr};
    qt_register_signal_spy_callbacks(&callbacks);
    QInternal::registerCallback(QInternal::EventNotifyCallback, &acquireAtDelivery);
}

} // namespace
#else
static void stateQtHandOffs()
{
}
#endif

int quintaroTestMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toLocal8Bit());
    for (const char *folder : {"/.config", "/.local/share", "/.cache", "/runtime"})
        QDir().mkpath(home.path() + QLatin1String(folder));
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QStandardPaths::setTestModeEnabled(true);
    stateQtHandOffs();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
