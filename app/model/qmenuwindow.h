#pragma once

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class NWMenu;

// The point-in-menu test of a menu window, in screen coordinates. A window
// hands out a snapshot that stays valid and unchanged while the caller holds
// it, on any thread.
class QMenuWindowBounds
{
public:
    virtual ~QMenuWindowBounds();
    virtual bool contains(const QPoint &point) const = 0;
};

// The top-level, frameless window of one menu as the project and the rest of
// the application see it. A project creates one per menu and deletes it
// itself. The menu presentation installs a factory that makes the drawn
// radial and rectangular windows (on QMenuWindowImpl), which override every
// operation here; this base stands in for them where no presentation is
// installed (the model's own tests): it keeps the invocation state and
// records the requests.
class QMenuWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QMenuWindow(NWMenu *menu);
    ~QMenuWindow() override;

    NWMenu *menu() const;

    // Invoked: shown or fading in. Safe to ask from any thread.
    virtual bool isInvoked() const { return invoked; }
    virtual bool isPersistentlyInvoked() const { return invoked && persistent; }
    virtual bool isInPositionMode() const { return invoked && positionMode; }

    // Where the menu lies on screen; the platform's click and gesture monitors
    // ask it from their own threads. The stand-in contains no point.
    virtual std::shared_ptr<const QMenuWindowBounds> boundingArea() const;

    // The requests received, e.g. "invoke force trigger=B".
    QStringList requests() const { return recordedRequests; }
    void setPositionMode(bool value) { positionMode = value; }

    // Makes the window of a menu; the presentation installs the factory that
    // chooses the radial or rectangular window by the menu's shape.
    using Factory = std::function<QMenuWindow *(NWMenu *menu)>;
    static void setFactory(const Factory &factory);
    static QMenuWindow *create(NWMenu *menu);

public slots:
    virtual void invoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void persistentInvoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void uninvoke(QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void toggle(QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void persistentToggle(QPointer<QMenuWindow> triggeringMenuWindow);
    void toggle();
    void persistentToggle();
    // The menu editor drags a shown menu to choose its offset.
    virtual void beginPositionMode(bool referenceMode);
    virtual void endPositionMode();

signals:
    void wasInvoked(bool persistent);
    void willBecomeVisible();
    void willBecomeHidden();
    void becameHidden();
    // This window and every submenu opened below it are hidden.
    void menuChainBecameHidden();
    void moved(QPoint newPosition);
    void repositioned(QPoint newOffset);

private:
    void record(const QString &request, bool force, const QPointer<QMenuWindow> &trigger);
    void show(bool persistentInvocation, bool force, const QPointer<QMenuWindow> &trigger);

    QPointer<NWMenu> m_menu;
    QStringList recordedRequests;
    // Read from other threads through the project's visible-window list.
    std::atomic<bool> invoked{false};
    std::atomic<bool> persistent{false};
    std::atomic<bool> positionMode{false};
};
Q_DECLARE_METATYPE(QMenuWindow *)
