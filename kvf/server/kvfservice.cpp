/*
 * Adapts the framework's start-up and shutdown to the Qt service wrapper. KVFRunService fills the
 * flags and enters exec(), which reads the command line; when that leads to running, the wrapper
 * calls makeApplication, then runApplication, and start() from inside the event loop.
 */
#include "kvfservice.h"

#include "kvfinit.h"
#include "kvflog.h"
#include "kvfprogram.h"

#include <QCoreApplication>

KVFService::KVFService(int argc, char **argv, const QString &name, const QString &description)
    : QtServiceBase(argc, argv, name)
{
    KVFLog(KVFLog::Trace) << "KVFService::KVFService()";
    setStartupType(QtServiceBase::AutoStartup);
    setServiceDescription(description);
}

KVFService::~KVFService() = default;

void KVFService::start()
{
    KVFLog(KVFLog::Trace) << "KVFService::start()";
    start_with_exceptions(theDatabase, theClientComms, theServerSocket,
                          theHasGraphics ? eKVFGuiApp : eKVFWindowlessApp, theBackup, false);
}

void KVFService::stop()
{
    KVFLog(KVFLog::Trace) << "KVFService::stop()";
    terminate_with_exceptions();
}

void KVFService::makeApplication(int &argc, char **argv)
{
    // The wrapper's run() deletes this object once runApplication returns, so nothing here may
    // delete it.
    theApplication = new QCoreApplication(argc, argv);
}

int KVFService::runApplication()
{
    return theApplication->exec();
}

int KVFRunService(int argc, char **argv, bool hasGui, bool serverSocket, bool clientComms, bool database,
                  bool backup, bool reserved)
{
    KVFService service(argc, argv, _KVFGetProgramName(), KVFGetServiceDescription());
    // The flags must be set before exec(), since start() reads them during that call.
    service.theHasGraphics = hasGui;
    service.theServerSocket = serverSocket;
    service.theClientComms = clientComms;
    service.theDatabase = database;
    service.theBackup = backup;
    service.theReserved = reserved;
    return service.exec();
}
