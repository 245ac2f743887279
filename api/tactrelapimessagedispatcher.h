#pragma once

#include "messagedispatcher.h"
#include "tactrelapi.h"

#include <map>

// The library's dispatcher of the daemon's commands: its own table in front
// of the framework's, with the handler of the daemon's event blocks.
class NWApiMessageDispatcher : public MessageDispatcher
{
public:
    using Handler = void (NWApiMessageDispatcher::*)();

    NWApiMessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &aReply, QString aPeerAddress,
                           const Node &aNode, KVFDispatchThread &aThread);

    static void Register();
    static void AddCommandHandler(int aType, Handler aHandler);
    static MessageDispatcher *InstantiateMessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &aReply,
                                                           const QString &aPeerAddress, const Node &aNode,
                                                           KVFDispatchThread &aThread);
    // Fills the framework's map from request modes to tables once.
    NWAPI_EXPORT static void MakeTableMap();

    void Dispatch(const KVFMessageType &aType) override;
    QString TypeForTable(const QString &aTable) override;

    void PointerEventCmd();

    static std::map<KVFMessageType, Handler, ById> theCommandTable;
};
