/*
 * Mostly stateless helpers for numbers, rectangles, colours, fonts, object trees and paths, around
 * one stateful part: the screen layout. That part keeps a mutex-guarded copy of the application's
 * screens, which the main thread refreshes on Qt's screen and focus signals, so that other threads
 * can read the copy instead of Qt's objects once it exists. The functions that look up screen
 * rectangles start from currentScreenLayout(), which prefers the override to the copy and returns
 * a value, so an update in between cannot change the list they are working on.
 */
#include "geometryhelpers.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

double lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

int lerpi(double t, int a, int b)
{
    return int(std::lround(a + t * (b - a)));
}

// The upper bound is applied last, so it wins if min is greater than max.
double clamp(double value, double min, double max)
{
    return std::min(std::max(value, min), max);
}

int clampi(int value, int min, int max)
{
    return std::min(std::max(value, min), max);
}

// Not clamped: 25 in the range 10 to 20 gives 1.5. An empty range is caught first because it would
// divide by zero.
double percent(double value, double min, double max)
{
    if (min == max)
        return 0;
    return (value - min) / (max - min);
}

double easeIn(double t, double power)
{
    return std::pow(clamp(t, 0, 1), power);
}

// Mirrors easeIn(): with power 2, t = 0.5 gives 0.75 here and 0.25 there. Clamping t first keeps
// the base of the power from going negative, which a fractional power would turn into NaN.
double easeOut(double t, double power)
{
    return 1 - std::pow(1 - clamp(t, 0, 1), power);
}

double normalize(long value, long min, long max)
{
    if (min == max)
        return 0;
    const long clamped = std::min(std::max(value, min), max);
    return double(clamped - min) / double(max - min);
}

// Extrapolates past the source range: 15 mapped from 0..10 to 100..200 gives 250. The target range
// may run backwards.
double changeRange(double value, double fromMin, double fromMax, double toMin, double toMax)
{
    if (fromMin == fromMax)
        return toMin;
    return (value - fromMin) / (fromMax - fromMin) * (toMax - toMin) + toMin;
}

int signf(float value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

double signd(double value)
{
    return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

// Takes the root of the magnitude and puts the sign back, so -9 gives -3 rather than NaN.
double signedSqrt(double value)
{
    return signd(value) * std::sqrt(std::fabs(value));
}

// The comparison is strict: a tolerance of 0 makes even equal values differ.
bool almostEquals(double a, double b, double tolerance)
{
    return std::fabs(a - b) < tolerance;
}

QPointF circlePoint(double radius, double degrees)
{
    // The factor is pi / 180. Negating y below turns the angle counter-clockwise on screen: radius
    // 10 at 90 degrees gives about (0, -10), which is above the centre.
    const double theta = degrees * 0.017453292519943295;
    return QPointF(radius * std::cos(theta), -radius * std::sin(theta));
}

QRect rectCenteredAt(const QPoint &center, int width, int height)
{
    // A height of 0, the default, asks for a square. The integer halves round down: width 5 around
    // x = 10 covers 8 to 12, width 4 covers 8 to 11.
    if (height == 0)
        height = width;
    return QRect(center.x() - width / 2, center.y() - height / 2, width, height);
}

QRect rectCenteredAt(const QPoint &center, const QSize &size)
{
    return rectCenteredAt(center, size.width(), size.height());
}

QRectF rectCenteredAt(const QPointF &center, double width, double height)
{
    if (height == 0)
        height = width;
    return QRectF(center.x() - width / 2, center.y() - height / 2, width, height);
}

QRectF rectCenteredAt(const QPointF &center, const QSizeF &size)
{
    return rectCenteredAt(center, size.width(), size.height());
}

QRectF scaleRectFromCenter(const QRectF &rect, double scaleX, double scaleY)
{
    return rectCenteredAt(rect.center(), rect.width() * scaleX, rect.height() * scaleY);
}

QRectF rectWithSides(double left, double top, double right, double bottom)
{
    return QRectF(left, top, right - left, bottom - top);
}

double pointDistance(const QPoint &a, const QPoint &b)
{
    return pointDistance(QPointF(a), QPointF(b));
}

double pointDistance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double rectDistanceFromPoint(const QRect &rect, const QPoint &point)
{
    // QRect's right() and bottom() are the last pixels inside, so the distance is to a pixel of
    // the rectangle: from x = 103 to one covering 0 to 99 it is 4. A point inside is its own
    // nearest point and gives 0.
    const QPoint nearest(clampi(point.x(), rect.left(), rect.right()),
                         clampi(point.y(), rect.top(), rect.bottom()));
    return pointDistance(point, nearest);
}

namespace {

double normalizedAlong(int value, int first, int last)
{
    // A span of one pixel or none has no length to divide by; its positions all map to 0.
    if (last - first <= 0)
        return 0;
    return clamp(double(value - first) / double(last - first), 0, 1);
}

// Reverses normalizedAlong() up to rounding: 0.5 over 0 to 99 is 49.5 and becomes pixel 50.
// Clamping keeps the result on the span.
int pointAlong(double normalized, int first, int last)
{
    return int(std::lround(first + (last - first) * clamp(normalized, 0, 1)));
}

} // namespace

QPointF pointInRectToNormalizedCoordinates(const QRect &rect, const QPoint &point)
{
    return QPointF(normalizedAlong(point.x(), rect.left(), rect.right()),
                   normalizedAlong(point.y(), rect.top(), rect.bottom()));
}

QPoint normalizedCoordinatesToPointInRect(const QRect &rect, const QPointF &normalized)
{
    return QPoint(pointAlong(normalized.x(), rect.left(), rect.right()),
                  pointAlong(normalized.y(), rect.top(), rect.bottom()));
}

QColor withNewAlpha(const QColor &color, int alpha)
{
    // Rebuilt from the RGB parts, so a colour given in another model such as HSV comes back as
    // RGB.
    QColor result;
    result.setRgb(color.red(), color.green(), color.blue(), alpha);
    return result;
}

QColor blended(const QColor &a, const QColor &b, double t)
{
    // t = 0 gives a and t = 1 gives b; the cast drops fractions, so 0 and 255 at t = 0.5 give 127.
    // t is not clamped, and setRgb() accepts only parts from 0 to 255.
    const auto mix = [t](int from, int to) { return int(to * t + from * (1 - t)); };
    QColor result;
    result.setRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
    return result;
}

double systemDevicePixelRatio()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1.0;
}

QFont italicizedFont(const QFont &font)
{
    QFont result(font);
    result.setStyle(QFont::StyleItalic);
    return result;
}

QFont unitalicizedFont(const QFont &font)
{
    QFont result(font);
    result.setStyle(QFont::StyleNormal);
    return result;
}

QFont boldedFont(const QFont &font)
{
    QFont result(font);
    // 75 is the value of QFont::Bold, and the 50 in unboldedFont() that of QFont::Normal, on a
    // weight scale of 0 to 99.
    result.setWeight(75);
    return result;
}

QFont unboldedFont(const QFont &font)
{
    QFont result(font);
    result.setWeight(50);
    return result;
}

QFont underlinedFont(const QFont &font)
{
    QFont result(font);
    result.setUnderline(true);
    return result;
}

QFont nonunderlinedFont(const QFont &font)
{
    QFont result(font);
    result.setUnderline(false);
    return result;
}

QFont fontWithNewPointSize(const QFont &font, double pointSize)
{
    QFont result(font);
    result.setPointSizeF(pointSize);
    return result;
}

QPalette paletteWithAdjustedColor(const QPalette &palette, QPalette::ColorRole role, const QColor &color)
{
    QPalette result(palette);
    // setBrush() without a colour group sets the role for the active, inactive and disabled groups
    // alike.
    result.setBrush(role, QBrush(color, Qt::SolidPattern));
    return result;
}

namespace {

// What the screen functions read, under the mutex: the override, else the
// main thread's copy of the application's screens once it keeps one.
struct ScreenCache
{
    // Not recursive: code that holds it must not call currentScreenLayout() or
    // keepApplicationScreens(), which lock it themselves.
    std::mutex mutex;
    std::optional<ScreenLayout> override;
    std::optional<ScreenLayout> kept;
};

ScreenCache &screenCache()
{
    // Built on first use, so it is ready for the startup function and for whichever thread asks
    // first.
    static ScreenCache cache;
    return cache;
}

// The application's screens as Qt has them now (main thread).
ScreenLayout readApplicationScreens()
{
    ScreenLayout layout;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        layout.geometries.append(screen->geometry());
        layout.available.append(screen->availableGeometry());
    }
    // Both indexes are looked up in the same list that filled the geometries, so they match its
    // order; indexOf() gives -1 for a screen that is not in it.
    layout.primaryIndex = screens.indexOf(QGuiApplication::primaryScreen());
    const QWindow *focus = QGuiApplication::focusWindow();
    layout.focusIndex = focus ? screens.indexOf(focus->screen()) : -1;
    return layout;
}

void keepApplicationScreens()
{
    // Qt is read before the lock is taken, so other threads wait only for the move.
    ScreenLayout layout = readApplicationScreens();
    ScreenCache &cache = screenCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.kept = std::move(layout);
}

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Main thread: keeps the copy from now on, as screens come, go and change.
void followApplicationScreens()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // A QPointer goes null when its application is destroyed, so a later application is followed
    // even if it gets the same address. The comparison also keeps the signals from being connected
    // twice.
    static QPointer<QGuiApplication> followed;
    if (!application || followed == application || !onMainThread())
        return;
    followed = application;
    // With the application as context object, the connections end with it and the handlers run in
    // its thread.
    const auto follow = [application](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, application, &keepApplicationScreens);
        QObject::connect(screen, &QScreen::availableGeometryChanged, application, &keepApplicationScreens);
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    // A new screen needs its own geometry connections before the copy is taken again; the start-up
    // loop above covered only the screens present then.
    QObject::connect(application, &QGuiApplication::screenAdded, application, [follow](QScreen *screen) {
        follow(screen);
        keepApplicationScreens();
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, application, &keepApplicationScreens);
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, application, &keepApplicationScreens);
    QObject::connect(application, &QGuiApplication::focusWindowChanged, application, &keepApplicationScreens);
    // The signals report only later changes, so the first copy is taken here.
    keepApplicationScreens();
}

// The copy is kept from the application's first pass through its event
// loop on, or from the first use on the main thread if that comes sooner.
void followScreensOnceRunning()
{
    static std::atomic<QCoreApplication *> asked{nullptr};
    QCoreApplication *application = QCoreApplication::instance();
    // The exchange lets one caller per application post the call, whichever threads ask. Queuing
    // it makes it run in the application's own thread, from its event loop; for an application
    // without a GUI it then does nothing.
    if (application && asked.exchange(application) != application)
        QMetaObject::invokeMethod(application, [] { followApplicationScreens(); }, Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(followScreensOnceRunning)

} // namespace

ScreenLayout currentScreenLayout()
{
    ScreenCache &cache = screenCache();
    {
        // The block ends the lock before followApplicationScreens() runs, since that reaches
        // keepApplicationScreens(), which takes the same mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.override)
            return *cache.override;
        if (cache.kept)
            return *cache.kept;
    }
    // Without a GUI application there are no screens to read, so the layout is empty and both of
    // its indexes are -1.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    if (onMainThread()) {
        followApplicationScreens();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.kept)
            return *cache.kept;
    }
    // Another thread before the main thread kept a copy (its event loop has
    // not run yet, and no screen function ran there): it keeps one from its
    // next pass on, and Qt is read this once.
    followScreensOnceRunning();
    return readApplicationScreens();
}

void setScreenLayoutOverride(const std::optional<ScreenLayout> &layout)
{
    ScreenCache &cache = screenCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.override = layout;
}

QRect screensBoundingBox()
{
    // United with a null rectangle, a screen gives itself, so the empty start adds nothing.
    // Screens at (0, 0) of 1920x1080 and at (1920, 0) of 1280x1024 give (0, 0) of 3200x1080.
    QRect box;
    // Naming the member directly keeps the temporary layout alive for the whole loop; a reference
    // returned by a function of it would dangle.
    for (const QRect &geometry : currentScreenLayout().geometries)
        box = box.united(geometry);
    return box;
}

QList<QRect> allScreenGeometry()
{
    return currentScreenLayout().geometries;
}

bool pointIsOffScreen(const QPoint &point)
{
    const QList<QRect> geometries = allScreenGeometry();
    // With no screens at all, none_of() is true and every point counts as off screen.
    return std::none_of(geometries.begin(), geometries.end(),
                        [&point](const QRect &geometry) { return geometry.contains(point); });
}

namespace {

// The first screen that holds the point wins, else the one with the nearest pixel. With screens
// over x = 0 to 99 and 200 to 299, a point level with both at x = 160 is 61 and 40 away and gives
// index 1. An empty list gives 0, so callers must check the index against the size before using
// it.
int nearestScreenIndex(const QList<QRect> &geometries, const QPoint &point)
{
    int bestIndex = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < geometries.size(); ++i) {
        if (geometries.at(i).contains(point))
            return i;
        const double distance = rectDistanceFromPoint(geometries.at(i), point);
        // Strictly less, so of equally distant screens the first in the list is kept.
        if (distance < bestDistance) {
            bestIndex = i;
            bestDistance = distance;
        }
    }
    return bestIndex;
}

QRect primaryGeometry(const ScreenLayout &layout)
{
    // value() gives a null rectangle for an index outside the list, including the -1 of a layout
    // without a primary screen.
    return layout.geometries.value(layout.primaryIndex);
}

} // namespace

int screenIndexContainingPoint(const QPoint &point)
{
    // Falls back to the nearest screen when none contains the point, and gives 0 even when there
    // are no screens.
    return nearestScreenIndex(allScreenGeometry(), point);
}

// With an overridden layout the index names a screen of the override; the
// application's screen of the same index is returned when there is one.
QScreen *screenContainingPoint(const QPoint &point)
{
    const ScreenLayout layout = currentScreenLayout();
    const int index = nearestScreenIndex(layout.geometries, point);
    // True only for an empty layout, as nearestScreenIndex() otherwise returns an index within the
    // list.
    if (index >= layout.geometries.size())
        return nullptr;
    return QGuiApplication::screens().value(index, nullptr);
}

QRect rectOfScreenContainingPoint(const QPoint &point)
{
    const ScreenLayout layout = currentScreenLayout();
    const int index = nearestScreenIndex(layout.geometries, point);
    if (index < layout.geometries.size())
        return layout.geometries.at(index);
    return primaryGeometry(layout);
}

QRect rectOfScreenWithIndex(int index)
{
    const ScreenLayout layout = currentScreenLayout();
    // An index that names no screen, such as one remembered from before a screen was unplugged,
    // falls back to the primary screen.
    if (index >= 0 && index < layout.geometries.size())
        return layout.geometries.at(index);
    return primaryGeometry(layout);
}

// A class counts as its own descendant, and a null class descends from nothing.
bool classIsDescendantOf(const QMetaObject *cls, const QMetaObject *base)
{
    if (!base)
        return false;
    for (const QMetaObject *current = cls; current; current = current->superClass()) {
        if (current == base)
            return true;
    }
    return false;
}

// Follows parent() links; an object counts as its own descendant here too.
bool isDescendantOf(QObject *object, QObject *ancestor)
{
    if (!ancestor)
        return false;
    for (QObject *current = object; current; current = current->parent()) {
        if (current == ancestor)
            return true;
    }
    return false;
}

// Ordered from the nearest outwards: the object itself if asked for, then its parent, up to the
// root.
QList<QObject *> ancestors(QObject *object, bool includeSelf)
{
    QList<QObject *> result;
    if (!object)
        return result;
    if (includeSelf)
        result.append(object);
    for (QObject *current = object->parent(); current; current = current->parent())
        result.append(current);
    return result;
}

QList<QWidget *> ancestorWidgets(QWidget *widget, bool includeSelf)
{
    QList<QWidget *> result;
    if (!widget)
        return result;
    if (includeSelf)
        result.append(widget);
    // parentWidget() also leads out of a window that has a parent, so a dialog's list goes on into
    // the widgets that own it.
    for (QWidget *current = widget->parentWidget(); current; current = current->parentWidget())
        result.append(current);
    return result;
}

QAbstractButton *buttonInButtonGroupWithMatchingProperty(QButtonGroup *group, const char *name,
                                                         const QVariant &value)
{
    if (!group)
        return nullptr;
    const QList<QAbstractButton *> buttons = group->buttons();
    for (QAbstractButton *button : buttons) {
        // A button without the property answers an invalid variant, so an invalid `value` finds
        // the first button that lacks it.
        if (button->property(name) == value)
            return button;
    }
    return nullptr;
}

namespace {

void setDirectChildrenVisible(QWidget *widget, bool visible)
{
    if (!widget)
        return;
    // Only direct children are switched; deeper widgets keep their own hidden or shown setting and
    // follow their parent's visibility.
    const QList<QWidget *> children = widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->setVisible(visible);
}

} // namespace

void hideDirectChildren(QWidget *widget)
{
    setDirectChildrenVisible(widget, false);
}

void showDirectChildren(QWidget *widget)
{
    // Earlier states are not remembered: a child that was already hidden before
    // hideDirectChildren() is shown as well.
    setDirectChildrenVisible(widget, true);
}

QString firstLetterCapitalized(const QString &string)
{
    if (string.isEmpty())
        return string;
    // The rest keeps its case: "fooBar" becomes "FooBar".
    return string.left(1).toUpper() + string.mid(1);
}

bool isIntegerType(QVariant::Type type)
{
    // Bool and Char are left out, although a QVariant of either converts to a number.
    return type == QVariant::Int || type == QVariant::UInt || type == QVariant::LongLong
        || type == QVariant::ULongLong;
}

bool isIntegerVariant(const QVariant &value)
{
    return isIntegerType(value.type());
}

bool stringIsInteger(const QString &string)
{
    bool ok = false;
    // The value must also fit an int: "2147483647" passes, while "2147483648", "0x10" and an empty
    // string do not.
    string.toInt(&ok, 10);
    return ok;
}

QString joinPaths(const QString &base, const QStringList &components)
{
    // Each result becomes the directory for the next component: "/a" with "b" and "c" gives
    // "/a/b/c". The disk is not consulted, and without components the base comes back unchanged.
    QString path = base;
    for (const QString &component : components)
        path = QDir(path).filePath(component);
    return path;
}

bool pathIsInsideDirectory(const QString &path, const QString &directory)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    // Cleaning resolves ".." and doubled or trailing slashes in the text alone: "/x/proj/../a"
    // becomes "/x/a" and is not inside "/x/proj". Symbolic links are not followed, and the
    // comparison is case-sensitive.
    const QString cleanDirectory = QDir::cleanPath(directory);
    const QString cleanPath = QDir::cleanPath(path);
    if (cleanPath == cleanDirectory)
        return true;
    // The root directory already ends in a slash; adding another would give "//", which no cleaned
    // path below it starts with.
    const QString prefix = cleanDirectory.endsWith(QLatin1Char('/')) ? cleanDirectory : cleanDirectory + QLatin1Char('/');
    return cleanPath.startsWith(prefix);
}
