/*
 * Drives the overlays from timers on the main thread. In the lookup family a single-shot timer
 * starts highlight, the answer comes back to processResults, and that arms the timer again, so the
 * timer never starts a lookup while the previous one is still unanswered. processResults calls one
 * of two virtual hooks, through which the offset and delta variants draw their arrow and keep
 * their value. The live picker instead polls the element under the mouse and keeps the hovered
 * element, the selected one and a stack of the children left behind between its ticks. The
 * position marker only follows the mouse.
 */
#include "elementhighlighters.h"

#include "deepcopy.h"
#include "platform.h"
#include "qtbusyindicatorwindow.h"
#include "uielement.h"
#include "uielementidentifier.h"
#include "uielementlookups.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

const QColor questionMarkColor(255, 128, 128, 255);
const QColor pickedColor(180, 180, 255, 255);
const QColor movedUpColor(135, 192, 135, 255);
const QColor typedAncestorColor(255, 180, 180, 255);

// QRect's right edge is left + width - 1, so an empty rectangle fails: width 0 at x = 5 gives
// right 4. A single pixel at 5 gives right 5 and passes.
bool hasValidRect(const NativeUIElement &element)
{
    const QRect rect = element.screenRect();
    return rect.right() >= rect.left() && rect.bottom() >= rect.top();
}

// The virtual geometry spans all screens of the virtual desktop, so an element on a second monitor
// counts as shown. Without a primary screen the answer is false.
bool showsOnScreen(const NativeUIElement &element)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->virtualGeometry().intersects(element.screenRect());
}

// The owner is the timer's parent and deletes it. The timer is returned stopped.
QTimer *makeTimer(QObject *owner, int interval, bool singleShot)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

// ---- QtExistingUIElementHighlighter ----

QtExistingUIElementHighlighter::QtExistingUIElementHighlighter(UIElementIdentifier *identifier,
                                                               UIElementSearchOptions options, QWidget *parent)
    : QtHighlighterWindow(parent)
    , m_identifier(identifier)
    , m_options(options)
{
    start();
}

QtExistingUIElementHighlighter::QtExistingUIElementHighlighter(UIElement *element, int level,
                                                               UIElementSearchOptions options, QWidget *parent)
    : QtHighlighterWindow(parent)
    , m_identifier(element)
    , m_level(level)
    , m_options(options)
{
    start();
}

// The lookup and busy timers fire once and are armed again in every round; the follow timer
// repeats until it is stopped. The indicator is a top-level window without a parent, so the
// destructor has to dispose of it.
void QtExistingUIElementHighlighter::start()
{
    m_lookupTimer = makeTimer(this, 50, true);
    m_busyTimer = makeTimer(this, 500, true);
    m_followTimer = makeTimer(this, 16, false);
    connect(m_lookupTimer, &QTimer::timeout, this, &QtExistingUIElementHighlighter::highlight);
    connect(m_busyTimer, &QTimer::timeout, this, &QtExistingUIElementHighlighter::showBusyIndicator);
    connect(m_followTimer, &QTimer::timeout, this, &QtExistingUIElementHighlighter::followCursor);
    m_busyIndicator = new QtBusyIndicatorWindow(nullptr);
    // The first lookup runs from the event loop, after the constructors of a derived class have
    // finished, so the virtual hooks reach its overrides.
    m_lookupTimer->start();
}

QtExistingUIElementHighlighter::~QtExistingUIElementHighlighter()
{
    // deleteLater waits for the event loop, so the indicator is hidden first to vanish at once.
    if (m_busyIndicator) {
        m_busyIndicator->hide();
        m_busyIndicator->deleteLater();
    }
    // Callbacks of lookups still under way are dropped with this receiver.
    abortAllAsynchronousUIElementOperations();
}

void QtExistingUIElementHighlighter::highlight()
{
    const QPoint mouse = currentMouseLocation();
    const auto callback = [this](QRect rect) { processResults(rect); };
    // -1 is the default that the identifier constructor leaves in place; it stands for the whole
    // identifier.
    if (m_level == -1) {
        getScreenRectOfUIElementOrCollectionAsynchronously(m_identifier.data(), mouse, m_options, this, callback);
    } else {
        // The cast also gives null when the identifier has been deleted meanwhile. Returning then
        // arms no timer, which ends the cycle of lookups.
        auto *element = qobject_cast<UIElement *>(m_identifier.data());
        if (!element) {
            qWarning() << "Warning: Invalid parameters for QtExistingUIElementHighlighter";
            return;
        }
        getScreenRectOfUIElementAtHierarchyLevelAsynchronously(element, m_level, mouse, m_options, this, callback);
    }
    // Each lookup gets its own 500 ms: processResults stops the timer, so a quick answer never
    // brings up the indicator.
    m_busyTimer->start();
}

void QtExistingUIElementHighlighter::showBusyIndicator()
{
    if (m_busyIndicator)
        m_busyIndicator->setIndicatorCenter(currentMouseLocation());
    // Placing the indicator has also shown it, and from now on followCursor keeps it at the mouse.
    m_followTimer->start();
}

// Serves two states that can overlap: the question mark of the last failed lookup stays at the
// mouse while the next lookup is running, and a slow one adds the busy indicator.
void QtExistingUIElementHighlighter::followCursor()
{
    if (m_questionMark)
        showQuestionMark();
    if (m_busyIndicator && m_busyIndicator->isVisible())
        m_busyIndicator->setIndicatorCenter(currentMouseLocation());
}

void QtExistingUIElementHighlighter::processResults(QRect elementRect)
{
    m_busyTimer->stop();
    if (m_busyIndicator)
        m_busyIndicator->hide();
    // A null rectangle has both width and height 0. One that is empty in a single direction still
    // counts as found.
    if (elementRect.isNull()) {
        // Only the flag is set here; the next tick of the follow timer draws the mark.
        m_questionMark = true;
        m_followTimer->start();
        noUIElementToHighlight();
    } else {
        hideText();
        m_questionMark = false;
        m_followTimer->stop();
        highlightUIElement(elementRect);
    }
    // Armed after both outcomes, so an element that appears later is found and one that moves is
    // framed anew.
    m_lookupTimer->start();
}

// With the mouse at (100, 200) the text starts at x = 112 and is centred on y = 199, beside the
// pointer and not under it.
void QtExistingUIElementHighlighter::showQuestionMark()
{
    const QPoint mouse = currentMouseLocation();
    displayText(QPoint(mouse.x() + 12, mouse.y() - 1), QStringLiteral("?"), questionMarkColor);
    hideArrow();
    hidePoint();
    // A null rectangle replaces the last frame, and the window shrinks to the text.
    highlightScreenArea(QRect(), 0);
}

void QtExistingUIElementHighlighter::highlightUIElement(QRect rect)
{
    highlightScreenArea(rect, 0);
}

// The plain highlighter keeps no result that a failed lookup would make stale.
void QtExistingUIElementHighlighter::noUIElementToHighlight() {}

// ---- offset and delta ----

QtUIElementOffsetHighlighter::QtUIElementOffsetHighlighter(UIElementIdentifier *identifier,
                                                           UIElementSearchOptions options, QWidget *parent)
    : QtExistingUIElementHighlighter(identifier, options, parent)
{
}

// With the element's corner at (100, 50) and the mouse at (130, 70) the offset is (30, 20).
void QtUIElementOffsetHighlighter::highlightUIElement(QRect rect)
{
    const QPoint mouse = currentMouseLocation();
    highlightScreenArea(rect, 0);
    displayArrow(rect.topLeft(), mouse);
    m_offset = mouse - rect.topLeft();
    m_offsetSet = true;
}

void QtUIElementOffsetHighlighter::noUIElementToHighlight()
{
    // m_offset keeps its last value, so isNullOffset has to be asked before offset is used.
    m_offsetSet = false;
}

QtUIElementDeltaHighlighter::QtUIElementDeltaHighlighter(UIElementIdentifier *identifier,
                                                         UIElementSearchOptions options, QWidget *parent)
    : QtExistingUIElementHighlighter(identifier, options, parent)
{
}

void QtUIElementDeltaHighlighter::highlightUIElement(QRect rect)
{
    const QPoint mouse = currentMouseLocation();
    // The identifier is held weakly and may be gone by the time the answer arrives; the arrow then
    // starts at the element's corner.
    const QPoint local = identifier() ? identifier()->localInteractionPoint() : QPoint();
    highlightScreenArea(rect, 0);
    const QPoint interactionPoint = rect.topLeft() + local;
    displayArrow(interactionPoint, mouse);
    // A corner at (100, 50) with the local point (10, 5) gives the interaction point (110, 55);
    // with the mouse at (150, 55) the delta is (40, 0).
    m_delta = mouse - interactionPoint;
    m_deltaSet = true;
}

void QtUIElementDeltaHighlighter::noUIElementToHighlight()
{
    m_deltaSet = false;
}

// ---- live picking ----

QtUIElementHighlighter::QtUIElementHighlighter(const QString &uiElementRole, bool showMousePosition,
                                               bool requireActions, QWidget *parent)
    : QtHighlighterWindow(parent)
    , m_typeFilter(uiElementRole)
    , m_showMousePosition(showMousePosition)
    , m_requireActions(requireActions)
{
    m_updateTimer = makeTimer(this, 20, false);
    connect(m_updateTimer, &QTimer::timeout, this, &QtUIElementHighlighter::highlightUIElementUnderMouse);
    m_updateTimer->start();
}

void QtUIElementHighlighter::highlightUIElementUnderMouse()
{
    const QPoint mouse = currentMouseLocation();
    // m_lastMouse is empty before the first tick, so the first comparison is false.
    const bool mouseStill = m_lastMouse == mouse;
    m_lastMouse = mouse;
    NativeUIElement taken;
    taken.setToElementAtScreenPosition(mouse, QString(), m_requireActions, {}, true);

    // An element that leaves the screen under a still mouse stays selected:
    // a menu closes at once on the key that ends the pick, before the key
    // reaches the picker.
    if (!m_hovered.isNull() && m_hovered != taken && mouseStill && !showsOnScreen(m_hovered))
        return;
    // A null hovered element is looked at again on each tick, so pressing Alt over an element
    // without a matching ancestor takes effect without moving the mouse.
    if (m_hovered.isNull() || m_hovered != taken) {
        if (m_typeFilter.isEmpty()) {
            m_hovered = taken;
            m_indirect = false;
        } else if (getCurrentModifiers() & Qt::AltModifier) {
            m_hovered = taken;
            m_indirect = true;
        } else {
            // Without an ancestor of the wanted type this is null, and the overlay is hidden
            // below.
            m_hovered = taken.ancestorElementOfType(m_typeFilter);
            m_indirect = false;
        }
        // A newly taken element starts a new walk: children stacked for the previous one do not
        // belong to its ancestry.
        m_selected = m_hovered;
        m_childStack.clear();
        m_moved = false;
    } else {
        // The same element is still under the mouse, so the selection that the user walked to
        // stays and only the position within it is renewed.
        m_hovered.setScreenPosition(taken.screenPosition());
        m_selected.setScreenPosition(taken.screenPosition());
    }

    if (m_selected.isNull()) {
        if (isVisible())
            hide();
        return;
    }
    // Setting a colour repaints nothing by itself, so it comes before the call that may update the
    // window.
    setHighlightRectColor(m_moved ? movedUpColor : pickedColor, 0);
    highlightScreenArea(m_selected.screenRect(), 0);
    if (m_indirect) {
        setHighlightRectColor(typedAncestorColor, 1);
        highlightScreenArea(m_selected.ancestorElementOfType(m_typeFilter).screenRect(), 1);
    } else {
        // Removes the second frame that an earlier pick with Alt may have left.
        highlightScreenArea(QRect(), 1);
    }
    if (m_showMousePosition)
        highlightPoint(m_selected.screenPosition());
}

// Changes only the selection; the next tick of the update timer frames it.
void QtUIElementHighlighter::moveUpHierarchy()
{
    if (m_selected.isNull())
        return;
    const NativeUIElement parent = m_selected.parentElement();
    // A parent with an empty rectangle could not be framed, so the walk stops below it.
    if (parent.isNull() || !hasValidRect(parent))
        return;
    // An element can have many children, so the one left is remembered for the way back down.
    m_childStack.append(m_selected);
    m_selected = parent;
    m_moved = true;
}

void QtUIElementHighlighter::moveDownHierarchy()
{
    if (m_selected.isNull() || m_childStack.isEmpty())
        return;
    m_selected = m_childStack.takeLast();
    // After two moves up, the first move down leaves one child on the stack and the colour for a
    // moved selection; the second empties it and brings the normal colour back.
    m_moved = !m_childStack.isEmpty();
}

// Builds a temporary recording from the selection and copies it into the caller's object, which
// the caller keeps owning. With Alt the recording names the hovered element itself and carries the
// wanted type as its target type.
void QtUIElementHighlighter::selectedUIElement(UIElement *element) const
{
    UIElement recorded(m_selected, nullptr);
    if (m_indirect)
        recorded.setTargetType(m_typeFilter);
    deepCopyObject(&recorded, element, true);
    if (recorded.isNull())
        element->setNull();
}

// ---- screen position ----

QScreenPositionHighlighter::QScreenPositionHighlighter(QWidget *parent)
    : QtHighlighterWindow(parent)
{
    m_timer = makeTimer(this, 16, false);
    connect(m_timer, &QTimer::timeout, this, &QScreenPositionHighlighter::highlightPointUnderMouse);
    m_timer->start();
}

// Stores the position even when the mark need not move. Until the first tick, 16 ms after
// construction, the stored position is (0, 0).
void QScreenPositionHighlighter::highlightPointUnderMouse()
{
    m_position = currentMouseLocation();
    highlightPoint(m_position);
}
