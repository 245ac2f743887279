#pragma once

#include <QKeySequence>
#include <QObject>

class QxtGlobalShortcut;

template <typename PUB>
class QxtPrivate
{
public:
    virtual ~QxtPrivate() = default;
    void QXT_setPublic(PUB *pub) { qxt_p_ptr = pub; }

protected:
    PUB &qxt_p() { return *qxt_p_ptr; }

private:
    PUB *qxt_p_ptr = nullptr;
};

class QxtGlobalShortcutPrivate : public QxtPrivate<QxtGlobalShortcut>
{
public:
    bool enabled = true;
    Qt::Key key = Qt::Key(0);
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    bool keypad = false;
    // What was handed to the system when the shortcut was set.
    quint32 nativeKey = 0;
    quint32 nativeMods = 0;

    bool setShortcut(const QKeySequence &shortcut);
    bool unsetShortcut();
};

// One system-wide hot key: `activated` is emitted when it is pressed while
// the object is enabled, whichever application has the focus. Main thread
// only.
class QxtGlobalShortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)
public:
    explicit QxtGlobalShortcut(QObject *parent = nullptr);
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const;
    // True when the system took the hot key.
    bool setShortcut(const QKeySequence &shortcut);
    bool isEnabled() const;

    // The Carbon key code of a key (0 when the layout has none) and the
    // Carbon modifiers.
    static quint32 nativeKeycode(Qt::Key key, bool keypad);
    static quint32 nativeModifiers(Qt::KeyboardModifiers modifiers);
    // The ids given to registrations so far: the last one.
    static quint32 lastHotKeyId();
    // Whether setShortcut would take the shortcut now: one of this
    // program's shortcuts is taken; otherwise the system is asked with a
    // probe that is given back at once and logs nothing.
    static bool isAvailable(const QKeySequence &shortcut);

public slots:
    void setEnabled(bool enabled = true);
    void setDisabled(bool disabled = true);

signals:
    void activated();

private:
    friend class QxtGlobalShortcutPrivate;
    QxtGlobalShortcutPrivate d;
};
