// Common body of the test executables: a QApplication on the offscreen
// platform, settings and standard paths kept inside a private, temporary
// home so that no test touches the user's files or session.
#include "testenvironment.h"

#include "qthandoffs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>


int quintaroTestMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Run by hand as well as by CTest, which names the folder too.
    if (qEnvironmentVariableIsEmpty("QUINTARO_TEST_DATA"))
        qputenv("QUINTARO_TEST_DATA", QUINTARO_SOURCE_TEST_DATA);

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

    // Nor the user's D-Bus session: tests that need one start their own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("AT_SPI_BUS_ADDRESS");

    QStandardPaths::setTestModeEnabled(true);
    stateQtHandOffs();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
