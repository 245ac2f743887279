#pragma once

#include "qkeystrokelineedit.h"

// A QKeystrokeLineEdit with the editors' thin line-edit border on Retina
// screens; elsewhere it paints as its base class.
class QtAdjustedKeystrokeLineEdit : public QKeystrokeLineEdit
{
    Q_OBJECT
public:
    using QKeystrokeLineEdit::QKeystrokeLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override;
};
