#pragma once

#include "undoreporting.h"

#include <QPlainTextEdit>

// A plain-text edit that reports each user change with the text from before
// the continuous edit it belongs to (see QtCustomUndoLineEdit). Text set
// through programaticallySetText is not an edit; losing the focus ends the
// continuous edit and emits editingFinished().
class QtCustomUndoPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit QtCustomUndoPlainTextEdit(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A width or height above 0 replaces the preferred one and caps the
    // minimum one.
    void setOverrideSizeHint(QSize size);

signals:
    void editUpdated(QString oldText, QString currentText);
    void textEdited(QString newText);
    void editingFinished();

public slots:
    void resetUndoData();
    void programaticallySetText(QString newText);
    void onTextChanged();
    void onTextEdited(QString newText);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    ContinuousTextEdit m_edit;
    bool m_programmatic = false;
    QSize m_overrideSizeHint{-1, -1};
};
