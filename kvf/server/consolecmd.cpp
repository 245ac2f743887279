/*
 * Small command handlers that add a line or value to the request's result, cancel a database
 * request, or pass the payload on to the main object by signal.
 */
#include "kvfargs.h"
#include "kvfparsedargs.h"
#include "kvfprogram.h"
#include "kvfserver.h"
#include "kvfutil.h"
#include "messagedispatcher.h"

#include <QCoreApplication>

void MessageDispatcher::ExampleCmd()
{
    KVFArgs::MakeArg(SQLResult(), QStringLiteral("result"),
                     args.NamedScalar(QStringLiteral("text")) + QStringLiteral("!!"));
}

void MessageDispatcher::ConsoleCmd()
{
    // The command is echoed, never run.
    if (args.HasNamedArg(QStringLiteral("cmd")))
        SQLResult().push_back(QStringLiteral("cmd> ") + args.NamedScalar(QStringLiteral("cmd")));
}

void MessageDispatcher::AbortCmd()
{
    CancelDatabaseRequest();
}

void MessageDispatcher::EmittableResultCmd()
{
    // From a peer of this program's server only a logged-in user may emit.
    if (KVFIsServerSide(*this))
        AuthoriseCommand(false);
    // The connection is made for this one emission and taken down afterwards; left in place, it
    // would make the next command reach the main object twice.
    QObject *mainObject = KVFGetMainObject1();
    if (!mainObject
        || !connect(this, SIGNAL(sigEmittableResult(QByteArray)), mainObject, SLOT(OnEmittableResult(QByteArray))))
        KVFThrow(tr("Internal error"));
    emit sigEmittableResult(args.Payload());
    disconnect(this, SIGNAL(sigEmittableResult(QByteArray)), mainObject, SLOT(OnEmittableResult(QByteArray)));
}
