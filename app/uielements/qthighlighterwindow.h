#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

class QPainter;
class QTimer;

// A transparent overlay above other applications that frames rectangles with
// crawling dashed borders and shows a ringed point, an arrow and a line of
// outlined text. It takes neither focus nor clicks, covers only what it
// shows and hides itself when it shows nothing. Positions are global screen
// coordinates. Main thread only.
class QtHighlighterWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QtHighlighterWindow(QWidget *parent = nullptr);
    // Frames `rect` in `colour` and closes itself `duration` ms later.
    QtHighlighterWindow(QRect rect, int duration, QColor colour, QWidget *parent = nullptr);

    // A null rectangle clears the frame at that index.
    void highlightScreenArea(QRect rect, int index);
    void setHighlightRectColor(QColor colour, int index);
    void highlightPoint(QPoint p);
    void hidePoint();
    void displayArrow(QPoint start, QPoint end);
    void hideArrow();
    // `position` is the text's left edge and vertical centre.
    void displayText(QPoint position, const QString &text, QColor colour);
    void hideText();
    void setTextSize(int size);

signals:
    void closed();

public slots:
    void updateAnimation();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void initialize();

private:
    // Fits the window to what it shows, shows or hides it, and repaints.
    void updateWindow();
    int rectangleMargin() const;
    // What the window paints besides its rectangles, for a window whose
    // top-left corner lies at `origin`.
    void paintMarks(QPainter &painter, const QPoint &origin) const;
    // Where the window paints: the rectangles' frames and the marks. A
    // window that cannot be translucent shows only there, so the framed
    // areas show their own pixels.
    QRegion paintedRegion() const;

    QColor highlightColor;
    QColor outlineColor;
    double lineWidth = 0;
    double outlineWidth = 0;
    double rectangleDash = 0;
    double outlineDash = 0;
    double animationPhase = 0;
    double pointRadius = 0;
    double arrowHeadWidth = 0;
    double arrowHeadLength = 0;
    QMap<int, QRect> rectangles;
    QMap<int, QColor> rectangleColors;
    bool pointShown = false;
    QPoint point;
    bool arrowShown = false;
    QPoint arrowStart;
    QPoint arrowEnd;
    QString text;
    QColor textColor;
    QPoint textPosition;
    QFont font;
    QTimer *animationTimer = nullptr;
    // Where the window was put on screen. What it paints is placed from
    // there, not from the position Qt last heard of: a window manager that
    // takes the window in may report it at its frame's corner until it
    // tells the window where it is.
    QPoint windowOrigin;
};
