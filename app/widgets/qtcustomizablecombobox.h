#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>

class QStylePainter;
class QStyleOptionComboBox;

// A combo box that shows a chosen placeholder text, colour and font while no
// entry is current (current index -1).
class QtCustomizableComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QtCustomizableComboBox(QWidget *parent = nullptr);

    void setInvalidItemText(const QString &text);
    void setInvalidItemColor(QColor color);
    void setInvalidItemFont(QFont font);

    // The base option, with the invalid item text when no entry is current.
    void initStyleOption(QStyleOptionComboBox *option) const;
    // The pen and font to draw the label with.
    void initStylePainter(QStylePainter *painter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_invalidItemText;
    QColor m_invalidItemColor;
    QFont m_invalidItemFont;
};
