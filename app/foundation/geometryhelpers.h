#pragma once

#include <QFont>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QColor;
class QMetaObject;
class QObject;
class QScreen;
class QWidget;

// Numbers and easing
double lerp(double t, double a, double b);
int lerpi(double t, int a, int b);
double clamp(double value, double min, double max);
int clampi(int value, int min, int max);
double percent(double value, double min, double max);
double easeIn(double t, double power);
double easeOut(double t, double power);
double normalize(long value, long min, long max);
double changeRange(double value, double fromMin, double fromMax, double toMin, double toMax);
int signf(float value);
double signd(double value);
double signedSqrt(double value);
bool almostEquals(double a, double b, double tolerance);

// Points and rectangles; angles in degrees, counter-clockwise on a y-down screen
QPointF circlePoint(double radius, double degrees);
QRect rectCenteredAt(const QPoint &center, int width, int height = 0);
QRect rectCenteredAt(const QPoint &center, const QSize &size);
QRectF rectCenteredAt(const QPointF &center, double width, double height = 0);
QRectF rectCenteredAt(const QPointF &center, const QSizeF &size);
QRectF scaleRectFromCenter(const QRectF &rect, double scaleX, double scaleY);
QRectF rectWithSides(double left, double top, double right, double bottom);
double pointDistance(const QPoint &a, const QPoint &b);
double pointDistance(const QPointF &a, const QPointF &b);
double rectDistanceFromPoint(const QRect &rect, const QPoint &point);

// Coordinates normalised to a rectangle: 0 is its left/top, 1 its right/bottom
// pixel.
QPointF pointInRectToNormalizedCoordinates(const QRect &rect, const QPoint &point);
QPoint normalizedCoordinatesToPointInRect(const QRect &rect, const QPointF &normalized);

// Colours, fonts and palettes
QColor withNewAlpha(const QColor &color, int alpha);
QColor blended(const QColor &a, const QColor &b, double t);
double systemDevicePixelRatio();
QFont italicizedFont(const QFont &font);
QFont unitalicizedFont(const QFont &font);
QFont boldedFont(const QFont &font);
QFont unboldedFont(const QFont &font);
QFont underlinedFont(const QFont &font);
QFont nonunderlinedFont(const QFont &font);
QFont fontWithNewPointSize(const QFont &font, double pointSize);
QPalette paletteWithAdjustedColor(const QPalette &palette, QPalette::ColorRole role, const QColor &color);

// Screens, in the order of the application's screen list, geometries in
// global coordinates.
struct ScreenLayout
{
    ScreenLayout(const QList<QRect> &geometries = {}, int primaryIndex = -1)
        : geometries(geometries), primaryIndex(primaryIndex)
    {
    }

    QList<QRect> geometries;
    int primaryIndex = -1; // -1: no primary screen
    // The application's screens also give the part of each that windows
    // may use, and the screen of the window with keyboard focus (-1 none).
    QList<QRect> available;
    int focusIndex = -1;
};

// The layout that the screen functions read, on any thread: a copy of the
// application's screens that the main thread keeps (updated as screens come,
// go and change), or the layout given to setScreenLayoutOverride().
ScreenLayout currentScreenLayout();
// Replaces the application's screens for the screen functions until reset
// with std::nullopt (the offscreen platform has a single screen).
void setScreenLayoutOverride(const std::optional<ScreenLayout> &layout);

QRect screensBoundingBox();
QList<QRect> allScreenGeometry();
bool pointIsOffScreen(const QPoint &point);
int screenIndexContainingPoint(const QPoint &point);
QScreen *screenContainingPoint(const QPoint &point);
QRect rectOfScreenContainingPoint(const QPoint &point);
QRect rectOfScreenWithIndex(int index);

// Objects and meta-objects
bool classIsDescendantOf(const QMetaObject *cls, const QMetaObject *base);
bool isDescendantOf(QObject *object, QObject *ancestor);
QList<QObject *> ancestors(QObject *object, bool includeSelf);
QList<QWidget *> ancestorWidgets(QWidget *widget, bool includeSelf);
QAbstractButton *buttonInButtonGroupWithMatchingProperty(QButtonGroup *group, const char *name,
                                                         const QVariant &value);
void hideDirectChildren(QWidget *widget);
void showDirectChildren(QWidget *widget);

// Strings and paths
QString firstLetterCapitalized(const QString &string);
bool isIntegerType(QVariant::Type type);
bool isIntegerVariant(const QVariant &value);
bool stringIsInteger(const QString &string);
// Joins path components with QDir::filePath, so an absolute component
// replaces everything before it.
QString joinPaths(const QString &base, const QStringList &components);
// Whether `path` is `directory` or lies below it, compared by whole path
// components after cleaning: /x/proj2/a is not inside /x/proj.
bool pathIsInsideDirectory(const QString &path, const QString &directory);
