#pragma once

#include "qtcustomundolineedit.h"

// A QtCustomUndoLineEdit with the editors' thin line-edit border on Retina
// screens; elsewhere it paints as its base class.
class QtAdjustedCustomUndoLineEdit : public QtCustomUndoLineEdit
{
    Q_OBJECT
public:
    using QtCustomUndoLineEdit::QtCustomUndoLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override;
};
