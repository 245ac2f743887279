/*
 * Answers the menu windows' requests to the core and registers that answer, the hot keys and the
 * editors at start. CoreMenuServices keeps no state of its own: each call looks its manager up
 * through get() and passes the arguments on. The entry function therefore can, and does, register
 * the object before the application manager is constructed, but a request needs the managers to be
 * there.
 */
#include "programparts.h"

#include "coreapplicationmanager.h"
#include "globalhotkeys.h"
#include "hotkeyeditorwindows.h"
#include "macroeditorwindows.h"
#include "menuapplicationcore.h"
#include "menueditorwindows.h"
#include "menuwindowfactory.h"
#include "metatypes.h"
#include "qtmacroeditorclipboarditems.h"
#include "tactrelmanager.h"

namespace {

// What the menu windows ask of the core, answered by the application
// manager and the driver connection.
class CoreMenuServices : public MenuApplicationCore
{
public:
    void selectButtonInMenuEditorWindow(const QString &menuName, int index,
                                        const NWProjectSharedPtr &project) override
    {
        ApplicationManager::get()->selectButtonInMenuEditorWindow(menuName, index, project);
    }
    void selectMenuInMenuEditorWindow(const QString &menuName, const NWProjectSharedPtr &project) override
    {
        ApplicationManager::get()->selectMenuInMenuEditorWindow(menuName, project);
    }
    void selectMacroActionInMacroEditorWindow(const QStringList &path, const NWProjectSharedPtr &project) override
    {
        ApplicationManager::get()->selectMacroActionInMacroEditorWindow(path, project);
    }
    int displayIndexForDevice(int device) const override
    {
        return TactrelManager::get()->displayIndexForDevice(device);
    }
    bool isQuitting() const override { return ApplicationManager::get()->isQuitting(); }
    void createMacroActionMenu(QMenu *menu, const NWProjectSharedPtr &project,
                               const std::function<void(QAction *)> &callback,
                               const std::function<QMenu *(QWidget *)> &factory) override
    {
        CoreApplicationManager::get()->createMacroActionMenu(menu, project, callback, factory);
    }
    NWMacroAction *macroActionAtPath(const QStringList &path, const NWProjectSharedPtr &project,
                                     bool logging) const override
    {
        return CoreApplicationManager::get()->macroActionAtPath(path, project, logging);
    }
};

} // namespace

// The editors' windows (EditorWindows::install) join here.
void installPartsOfTheProgram()
{
    // The registry is handed the address of this object, so it is a function-local static: it
    // still exists after this function has returned, where a plain local would leave a dangling
    // pointer. The hot keys object below is static for the same reason.
    static CoreMenuServices menuServices;
    MenuApplicationCore::install(&menuServices);
    static HotkeyManagerHotkeys hotkeys;
    GlobalHotkeys::install(&hotkeys);
    installMenuWindowFactory();
    installMenuEditor();
    installMacroEditorWindows();
    // Last: the hotkey editor answers first and hands the other requests on.
    installHotkeyEditor();
    // Hands over the function's address and does not call it here.
    setEditorMetaTypeRegistration(&registerMacroEditorMetaTypes);
}
