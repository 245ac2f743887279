/*
 * Answers the hint for buttons that set a slider absolutely with left, right and middle; other
 * hints go to the proxied style.
 */
#include "qtabsolutesliderstyle.h"

int QtAbsoluteSliderStyle::styleHint(StyleHint hint, const QStyleOption *option,
                                     const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
