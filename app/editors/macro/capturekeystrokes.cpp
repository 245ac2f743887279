/*
 * Hands out one of two keystroke sets kept by PickingKeystrokes.
 */
#include "capturekeystrokes.h"

#include "pickingkeystrokes.h"

QSet<QString> captureKeystrokes(bool withHierarchyMoves)
{
    return withHierarchyMoves ? PickingKeystrokes::acceptCancelAndMove() : PickingKeystrokes::acceptAndCancel();
}
