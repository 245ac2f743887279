/*
 * Registers the program's types with Qt under their names, as queued signals and lookups by name
 * need. The editors' types come in through a function pointer that initializeMetaTypes calls
 * partway, so setEditorMetaTypeRegistration has to run before it.
 */
#include "metatypes.h"

#include "applicationmanager.h"
#include "datametatypes.h"
#include "nativeuielement.h"
#include "nwfilesystemactiondirectory.h"
#include "nwfilesystemmacroaction.h"
#include "nwmenu.h"
#include "qmagnifierwindow.h"
#include "qmenuwindow.h"

#include <QMetaType>

namespace {

EditorMetaTypeRegistration editorMetaTypeRegistration = nullptr;

} // namespace

void setEditorMetaTypeRegistration(EditorMetaTypeRegistration registration)
{
    editorMetaTypeRegistration = registration;
}

int initializeMetaTypes()
{
    initializeDataMetaTypes();
    qRegisterMetaType<NativeUIElement>("NativeUIElement");
    qRegisterMetaType<NWMagnifierShape>("NWMagnifierShape");
    qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
    if (editorMetaTypeRegistration)
        editorMetaTypeRegistration();
    qRegisterMetaType<ApplicationManager::CloseProjectOptions>("ApplicationManager::CloseProjectOptions");
    qRegisterMetaType<NWFilesystemActionDirectory *>("NWFilesystemActionDirectory*");
    qRegisterMetaType<NWFilesystemMacroAction *>("NWFilesystemMacroAction*");
    // The result is the id of this last type, not a sign of success.
    return qRegisterMetaType<QMenuWindow *>("QMenuWindow*");
}
