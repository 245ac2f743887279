#include "apihooks.h"

#include "apieventthread.h"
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

// The event thread starts with the framework, before its connection.
bool apiAppCreated()
{
    new APIEventThread;
    return true;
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
    // response and search-tab hooks.
    KVFHooks hooks;
    hooks.OurCompany = &apiCompany;
    hooks.OurProduct = &apiProduct;
    hooks.CreateMainObject = &apiCreateMainObject;
    hooks.KVFAppCreatedCallback = &apiAppCreated;
    hooks.KVFUseExtendedComputerKey = &apiUseExtendedComputerKey;
    hooks.KVFGetAboutInfo = &apiAboutInfo;
    hooks.KVFClientSendFiles = &apiClientSendFiles;
    hooks.KVFCreateSearchTab = &apiCreateSearchTab;
    return hooks;
}
