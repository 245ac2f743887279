#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <memory>

class QLabel;
class Ui_QtTextWindow;

// The text bubble of a comment shown on screen: a label on a translucent
// background that neither takes focus nor clicks, placed with its top left
// corner at a point and kept on that point's screen, closing itself after a
// while. Main thread only.
class QtTextWindow : public QWidget
{
    Q_OBJECT
public:
    // A `width` of 0 or less sizes the bubble to its text.
    QtTextWindow(QPoint point, const QString &text, QColor textColor, int duration, int width,
                 QWidget *parent = nullptr);
    ~QtTextWindow() override;

    void setSizeAndPosition(QPoint point, QLabel *label, int width);

    // The background behind text of that colour.
    static QColor backgroundColorForTextColor(const QColor &textColor);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui_QtTextWindow> ui;
};
