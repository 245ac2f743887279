// Version upgrades of project content, one step per version.

#include "nwproject.h"

#include "geometryhelpers.h"
#include "nwaction.h"
#include "nwactionoptions.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QDebug>
#include <QLocale>
#include <QMetaObject>
#include <QUuid>

#include <algorithm>
#include <cfloat>
#include <cmath>

// Runs the upgrade steps in order from the stored version up to currentProjectVersion. Each step
// is found by its name through the meta-object, so a new one must be known to it (a slot or
// Q_INVOKABLE), take no argument, return bool and follow the naming pattern exactly. A version
// without such a method counts as unchanged. The result says whether some step reported a change.
bool NWProject::upgradeProjectToLatestVersion()
{
    // A project at the current version, or at a higher one, keeps its number: going on would lower
    // a higher number to currentProjectVersion further down.
    if (m_projectVersion > currentProjectVersion - 1)
        return false;
    // Steps below 0 do not exist: a negative stored version starts at 0, so
    // that an absurd value cannot drive a long loop.
    bool changed = false;
    for (int version = std::max(m_projectVersion, 0); version < currentProjectVersion; ++version) {
        // For version 3 this gives "upgradeProjectVersion_3_to_4".
        const QByteArray method = QStringLiteral("upgradeProjectVersion_%1_to_%2").arg(version).arg(version + 1).toLatin1();
        bool stepChanged = false;
        // indexOfMethod() wants the signature with its parentheses, invokeMethod() the bare name.
        // Looking first avoids Qt's warning for a version without a step. The direct connection
        // runs the step before the next line, which the returned value and the order of the steps
        // depend on.
        if (metaObject()->indexOfMethod(method + "()") >= 0)
            QMetaObject::invokeMethod(this, method.constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, stepChanged));
        changed = changed || stepChanged;
    }
    // The number rises even when no step changed anything; in that case the project is not marked
    // as unsaved.
    m_projectVersion = currentProjectVersion;
    if (changed) {
        unsavedChanges = true;
        upgraded = true;
    }
    return changed;
}

bool NWProject::upgradeProjectVersion_0_to_1()
{
    setUuid(QUuid::createUuid().toString());
    return true;
}

// Gives the object behind a variant that holds a pointer to some QObject class, or null for other
// types. The type flag has to be tested first, because only then does constData() point to an
// object pointer.
static QObject *objectInVariant(const QVariant &value)
{
    if (!(QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject))
        return nullptr;
    return *static_cast<QObject *const *>(value.constData());
}

bool NWProject::upgradeProjectVersion_1_to_2()
{
    // findChildren() searches recursively, so actions nested deeper in the project's object tree
    // are converted too.
    for (NWAction *action : findChildren<NWAction *>()) {
        NWActionOptions *options = action->options();
        if (!options)
            continue;
        // The loop walks this local map because setOption() is called on the options while it
        // runs.
        const NWSerializableVariantMap values = options->options();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            UIElement *element = qobject_cast<UIElement *>(objectInVariant(it.value()));
            if (!element)
                continue;
            // The old yes/no property becomes a number: true gives 1, while false or a property
            // that cannot be read as a bool gives 0.
            element->setMatchingMethod(element->readInternalProperty("strictMatching").toBool() ? 1 : 0);
            element->selectDefaultDefiningAttributesForHierarchy();
            auto *collection = new UIElementCollection;
            collection->setElements(UIElementList{element});
            // The option keeps its key, but its value changes from a bare element to a collection
            // holding that one element.
            options->setOption(it.key(), collection);
        }
    }
    return true;
}

bool NWProject::upgradeProjectVersion_2_to_3()
{
    // Nothing to convert here; false keeps this step from marking the project as changed.
    return false;
}

bool NWProject::upgradeProjectVersion_3_to_4()
{
    for (NWMenu *menu : qAsConst(m_menus)) {
        // The whole "or" is the condition: a rectangular menu or one with a single ring gets 12, a
        // menu of another shape with two rings gets 10. Null entries in the list are passed over.
        if (menu)
            menu->setTextSize(menu->menuShape() == NWMenu::RectangularShape || menu->numRings() == 1 ? 12 : 10);
    }
    return true;
}

bool NWProject::upgradeProjectVersion_4_to_5()
{
    for (NWAction *action : findChildren<NWAction *>()) {
        if (action->isNestedMacro())
            action->setFailureAction(3);
    }
    return true;
}

bool NWProject::upgradeProjectVersion_5_to_6()
{
    return false;
}

bool NWProject::upgradeProjectVersion_6_to_7()
{
    return false;
}

bool NWProject::upgradeProjectVersion_7_to_8()
{
    return false;
}

bool NWProject::upgradeProjectVersion_8_to_9()
{
    return false;
}

namespace {

// Farther than any display lies: a place of an old file beyond it (crafted or
// damaged) is taken there, so that the anchor arithmetic stays within int.
constexpr double farthestCoordinate = 16777215;

// A stored coordinate as a place's, made whole by `round`; 0 for one that is
// no number.
int storedCoordinate(double value, double (*round)(double))
{
    // This must come before the clamp: comparisons with NaN are false, so the clamp would hand it
    // on, and converting NaN to int is undefined.
    if (std::isnan(value))
        return 0;
    // Clamping comes before the conversion, so infinity or 1e300 becomes 16777215, which an int
    // can hold.
    return static_cast<int>(round(std::clamp(value, -farthestCoordinate, farthestCoordinate)));
}

// The stored place of a menu or its desktop icon as a point; one that lies
// beyond any display, or is no number, is logged with the place it is taken at.
QPoint storedPlace(const NWMenu *menu, const char *what, double x, double y, double (*round)(double))
{
    const QPoint point(storedCoordinate(x, round), storedCoordinate(y, round));
    // The raw values are tested, as `point` is already clamped and would no longer show the
    // excess. A value exactly at the limit is not logged.
    if (std::isnan(x) || std::isnan(y) || std::abs(x) > farthestCoordinate || std::abs(y) > farthestCoordinate)
        qWarning().noquote() << QStringLiteral("Warning: the %1 of the menu \"%2\" was remembered at (%3, %4), "
                                               "beyond any display; taken at (%5, %6)")
                                    .arg(QLatin1String(what), menu->menuName(),
                                         QString::number(x, 'g', QLocale::FloatingPointShortest),
                                         QString::number(y, 'g', QLocale::FloatingPointShortest))
                                    .arg(point.x())
                                    .arg(point.y());
    return point;
}

} // namespace

// Replaces the unanchored position of menus and desktop icons by an anchor code, a display and an
// offset that lead back to the same point. On a 1920 x 1080 display at the origin, a menu at (100,
// 60) is nearest to the top left corner and gets code 7 with offset (100, 60). Menu and icon are
// handled in separate loops because either can be unanchored without the other.
bool NWProject::upgradeProjectVersion_9_to_10()
{
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (!menu || menu->position() != NWMenu::PositionUnanchored)
            continue;
        // Menu coordinates lose their fraction, so -3.7 becomes -3; the icon coordinates below are
        // rounded instead, so 3.7 becomes 4.
        const QPoint point = storedPlace(menu, "position", menu->lastPositionX(), menu->lastPositionY(),
                                         [](double v) { return std::trunc(v); });
        int code = 0;
        int display = 0;
        QPoint anchor;
        nearestDisplayAnchor(point, code, display, anchor);
        menu->setPosition(code);
        // Displays are stored counting from 1, while the screen functions count from 0.
        menu->setPositionOnDisplay(display + 1);
        menu->setPositionOffset(point.x() - anchor.x(), point.y() - anchor.y());
        menu->setRememberLastPosition(true);
        menu->setLastPosition(point);
    }
    for (NWMenu *menu : qAsConst(m_menus)) {
        if (!menu || menu->desktopIconPosition() != NWMenu::PositionUnanchored)
            continue;
        const QPointF stored = menu->desktopIconLastPosition();
        const QPoint point =
            storedPlace(menu, "desktop icon", stored.x(), stored.y(), [](double v) { return std::round(v); });
        int code = 0;
        int display = 0;
        QPoint anchor;
        nearestDisplayAnchor(point, code, display, anchor);
        const int size = menu->desktopIconSize();
        // The icon's offset is measured from the place computed for an icon of this size at this
        // code, not from the anchor point as for menus. The computed place plus the offset gives
        // the stored point again.
        const QPoint topLeft =
            NWMenu::calculateDesktopIconPositionInDisplayRect(code, size, size, rectOfScreenWithIndex(display));
        menu->setDesktopIconPosition(code);
        menu->setDesktopIconDisplay(display + 1);
        menu->setDesktopIconPositionOffsetX(point.x() - topLeft.x());
        menu->setDesktopIconPositionOffsetY(point.y() - topLeft.y());
        menu->setDesktopIconRememberLastPosition(true);
        menu->setDesktopIconLastPosition(point);
    }
    return true;
}

bool NWProject::upgradeProjectVersion_10_to_11()
{
    return false;
}

bool NWProject::upgradeProjectVersion_11_to_12()
{
    return false;
}

// Picks the nearest of nine anchor points on the display that screenIndexContainingPoint() names
// for the point, and returns code, zero-based display index and anchor through the references.
void NWProject::nearestDisplayAnchor(const QPoint &point, int &code, int &display, QPoint &anchor)
{
    display = screenIndexContainingPoint(point);
    const QRect r = rectOfScreenWithIndex(display);
    // QRect's right() is left + width - 1, so a display 1920 wide at 0 has its right anchor at
    // 1919 and its middle at 959.
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    const QPoint anchors[] = {
        {r.left(), cy}, {r.right(), cy}, {cx, r.top()},     {cx, r.bottom()},    {cx, cy},
        {r.left(), r.top()}, {r.right(), r.top()}, {r.left(), r.bottom()}, {r.right(), r.bottom()},
    };
    code = NWMenu::PositionCenter;
    anchor = QPoint(cx, cy);
    double best = DBL_MAX;
    for (int i = 0; i < 9; ++i) {
        const double distance = pointDistance(point, anchors[i]);
        // On a tie the later entry wins, which favours corners over edges: on a 1920 x 1080
        // display at the origin, (0, 809) is 270 away from both the left middle and the bottom
        // left corner and takes the corner.
        if (distance <= best) {
            best = distance;
            // The code follows from the place in the array: left middle is 2, centre 6, bottom
            // right corner 10. Reordering the array would change the codes written into projects.
            code = i + 2;
            anchor = anchors[i];
        }
    }
}
