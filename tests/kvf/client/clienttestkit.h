#pragma once

// The client machinery (request thread, communications thread, client
// socket) connected to the stand-in driver daemon over loopback.

#include "clientsocket.h"
#include "kvfclientcomms.h"
#include "qtprinters.h"
#include "request.h"
#include "standindaemon.h"
#include "synchronousobj.h"

#include <gtest/gtest.h>

// The outcome of one synchronous call.
struct CallResult
{
    bool ok = false;
    QString message;
    std::vector<QString> errorEntries;
    KVFParsedArgs reply;
};

// One driver request (message 6145) through SynchronousObj.
CallResult driverCall(const QStringList &anArgs);

class DaemonTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static bool waitConnected(bool aConnected = true, int aGuardMs = 20000);
    // Waits for the client to introduce itself once more than before.
    bool waitReintroduced(int aBefore, int aGuardMs = 30000);

    QObject *theMainObject = nullptr;
    StandInDaemon theDaemon;
};

#include "kvfwindowedtest.h"

// The same library as a windowed program: foreground steps run on the main
// thread and failures show framework message boxes.
class WindowedClientTest : public WindowedProgramTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A main window with a status bar session of its own.
    static QMainWindow *makeWindow(bool aSecondary = false);
};
