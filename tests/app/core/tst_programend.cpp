// How the quintaro program ends: on the signals that end a session.

#include "applicationidentity.h"
#include "eventloopwait.h"
#include "programfixture.h"
#include "qtlocalpeer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <csignal>

namespace {

const QJsonArray listMenus{QJsonObject{{"command", "listMenus"}}};

} // namespace

// A hang-up (the terminal that started the program closed, the session
// ended) ends the program as a quit does: in order, with 0, its socket
// removed and its lock free for the next start. A program started to
// outlive its terminal (nohup) goes on.
TEST_F(Program, AHangUpEndsTheProgramAsAQuitDoesUnlessItIsIgnored)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    const QString socket =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);
    // Whatever the tests were started with.
    launcher = QStringList{"env", "--default-signal=HUP"};
    startFirstInstance({studio});
    ASSERT_TRUE(request(listMenus).startsWith("json:"));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGHUP), 0);
    ASSERT_TRUE(first.waitForFinished(hangTimeoutMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << qPrintable(firstInstanceLog());
    EXPECT_FALSE(QFileInfo::exists(socket));

    launcher = QStringList{"env", "--ignore-signal=HUP"};
    restartFirstInstance();
    ASSERT_TRUE(request(listMenus).startsWith("json:"));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGHUP), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(request(listMenus).startsWith("json:"));
    EXPECT_EQ(first.state(), QProcess::Running);
}
