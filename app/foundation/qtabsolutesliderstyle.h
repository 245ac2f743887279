#pragma once

#include <QProxyStyle>

// Lets every mouse button move a slider straight to the clicked position.
class QtAbsoluteSliderStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
