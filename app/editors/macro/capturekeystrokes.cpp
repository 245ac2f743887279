#include "capturekeystrokes.h"

#include "apppreferences.h"

QSet<QString> captureKeystrokes(bool withHierarchyMoves)
{
    QSet<QString> keystrokes = {getAppPreference(QStringLiteral("acceptKeystroke")).toString(),
                                getAppPreference(QStringLiteral("cancelKeystroke")).toString()};
    if (withHierarchyMoves) {
        keystrokes.insert(getAppPreference(QStringLiteral("moveUpKeystroke")).toString());
        keystrokes.insert(getAppPreference(QStringLiteral("moveDownKeystroke")).toString());
    }
    return keystrokes;
}
