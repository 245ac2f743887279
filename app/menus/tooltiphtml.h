#pragma once

#include <QString>

// A plain text as the single paragraph of a rich-text tool tip, the form the
// editor windows give their tool tips.
inline QString toolTipHtml(const QString &text)
{
    return QStringLiteral("<html><head/><body><p>") + text + QStringLiteral("</p></body></html>");
}
