#pragma once

#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class NWMenu;
class QMenuWindowImpl;
class QPropertyAnimation;
class QTimer;

// The small round window that stands for a menu while its window is closed:
// a click opens the menu (after an optional macro), a press-and-hold or an
// Option-press drags it. Everything it shows comes from the menu's desktop
// icon settings.
class QtMenuWindowDesktopIcon : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    Q_PROPERTY(double windowFade READ windowFade WRITE setWindowFade NOTIFY windowFadeChanged)
    Q_PROPERTY(double movingFade READ movingFade WRITE setMovingFade NOTIFY movingFadeChanged)
public:
    QtMenuWindowDesktopIcon(QMenuWindowImpl *menuWindow, NWMenu *menu);
    ~QtMenuWindowDesktopIcon() override;

    // Makes the menu windows create their icons with this class.
    static void install();

    QSize sizeHint() const override;

    virtual bool pressed() const { return m_pressed; }
    virtual void setPressed(bool value);
    virtual double windowFade() const { return m_windowFade; }
    virtual void setWindowFade(double value);
    virtual double movingFade() const { return m_movingFade; }
    virtual void setMovingFade(double value);

    Q_INVOKABLE void invoke();
    Q_INVOKABLE void uninvoke();
    bool shouldBeInvoked() const;
    bool isApplicationAssociationConnected() const { return m_applicationAssociationConnected; }
    bool isIconInvoked() const { return m_invoked; }
    bool isMoving() const { return m_moving; }
    bool isPreviewMode() const { return m_previewMode; }
    bool isRepositionMode() const { return m_repositionMode; }
    void setPreviewMode(bool on);
    void setRepositionMode(bool on);

    int effectivePositionType() const;
    // The menu's desktop icon position; "same as menu" of a menu placed at
    // the mouse reads as the top-left corner.
    static int effectivePositionTypeOfMenu(const NWMenu *menu);
    QRect calculateDisplayRect() const;
    QPoint calculatePosition(const QRect &displayRect) const;
    QPoint menuWindowPosition() const;
    QPoint constrainDesktopIconPositionToInsideOfRect(QPoint point, const QRect &rect) const;

    // Painting.
    static void initializeIcons();
    void paintQuintaroIcon(QPainter &painter, const QRectF &rect, const QColor &color);
    void paintIcon(QPainter &painter, const QRect &rect, const QColor &color);
    static QPixmap createIconOutline(const QPixmap &image, const QRect &iconRect, const QRect &targetRect, int border);
    void paintLabel(QPainter &painter, const QRectF &rect, const QColor &color);
    QFont fontAdjustedForForLabelAndIconRect(const QString &label, const QRectF &rect);
    void paintMoveIcon(QPainter &painter, const QRectF &rect);
    // The icon rectangle inside a window of that size.
    static QRect iconRectForSize(const QSize &size);
    int macroExecutionId() const { return m_macroExecutionId; }

    static QPixmap *moveButtonIcon;
    static QPixmap *moveButtonIconRetina;

signals:
    void pressedChanged();
    void pressedChangedToValue(bool oldValue, bool newValue);
    void windowFadeChanged();
    void windowFadeChangedToValue(double oldValue, double newValue);
    void movingFadeChanged();
    void movingFadeChangedToValue(double oldValue, double newValue);
    void invoked();
    void uninvoked();
    void repositioned(QPoint pos);

public slots:
    void setup();
    void setupLater();
    void moveToPosition();
    void moveToPositionLater();
    void setWindowSize();
    void beginMoving();
    void onFrontApplicationChanged(QString appId, bool active);
    // The associated application quitting is checked as an activation: no
    // other application need become frontmost after it.
    void onRunningApplicationChanged(QString appId, bool running);
    void onIconChanged();
    void onMacroActionFinished(int executionId, int endStatus);
    void onMenuWindowMoved();
    void resetCachedLabelFont();

public:
    void endMoving();
    void onEnter();
    void onExit();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupApplicationAssociation();
    void setFixedIconSize();
    void invokeMenuWindow();
    void startFadeAnimation(QPointer<QPropertyAnimation> &slot, double from, double to, const char *property,
                            const std::function<void()> &completion);
    void startDeferred(bool isSetup);
    void hideAfterFade();

    QPointer<QMenuWindowImpl> m_menuWindow;
    QPointer<NWMenu> m_menu;
    bool m_pressed = false;
    double m_windowFade = 0.0;
    double m_movingFade = 0.0;
    QPointer<QPropertyAnimation> m_windowFadeAnimation;
    QPointer<QPropertyAnimation> m_movingFadeAnimation;
    bool m_mouseDown = false;
    bool m_pointerInside = false;
    bool m_moving = false;
    QPoint m_moveStartPosition;
    QPoint m_moveStartMouseLocation;
    QTimer *m_pressAndHoldTimer;
    bool m_previewMode = false;
    bool m_invoked = false;
    bool m_repositionMode = false;
    // Connected to the workspace's front and running applications.
    bool m_applicationAssociationConnected = false;
    QMetaObject::Connection m_frontAppConnection;
    QMetaObject::Connection m_runningAppConnection;
    QVariant m_cachedLabelFont;
    QPixmap m_cachedOutline;
    int m_macroExecutionId = -1;
    QPointer<QTimer> m_deferredTimer;
    QMetaObject::Connection m_hiddenConnection;
    QMetaObject::Connection m_chainHiddenConnection;
    QMetaObject::Connection m_visibleConnection;
};
