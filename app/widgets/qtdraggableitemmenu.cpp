/*
 * Turns a press and a long enough move on a menu entry into a drag and drop. mousePressEvent notes
 * the entry and position, mouseMoveEvent measures the distance, hides the menu and starts a timer,
 * and actuallyStartDrag runs the drag when it fires. A drag that no target accepts brings the menu
 * back. The static converters define how string lists travel in the payload.
 */
#include "qtdraggableitemmenu.h"

#include <QApplication>
#include <QDebug>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

namespace {
// Moves with the button held that arrive this soon after the menu appeared
// belong to the press that opened it.
constexpr qint64 openingPressMs = 99;
} // namespace

QtDraggableItemMenu::QtDraggableItemMenu(QWidget *parent)
    : QMenu(parent)
{
    initialize();
}

QtDraggableItemMenu::QtDraggableItemMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent)
{
    initialize();
}

void QtDraggableItemMenu::initialize()
{
    m_mousePressed = false;
    m_dragStarted = false;
    m_pressedItem = nullptr;
    connect(this, &QMenu::aboutToShow, this, &QtDraggableItemMenu::onAboutToShow);
}

void QtDraggableItemMenu::onAboutToShow()
{
    m_shownTimer.restart();
}

void QtDraggableItemMenu::startDrag()
{
    if (!m_pressedItem)
        return;
    hide();
    // Going through a timer returns control to the event loop, which can take the menu off the
    // screen before the drag begins.
    QTimer::singleShot(dragStartDelayMs, this, &QtDraggableItemMenu::actuallyStartDrag);
}

void QtDraggableItemMenu::mousePressEvent(QMouseEvent *event)
{
    m_dragStarted = false;
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->pos();
        m_mousePressed = true;
        // This is null when the press hits no entry; a later move then starts no drag.
        m_pressedItem = activeAction();
    }
    QMenu::mousePressEvent(event);
}

void QtDraggableItemMenu::mouseReleaseEvent(QMouseEvent *event)
{
    m_mousePressed = false;
    QMenu::mouseReleaseEvent(event);
}

void QtDraggableItemMenu::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QMenu::mouseMoveEvent(event);
        return;
    }
    if (!m_mousePressed) {
        // The button went down outside, on whatever opened the menu.
        if (m_shownTimer.isValid() && m_shownTimer.elapsed() <= openingPressMs) {
            event->ignore();
            return;
        }
        QMenu::mouseMoveEvent(event);
        return;
    }
    const int distance = (event->pos() - m_pressPosition).manhattanLength();
    // With a drag distance of 10, a move of 6 across and 4 down just reaches it. m_dragStarted
    // stays set until the next press, so one press starts at most one drag.
    if (distance >= QApplication::startDragDistance() && !m_dragStarted) {
        m_dragStarted = true;
        if (m_pressedItem) {
            hide();
            QTimer::singleShot(dragStartDelayMs, this, &QtDraggableItemMenu::actuallyStartDrag);
        }
        return;
    }
    QMenu::mouseMoveEvent(event);
}

void QtDraggableItemMenu::actuallyStartDrag()
{
    // The QPointer turns null if the action was deleted during the delay.
    if (!m_pressedItem)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataForItem(m_pressedItem));
    const Qt::DropAction result = drag->exec(Qt::CopyAction);
    // The drag takes the button's release, so mouseReleaseEvent can't be relied on to clear this.
    m_mousePressed = false;
    if (result == Qt::IgnoreAction)
        QTimer::singleShot(0, this, [this] { show(); });
}

QMimeData *QtDraggableItemMenu::mimeDataForItem(const QAction *item) const
{
    auto *mimeData = new QMimeData;
    mimeData->setText(item->text());
    const QVariant data = item->data();
    // Data that has no string form gives an empty payload under the item MIME type.
    if (data.userType() == QMetaType::QStringList)
        mimeData->setData(m_itemMimeType, convertFromStringList(data.toStringList()));
    else
        mimeData->setData(m_itemMimeType, data.toString().toUtf8());
    return mimeData;
}

QByteArray QtDraggableItemMenu::convertFromStringList(const QStringList &list)
{
    // Shared by all menus: after the first warning, lists are no longer searched.
    static bool warned = false;
    if (!warned) {
        for (const QString &text : list) {
            if (text.contains(QLatin1Char('\n'))) {
                qWarning() << "Warning: string list from draggable menu item contains newline character... will not "
                              "properly convert to byte array!";
                warned = true;
                break;
            }
        }
    }
    return list.join(QLatin1Char('\n')).toUtf8();
}

// The strings "a" and "b" travel as a, line feed, b and come back as two. An empty payload comes
// back as one empty string, not as an empty list.
QStringList QtDraggableItemMenu::convertToStringList(const QByteArray &data)
{
    const int end = data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? data : data.left(end)).split(QLatin1Char('\n'));
}
