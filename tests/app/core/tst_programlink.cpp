// The single-instance link of the quintaro program under load: later
// invocations are answered while other connections hold their requests back.

#include "applicationidentity.h"
#include "programfixture.h"
#include "qtlocalpeer.h"
#include "wireclient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <memory>
#include <vector>

TEST_F(Program, ALaterInvocationIsAnsweredWhileHalfRequestsHoldEveryPlace)
{
    const QString studio = writeProject("Studio", {{"Main"}});
    // Tells which connection gave up its place.
    environment.insert("QT_LOGGING_RULES", "quintaro.developer.debug=true");
    startFirstInstance({studio});
    const QString socketPath =
        runtime + "/quintaro/" + QtLocalPeer::socketNameForIdentifier(quintaroApplicationIdentifier);

    // More connections than the instance serves at once, each with half a
    // request; half of them go on sending a byte now and then, so that only
    // a newcomer's need, not their own silence, can end them.
    const int held = QtLocalPeer::maximumConnections + 36;
    std::vector<std::unique_ptr<QLocalSocket>> connections;
    for (int i = 0; i < held; ++i) {
        connections.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket &socket = *connections.back();
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.write(wireLength(100000) + "[");
            socket.flush();
        }
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (std::size_t i = 0; i < connections.size(); i += 2) {
            if (connections.at(i)->state() == QLocalSocket::ConnectedState) {
                connections.at(i)->write(" ");
                connections.at(i)->flush();
            }
        }
    });
    trickle.start(QtLocalPeer::requestIdleTimeoutMs / 4);
    QTest::qWait(QtLocalPeer::requestGraceMs);

    QProcess later;
    later.setProcessEnvironment(environment);
    QSignalSpy finished(&later, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    QElapsedTimer clock;
    clock.start();
    later.start(QUINTARO_PROGRAM, {"--list-menus"});
    ASSERT_TRUE(finished.wait(60000)) << qPrintable(firstInstanceLog());
    RecordProperty("answeredAfterMs", int(clock.elapsed()));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().constData();
    const QJsonObject listed = QJsonDocument::fromJson(later.readAllStandardOutput()).object();
    EXPECT_TRUE(listed.contains(studio));
    // Every place was taken: the newcomer had to be given one.
    EXPECT_TRUE(firstInstanceLog().contains("a new connection takes the place of one")) << qPrintable(firstLog);
}
