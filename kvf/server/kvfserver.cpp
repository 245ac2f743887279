/*
 * Connects the server's commands and services to the framework. Loading the library runs a static
 * initialiser that stores three function pointers in the start-up services; the handler table is
 * filled only when the framework calls the first of them.
 */
#include "kvfserver.h"

#include "backupagent.h"
#include "kvfdispatchthread.h"
#include "kvfinit.h"
#include "kvfmessagetype.h"
#include "kvfservice.h"
#include "messagedispatcher.h"

void KVFRegisterServerHandlers()
{
    using M = MessageDispatcher;
    const struct
    {
        int type;
        M::Handler handler;
    } handlers[] = {
        {KVFMessageType::eMsgExample, &M::ExampleCmd},
        {KVFMessageType::eMsgLogin, &M::LoginCmd},
        {KVFMessageType::eMsgListUsers, &M::ListUsersCmd},
        {KVFMessageType::eMsgUpdateUser, &M::UpdateUserCmd},
        {KVFMessageType::eMsgListUser, &M::ListUserCmd},
        {KVFMessageType::eMsgConsole, &M::ConsoleCmd},
        {KVFMessageType::eMsgAbort, &M::AbortCmd},
        {KVFMessageType::eMsgSetupFileTransfer, &M::SetupFileTransferCmd},
        {KVFMessageType::eMsgSendFileAsBase64Block, &M::SendFileAsBase64BlockCmd},
        {KVFMessageType::eMsgTest, &M::TestCmd},
        {KVFMessageType::eMsgEmptyFileTransfer, &M::EmptyFileTransferCmd},
        {KVFMessageType::eMsgSendFileAsBase64Epilog, &M::SendFileAsBase64EpilogCmd},
        {KVFMessageType::eMsgEmittableResult, &M::EmittableResultCmd},
    };
    // Each pair links a message type to the dispatcher method that answers it; a new command needs
    // its entry in the list above.
    for (const auto &entry : handlers)
        M::AddCommandHandler(entry.type, entry.handler);
    M::theBuiltinObjectCmd = &KVFBuiltinObjectCmd;
}

bool KVFIsServerSide(const MessageDispatcher &dispatcher)
{
    // A dispatcher without a dispatch thread counts as not server-side, so the login checks that
    // depend on this answer are skipped for it.
    return dispatcher.theDispatchThread && dispatcher.theDispatchThread->IsServerSide();
}

namespace {

void createBackupAgent()
{
    // Lives until the process ends.
    new BackupAgent;
}

} // namespace

void KVFInstallServerStartupServices()
{
    KVFStartupServices &services = KVFGetStartupServices();
    services.registerServerHandlers = &KVFRegisterServerHandlers;
    services.runService = &KVFRunService;
    services.createBackupAgent = &createBackupAgent;
}

namespace {

// The constant exists for its initialiser, which runs while the library loads. It only stores
// pointers, so no handler or backup agent is created at that point.
const bool theServicesInstalled = [] {
    KVFInstallServerStartupServices();
    return true;
}();

} // namespace
