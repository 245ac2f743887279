#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QPoint>
#include <QPointer>

class QMimeData;

// A popup menu whose entries can be dragged out and dropped elsewhere. An
// entry's data travels under the item MIME type: a string list as its
// strings joined with line feeds, anything else as its string form, in
// UTF-8.
class QtDraggableItemMenu : public QMenu
{
    Q_OBJECT
public:
    explicit QtDraggableItemMenu(QWidget *parent = nullptr);
    QtDraggableItemMenu(const QString &title, QWidget *parent = nullptr);

    void setItemMimeType(const QString &type) { m_itemMimeType = type; }
    QString itemMimeType() const { return m_itemMimeType; }
    // Hides the menu and drags the pressed entry 20 ms later.
    void startDrag();

    // What dragging the entry carries: its text as plain text and its data
    // under the item MIME type.
    QMimeData *mimeDataForItem(const QAction *item) const;

    static QByteArray convertFromStringList(const QStringList &list);
    // Up to the first NUL byte, split at every line feed (empty parts kept).
    static QStringList convertToStringList(const QByteArray &data);

    // Delay before a drag starts once the menu is hidden.
    static constexpr int dragStartDelayMs = 20;

public slots:
    void actuallyStartDrag();
    void onAboutToShow();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void initialize();

    QPoint m_pressPosition;
    QPointer<QAction> m_pressedItem;
    bool m_mousePressed = false;
    bool m_dragStarted = false;
    QString m_itemMimeType;
    QElapsedTimer m_shownTimer;
};
