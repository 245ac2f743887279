#pragma once

// AT-SPI's roles and actions under the platform's names: the role of each
// AT-SPI role with what its value holds, the descriptions of the roles, and
// the actions an object offers.

#include "atspiconnection.h"

#include <QList>
#include <QString>

namespace X11AtspiNames {

// What an element's AXValue holds.
enum class ValueKind { Absent, Text, Name, Checked, Numeric };

struct RoleMapping
{
    int atspi;
    const char *role;
    const char *subrole;
    ValueKind value;
};

// The mapping of an AT-SPI role; a group for a role that has none.
const RoleMapping &mappingOf(int atspiRole);

// The mapping that an object of a platform role has when its AT-SPI role
// alone decides it, the same for every AT-SPI role given that platform
// role; null when states, the parent or the AT-SPI role change it.
const RoleMapping *mappingOfPlatformRole(const QString &platformRole);

// The AT-SPI roles that may be given a platform role: those mapped to it,
// and those that become it through their states or parent. False when
// none can be named, as for a group (every role not mapped to another).
bool atspiRolesOf(const QString &platformRole, QList<int> &roles);

// The platform's descriptions of its roles, by role and subrole.
QString roleDescription(const QString &role, const QString &subrole);

struct PlatformAction
{
    QString name;
    int index;            // the toolkit's action
    QString description;  // shown: the action's description, else its localised name
};

// A platform action as toolkits name it ("AXPress" is "press"), for the
// log and the user where the application names it nowhere; other names
// stay as they are.
QString toolkitActionName(const QString &platformName);

// Whether a toolkit's action name is one of the platform's actions under
// the toolkit's own, unlocalised name ("click", "press").
bool isKnownToolkitAction(const QString &name);

// Whether the toolkit is GTK: GTK 3 through its ATK bridge ("gtk", "GAIL"),
// GTK 4 on its own ("GTK").
bool toolkitIsGtk(const QString &toolkitName);

// Whether a toolkit answers an action before it carries it out (GTK's
// bridges do, so that a dialog that the action opens does not hold the
// caller); others act first (Qt).
bool toolkitAnswersActionsBeforeActing(const QString &toolkitName);

// The actions an object offers under the platform's names, each once;
// focusing is an attribute there, not an action. An object that only shows
// a menu is pressed by showing it.
QList<PlatformAction> platformActions(const QList<AtspiAction> &actions);

} // namespace X11AtspiNames
