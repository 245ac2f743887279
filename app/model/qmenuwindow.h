#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>

class NWMenu;

// The top-level, frameless window of one menu. A project creates one per menu
// and deletes it itself. This base keeps the invocation state and records the
// requests it gets; the menu presentation derives the drawn radial and
// rectangular windows from it.
class QMenuWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QMenuWindow(NWMenu *menu);
    ~QMenuWindow() override;

    NWMenu *menu() const { return m_menu; }

    virtual bool isInvoked() const { return invoked; }
    virtual bool isPersistentlyInvoked() const { return invoked && persistent; }
    virtual bool isInPositionMode() const { return invoked && positionMode; }

    virtual void invoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void persistentInvoke(bool force, QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void uninvoke(QPointer<QMenuWindow> triggeringMenuWindow);
    virtual void toggle(QPointer<QMenuWindow> triggeringMenuWindow);

    // The requests received, e.g. "invoke force=0 trigger=B".
    QStringList requests() const { return recordedRequests; }
    void setPositionMode(bool value) { positionMode = value; }

    // Makes the window of a menu; the presentation installs the factory that
    // chooses the radial or rectangular window by the menu's shape.
    using Factory = std::function<QMenuWindow *(NWMenu *menu)>;
    static void setFactory(const Factory &factory);
    static QMenuWindow *create(NWMenu *menu);

signals:
    void wasInvoked(bool persistent);
    void willBecomeHidden();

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
