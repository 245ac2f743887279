#pragma once

#include "adjustedwidgethelper.h"
#include "qtcustomundospinbox.h"

// A QtCustomUndoSpinBox drawn through a pixmap as if it were larger or smaller by
// per-screen-kind margins, so that its edges line up with the controls
// beside it. Only painting differs from the base class.
class QtAdjustedCustomUndoSpinBox : public QtCustomUndoSpinBox
{
    Q_OBJECT
public:
    using QtCustomUndoSpinBox::QtCustomUndoSpinBox;

    static const QMarginsF nonRetinaAdjustment;
    static const QMarginsF retinaAdjustment;

    const AdjustedWidgetHelper &helper() const { return m_helper; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdjustedWidgetHelper m_helper;
};
