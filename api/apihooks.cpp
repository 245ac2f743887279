#include "apihooks.h"

#include "kvferror.h"

#include <QObject>

namespace {

QString apiCompany()
{
    return QStringLiteral("nordwell");
}

QString apiProduct()
{
    return QStringLiteral("nwapi");
}

QObject *apiCreateMainObject(bool)
{
    return new QObject;
}

bool apiUseExtendedComputerKey()
{
    return true;
}

std::vector<QString> apiAboutInfo()
{
    return {};
}

KVFError apiClientSendFiles(const KVFParsedArgs &, const KVFRequest &)
{
    return KVFError();
}

QWidget *apiCreateSearchTab(Frame *)
{
    return nullptr;
}

} // namespace

KVFHooks ApiHooks()
{
    // Hooks without an entry do nothing, which is what the library wants of
    // the login screen, login, context menu, listening, notification, test
    // response and search-tab hooks. The event thread's start belongs in
    // KVFAppCreatedCallback; until the bootstrap sets it, start-up goes on.
    KVFHooks hooks;
    hooks.OurCompany = &apiCompany;
    hooks.OurProduct = &apiProduct;
    hooks.CreateMainObject = &apiCreateMainObject;
    hooks.KVFUseExtendedComputerKey = &apiUseExtendedComputerKey;
    hooks.KVFGetAboutInfo = &apiAboutInfo;
    hooks.KVFClientSendFiles = &apiClientSendFiles;
    hooks.KVFCreateSearchTab = &apiCreateSearchTab;
    return hooks;
}
