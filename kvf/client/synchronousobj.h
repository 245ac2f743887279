#pragma once

#include "kvferror.h"
#include "kvfmessagetype.h"
#include "kvfparsedargs.h"
#include "request.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

class QWidget;

// One server command as a blocking call: fill in the arguments, the message
// type and the server name, call Exec(), read the status and the reply.
class SynchronousObj
{
public:
    explicit SynchronousObj(const QString &aServer = QString());
    virtual ~SynchronousObj();
    SynchronousObj(const SynchronousObj &) = delete;
    SynchronousObj &operator=(const SynchronousObj &) = delete;

    bool Exec();
    void Epilog(const KVFError &anError, const KVFParsedArgs &aResult);
    // Hands the outcome to the object when it still exists.
    static void SafeEpilog(SynchronousObj *anObject, const KVFError &anError, const KVFParsedArgs &aResult);

    std::vector<QString> theArgs;
    KVFParsedArgs theResult;
    KVFMessageType theMsgType;
    KVFError theError;
    QString theServer;
    std::mutex theMutex;
    std::condition_variable theCondition;

    static std::set<SynchronousObj *> theObjs;

protected:
    // The dialog whose event loop keeps turning while the call waits in the
    // primary thread; none for a plain object.
    virtual QWidget *Dialog() { return nullptr; }
};

// The request that carries a synchronous call.
class SynchronousRequest : public KVFRequest
{
public:
    SynchronousRequest(QWidget *aWidget, const std::vector<QString> &anArgs, const KVFMessageType &aType,
                       SynchronousObj *anObject, const QString &aServer);

    void ForegroundThreadAction() override;
    void BackgroundThreadAction() override;
    void Discarded() override;

    static void Factory(QWidget *aWidget, const std::vector<QString> &anArgs, const KVFMessageType &aType,
                        SynchronousObj *anObject, const QString &aServer);

    KVFMessageType theMsgType;
    SynchronousObj *theObject;
    QString theServer;
};
