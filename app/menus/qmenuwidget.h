#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QVector2D>
#include <QWidget>

class NWMenu;
class NWMenuItem;
class QPropertyAnimation;

// The widget that draws a menu and answers which button lies under a point,
// inside a menu window or the menu editor's preview. It owns what every menu
// drawing shares: the fades of the whole menu and of the move-mode
// indicator, the position-mode overlay, the selected and highlighted button,
// button colours, text colours and fonts, tool tips, the drawing scale, and
// the off-screen pass into which the subclass paints.
//
// A subclass that tells which parts of the menu changed keeps the off-screen
// surface while the widget is shown and has it brought up to date only there.
class QMenuWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double fadeAlpha READ getFadeAlpha WRITE setFadeAlpha)
    Q_PROPERTY(double moveModeFade READ getMoveModeFade WRITE setMoveModeFade NOTIFY moveModeFadeChanged)
public:
    enum DrawStyle {
        WindowDrawStyle = 0,  // inside a menu window
        PreviewDrawStyle = 1, // in the editor's preview, which sizes and places the shape itself
    };

    // Button indexes besides 0 .. buttonCount() - 1.
    static constexpr int noButton = -1;
    static constexpr int centerButton = -2;

    explicit QMenuWidget(QWidget *parent = nullptr);
    QMenuWidget(NWMenu *menu, QWidget *parent);
    ~QMenuWidget() override;

    NWMenu *menuData() const;
    void setMenuData(NWMenu *newMenu);

    // 0 .. buttonCount() - 1, noButton, or centerButton of a radial menu.
    virtual int buttonIndexAtPoint(const QPoint &point) const = 0;
    // Recomputes the minimum size from the menu (preview style).
    virtual void updateMenuWidgetSize() = 0;
    // The part of the widget that shows the menu.
    virtual QRect visibleRect() const;
    virtual bool usesPrimaryColorForButtonIndex(int index) const = 0;
    virtual double getMoveModeFade() const { return moveModeFade; }
    // Emits both change signals even when the value stays.
    virtual void setMoveModeFade(double value);

    int selectedButtonIndex() const { return selectedButton; }
    void setSelectedButtonIndex(int index);
    int highlightedButtonIndex() const { return highlightedButton; }
    void setHighlightedButton(int index);
    void setBackgroundBrush(const QBrush &brush) { backgroundBrush = brush; }
    bool numbersVisible() const { return showNumbers; }
    void setNumbersVisible(bool visible) { showNumbers = visible; }
    DrawStyle drawStyle() const { return style; }
    void setDrawStyle(DrawStyle newStyle);
    void setPositionMode(bool on, bool referenceMode);
    bool isInPositionMode() const { return inPositionMode; }
    bool isInPositionReferenceMode() const { return inPositionReferenceMode; }
    void setToolTipsEnabled(bool enabled) { toolTipsEnabled = enabled; }
    QVector2D scale() const { return drawingScale; }
    void setScale(const QVector2D &newScale) { drawingScale = newScale; }

    // Fades of the whole menu: 0 -> 1 and 1 -> 0 over the fade time, each from
    // its fixed start; a new fade stops the running one without its signal.
    void fadeIn();
    void fadeOut();
    // Fade alpha 0 without a repaint.
    void becomeInvisible() { fadeAlpha = 0.0; }
    double getFadeAlpha() const { return fadeAlpha; }
    void setFadeAlpha(double alpha);

    void displayMoveModeIndicator(bool animated);
    void hideMoveModeIndicator(bool animated);

    QColor getButtonColor(int index, bool selected) const;
    QColor getButtonTextColor(int index, const QColor &buttonColor) const;
    QFont getButtonFont(const NWMenuItem *item) const;
    void determineToolTip();

    // The off-screen surface of the last paint of a fading menu, of one over
    // a background of its own, or of one whose subclass keeps it; kept while
    // the widget is shown.
    const QImage &paintBuffer() const { return buffer; }

    // Forgets what painting keeps between paints (laid-out labels, the
    // surface's contents) and asks for a repaint that draws everything anew.
    virtual void invalidatePaintCache();

signals:
    void fadeInCompleted();
    void fadeOutCompleted();
    void moveModeFadeChanged();
    void moveModeFadeChangedToValue(double oldValue, double newValue);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Paints the buttons on a cleared surface, in the source composition
    // mode with a transparent pen and brush.
    virtual void paintMenu(QPainter &painter) = 0;

    // The button at `index`, or null.
    NWMenuItem *menuItem(int index) const;
    // getButtonColor for a caller that knows whether the button shows a
    // submenu indicator, which takes a look-up of its action.
    QColor getButtonColor(int index, bool selected, bool submenuIndicator) const;

    // Whether the surface is kept for an opaque menu over a clear background
    // too, which pays where changedRegion tells small changes apart.
    virtual bool keepsSurface() const { return false; }
    // Within paintMenu: whether the surface is painted whole, and whether
    // the part painted reaches anything of `bounds`. Drawing that the paint
    // does not reach may be skipped.
    bool paintsEverything() const { return exposesEverything; }
    bool isExposed(const QRectF &bounds) const;
    // The pixels whose drawing depends on the button's selected or
    // highlighted state; the whole widget unless the subclass can tell.
    virtual QRegion buttonRegion(int index);
    // Called before the kept surface is brought up to date: records what the
    // menu will look like and returns the region that looks different from
    // what the surface holds. With `everything` set (the surface holds
    // nothing usable) it only records. The base class reports the whole
    // widget.
    virtual QRegion changedRegion(bool everything);

private slots:
    void fadeInAnimationCompleted();
    void fadeOutAnimationCompleted();

private:
    // What the whole surface depends on.
    struct SurfaceState
    {
        const NWMenu *menu = nullptr;
        QSize pixels;
        double moveModeFade = 0;
        QVector2D scale;
        int style = 0;
        bool positionMode = false;
        bool positionReferenceMode = false;
        bool numbers = false;

        bool operator==(const SurfaceState &other) const;
    };

    SurfaceState surfaceState(const QSize &pixels) const;
    void updateSurface(const QSize &pixels, double dpr);
    const QImage &fadedSurface();
    void startFade(bool in);
    // The menu and its position-mode overlay, on a cleared surface.
    void paintLayer(QPainter &painter);
    void animateMoveModeFade(double from, double to, int durationMs);
    void paintPositionModeOverlay(QPainter &painter);

    QPointer<NWMenu> menu;
    int selectedButton = noButton;
    QBrush backgroundBrush = QBrush(Qt::transparent);
    QPropertyAnimation *fadeAnimation = nullptr;
    int highlightedButton = noButton;
    bool showNumbers = false;
    DrawStyle style = WindowDrawStyle;
    bool inPositionMode = false;
    bool inPositionReferenceMode = false;
    bool toolTipsEnabled = false;
    QVector2D drawingScale = QVector2D(1, 1);
    double fadeAlpha = 1.0;
    double moveModeFade = 0.0;
    QImage buffer;
    QImage fadedBuffer;
    // The buffer holds the menu as the state says.
    bool surfaceKept = false;
    SurfaceState keptState;
    // The part of the surface that the paint in progress reaches.
    QRegion exposed;
    bool exposesEverything = true;
};
