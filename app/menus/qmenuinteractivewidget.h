#pragma once

#include "qmenuwidget.h"

#include <QBoxLayout>
#include <QVariant>

#include <functional>

class NWMacroAction;
class QDropEvent;
class QMimeData;

// The menu editor's live, clickable picture of a menu: reports pressed
// buttons, drags a button onto another to move or copy it, and takes library
// macros dropped onto a button.
class QMenuInteractiveWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *buttonIndexMimeType = "application/quintaro-button-index";

    explicit QMenuInteractiveWidget(QWidget *parent = nullptr);
    QMenuInteractiveWidget(NWMenu *menu, QWidget *parent);

    // Finds a library macro in drag data; the macro library's model installs
    // it. Without one, drops of macros are refused.
    using MacroDecoder = std::function<NWMacroAction *(const QMimeData *)>;
    static void setMacroDecoder(const MacroDecoder &decoder);
    // The object a drag started from (QDropEvent::source() unless replaced,
    // as tests do where the platform has no drags). Button drags are taken
    // only from this widget itself.
    using DragSourceReader = std::function<QObject *(const QDropEvent *)>;
    static void setDragSourceReader(const DragSourceReader &reader);

    void setMenuData(NWMenu *menu);
    void updateMenuWidget();
    void updateMenuWidgetSize();
    void setBackgroundBrush(const QBrush &brush);
    void setDrawStyle(QMenuWidget::DrawStyle style);
    int selectedButtonIndex() const;
    void setSelectedButtonIndex(int index);
    QColor getButtonColor(int index, bool selected) const;
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void maybeDeleteMenuWidget();

    QMenuWidget *menuWidget() const { return m_widget; }

signals:
    void buttonPressed(int buttonIndex);
    void buttonMoved(int draggedButton, int droppedOntoButton);
    void buttonCopied(int draggedButton, int droppedOntoButton);
    void macroDropped(NWMacroAction *macro, int droppedOntoButton);

public slots:
    void setNumbersVisible(bool visible);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool hasMenuAndWidget() const;
    NWMacroAction *macroIn(const QMimeData *data) const;
    bool isOwnButtonDrag(const QDropEvent *event) const;
    void dropButton(QDropEvent *event, int target);

    NWMenu *m_menu = nullptr;
    QMenuWidget *m_widget = nullptr;
    QBoxLayout *m_layout;
    QVariant m_pressPosition;
    int m_pressedButtonIndex = -1;
    QMenuWidget::DrawStyle m_drawStyle = QMenuWidget::WindowDrawStyle;
    QBrush m_backgroundBrush;
    int m_currentShape = -1;
    bool m_readOnly = false;
};
