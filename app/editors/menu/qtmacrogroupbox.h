#pragma once

#include <QGroupBox>

class NWMacroAction;

// A group box that takes a library macro dropped onto it and reports it with
// macroDropped; it outlines itself while such a drag hovers over it.
class QtMacroGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit QtMacroGroupBox(QWidget *parent = nullptr);
    explicit QtMacroGroupBox(const QString &title, QWidget *parent = nullptr);

    void setDragHovering(bool hovering);
    bool isDragHovering() const { return dragHovering; }

signals:
    void macroDropped(NWMacroAction *macro);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool dragHovering = false;
};
