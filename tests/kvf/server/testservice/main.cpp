// A service for the tests: it reports what it is told in the system log.
// KVFTEST_FLAGS sets its service flags; KVFTEST_QUIT quits it right after
// it started.

#include "kvfinit.h"
#include "kvfprogram.h"
#include "kvfservice.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

class TestService : public KVFService
{
public:
    using KVFService::KVFService;

protected:
    void start() override
    {
        KVFService::start();
        logMessage(QStringLiteral("started\nsecond line"), Information);
        if (qEnvironmentVariableIsSet("KVFTEST_QUIT"))
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    void stop() override
    {
        logMessage(QStringLiteral("stopping"), Warning);
        KVFService::stop();
    }
    void pause() override { logMessage(QStringLiteral("paused")); }
    void resume() override { logMessage(QStringLiteral("resumed")); }
    void processCommand(int code) override { logMessage(QStringLiteral("command %1").arg(code), Error); }
};

} // namespace

int main(int argc, char **argv)
{
    KVFSetUseAllUsers2(false);
    KVFSetProgramName(QStringLiteral("kvftestservice"));
    KVFSetIniName(QStringLiteral("kvftestservice"));
    KVFSetDataFolder(QStringLiteral("kvftestservice"), QString());
    KVFInit(QStringLiteral("1"), QStringLiteral("01_00"));
    TestService service(argc, argv, QStringLiteral("KVF Test Service"), QStringLiteral("A service of the tests"));
    service.setServiceFlags(qEnvironmentVariableIntValue("KVFTEST_FLAGS"));
    return service.exec();
}
