#pragma once

#include "qtservice.h"

class QCoreApplication;

// The framework's service: runs the framework's start-up when the service
// starts and its shutdown when it stops.
class KVFService : public QtServiceBase
{
public:
    KVFService(int argc, char **argv, const QString &name, const QString &description);
    ~KVFService() override;

    QCoreApplication *theApplication = nullptr;
    bool theHasGraphics = false;
    bool theServerSocket = false;
    bool theClientComms = false;
    bool theDatabase = false;
    bool theBackup = false;
    bool theReserved = true;

protected:
    void start() override;
    void stop() override;
    void makeApplication(int &argc, char **argv) override;
    int runApplication() override;
};

// Runs the program as a KVFService with the start-up's flags; the start-up
// calls it in service mode.
int KVFRunService(int argc, char **argv, bool hasGui, bool serverSocket, bool clientComms, bool database,
                  bool backup, bool reserved);
