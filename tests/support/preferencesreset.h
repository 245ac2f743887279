#pragma once

// Tests start from the default preferences: the store is cleared and what
// the program keeps of it in memory is forgotten with it.

#include "apppreferences.h"

#include <QSettings>

inline void resetAppPreferences()
{
    QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro")).clear();
    reloadAppPreferences();
}
