/*
 * Hosts one child widget that draws the menu, and turns mouse and drag events into signals that
 * carry button indexes; the menu itself is not changed here. The child is replaced when the menu's
 * shape changes fundamentally, and the background brush and draw style are stored here so that a
 * new child gets them too. A press records a position and a button, a later move starts a drag
 * from that record, and the drag data carries the button's index to the drop. The drag handlers
 * each identify the data anew, first as a button of this same widget, then as a macro.
 */
#include "qmenuinteractivewidget.h"

#include "nwmenu.h"
#include "nwmenuitem.h"
#include "qradialmenuwidget.h"
#include "qrectangularmenuwidget.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <cmath>

namespace {

QMenuInteractiveWidget::MacroDecoder &macroDecoder()
{
    // Empty until a decoder is installed, and shared by all these widgets. macroIn() tests it
    // first, because calling an empty std::function throws.
    static QMenuInteractiveWidget::MacroDecoder decoder;
    return decoder;
}

QMenuInteractiveWidget::DragSourceReader &dragSourceReader()
{
    static QMenuInteractiveWidget::DragSourceReader reader;
    return reader;
}

} // namespace

QMenuInteractiveWidget::QMenuInteractiveWidget(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    // Event handlers pass their own coordinates to the child without mapping them, so the child
    // has to start at this widget's origin.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setAcceptDrops(true);
}

QMenuInteractiveWidget::QMenuInteractiveWidget(NWMenu *menu, QWidget *parent)
    : QMenuInteractiveWidget(parent)
{
    setMenuData(menu);
}

void QMenuInteractiveWidget::setMacroDecoder(const MacroDecoder &decoder)
{
    macroDecoder() = decoder;
}

void QMenuInteractiveWidget::setDragSourceReader(const DragSourceReader &reader)
{
    dragSourceReader() = reader;
}

void QMenuInteractiveWidget::setMenuData(NWMenu *menu)
{
    // The menu is borrowed, not owned: it must stay alive until another one or null is set.
    m_menu = menu;
    if (menu)
        updateMenuWidget();
    else
        maybeDeleteMenuWidget();
}

void QMenuInteractiveWidget::maybeDeleteMenuWidget()
{
    // Does nothing harmful when there is no child. The child is deleted at once, so this must not
    // be called from the child's own code.
    if (m_widget) {
        m_layout->removeWidget(m_widget);
        delete m_widget;
        m_widget = nullptr;
    }
    // -1 stands for no child and makes updateMenuWidget() build a new one.
    m_currentShape = -1;
}

void QMenuInteractiveWidget::updateMenuWidget()
{
    if (!m_menu)
        return;
    const int shape = m_menu->menuShape();
    // While the shape stays fundamentally the same, the child is kept and just given the menu
    // again.
    if (m_widget && m_currentShape != -1 && !NWMenu::differentFundamentalMenuShapes(shape, m_currentShape)) {
        m_widget->setMenuData(m_menu);
        m_widget->updateMenuWidgetSize();
        m_widget->update();
        m_currentShape = shape;
        return;
    }
    maybeDeleteMenuWidget();
    if (shape == NWMenu::RectangularShape)
        m_widget = new QRectangularMenuWidget(m_menu, this);
    else
        m_widget = new QRadialMenuWidget(m_menu, this);
    m_layout->addWidget(m_widget);
    // A new child starts from its defaults. Brush and style are restored from the copies kept
    // here, but the selection and the visibility of numbers are not stored, so callers set those
    // again.
    m_widget->setBackgroundBrush(m_backgroundBrush);
    m_widget->setDrawStyle(m_drawStyle);
    m_widget->setToolTipsEnabled(true);
    m_currentShape = shape;
}

void QMenuInteractiveWidget::updateMenuWidgetSize()
{
    if (!m_widget)
        return;
    m_widget->updateMenuWidgetSize();
    m_widget->update();
}

void QMenuInteractiveWidget::setBackgroundBrush(const QBrush &brush)
{
    m_backgroundBrush = brush;
    if (m_widget)
        m_widget->setBackgroundBrush(brush);
}

void QMenuInteractiveWidget::setDrawStyle(QMenuWidget::DrawStyle style)
{
    m_drawStyle = style;
    if (m_widget)
        m_widget->setDrawStyle(style);
}

int QMenuInteractiveWidget::selectedButtonIndex() const
{
    return m_widget ? m_widget->selectedButtonIndex() : QMenuWidget::noButton;
}

void QMenuInteractiveWidget::setSelectedButtonIndex(int index)
{
    if (m_widget)
        m_widget->setSelectedButtonIndex(index);
}

QColor QMenuInteractiveWidget::getButtonColor(int index, bool selected) const
{
    return m_widget ? m_widget->getButtonColor(index, selected) : QColor();
}

void QMenuInteractiveWidget::setNumbersVisible(bool visible)
{
    if (!m_widget)
        return;
    m_widget->setNumbersVisible(visible);
    m_widget->update();
}

bool QMenuInteractiveWidget::hasMenuAndWidget() const
{
    return m_menu && m_widget;
}

NWMacroAction *QMenuInteractiveWidget::macroIn(const QMimeData *data) const
{
    // One drag can call the decoder many times, on entering, on moves and on the drop, so it
    // should be quick and free of side effects.
    return macroDecoder() ? macroDecoder()(data) : nullptr;
}

// The button numbers of another menu's drag mean nothing here.
bool QMenuInteractiveWidget::isOwnButtonDrag(const QDropEvent *event) const
{
    if (!event->mimeData()->hasFormat(QLatin1String(buttonIndexMimeType)))
        return false;
    // For a drag from another application source() is null, which never equals this widget.
    const QObject *source = dragSourceReader() ? dragSourceReader()(event) : event->source();
    return source == this;
}

void QMenuInteractiveWidget::mousePressEvent(QMouseEvent *event)
{
    if (!hasMenuAndWidget() || !(event->buttons() & Qt::LeftButton)) {
        // Ignoring the event passes it on to the parent widget.
        event->ignore();
        return;
    }
    const QPoint point = event->localPos().toPoint();
    m_pressPosition = point;
    m_pressedButtonIndex = m_widget->buttonIndexAtPoint(point);
    // Also sent when the press hits no button, with the index that the child returned.
    emit buttonPressed(m_pressedButtonIndex);
    event->accept();
}

void QMenuInteractiveWidget::mouseMoveEvent(QMouseEvent *event)
{
    // A valid press position means that a press is waiting to become a drag. The button is checked
    // against the count again, as the menu can have changed since the press.
    if (!hasMenuAndWidget() || !(event->buttons() & Qt::LeftButton) || !m_pressPosition.isValid()
        || m_pressedButtonIndex < 0 || m_pressedButtonIndex >= m_menu->buttonCount()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_readOnly)
        return;
    const QPointF offset = event->localPos() - QPointF(m_pressPosition.toPoint());
    // Small movements still count as a click: (12, 16) is exactly 20 pixels and starts nothing,
    // while (15, 15) is about 21.2 and starts a drag.
    if (std::hypot(offset.x(), offset.y()) <= 20)
        return;
    // value() gives null when the list of items is shorter than the index, and the drag then has
    // an empty text and no icon.
    NWMenuItem *item = m_menu->menuItems().value(m_pressedButtonIndex);
    auto *data = new QMimeData;
    data->setText(item ? item->label() : QString());
    data->setData(QLatin1String(buttonIndexMimeType), QByteArray::number(m_pressedButtonIndex));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (item && item->hasIcon()) {
        drag->setPixmap(item->scaledIcon(QSize(40, 40)));
        // The middle of the 40 x 40 icon is held under the pointer.
        drag->setHotSpot(QPoint(20, 20));
    }
    // Cleared before exec(), which runs an event loop of its own: further moves would otherwise
    // start a second drag from the same press.
    m_pressPosition = QVariant();
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void QMenuInteractiveWidget::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (hasMenuAndWidget() && (isOwnButtonDrag(event) || macroIn(data)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QMenuInteractiveWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!hasMenuAndWidget()) {
        event->ignore();
        return;
    }
    const QMimeData *data = event->mimeData();
    const int target = m_widget->buttonIndexAtPoint(event->posF().toPoint());
    if (isOwnButtonDrag(event)) {
        const int source = data->data(QLatin1String(buttonIndexMimeType)).toInt();
        // A button cannot be dropped on itself or beside the buttons, so nothing is highlighted
        // there.
        if (target < 0 || target == source) {
            m_widget->setHighlightedButton(QMenuWidget::noButton);
            event->ignore();
            return;
        }
        m_widget->setHighlightedButton(target);
        event->acceptProposedAction();
    } else if (macroIn(data)) {
        // A macro is accepted over the whole widget, even where the target is negative, so
        // receivers of macroDropped() have to handle such an index.
        m_widget->setHighlightedButton(target);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void QMenuInteractiveWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (!hasMenuAndWidget()) {
        event->ignore();
        return;
    }
    m_widget->setHighlightedButton(QMenuWidget::noButton);
    event->accept();
}

void QMenuInteractiveWidget::dropEvent(QDropEvent *event)
{
    if (!hasMenuAndWidget()) {
        event->ignore();
        return;
    }
    // Qt sends no leave event after a drop, so the highlight is removed here, before it is known
    // whether the data is accepted.
    m_widget->setHighlightedButton(QMenuWidget::noButton);
    const bool ownButton = isOwnButtonDrag(event);
    NWMacroAction *macro = ownButton ? nullptr : macroIn(event->mimeData());
    if (!ownButton && !macro) {
        event->ignore();
        return;
    }
    // This also sets the drop action, which dropButton() reads to tell a move from a copy.
    event->acceptProposedAction();
    const int target = m_widget->buttonIndexAtPoint(event->posF().toPoint());
    if (ownButton)
        dropButton(event, target);
    else
        emit macroDropped(macro, target);
}

void QMenuInteractiveWidget::dropButton(QDropEvent *event, int target)
{
    bool ok = false;
    const int source = event->mimeData()->data(QLatin1String(buttonIndexMimeType)).toInt(&ok);
    const int count = m_menu->buttonCount();
    // The index arrives as text and the menu can have changed during the drag, so both ends are
    // checked against the present count. With 8 buttons, 0 to 7 pass and 8 does not.
    if (!ok || source == target || source < 0 || target < 0 || source >= count || target >= count)
        return;
    if (event->dropAction() == Qt::MoveAction)
        emit buttonMoved(source, target);
    else
        emit buttonCopied(source, target);
}
