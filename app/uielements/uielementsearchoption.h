#pragma once

#include <QFlags>

// Flags of every lookup of a recorded UI element.
enum UIElementSearchOption {
    // Titles and descriptions also match through the target application's
    // translations.
    UIElementSearchUsesTranslations = 1,
};
Q_DECLARE_FLAGS(UIElementSearchOptions, UIElementSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(UIElementSearchOptions)

// Result codes of the lookups.
enum UIElementLookupResult : int {
    UIElementFound = 0,
    UIElementNotFound = 1,
    // Found, but its rectangle is empty or its centre shows something else.
    UIElementFoundButNotClickable = 2,
    UIElementInvalid = 3,
    UIElementSearchAborted = 5,
    // Found where it shows, but it says that it is disabled.
    UIElementFoundButDisabled = 6,
    // Found where it shows, but a modal window of its application (a
    // dialog) blocks its window.
    UIElementFoundButBlocked = 7,
    // Found where it shows, but an open menu or popover of its application
    // holds the pointer: a click on the element would only close it.
    UIElementFoundButPopupTakesClick = 8,
    // Found where it shows, but another application holds the pointer (its
    // menu is open): a click would go to it.
    UIElementFoundButPointerHeldElsewhere = 9,
};

// Abort flags are plain flags that another thread may set while a search
// reads them.
inline bool searchAbortRequested(const bool *abort)
{
    return abort && __atomic_load_n(abort, __ATOMIC_ACQUIRE);
}

inline void requestSearchAbort(bool *abort)
{
    __atomic_store_n(abort, true, __ATOMIC_RELEASE);
}

// The code of a search that found nothing.
inline int notFoundResult(const bool *abort)
{
    return searchAbortRequested(abort) ? UIElementSearchAborted : UIElementNotFound;
}
