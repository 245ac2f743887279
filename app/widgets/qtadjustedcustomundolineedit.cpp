/*
 * The base class paints first, so the border lies on top.
 */
#include "qtadjustedcustomundolineedit.h"

#include "adjustedwidgethelper.h"

void QtAdjustedCustomUndoLineEdit::paintEvent(QPaintEvent *event)
{
    QtCustomUndoLineEdit::paintEvent(event);
    AdjustedWidgetHelper::paintRetinaLineEditBorder(this);
}
