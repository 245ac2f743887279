#include "menuapplicationcore.h"

#include "installedservice.h"

namespace {

class NoApplicationCore : public MenuApplicationCore
{
public:
    void selectButtonInMenuEditorWindow(const QString &, int, const NWProjectSharedPtr &) override {}
    void selectMenuInMenuEditorWindow(const QString &, const NWProjectSharedPtr &) override {}
    void selectMacroActionInMacroEditorWindow(const QStringList &, const NWProjectSharedPtr &) override {}
    int displayIndexForDevice(int) const override { return -1; }
    bool isQuitting() const override { return false; }
};

} // namespace

MenuApplicationCore::~MenuApplicationCore() = default;

MenuApplicationCore *MenuApplicationCore::get()
{
    static NoApplicationCore fallback;
    return InstalledService<MenuApplicationCore>::current(&fallback);
}

MenuApplicationCore *MenuApplicationCore::install(MenuApplicationCore *core)
{
    return InstalledService<MenuApplicationCore>::install(core);
}
