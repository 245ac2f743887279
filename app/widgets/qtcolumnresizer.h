#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

// The narrow handle on the right of a column of a QtColumnView: dragging its
// grip at the bottom changes the column's width (never below the minimum),
// a double click anywhere on it is reported.
class QtColumnResizer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int handleWidth = 15;
    static constexpr int minimumColumnWidth = 150;

    QtColumnResizer(QWidget *column, QWidget *parent);

    QWidget *resizedColumn() const { return m_resizedColumn; }

signals:
    void sizeChanged(int oldWidth, int newWidth);
    void finishedResizing();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_resizedColumn;
    bool m_isDragging = false;
    QPoint m_pressPosition;
    int m_widthAtPress = 0;
};
