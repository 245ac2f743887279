#pragma once

#include <QString>

// The formats in which the macro editor exchanges actions, macros and
// library items through drags and the clipboard.
namespace MacroEditorMimeTypes {

inline QString action()
{
    return QStringLiteral("application/quintaro-action");
}
inline QString libraryItem()
{
    return QStringLiteral("application/quintaro-action-library-item");
}
inline QString libraryItems()
{
    return QStringLiteral("application/quintaro-action-library-items");
}
inline QString macroActionPath()
{
    return QStringLiteral("application/quintaro-macro-action-path");
}

} // namespace MacroEditorMimeTypes

// Whether the system clipboard holds copied actions, or copied library items.
bool clipboardContainsActions();
bool clipboardContainsActionLibraryItems();
