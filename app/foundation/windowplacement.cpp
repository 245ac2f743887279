#include "windowplacement.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QRect frameWithinArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(area.size()));
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
    return placed;
}

namespace {

// The window manager places a window once it is mapped: moves and resizes
// until it has framed the window, and for this time after showing, are its
// own, later ones the user's.
constexpr int placementMs = 1500;

// The decorations around a window: its own once it has been framed, else
// those of another framed window of the program (one window manager frames
// them alike).
QMargins frameMargins(const QWidget *window)
{
    const auto margins = [](const QWidget *widget) {
        const QRect frame = widget->frameGeometry();
        const QRect client = widget->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    };
    if (window->isVisible() && window->frameGeometry() != window->geometry())
        return margins(window);
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && other->isWindow() && other->frameGeometry() != other->geometry())
            return margins(other);
    }
    return {};
}

QScreen *screenOf(const QWidget *window)
{
    const QPoint centre = window->geometry().center();
    if (window->testAttribute(Qt::WA_Moved) || window->isVisible()) {
        if (QScreen *screen = QGuiApplication::screenAt(centre))
            return screen;
    }
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

class ScreenKeeper : public QObject
{
public:
    static constexpr const char *name = "windowScreenKeeper";

    explicit ScreenKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QLatin1String(name));
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        connect(&m_check, &QTimer::timeout, this, [this] { moveFrameInside(); });
        window->installEventFilter(this);
        if (window->isVisible()) {
            m_shown.start();
            m_check.start();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Before the window is mapped: the size the window manager sees
            // is already one that fits. Where the program put the window
            // (restored geometries are put on a screen by Qt) it stays.
            limitSize();
            m_placedByProgram = m_window->testAttribute(Qt::WA_Moved);
            m_framed = false;
            m_shown.start();
            m_check.start();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible() && m_shown.isValid() && (!m_framed || m_shown.elapsed() < placementMs))
                m_check.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QRect area() const
    {
        const QScreen *screen = screenOf(m_window);
        return screen ? screen->availableGeometry() : QRect();
    }

    void limitSize()
    {
        const QRect available = area();
        if (available.isEmpty() || m_window->isMaximized() || m_window->isFullScreen())
            return;
        const QMargins margins = frameMargins(m_window);
        const QSize room = available.marginsRemoved(margins).size();
        if (m_window->minimumWidth() > room.width() || m_window->minimumHeight() > room.height())
            m_window->setMinimumSize(m_window->minimumSize().boundedTo(room));
        if (m_window->width() > room.width() || m_window->height() > room.height())
            m_window->resize(m_window->size().boundedTo(room));
    }

    // Where the window manager placed the window.
    void moveFrameInside()
    {
        if (!m_window || !m_window->isVisible() || m_window->isMaximized() || m_window->isFullScreen()
            || m_placedByProgram)
            return;
        const QRect available = area();
        const QRect frame = m_window->frameGeometry();
        m_framed = m_framed || frame != m_window->geometry();
        const QRect placed = frameWithinArea(frame, available);
        if (placed == frame)
            return;
        if (placed.size() != frame.size())
            m_window->resize(m_window->size() - (frame.size() - placed.size()));
        if (placed.topLeft() != frame.topLeft())
            m_window->move(placed.topLeft());
    }

    QPointer<QWidget> m_window;
    QTimer m_check;
    QElapsedTimer m_shown;
    bool m_placedByProgram = false;
    bool m_framed = false;
};

} // namespace

void keepWithinScreen(QWidget *window)
{
    if (window && !window->findChild<QObject *>(QLatin1String(ScreenKeeper::name), Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
}
