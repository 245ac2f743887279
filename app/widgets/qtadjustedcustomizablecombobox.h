#pragma once

#include "adjustedwidgethelper.h"
#include "qtcustomizablecombobox.h"

// A QtCustomizableComboBox drawn through a pixmap as if it were larger or smaller by
// per-screen-kind margins, so that its edges line up with the controls
// beside it. Only painting differs from the base class.
class QtAdjustedCustomizableComboBox : public QtCustomizableComboBox
{
    Q_OBJECT
public:
    using QtCustomizableComboBox::QtCustomizableComboBox;

    static const QMarginsF nonRetinaAdjustment;
    static const QMarginsF retinaAdjustment;

    const AdjustedWidgetHelper &helper() const { return m_helper; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdjustedWidgetHelper m_helper;
};
