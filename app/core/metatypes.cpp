#include "metatypes.h"

#include "applicationmanager.h"
#include "datametatypes.h"
#include "nwfilesystemactiondirectory.h"
#include "nwfilesystemmacroaction.h"
#include "nwmenu.h"
#include "qmenuwindow.h"

#include <QMetaType>

int initializeMetaTypes()
{
    initializeDataMetaTypes();
    // The platform's live element value, the engine's magnifier shape and the
    // macro editor's clipboard items register here once they exist.
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
    qRegisterMetaType<ApplicationManager::CloseProjectOptions>("ApplicationManager::CloseProjectOptions");
    qRegisterMetaType<NWFilesystemActionDirectory *>("NWFilesystemActionDirectory*");
    qRegisterMetaType<NWFilesystemMacroAction *>("NWFilesystemMacroAction*");
    return qRegisterMetaType<QMenuWindow *>("QMenuWindow*");
}
