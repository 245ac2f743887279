#pragma once

#include <QFormLayout>
#include <QObject>
#include <QWidgetItem>

#include <memory>

class QGridLayout;
class QLayout;
class QTimer;

// A widget item of a form layout whose width can be forced, so that its
// column takes the width a ColumnResizer chose. A right-aligned label keeps
// to the right edge of its cell.
class FormLayoutWidgetItem : public QWidgetItem
{
public:
    FormLayoutWidgetItem(QWidget *widget, QFormLayout *formLayout, QFormLayout::ItemRole itemRole);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect &rect) override;

    // -1: no forced width.
    void setWidth(int width);
    int width() const { return m_width; }

private:
    QSize withWidth(QSize size) const;

    int m_width = -1;
    QFormLayout *m_formLayout;
    QFormLayout::ItemRole m_itemRole;
};

// Keeps chosen columns of several grid and form layouts of one window at one
// common width, the widest size hint of their widgets, so that the controls
// of different group boxes and pages line up. The width follows resizes of
// the widgets on the next pass of the event loop.
class ColumnResizer : public QObject
{
    Q_OBJECT
public:
    explicit ColumnResizer(QObject *parent = nullptr);
    ~ColumnResizer() override;

    void addWidget(QWidget *widget);
    // A grid layout's column, or a form layout's item role (0 to 2).
    void addWidgetsFromLayout(QLayout *layout, int column);
    void addWidgetsFromGridLayout(QGridLayout *layout, int column);
    void addWidgetsFromFormLayout(QFormLayout *layout, QFormLayout::ItemRole role);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void updateWidth();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
