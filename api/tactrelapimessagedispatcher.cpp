/*
 * Puts a command table of its own in front of the framework's dispatcher. Register adds the
 * pointer event handler to that static table and gives the framework a factory for the message
 * types it covers, so it must run before such messages arrive. The factory builds a dispatcher
 * around one message's parsed arguments, and Dispatch then calls the member function stored for
 * the type or passes the type on to the base class. Pointer events are decoded from base64 and
 * delivered to APIEventSink.
 */
#include "tactrelapimessagedispatcher.h"

#include "apieventthread.h"
#include "kvfdispatcherregistry.h"
#include "kvfparsedargs.h"

// One table serves all instances and no lock guards it here, so add handlers before messages are
// dispatched.
std::map<KVFMessageType, NWApiMessageDispatcher::Handler, MessageDispatcher::ById>
    NWApiMessageDispatcher::theCommandTable;

NWApiMessageDispatcher::NWApiMessageDispatcher(const KVFParsedArgs &anArgs, std::vector<QString> &aReply,
                                               QString aPeerAddress, const Node &aNode, KVFDispatchThread &aThread)
    : MessageDispatcher(anArgs, aReply, std::move(aPeerAddress), aNode, aThread)
{
}

void NWApiMessageDispatcher::Register()
{
    KVFAddMessageTypeName(KVFMessageType::eMsgPointerEvent, QStringLiteral("eMsgPointerEvent"));
    AddCommandHandler(KVFMessageType::eMsgPointerEvent, &NWApiMessageDispatcher::PointerEventCmd);
    KVFRegisterDispatcherInstantiationFunc(&InstantiateMessageDispatcher, 0, 25);
    KVFRegisterDispatcherInstantiationFunc(&InstantiateMessageDispatcher, KVFMessageType::eMsgPointerEvent,
                                           KVFMessageType::eMsgPointerEvent);
}

void NWApiMessageDispatcher::AddCommandHandler(int aType, Handler aHandler)
{
    // Adding a type again replaces its handler.
    theCommandTable[KVFMessageType(aType)] = aHandler;
}

MessageDispatcher *NWApiMessageDispatcher::InstantiateMessageDispatcher(const KVFParsedArgs &anArgs,
                                                                        std::vector<QString> &aReply,
                                                                        const QString &aPeerAddress,
                                                                        const Node &aNode, KVFDispatchThread &aThread)
{
    return new NWApiMessageDispatcher(anArgs, aReply, aPeerAddress, aNode, aThread);
}

void NWApiMessageDispatcher::MakeTableMap()
{
    // A map that already holds anything stays as it is, so these entries go in only while it is
    // empty.
    if (!theModeTableMap.empty())
        return;
    theModeTableMap = {
        {QStringLiteral("bundles"), QStringLiteral("nwa_bundle")},
        {QStringLiteral("batches"), QStringLiteral("nwa_batch")},
        {QStringLiteral("builds"), QStringLiteral("nwa_build")},
        {QStringLiteral("releases"), QStringLiteral("nwa_release")},
        {QStringLiteral("settings"), QStringLiteral("nwa_controller_setting")},
        {QStringLiteral("controllers"), QStringLiteral("nwa_controller")},
    };
}

void NWApiMessageDispatcher::Dispatch(const KVFMessageType &aType)
{
    const auto own = theCommandTable.find(aType);
    // A null handler counts as no entry and sends the type on to the framework.
    if (own != theCommandTable.end() && own->second) {
        (this->*(own->second))();
        return;
    }
    // The framework's table; a type that neither table knows is refused.
    MessageDispatcher::Dispatch(aType);
}

QString NWApiMessageDispatcher::TypeForTable(const QString &)
{
    return QStringLiteral("0");
}

void NWApiMessageDispatcher::PointerEventCmd()
{
    // One message may carry several blocks under this name; each is delivered separately, in list
    // order.
    for (const QString &encoded : args.NamedVector(QStringLiteral("encoded")))
        APIEventSink::Deliver(QByteArray::fromBase64(encoded.toLatin1()));
}
