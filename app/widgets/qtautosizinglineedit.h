#pragma once

#include <QLineEdit>
#include <QMargins>

// A line edit whose preferred width follows its text (or its placeholder
// while empty), within a maximum. It asks for no new layout when its text
// changes; its users do.
class QtAutosizingLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QtAutosizingLineEdit(const QString &text, QWidget *parent = nullptr);
    explicit QtAutosizingLineEdit(QWidget *parent = nullptr);

    void setExtraPadding(QMargins padding);
    void setMaximumSizeHint(QSize size);

    QSize sizeHint() const override;

private:
    QMargins m_extraPadding;
    QSize m_maximumSizeHint{2147483647, 2147483647};
};
