/*
 * Registers pointers to the model's classes, its shared and weak pointers and the menu colour
 * under fixed type names, so that Qt can carry them in variants and queued signal arguments and
 * find them by name. Such uses by name need the function to have run first.
 */
#include "datametatypes.h"

#include "nwaction.h"
#include "nwactiondirectory.h"
#include "nwactionoptions.h"
#include "nwhotkeyaction.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenucolor.h"
#include "nwmenuitem.h"
#include "nwproject.h"
#include "nwprojectidentifier.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QMetaType>
#include <QSharedPointer>

// Specialises a Qt template, so it must stand outside any function or namespace and before the
// registration of this type below.
Q_DECLARE_METATYPE(const NWAction *)

int initializeDataMetaTypes()
{
    qRegisterMetaType<NWProject *>("NWProject*");
    qRegisterMetaType<NWProjectIdentifier *>("NWProjectIdentifier*");
    qRegisterMetaType<NWMenu *>("NWMenu*");
    qRegisterMetaType<NWMenuItem *>("NWMenuItem*");
    qRegisterMetaType<NWMacroAction *>("NWMacroAction*");
    qRegisterMetaType<NWAction *>("NWAction*");
    qRegisterMetaType<const NWAction *>("const NWAction *");
    qRegisterMetaType<NWActionOptions *>("NWActionOptions*");
    qRegisterMetaType<NWActionDirectory *>("NWActionDirectory*");
    qRegisterMetaType<QSharedPointer<UIElement>>("QSharedPointer<UIElement>");
    qRegisterMetaType<NWHotkeyAction *>("NWHotkeyAction*");
    qRegisterMetaType<NWProjectSharedPtr>("NWProjectSharedPtr");
    qRegisterMetaType<NWProjectWeakPtr>("NWProjectWeakPtr");
    qRegisterMetaType<UIElementCollection *>("UIElementCollection*");
    return qRegisterMetaType<NWMenuColor>("NWMenuColor");
}
