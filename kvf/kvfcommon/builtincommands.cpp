/*
 * Answers two simple commands, a ping that reports build, release and host name and a no-op that
 * adds nothing to the reply, and registers them together with three database object commands.
 */
#include "kvfargs.h"
#include "kvfinit.h"
#include "kvfprogram.h"
#include "messagedispatcher.h"

#include <QHostInfo>

void MessageDispatcher::PingCmd()
{
    std::vector<QString> &reply = SQLResult();
    KVFArgs::MakeArg(reply, QStringLiteral("build"), KVFGetBuild());
    KVFArgs::MakeArg(reply, QStringLiteral("release"), KVFGetRelease());
    KVFArgs::MakeArg(reply, QStringLiteral("hostname"), QHostInfo::localHostName());
}

void MessageDispatcher::NopCmd()
{
}

void KVFRegisterBuiltinHandlers()
{
    // Handlers are passed as member pointers; for a virtual method, a call through one reaches the
    // derived override.
    MessageDispatcher::AddCommandHandler(KVFMessageType::eMsgPing, &MessageDispatcher::PingCmd);
    MessageDispatcher::AddCommandHandler(KVFMessageType::eMsgNop, &MessageDispatcher::NopCmd);
    // Derived dispatchers override these three.
    MessageDispatcher::AddCommandHandler(KVFMessageType::eMsgDBObject, &MessageDispatcher::DBObjectCmd);
    MessageDispatcher::AddCommandHandler(KVFMessageType::eMsgDBObjectPhase2, &MessageDispatcher::DBObjectPhase2Cmd);
    MessageDispatcher::AddCommandHandler(KVFMessageType::eMsgDBObjectKVFBuiltin,
                                         &MessageDispatcher::DBObjectKVFBuiltinCmd);
}
