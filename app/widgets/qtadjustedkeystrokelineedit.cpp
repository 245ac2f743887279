/*
 * The base class paints first, so the border lies on top.
 */
#include "qtadjustedkeystrokelineedit.h"

#include "adjustedwidgethelper.h"

void QtAdjustedKeystrokeLineEdit::paintEvent(QPaintEvent *event)
{
    QKeystrokeLineEdit::paintEvent(event);
    AdjustedWidgetHelper::paintRetinaLineEditBorder(this);
}
