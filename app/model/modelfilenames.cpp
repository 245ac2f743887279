/*
 * Makes a text usable as a single file name.
 */
#include "modelfilenames.h"

namespace ModelFileNames {

QString sanitizeFileName(QString name)
{
    if (name == QLatin1String("."))
        return QStringLiteral("_");
    if (name == QLatin1String(".."))
        return QStringLiteral("__");
    // Each replacement keeps the length: "a/b:c" becomes "a_b_c".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    return name.left(maximumFileNameLength);
}

} // namespace ModelFileNames
