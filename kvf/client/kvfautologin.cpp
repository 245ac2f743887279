/*
 * Signs the client in without asking, as soon as its connection is up. KVFClientConnected() reads
 * the name stored by KVFAutoLoginAs(), so the name must be set before the connection is
 * acknowledged. It then dispatches one login request for the primary main object and one for the
 * secondary, each with arguments from KVFAutoLoginArgs().
 */
#include "kvfautologin.h"

#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfhooks.h"
#include "kvflog.h"
#include "kvfloginrequest.h"
#include "kvfplatform.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

#include <QCoreApplication>
#include <QDateTime>

const QString kKVFAutoLoginWindowsUser = QStringLiteral("<WINDOWS>");

namespace {

// Two hours: when the primary login reports 10:00 as its client time, the secondary one reports
// 12:00.
constexpr int kSecondaryClockOffsetSecs = 7200;

void dispatchLogin(QObject *aMainObject, bool aSecondary)
{
    // A program without a second window has no secondary main object, and its login is left out.
    if (!aMainObject)
        return;
    KVFLoginRequest::Factory(aMainObject, KVFAutoLoginArgs(aSecondary));
}

} // namespace

void KVFAutoLoginAs(const QString &aName)
{
    ClientSocket::SetAutologinAs(aName);
}

std::vector<QString> KVFAutoLoginArgs(bool secondary)
{
    const std::vector<QString> about = KVFGetAboutInfo();
    QDateTime clientTime = QDateTime::currentDateTime();
    if (secondary)
        clientTime = clientTime.addSecs(kSecondaryClockOffsetSecs);
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("mode"), QStringLiteral("login"));
    KVFArgs::MakeArg(args, QStringLiteral("usersamname"),
                     secondary ? QStringLiteral("test\\ryn") : KVFGetUserSamCompatibleName());
    KVFArgs::MakeArg(args, QStringLiteral("username"), secondary ? QStringLiteral("ryn") : KVFGetUserName());
    KVFArgs::MakeArg(args, QStringLiteral("build_number"), KVFArgs::NamedArg(about, QStringLiteral("build_number")));
    KVFArgs::MakeArg(args, QStringLiteral("clienttime"), clientTime.toString(Qt::ISODate));
    KVFArgs::MakeBoolArg(args, QStringLiteral("autologinas"), true);
    KVFArgs::MakeArg(args, QStringLiteral("program_name"), KVFSettings::GetApplicationBaseName());
    KVFArgs::MakeArg(args, QStringLiteral("pid"), QString::number(QCoreApplication::applicationPid()));
    return args;
}

void KVFDoLogin()
{
    // Any other name is logged and ends the attempt; it never falls back to the operating system's
    // user.
    if (ClientSocket::theAutoLoginAs != kKVFAutoLoginWindowsUser) {
        KVFLog(KVFLog::Errors) << "Automatic login: unsupported name " << ClientSocket::theAutoLoginAs;
        return;
    }
    dispatchLogin(KVFGetMainObject1(), false);
}

void KVFClientConnected(ClientSocket &)
{
    // The socket has marked the main objects connected already.
    if (ClientSocket::theAutoLoginAs.isEmpty())
        return;
    KVFDoLogin();
    // KVFDoLogin() does not tell whether it accepted the name, so the check is repeated before the
    // second login.
    if (ClientSocket::theAutoLoginAs == kKVFAutoLoginWindowsUser)
        dispatchLogin(KVFGetMainObject2(), true);
}
