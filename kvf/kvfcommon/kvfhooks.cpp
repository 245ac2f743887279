/*
 * Holds the program's table of hooks in one static object and gives each hook a free function that
 * forwards to it. Hooks with a result go through `call`, which returns a neutral value for a null
 * entry; the others go through `run`, which then does nothing.
 */
#include "kvfhooks.h"

#include "kvferror.h"

namespace {

KVFHooks &installed()
{
    // Built on first use, so it can be reached even from the initialisation of other static
    // objects.
    static KVFHooks theHooks;
    return theHooks;
}

// Calls the installed hook, or answers the neutral value when none is set.
template<typename Hook, typename Result, typename... Args>
Result call(Hook KVFHooks::*hook, Result neutral, Args &&...args)
{
    // The pointer is copied so that the test and the call use the same one.
    const Hook fn = installed().*hook;
    if (!fn)
        return neutral;
    return fn(std::forward<Args>(args)...);
}

template<typename Hook, typename... Args>
void run(Hook KVFHooks::*hook, Args &&...args)
{
    if (const Hook fn = installed().*hook)
        fn(std::forward<Args>(args)...);
}

} // namespace

void KVFSetHooks(const KVFHooks &hooks)
{
    // Replaces the whole table: entries null in the new one become neutral again. No lock is
    // taken, so install it before other threads use hooks.
    installed() = hooks;
}

const KVFHooks &KVFGetHooks()
{
    return installed();
}

QString OurCompany()
{
    return call(&KVFHooks::OurCompany, QString());
}

QString OurProduct()
{
    return call(&KVFHooks::OurProduct, QString());
}

QObject *CreateMainObject(bool secondary)
{
    // The cast gives `Result` its type; a bare nullptr would make it std::nullptr_t.
    return call(&KVFHooks::CreateMainObject, static_cast<QObject *>(nullptr), secondary);
}

bool KVFAppCreatedCallback()
{
    // True lets start-up go on in start_with_exceptions().
    return call(&KVFHooks::KVFAppCreatedCallback, true);
}

void KVFListeningCallback()
{
    run(&KVFHooks::KVFListeningCallback);
}

bool KVFUseExtendedComputerKey()
{
    return call(&KVFHooks::KVFUseExtendedComputerKey, false);
}

void KVFShowLoginScreenOverload(QWidget *mainObject, bool show)
{
    run(&KVFHooks::KVFShowLoginScreenOverload, mainObject, show);
}

void KVFLoggedIn(QObject *mainObject, const std::vector<QString> &requestArgs,
                 const KVFParsedArgs &reply)
{
    run(&KVFHooks::KVFLoggedIn, mainObject, requestArgs, reply);
}

std::vector<QString> KVFGetAboutInfo()
{
    return call(&KVFHooks::KVFGetAboutInfo, std::vector<QString>());
}

void KVFMakeContextMenu(Frame *frame, const QString &name, QMenu &menu)
{
    run(&KVFHooks::KVFMakeContextMenu, frame, name, menu);
}

QWidget *KVFCreateSearchTab(Frame *frame)
{
    return call(&KVFHooks::KVFCreateSearchTab, static_cast<QWidget *>(nullptr), frame);
}

void KVFCloseSearchTab(QWidget *tab)
{
    run(&KVFHooks::KVFCloseSearchTab, tab);
}

void KVFRepositionSearchTab(QWidget *tab, Frame *frame)
{
    run(&KVFHooks::KVFRepositionSearchTab, tab, frame);
}

KVFError KVFClientSendFiles(const KVFParsedArgs &reply, const KVFRequest &request)
{
    // A default KVFError holds no error, so a missing hook reads as success.
    return call(&KVFHooks::KVFClientSendFiles, KVFError(), reply, request);
}

void KVFNotification(const std::vector<QString> &args, const KVFParsedArgs &reply)
{
    run(&KVFHooks::KVFNotification, args, reply);
}

void KVFTestResponseCallback(const std::vector<QString> &args, bool flag)
{
    run(&KVFHooks::KVFTestResponseCallback, args, flag);
}
