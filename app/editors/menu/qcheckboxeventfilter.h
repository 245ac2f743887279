#pragma once

#include <QObject>

// Hands the mouse events of a check box's separate, right-aligned label to
// the check box (the label's property "associatedCheckBox"), so that a click
// on the label toggles the box. Other events pass untouched.
class QCheckBoxEventFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
