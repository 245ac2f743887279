#pragma once

#include "undoreporting.h"

#include <QLineEdit>

// A line edit that reports each user edit together with the text from
// before the continuous edit it belongs to, so that an editor can make a
// stretch of typing one undo step. resetUndoData() ends the continuous edit
// (Return, loss of focus, or the undo manager closing the step).
class QtCustomUndoLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QtCustomUndoLineEdit(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void editUpdated(QString oldText, QString currentText);

public slots:
    void resetUndoData();
    void onTextChanged(QString newText);
    void onTextEdited(QString newText);

private:
    ContinuousTextEdit m_edit;
};
