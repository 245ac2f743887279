#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "kvfargs.h"
#include "kvfloginrequest.h"
#include "kvfpayload.h"
#include "kvfprogram.h"

#include <mutex>

// The server's answer to a login, taken as the client takes a reply, then
// processed as the login of a program's main object.
int fuzzLoginReply(const uint8_t *data, size_t size)
{
    useFrameworkProgram();
    KVFPayload::theMaxDecodedBytes = 1 << 20;
    static QObject *mainObject = [] {
        theKVFMainObject = new QObject;
        return theKVFMainObject;
    }();
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("mode"), QStringLiteral("login"));
    KVFArgs::MakeArg(args, QStringLiteral("username"), QStringLiteral("fuzz"));
    KVFLoginRequest login(mainObject, args);
    login.theResult.FromRaw(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    login.theResult.Parse();
    KVFArgs::FromByteArray(login.theResult.Payload(), login.theReplyArgs);
    // The session's running request is the front of its queue.
    {
        std::lock_guard<std::mutex> lock(KVFRequest::theRequestMutex);
        KVFRequest::theRequests[login.theSessionIndex].push_front(&login);
    }
    // A language switch is asked of the program's window, which the next
    // login would follow with the password dialog: each input stands alone.
    gChangingLanguage = false;
    gChangePasswordAfterLanguageChange = false;
    login.ForegroundThreadAction();
    return 0;
}
