#pragma once

#include <QString>

#include <map>

// A message type of the framework protocol: its id travels in the 16-bit
// type field of a data header; the name only serves logs and dispatchers.
class KVFMessageType
{
public:
    enum : int {
        eMsgError = 0,
        eMsgResultSet = 1,
        eMsgPing = 2,
        eMsgExample = 3,
        eMsgLogin = 4,
        eMsgUserExample = 5,
        eMsgListUsers = 6,
        eMsgUpdateUser = 8,
        eMsgListUser = 9,
        eMsgConsole = 10,
        eMsgAbort = 11,
        eMsgSetupFileTransfer = 12,
        eMsgFileTransfer = 13,
        eMsgSendFileAsBase64Block = 14,
        eMsgTest = 15,
        eMsgEmptyFileTransfer = 18,
        eMsgNop = 19,
        eMsgDBObject = 20,
        eMsgDBObjectPhase2 = 21,
        eMsgSendFileAsBase64Epilog = 22,
        eMsgDBObjectKVFBuiltin = 23,
        eMsgEmittableResult = 24,
        eMsgPointerEvent = 5120,
    };

    KVFMessageType();
    explicit KVFMessageType(int anId);

    // Types 0 and 1 answer a command; every other type is a command.
    bool IsResponse() const { return id == eMsgError || id == eMsgResultSet; }

    int id;
    QString name;

    // Filled at start-up before any connection exists, read-only afterwards.
    static std::map<int, QString> theKvfMessageTypes;
    // Enters the names of the framework's built-in types.
    static void AddBuiltinNames();
};

void KVFAddMessageTypeName(int anId, const QString &aName);
