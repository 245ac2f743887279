/*
 * Maps message ids to names in one shared table and gives a KVFMessageType its name when it is
 * constructed. The object keeps its own copy, so a name entered later does not reach objects that
 * already exist. The table has no lock, so it has to be filled before other threads construct
 * types.
 */
#include "kvfmessagetype.h"

std::map<int, QString> KVFMessageType::theKvfMessageTypes;

namespace {

// Uses find() because operator[] would insert an entry for an unknown id and so change the table
// during a lookup.
QString nameOf(int anId)
{
    const auto it = KVFMessageType::theKvfMessageTypes.find(anId);
    if (it == KVFMessageType::theKvfMessageTypes.end())
        return QStringLiteral("Message not known to this node");
    return it->second;
}

} // namespace

KVFMessageType::KVFMessageType()
    : KVFMessageType(-1)
{
}

KVFMessageType::KVFMessageType(int anId)
    : id(anId)
    , name(nameOf(anId))
{
}

void KVFMessageType::AddBuiltinNames()
{
    static const struct { int id; const char *name; } builtins[] = {
        {eMsgError, "eMsgError"},
        {eMsgResultSet, "eMsgResultSet"},
        {eMsgPing, "eMsgPing"},
        {eMsgExample, "eMsgExample"},
        {eMsgLogin, "eMsgLogin"},
        {eMsgUserExample, "eMsgUserExample"},
        {eMsgListUsers, "eMsgListUsers"},
        {eMsgUpdateUser, "eMsgUpdateUser"},
        {eMsgListUser, "eMsgListUser"},
        {eMsgConsole, "eMsgConsole"},
        {eMsgAbort, "eMsgAbort"},
        {eMsgSetupFileTransfer, "eMsgSetupFileTransfer"},
        {eMsgFileTransfer, "eMsgFileTransfer"},
        {eMsgSendFileAsBase64Block, "eMsgSendFileAsBase64Block"},
        {eMsgTest, "eMsgTest"},
        {eMsgEmptyFileTransfer, "eMsgEmptyFileTransfer"},
        {eMsgNop, "eMsgNop"},
        {eMsgDBObject, "eMsgDBObject"},
        {eMsgDBObjectPhase2, "eMsgDBObjectPhase2"},
        {eMsgSendFileAsBase64Epilog, "eMsgSendFileAsBase64Epilog"},
        {eMsgDBObjectKVFBuiltin, "eMsgDBObjectKVFBuiltin"},
        {eMsgEmittableResult, "eMsgEmittableResult"},
    };
    for (const auto &b : builtins)
        KVFAddMessageTypeName(b.id, QString::fromLatin1(b.name));
}

// A second name for an id replaces the first, so a program that renames a built-in type must do so
// after AddBuiltinNames().
void KVFAddMessageTypeName(int anId, const QString &aName)
{
    KVFMessageType::theKvfMessageTypes[anId] = aName;
}
