// The libFuzzer entry points of one target, named by QUINTARO_FUZZ_TARGET.
#include "fuzztargets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    // The single-instance link's private folder.
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    static QApplication *app = new QApplication(*argc, *argv);
    // Qt keeps the font caches of the main thread in a global whose end is
    // registered when text is first measured; measured here, before the
    // application's end is registered, they end after it and the
    // application frees what they hold.
    QFontMetrics(QApplication::font()).height();
    std::atexit([] {
        delete app;
        app = nullptr;
    });
    silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return QUINTARO_FUZZ_TARGET(data, size);
}
