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

// Not pure virtual, so a core without macro libraries need not override it; the menu is then left
// as it came.
void MenuApplicationCore::createMacroActionMenu(QMenu *, const NWProjectSharedPtr &,
                                                const std::function<void(QAction *)> &,
                                                const std::function<QMenu *(QWidget *)> &)
{
}

NWMacroAction *MenuApplicationCore::macroActionAtPath(const QStringList &, const NWProjectSharedPtr &, bool) const
{
    return nullptr;
}

MenuApplicationCore *MenuApplicationCore::get()
{
    // Created on the first call and kept until the program ends, so the pointer handed out stays
    // valid.
    static NoApplicationCore fallback;
    return InstalledService<MenuApplicationCore>::current(&fallback);
}

MenuApplicationCore *MenuApplicationCore::install(MenuApplicationCore *core)
{
    return InstalledService<MenuApplicationCore>::install(core);
}
