#pragma once

// Reading an action's options as the action slots need them.

#include "actiontargetfinder.h"
#include "nwaction.h"
#include "uielementcollection.h"

#include <QColor>
#include <QVariant>

namespace ActionOptionValues {

inline QVariant option(const NWAction &action, const char *name)
{
    return action.options()->getOption(QLatin1String(name));
}

inline int intOption(const NWAction &action, const char *name)
{
    return option(action, name).toInt();
}

inline double doubleOption(const NWAction &action, const char *name)
{
    return option(action, name).toDouble();
}

inline bool boolOption(const NWAction &action, const char *name)
{
    return option(action, name).toBool();
}

inline QString stringOption(const NWAction &action, const char *name)
{
    return option(action, name).toString();
}

// A colour option; a value that is no colour converts, or gives an invalid
// colour.
inline QColor colorOption(const NWAction &action, const char *name)
{
    return option(action, name).value<QColor>();
}

// The recorded element or window that an option holds; null when it holds
// none.
inline UIElementIdentifier *identifierOption(const NWAction &action, const QString &optionName)
{
    const QVariant value = action.options()->getOption(optionName);
    QObject *object = value.canConvert<QObject *>() ? value.value<QObject *>()
                                                    : value.value<UIElementCollection *>();
    return qobject_cast<UIElementIdentifier *>(object);
}

inline bool identifierIsValid(const UIElementIdentifier *identifier)
{
    return identifier && !ActionTargetFinder::get()->isNull(identifier);
}

} // namespace ActionOptionValues
