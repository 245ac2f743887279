#pragma once

// Accessibility elements of other applications: holding references, reading
// and walking elements, finding the element at a screen point. Everything
// that reads or acts on an element runs on the main thread; retaining and
// releasing work on any thread.
//
// Functions whose names begin with `copy` or `create` hand the caller a
// retained element, which it releases (or adopts into a UIElementRef); the
// `find` functions return an element owned by the array passed in. A null
// text, an empty list, a null rectangle, an invalid variant or a null element
// means that the value is not available.

#include "platformbackend.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

using AXUIElementRef = PlatformElement *;

// ---- References ----

void axRetain(AXUIElementRef element);
void axRelease(AXUIElementRef element);
// Whether two references denote the same element; false when either is null.
bool axEqual(AXUIElementRef a, AXUIElementRef b);
uint axHash(AXUIElementRef element);
AXUIElementRef axCreateApplication(int pid);
AXUIElementRef axCreateSystemWide();
// The raw value of an attribute, elements in it retained; an error code.
int axCopyAttributeValue(AXUIElementRef element, const QString &attribute, QVariant &value);
int axSetAttributeValue(AXUIElementRef element, const QString &attribute, const QVariant &value);
int axPerformAction(AXUIElementRef element, const QString &action);
// Sends the action without waiting for its answer.
std::shared_ptr<ElementActionReply> axSendAction(AXUIElementRef element, const QString &action);
int axSetMessagingTimeout(AXUIElementRef element, double seconds);
// Releases every element held in a raw attribute value.
void axReleaseElementsIn(const QVariant &value);
// How many requests to other applications have gone unanswered so far: an
// element that a search misses while this grows may still be there.
quint64 axUnansweredRequests();

// Owns one retain of an element (or nothing).
class UIElementRef
{
public:
    UIElementRef() = default;
    // Takes over the caller's retain.
    static UIElementRef adopt(AXUIElementRef element);
    // Retains the element for itself.
    static UIElementRef retain(AXUIElementRef element);

    UIElementRef(const UIElementRef &other);
    UIElementRef(UIElementRef &&other) noexcept;
    UIElementRef &operator=(const UIElementRef &other);
    UIElementRef &operator=(UIElementRef &&other) noexcept;
    ~UIElementRef();

    AXUIElementRef get() const { return m_element; }
    AXUIElementRef operator->() const { return m_element; }
    // Hands the retain to the caller and becomes null.
    AXUIElementRef take();
    void reset();
    bool isNull() const { return !m_element; }
    explicit operator bool() const { return m_element != nullptr; }

    // The same element (axEqual); two null references are equal here so
    // that references can key sets.
    bool operator==(const UIElementRef &other) const;
    bool operator!=(const UIElementRef &other) const { return !(*this == other); }

private:
    explicit UIElementRef(AXUIElementRef element) : m_element(element) {}
    AXUIElementRef m_element = nullptr;
};

uint qHash(const UIElementRef &element, uint seed = 0);

// An array of elements, each retained by its entry.
using UIElementArray = QList<UIElementRef>;

// Walks up and down element trees end here: deeper trees, and cycles, are
// reported as errors and give no result.
constexpr int maximumUIElementTreeDepth = 256;

// The bundle identifier of Pro Tools; its editions append "First" or
// "Ultimate" to it.
QString proToolsBundleIdentifier();

// ---- Geometry ----

// Frames reach at most this far from the origin: farther ones (a toolkit's
// "no position", such as GTK's smallest int for a hidden widget) are no
// place on screen, and within it sums and differences of coordinates fit
// an int.
constexpr int maximumFrameCoordinate = 1 << 29;
// Whether a frame's edges lie within that reach.
bool frameIsOnScreenScale(const QRectF &frame);

// The position; (0, 0) when it cannot be read or is no place on screen.
QPoint UIElementPosition(const AXUIElementRef element);
// Reads the size, then the position; true when both were read and make a
// frame on screen's scale.
bool UIElementRect(QRectF &rect, const AXUIElementRef element);
// The frame with every component truncated toward zero; the null QRect when
// it cannot be read.
QRect UIElementRect(const AXUIElementRef element);
// The frame as UIElementRect, and whether the element is disabled, in one
// request.
QRect UIElementRectAndDisabled(const AXUIElementRef element, bool &disabled);

// ---- Strings, process and application ----

// The attribute's text without U+FFFC; null when it is not a readable text.
QString UIElementGetStringAttribute(const AXUIElementRef element, const QString &attribute);
QString UIElementTitle(const AXUIElementRef element);
QString UIElementRole(const AXUIElementRef element);
int UIElementPID(const AXUIElementRef element);
QString UIElementBundleId(const AXUIElementRef element);
QString UIElementProcessName(const AXUIElementRef element);
// Running applications whose executable has this file name.
QList<int> applicationPidsForProcessName(const QString &processName);

// ---- Searching an array ----

AXUIElementRef findNthElementWithRole(const UIElementArray &elements, const QString &role, int n);
AXUIElementRef findElementWithLocalizedTitle(const UIElementArray &elements, const QString &title,
                                             bool useTranslations);

// ---- Attributes and actions ----

QStringList UIElementAttributes(const AXUIElementRef element);
QVariant UIElementAttributeValue(const AXUIElementRef element, const QString &attribute, bool quiet);
// Several attributes in one request, each converted as above.
QList<QVariant> UIElementAttributeValues(const AXUIElementRef element, const QStringList &attributes,
                                         bool quiet);
QStringList UIElementActionNames(const AXUIElementRef element);
QStringList UIElementActionDescriptions(const AXUIElementRef element);
// Whether the element is a secure text field, whose value is never read into
// recorded data or log lines.
bool UIElementIsSecureTextField(const AXUIElementRef element);
// Whether the element says that it is disabled (AXEnabled false); one that
// does not say is enabled.
bool UIElementIsDisabled(const AXUIElementRef element);

// ---- Element values of attributes ----

// The element held in an attribute, retained; null when it holds none.
AXUIElementRef copyElementAttribute(const AXUIElementRef element, const QString &attribute);
// The elements held in an attribute; the error of reading it (an attribute
// that holds no list counts as an illegal argument).
int copyElementArrayAttribute(const AXUIElementRef element, const QString &attribute, UIElementArray &array);

// ---- Hierarchy ----

AXUIElementRef copyUIElementParent(const AXUIElementRef element);
// The children; an empty array when they cannot be read.
UIElementArray copyUIElementChildren(const AXUIElementRef element);
// The children that may have the role (every child of that role among
// them), where the application can say so in one request; nullopt where it
// cannot.
std::optional<UIElementArray> copyUIElementChildrenPossiblyWithRole(const AXUIElementRef element, const QString &role);
int UIElementChildrenCount(const AXUIElementRef element);
bool isTopLevelElement(const AXUIElementRef element);
bool UIElementIsOfType(const AXUIElementRef element, const QString &type);
AXUIElementRef copyAncestorElementOfType(const AXUIElementRef element, const QString &type);
AXUIElementRef copyAncestorElementWithActions(const AXUIElementRef element);
AXUIElementRef copyAncestorUIElementWithRole(const AXUIElementRef element, const QString &role);
bool UIElementOrAncestorHasRole(const AXUIElementRef &element, const QString &role);
AXUIElementRef copyUIElementWindow(const AXUIElementRef &element);
// The first child whose subrole is `subrole`, retained; null when none is.
AXUIElementRef copyUIElementChildBySubrole(const AXUIElementRef element, const QString &subrole);
// Finds the element from the top of its application's tree; `ancestors`
// runs from the application element down to the element's parent.
bool searchTopDownForElementAndBuildAncestorList(const AXUIElementRef element, UIElementArray &ancestors);

// ---- Comparisons ----

// 1 same window, 0 different windows, 2 when either has no window.
int UIElementsHaveSameWindow(const AXUIElementRef a, const AXUIElementRef b);
bool UIElementsAreFromSameApplication(const AXUIElementRef a, const AXUIElementRef b);

// ---- Focus ----

AXUIElementRef copyFocusedUIElement();
AXUIElementRef copyFocusedWindowOfApplicationByProcessIdentifier(int pid);
AXUIElementRef copyFocusedWindow();
bool isWindowFocused(const AXUIElementRef window);
int makeElementApplicationFrontmost(const AXUIElementRef element);

// ---- Texts ----

QString getAXUIErrorString(int error);
QString UIElementDebugInfo(const AXUIElementRef element);

// ---- The element at a screen point ----

AXUIElementRef copyUIElementAtPosition(int x, int y);
AXUIElementRef copyUIElementAtPosition(QPoint point);
AXUIElementRef copyUIElementAtPositionEmployingSearchIfNecessary(QPoint point);
bool foundElementNecessitatesFurtherSearching(const AXUIElementRef element);
AXUIElementRef copyUIElementAtPositionBySearchingApplicationWithWindowContainingPoint(QPoint point);
// The owner of the topmost window at the point, with the window's frame; 0
// and the null rectangle when there is none.
int pidAndScreenRectOfWindowContainingPoint(int x, int y, QRect &rect);
AXUIElementRef copyUIElementAtPositionBySearchingElement(const AXUIElementRef element, QPoint point,
                                                         bool proTools);
// Whether the element's window does not show at the point: another window
// lies over it there (one of this program's included), or the window is not
// on screen at all (minimised, on another workspace). False when the element
// has no window.
bool UIElementWindowIsHiddenAtPoint(const AXUIElementRef element, QPoint point);
// Whether a modal window of the element's application (a dialog, a message
// box) blocks the element's window, so that the window takes no input. False
// when the element has no window.
bool UIElementWindowIsBlockedByModalWindow(const AXUIElementRef element);
// The same of a window: whether a modal window of its application blocks it.
bool UIWindowIsBlockedByModalWindow(const AXUIElementRef window);
// The number of the window that a press at the point reaches, the topmost
// there that takes the pointer; 0 where none does or it cannot be told.
quint64 windowNumberAtScreenPoint(QPoint point);
// What would take a click at the point on the element instead of it: an open
// menu or popover of its application, which holds the pointer and would only
// close at a click outside it (the menu bar that opened a menu keeps taking
// its clicks), or another application that holds the pointer.
ClickTaker UIElementClickTaker(const AXUIElementRef element, QPoint point);
AXUIElementRef copyWindowUnderScreenPosition(QPoint point);
AXUIElementRef copyWindowUnderMouse();
