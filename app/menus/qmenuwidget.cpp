/*
 * Common ground for widgets that draw a menu: it keeps the selection, the highlight and the fades,
 * chooses button colours and fonts, and leaves the drawing of the menu to paintMenu(). Setters
 * store a value and ask for a repaint. paintEvent() then either draws straight onto the widget or
 * has updateSurface() bring an off-screen image up to date and copies that, faded if need be. The
 * image is reused as long as surfaceKept is true and the recorded SurfaceState still matches, so a
 * change that neither of them nor changedRegion() shows must go through invalidatePaintCache().
 */
#include "qmenuwidget.h"

#include "geometryhelpers.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "renderabletext.h"
#include "uiconstants.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

// Text sizes come from files: a bounded size keeps font metrics sane.
constexpr int minimumTextSize = 1;
constexpr int maximumTextSize = 500;

} // namespace

QMenuWidget::QMenuWidget(QWidget *parent)
    : QMenuWidget(nullptr, parent)
{
}

QMenuWidget::QMenuWidget(NWMenu *menu, QWidget *parent)
    : QWidget(parent)
    , menu(menu)
{
    // setMoveModeFade() does not ask for a repaint itself but relies on this connection.
    // qOverload<> picks the update() without arguments.
    connect(this, &QMenuWidget::moveModeFadeChanged, this, qOverload<>(&QWidget::update));
}

QMenuWidget::~QMenuWidget() = default;

NWMenu *QMenuWidget::menuData() const
{
    return menu;
}

void QMenuWidget::setMenuData(NWMenu *newMenu)
{
    // The selected and highlighted indexes stay as they are. If they lie past the end of the new
    // menu, menuItem() finds no item for them.
    menu = newMenu;
    update();
}

QRect QMenuWidget::visibleRect() const
{
    return rect();
}

void QMenuWidget::setMoveModeFade(double value)
{
    const double old = moveModeFade;
    moveModeFade = value;
    // The member is set first, so slots of both signals already read the new value; the second
    // signal also carries the old one.
    emit moveModeFadeChanged();
    emit moveModeFadeChangedToValue(old, value);
}

void QMenuWidget::setSelectedButtonIndex(int index)
{
    const int old = selectedButton;
    selectedButton = index;
    // Both places are repainted, since the old button loses its mark and the new one gains it.
    update(buttonRegion(old) | buttonRegion(index));
}

void QMenuWidget::setHighlightedButton(int index)
{
    // A drag calls this on each mouse move, so an unchanged index must not cause a repaint.
    if (highlightedButton == index)
        return;
    const int old = highlightedButton;
    highlightedButton = index;
    update(buttonRegion(old) | buttonRegion(index));
}

void QMenuWidget::setDrawStyle(DrawStyle newStyle)
{
    style = newStyle;
    updateMenuWidgetSize();
}

void QMenuWidget::setPositionMode(bool on, bool referenceMode)
{
    inPositionMode = on;
    inPositionReferenceMode = referenceMode;
    update();
}

// ---- Fades ----

void QMenuWidget::fadeIn()
{
    startFade(true);
}

void QMenuWidget::fadeOut()
{
    startFade(false);
}

void QMenuWidget::startFade(bool in)
{
    if (fadeAnimation) {
        // A stopped animation does not send finished(), so an interrupted fade never reports its
        // completion.
        fadeAnimation->stop();
        delete fadeAnimation;
        fadeAnimation = nullptr;
    }
    fadeAnimation = new QPropertyAnimation(this, "fadeAlpha", this);
    // A fade starts from the full end value, not from the present one: a fade-out begun while a
    // fade-in is at 0.4 jumps to 1.0 first.
    fadeAnimation->setStartValue(in ? 0.0 : 1.0);
    fadeAnimation->setEndValue(in ? 1.0 : 0.0);
    fadeAnimation->setDuration(int(UIConstants::fadeTime * 1000));
    fadeAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(fadeAnimation, &QAbstractAnimation::finished, this,
            in ? &QMenuWidget::fadeInAnimationCompleted : &QMenuWidget::fadeOutAnimationCompleted);
    // The member still points to the animation when it ends, so it must not delete itself; the
    // completion handlers or the next startFade() do that.
    fadeAnimation->start(QAbstractAnimation::KeepWhenStopped);
    update();
}

// The animation is still inside its own finished() here: it goes later.
void QMenuWidget::fadeInAnimationCompleted()
{
    fadeAnimation->deleteLater();
    fadeAnimation = nullptr;
    // Sent last, with the member already cleared, so a slot can start another fade from here.
    emit fadeInCompleted();
}

void QMenuWidget::fadeOutAnimationCompleted()
{
    fadeAnimation->deleteLater();
    fadeAnimation = nullptr;
    emit fadeOutCompleted();
}

void QMenuWidget::setFadeAlpha(double alpha)
{
    fadeAlpha = alpha;
    update();
}

void QMenuWidget::displayMoveModeIndicator(bool animated)
{
    if (animated)
        animateMoveModeFade(0.0, 1.0, 150);
    else
        setMoveModeFade(1.0);
}

void QMenuWidget::hideMoveModeIndicator(bool animated)
{
    if (animated)
        animateMoveModeFade(1.0, 0.0, 80);
    else
        setMoveModeFade(0.0);
}

void QMenuWidget::animateMoveModeFade(double from, double to, int durationMs)
{
    auto *animation = new QPropertyAnimation(this, "moveModeFade", this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    // No pointer to this animation is kept, so it frees itself at its end.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Colours and fonts ----

NWMenuItem *QMenuWidget::menuItem(int index) const
{
    // Negative indexes such as "no button" and indexes past the end give null, so callers can pass
    // an index unchecked but must test the result.
    if (!menu || index < 0)
        return nullptr;
    const NWMenuItemVector items = menu->menuItems();
    return index < items.size() ? items.at(index) : nullptr;
}

QColor QMenuWidget::getButtonColor(int index, bool selected) const
{
    const NWMenuItem *item = menuItem(index);
    return getButtonColor(index, selected, item && item->shouldShowSubmenuIndicator());
}

QColor QMenuWidget::getButtonColor(int index, bool selected, bool submenuIndicator) const
{
    if (!menu)
        return QColor();
    const bool primary = usesPrimaryColorForButtonIndex(index);
    const QColor base = primary ? menu->primaryColor() : menu->secondaryColor();
    const NWMenuItem *item = menuItem(index);
    if (selected) {
        const NWMenuColor menuSelected = primary ? menu->primarySelectedColor() : menu->secondarySelectedColor();
        // The button's own colours go before the menu's. An item with a background but no selected
        // colour gets a shade calculated from that background, even when the menu defines a
        // selected colour.
        if (item && item->selectedColor().isDefined())
            return item->selectedColor().color;
        if (item && item->backgroundColor().isDefined())
            return NWMenu::calculateSelectedColor(item->backgroundColor().color);
        if (menuSelected.isDefined())
            return menuSelected.color;
        return NWMenu::calculateSelectedColor(base);
    }
    // An own background also hides the submenu colour. That colour is the menu's if defined, else
    // calculated from the base colour.
    if (item && item->backgroundColor().isDefined())
        return item->backgroundColor().color;
    if (item && submenuIndicator) {
        if (menu->submenuButtonColor().isDefined())
            return menu->submenuButtonColor().color;
        return NWMenu::calculateSubmenuColor(base);
    }
    return base;
}

QColor QMenuWidget::getButtonTextColor(int index, const QColor &buttonColor) const
{
    const NWMenuItem *item = menuItem(index);
    if (item && item->textColor().isDefined())
        return item->textColor().color;
    if (menu && menu->textColor().isDefined())
        return menu->textColor().color;
    // Without a defined text colour the contrast decides. A grey of 200 has a lightness of about
    // 0.78 and gets dark text; pure yellow has 0.5 and gets light text.
    return buttonColor.lightnessF() > 0.75 ? UIConstants::textColorDark : UIConstants::textColorLight;
}

QFont QMenuWidget::getButtonFont(const NWMenuItem *item) const
{
    QFont font = UIConstants::menuWindowFont();
    int size = 12;
    if (item && item->textSizeDefined())
        size = item->textSize();
    else if (menu)
        size = menu->textSize();
    // The item's size wins over the menu's, and 12 is used if there is neither. A stored 0 becomes
    // 1 and a stored 9000 becomes 500.
    font.setPointSize(std::clamp(size, minimumTextSize, maximumTextSize));
    return font;
}

// ---- Tool tips ----

bool QMenuWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Handled here without reaching QWidget, which would show whatever tip is set.
        if (!toolTipsEnabled) {
            event->accept();
            return true;
        }
        // The text has to be set before QWidget::event() runs, as that shows the current tip.
        determineToolTip();
    }
    return QWidget::event(event);
}

void QMenuWidget::determineToolTip()
{
    const int index = buttonIndexAtPoint(mapFromGlobal(QCursor::pos()));
    // Items beyond the menu's button count give no tip, even if they exist in the list.
    const NWMenuItem *item = menu && index < menu->buttonCount() ? menuItem(index) : nullptr;
    // The empty string removes the tip left by the button that was under the pointer before.
    setToolTip(item ? item->description() : QString());
}

// ---- Painting ----

void QMenuWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background replaces the old pixels together with their alpha; blended, a translucent one
    // would grow denser with each repaint.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), backgroundBrush);
    if (!menu || fadeAlpha == 0.0)
        return;

    // A fully opaque menu over a clear background is painted in place unless
    // the subclass keeps its surface; otherwise the menu is painted on one
    // surface per widget, made again only when the size changes.
    const bool clearBackground = backgroundBrush.style() == Qt::NoBrush || backgroundBrush.color().alpha() == 0;
    if (fadeAlpha >= 1.0 && clearBackground && !keepsSurface()) {
        // The images are freed when painting in place. With surfaceKept false, the next buffered
        // paint starts from nothing.
        buffer = QImage();
        fadedBuffer = QImage();
        surfaceKept = false;
        paintLayer(painter);
        return;
    }
    const double dpr = systemDevicePixelRatio();
    // The image is sized in device pixels, cut to whole ones: a width of 101 at a ratio of 1.5
    // gives 151.
    updateSurface(QSize(int(width() * dpr), int(height() * dpr)), dpr);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, fadeAlpha < 1.0 ? fadedSurface() : buffer);
}

// Every pixel's alpha is multiplied by the fade: on a copy of a surface that
// is kept, else on the surface itself.
const QImage &QMenuWidget::fadedSurface()
{
    QImage *target = &buffer;
    QPainter fading;
    if (keepsSurface()) {
        if (fadedBuffer.size() != buffer.size())
            fadedBuffer = QImage(buffer.size(), QImage::Format_ARGB32_Premultiplied);
        fadedBuffer.setDevicePixelRatio(buffer.devicePixelRatio());
        target = &fadedBuffer;
        fading.begin(target);
        fading.setCompositionMode(QPainter::CompositionMode_Source);
        // Written in Source mode, so nothing of the previous fade step remains in the copy.
        fading.drawImage(0, 0, buffer);
    } else {
        // The pixels are about to be dimmed for good, so the next paint must draw them anew;
        // otherwise two steps at 0.5 would leave a quarter of the alpha.
        surfaceKept = false;
        fading.begin(target);
    }
    fading.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // DestinationIn uses just the alpha of this colour: a fade of 0.5 gives 127, which halves what
    // is there.
    fading.fillRect(rect(), QColor(255, 255, 255, int(fadeAlpha * 255)));
    return *target;
}

void QMenuWidget::updateSurface(const QSize &pixels, double dpr)
{
    // Everything is redrawn if the old pixels are void, the size differs or the recorded state has
    // changed. Otherwise changedRegion() decides how much is.
    bool everything = !surfaceKept;
    if (buffer.size() != pixels) {
        buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        everything = true;
    }
    // Set after a possible new image, which starts with a ratio of 1. With it, painters on the
    // image work in widget coordinates.
    buffer.setDevicePixelRatio(dpr);
    const SurfaceState state = surfaceState(pixels);
    everything = everything || !(state == keptState);
    keptState = state;
    surfaceKept = true;
    const QRegion changed = changedRegion(everything);
    // A region that covers the whole widget is treated as a full redraw, which needs no clipping.
    everything = everything || QRegion(rect()).subtracted(changed).isEmpty();
    // Nothing has changed, so the image is shown as it is.
    if (!everything && changed.isEmpty())
        return;

    QPainter surface(&buffer);
    surface.setRenderHint(QPainter::Antialiasing);
    surface.setCompositionMode(QPainter::CompositionMode_Source);
    if (everything) {
        buffer.fill(Qt::transparent);
    } else {
        // For a partial redraw isExposed() tells which parts can be skipped, and the clip protects
        // the rest. The region is cleared first, so that translucent parts are not laid over their
        // old selves.
        exposed = changed;
        exposesEverything = false;
        surface.setClipRegion(changed);
        surface.fillRect(rect(), Qt::transparent);
    }
    paintLayer(surface);
    // Reset after each redraw, because painting in place does not go through here and needs
    // everything to count as exposed.
    exposed = QRegion();
    exposesEverything = true;
}

bool QMenuWidget::SurfaceState::operator==(const SurfaceState &other) const
{
    // A new setting that changes the whole picture belongs both here and in surfaceState(). The
    // selection and the highlight are not compared, so changedRegion() has to cover them; the fade
    // is applied after the surface is drawn.
    return menu == other.menu && pixels == other.pixels && moveModeFade == other.moveModeFade
           && scale == other.scale && style == other.style && positionMode == other.positionMode
           && positionReferenceMode == other.positionReferenceMode && numbers == other.numbers;
}

QMenuWidget::SurfaceState QMenuWidget::surfaceState(const QSize &pixels) const
{
    SurfaceState state;
    state.menu = menu;
    state.pixels = pixels;
    state.moveModeFade = moveModeFade;
    state.scale = drawingScale;
    state.style = style;
    state.positionMode = inPositionMode;
    state.positionReferenceMode = inPositionReferenceMode;
    state.numbers = showNumbers;
    return state;
}

bool QMenuWidget::isExposed(const QRectF &bounds) const
{
    // Rounded outward, so pixels covered in part count: bounds from 10.5 to 15.5 are tested as 10
    // to 16.
    return exposesEverything || exposed.intersects(bounds.toAlignedRect());
}

QRegion QMenuWidget::buttonRegion(int)
{
    return rect();
}

QRegion QMenuWidget::changedRegion(bool)
{
    // Reporting the whole widget makes updateSurface() redraw everything each time; a narrower
    // region is what makes keeping the surface pay off.
    return rect();
}

void QMenuWidget::invalidatePaintCache()
{
    surfaceKept = false;
    update();
}

void QMenuWidget::paintLayer(QPainter &painter)
{
    // paintMenu() starts without pen and brush and in Source mode on both paths, on the widget and
    // on the image, so it has to choose another mode itself where it wants blending.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    paintMenu(painter);
    // Painted after the menu, since the overlay depends on the alpha that the menu has left.
    if (inPositionMode)
        paintPositionModeOverlay(painter);
}

void QMenuWidget::paintPositionModeOverlay(QPainter &painter)
{
    // The overlay covers the menu's own pixels only.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The reference menu is just tinted; the instructions appear on the menu being moved.
    if (inPositionReferenceMode) {
        painter.fillRect(rect(), UIConstants::positionReferenceModeOverlayColor);
        return;
    }
    painter.fillRect(rect(), UIConstants::positionModeOverlayColor);
    drawOutlineText(painter, visibleRect(), UIConstants::menuWindowFont(), UIConstants::positionModeTextColor,
                    UIConstants::positionModeOverlayColor, 2.0, Qt::AlignCenter,
                    tr("Drag the menu to reposition it\nPress Esc when finished"), false);
}

void QMenuWidget::hideEvent(QHideEvent *event)
{
    // A hidden menu keeps no surface.
    buffer = QImage();
    fadedBuffer = QImage();
    // Goes with the emptied images: the first buffered paint after the widget is shown again draws
    // everything.
    surfaceKept = false;
    QWidget::hideEvent(event);
}
