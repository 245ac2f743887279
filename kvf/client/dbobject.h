#pragma once

#include "kvfparsedargs.h"
#include "request.h"

#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <vector>

class KVFWaitCursor;
class QWidget;

// The client side of a window part that shows or edits rows the server
// keeps: it fetches them in phase "fetchmore" and sends changes in phase
// "update". Primary thread only.
class DBObject
{
public:
    DBObject(QObject *anOwner, const QString &aServer = QString());
    virtual ~DBObject();
    DBObject(const DBObject &) = delete;
    DBObject &operator=(const DBObject &) = delete;

    virtual void FetchResult(const std::vector<QString> &anArgs, const KVFParsedArgs &aReply) = 0;
    virtual QString GetObjectName() const = 0;
    // Adds the fetch's arguments; false cancels the fetch.
    virtual bool ArgsForFetchMore(std::vector<QString> &anArgs) const;
    virtual void ArgsForUpdate(std::vector<QString> &anArgs);
    virtual void UpdateResult(const std::vector<QString> &, const KVFParsedArgs &) {}
    virtual void UpdateFailed();
    // True when the framework itself serves the object (message 23).
    virtual bool IsBuiltin() { return false; }
    virtual void DoUpdate(QWidget *aWidget);

    void FetchMore(QWidget *aWidget, const std::vector<QString> &anArgs);
    void OnCancel(QWidget *aWidget);
    void StartWaitCursor();
    void StopWaitCursor();

    // Whether the object still lives as the one with that serial number.
    static bool Exists(const DBObject *anObject, int aSerial);

    QObject *theOwner;
    QObject *theAnyObject;
    QString theText;
    int theMsgType;
    std::vector<QString> theFetchArgs;
    std::vector<QString> theUpdateArgs;
    std::unique_ptr<KVFWaitCursor> theCursor;
    bool theUpdatePending = false;
    int theSerial;
    QString theServer;

    static std::set<const DBObject *> theInstances;
};

// The request of a database object; it holds the object only by address
// and serial, so an object that goes away meanwhile is left out.
class DBObjectRequest : public QObject, public KVFRequest
{
    Q_OBJECT

public:
    DBObjectRequest(QObject *aCreator, const std::vector<QString> &anArgs, DBObject *anObject, QWidget *aWidget,
                    const QString &aServer, int aMsgType);

    void ForegroundThreadAction() override;
    void BackgroundThreadAction() override;

    static void Factory(QObject *aCreator, const std::vector<QString> &anArgs, DBObject *anObject, QWidget *aWidget,
                        const QString &aServer, int aMsgType);
    static void Factory(QObject *aCreator, const std::vector<QString> &anArgs, QObject *aReceiver,
                        const char *aSlot, const QString &aServer, int aMsgType);
    KVFError SendFiles(const KVFParsedArgs &anArgs);

    DBObject *theObject;
    int theObjectSerial;
    QWidget *theWidget;
    KVFParsedArgs theReply;
    int theMsgType;
    QString theServer;

signals:
    void ok(const std::vector<QString> &aArgs, const KVFParsedArgs &aResult);
    void fail();

public slots:
    void OnParentDestroyed();

private:
    void _DoLocalNotification();
    KVFError _Send(int aMsgType, const std::vector<QString> &anArgs);
    std::vector<QString> _IntegrationArgs(const QString &anAction) const;
};

// Set by a program that integrates its updates itself.
extern bool gNoAutoIntegrate;

// Asks the server for the session's pending notifications.
void KVFNotificationCallback(int secondary);

Q_DECLARE_METATYPE(std::vector<QString>)
Q_DECLARE_METATYPE(KVFParsedArgs)
