#pragma once

#include <QBrush>
#include <QColor>
#include <QPushButton>

// A colour swatch. A click opens the colour dialog (announced by
// dialogAboutToShow(), so that an editor can hold on to what the dialog
// edits), which the button follows live (colorChanged(), for editors that
// preview); accepting reports the choice with the colour from before the
// dialog (colorFinalized, one undo step), cancelling puts the old colour back
// (colorChanged(), canceled()). setColor shows a model's colour without any
// signal.
class QColorButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor theColor READ color WRITE setColor)
public:
    explicit QColorButton(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setShowAlphaChannel(bool show);

public slots:
    void setColor(QColor c);
    void setColorWithSignal(QColor c);
    void handleClicked();

signals:
    void dialogAboutToShow();
    void colorChanged();
    void colorFinalized(QColor oldColor, QColor newColor);
    void canceled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color{28, 109, 28};
    QBrush m_checkerBrush;
    bool m_showAlphaChannel = true;
};
