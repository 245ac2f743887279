// Finding the live element of a recorded chain: a top-down, depth-first
// search with backtracking from the applications of the top level, and the
// lookups built on it.

#include "uielement_p.h"

#include "geometryhelpers.h"
#include "platform.h"
#include "uielementattributes.h"

#include <QDebug>
#include <QPair>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <limits>

struct UIElementSearchContext
{
    UIElementSearchOptions options;
    bool *abort = nullptr;
    // The (level, candidate) pairs whose descent was tried. A descent depends
    // on nothing else, so none is tried twice; and children that lead back
    // to their ancestors cannot make the search endless.
    QSet<QPair<const UIElement_p *, UIElementRef>> tried;
    // Roles read during this search; a role does not change while it runs.
    QHash<UIElementRef, QString> roles;
    // Elements that the application said lack a role, without telling
    // theirs: element -> the role they lack.
    QHash<UIElementRef, QString> lackedRoles;

    bool aborted() const { return searchAbortRequested(abort); }

    // The element's role; null, without asking, for an element known to
    // lack `wanted`.
    QString roleOf(AXUIElementRef element, const QString &wanted = QString())
    {
        const UIElementRef key = UIElementRef::retain(element);
        auto it = roles.constFind(key);
        if (it == roles.constEnd()) {
            if (lacks(key, wanted))
                return QString();
            it = roles.insert(key, UIElementRole(element));
        }
        return *it;
    }
    bool lacks(const UIElementRef &element, const QString &role) const
    {
        return !role.isNull() && lackedRoles.value(element) == role;
    }
    bool useTranslations() const { return options.testFlag(UIElementSearchUsesTranslations); }
};

namespace {

const QString kApplicationRole = QStringLiteral("AXApplication");
const QString kTitleAttribute = QStringLiteral("AXTitle");

bool isListValue(const QVariant &value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

QSet<int> integerValues(const QVariant &value)
{
    QSet<int> values;
    if (isListValue(value)) {
        for (const QVariant &entry : value.toList())
            values.insert(entry.toInt());
    } else {
        values.insert(value.toInt());
    }
    return values;
}

// Members of `list` that are also in `among`, in the order of `list`.
UIElementArray intersection(const UIElementArray &list, const UIElementArray &among)
{
    UIElementArray kept;
    for (const UIElementRef &element : list) {
        if (among.contains(element))
            kept << element;
    }
    return kept;
}

// The matches (a subsequence of the candidates) ordered by their distance
// from the nearest recorded position, in child order among equals: siblings
// inserted or removed before the element move it by little.
UIElementArray nearestFirst(const UIElementArray &matches, const UIElementArray &candidates, const QSet<int> &positions)
{
    QList<QPair<int, int>> order;   // distance, index in matches
    int position = 0;
    for (int i = 0; i < matches.size(); ++i) {
        while (position < candidates.size() && candidates.at(position) != matches.at(i))
            ++position;
        int distance = std::numeric_limits<int>::max();
        for (int recorded : positions)
            distance = std::min(distance, std::abs(position - recorded));
        order << qMakePair(distance, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const QPair<int, int> &a, const QPair<int, int> &b) { return a.first < b.first; });
    UIElementArray sorted;
    for (const auto &entry : qAsConst(order))
        sorted << matches.at(entry.second);
    return sorted;
}

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

// ---- positional values ----

QSet<int> UIElement_p::childIndexValues() const
{
    const QString key = QStringLiteral("childIndex");
    return m_attributes.contains(key) ? integerValues(m_attributes.value(key)) : QSet<int>{m_childIndex};
}

QSet<int> UIElement_p::matchingRoleChildIndexValues() const
{
    const QString key = QStringLiteral("matchingRoleChildIndex");
    return m_attributes.contains(key) ? integerValues(m_attributes.value(key))
                                      : QSet<int>{m_matchingRoleChildIndex};
}

QList<QRect> UIElement_p::localRectValues() const
{
    const QString key = QStringLiteral("localRect");
    if (!m_attributes.contains(key))
        return {m_localRect};
    const QVariant value = m_attributes.value(key);
    QList<QRect> rects;
    if (isListValue(value)) {
        for (const QVariant &entry : value.toList())
            rects << entry.toRect();
    } else {
        rects << value.toRect();
    }
    return rects;
}

// ---- the whole search ----

UIElementRef UIElement_p::searchChain(const QList<const UIElement_p *> &chain, const QVariant &hint,
                                      UIElementSearchContext &context) const
{
    if (chain.isEmpty())
        return {};
    return chain.first()->findOSXElementForThis(nullptr, chain.mid(1), hint, context);
}

AXUIElementRef UIElement_p::createOSSpecificUIElementRepresentation(QVariant hint, UIElementSearchOptions options,
                                                                   bool *abort) const
{
    UIElementSearchContext context{options, abort, {}, {}, {}};
    QList<const UIElement_p *> chain;
    topDownElementList(chain);
    UIElementRef found = searchChain(chain, hint, context);
    if (found && !m_targetType.isEmpty())
        found = UIElementRef::adopt(copyAncestorElementOfType(found.get(), m_targetType));
    return found.take();
}

AXUIElementRef UIElement_p::createOSSpecificUIElementRepresentationAtHierarchyLevel(int level, QVariant hint,
                                                                                   UIElementSearchOptions options,
                                                                                   bool *abort) const
{
    if (level < 0)
        return nullptr;
    UIElementSearchContext context{options, abort, {}, {}, {}};
    QList<const UIElement_p *> chain;
    topDownElementList(chain);
    return searchChain(chain.mid(0, level + 1), hint, context).take();
}

UIElementRef UIElement_p::findOSXElementForThis(AXUIElementRef parent, const QList<const UIElement_p *> &remaining,
                                                const QVariant &hint, UIElementSearchContext &context) const
{
    if (context.aborted())
        return {};
    if (parent)
        return findOSXElementForThisInParentsChildren(parent, remaining, context);
    for (const UIElementRef &application : createTopLevelApplicationOSXElementsForThis()) {
        if (UIElementRef found = findOSXElementForNextChild(application.get(), remaining, context))
            return found;
    }
    if (hint.isValid())
        return findOSXElementForThisUsingAltTopLevelElement(remaining, hint.toPoint(), context);
    return {};
}

UIElementArray UIElement_p::createTopLevelApplicationOSXElementsForThis() const
{
    UIElementArray applications;
    if (m_role != kApplicationRole)
        return applications;
    const bool byProcessName = m_bundleId.isEmpty()
        || (!m_definingAttributes.contains(QStringLiteral("bundleId"))
            && m_definingAttributes.contains(QStringLiteral("processName")));
    QList<int> pids;
    if (byProcessName) {
        pids = applicationPidsForProcessName(m_processName);
    } else {
        pids = applicationPidsForBundleId(m_bundleId);
        if (pids.isEmpty() && isProToolsElement()) {
            const QString proTools = proToolsBundleIdentifier();
            for (const QString &edition : {proTools, proTools + QStringLiteral("First"),
                                           proTools + QStringLiteral("Ultimate")}) {
                if (const int pid = applicationPidForBundleId(edition)) {
                    pids << pid;
                    break;
                }
            }
        }
    }
    for (int pid : qAsConst(pids))
        applications << UIElementRef::adopt(axCreateApplication(pid));
    return applications;
}

UIElementRef UIElement_p::findOSXElementForNextChild(AXUIElementRef element,
                                                     const QList<const UIElement_p *> &remaining,
                                                     UIElementSearchContext &context) const
{
    if (!element || context.aborted())
        return {};
    if (remaining.isEmpty())
        return UIElementRef::retain(element);
    const UIElement_p *next = remaining.first();
    if (context.aborted())
        return {};
    return next->findOSXElementForThisInParentsChildren(element, remaining.mid(1), context);
}

UIElementRef UIElement_p::findOSXElementForThisInParentsChildren(AXUIElementRef parent,
                                                                 const QList<const UIElement_p *> &remaining,
                                                                 UIElementSearchContext &context) const
{
    const UIElementContinuation continuation = [this, &remaining, &context](AXUIElementRef candidate) {
        QPair<const UIElement_p *, UIElementRef> key(this, UIElementRef::retain(candidate));
        if (context.tried.contains(key))
            return UIElementRef();
        context.tried.insert(key);
        return findOSXElementForNextChild(candidate, remaining, context);
    };
    const std::optional<UIElementArray> candidates = extensivelyFindCandidateChildrenForParentElement(parent);
    if (!candidates)
        return {};
    // Children of another role need not be read where the application
    // names those of a role in one request.
    if (m_matchingMethod == 0 && !m_role.isEmpty() && candidates->size() > 1) {
        if (const std::optional<UIElementArray> possible = copyUIElementChildrenPossiblyWithRole(parent, m_role)) {
            const QSet<UIElementRef> withRole(possible->cbegin(), possible->cend());
            for (const UIElementRef &candidate : *candidates) {
                if (!withRole.contains(candidate))
                    context.lackedRoles.insert(candidate, m_role);
            }
        }
    }
    return selectMatches(continuation, *candidates, parent, context);
}

std::optional<UIElementArray> UIElement_p::extensivelyFindCandidateChildrenForParentElement(AXUIElementRef parent) const
{
    UIElementArray children = copyUIElementChildren(parent);
    if (!isProToolsElement() || !children.isEmpty() || m_role != QLatin1String("AXMenu"))
        return children;
    // A Pro Tools menu that its menu button does not list: found through the
    // element just right of the button.
    const QRect rect = UIElementRect(parent);
    if (rect.isNull())
        return std::nullopt;
    const UIElementRef hit
        = UIElementRef::adopt(copyUIElementAtPosition(QPoint(rect.right() + 10, rect.center().y())));
    const UIElementRef hitParent = UIElementRef::adopt(hit ? copyUIElementParent(hit.get()) : nullptr);
    const UIElementRef menuParent = UIElementRef::adopt(hitParent ? copyUIElementParent(hitParent.get()) : nullptr);
    if (!menuParent || !UIElementsAreEqual(menuParent.get(), parent, true))
        return std::nullopt;
    return copyUIElementChildren(menuParent.get());
}

UIElementRef UIElement_p::selectMatches(const UIElementContinuation &continuation, const UIElementArray &candidates,
                                        AXUIElementRef parent, UIElementSearchContext &context) const
{
    if (m_options.value(QStringLiteral("syncToProToolsSelectedTrack")).toBool())
        return selectProToolsSelectedInstrumentGroup(continuation, candidates, context.abort);
    if (m_options.value(QStringLiteral("logicProSelectFirstEmptyPluginSlot")).toBool())
        return selectLogicProNextEmptyPluginSlot(continuation, candidates, context.abort);
    if (m_matchingMethod == 2)
        return selectMatchesUsingCustomMatching(continuation, candidates, parent, context);
    return selectMatchesUsingBuiltInMatching(continuation, candidates, context);
}

// ---- built-in matching ----

UIElementRef UIElement_p::selectMatchesUsingBuiltInMatching(const UIElementContinuation &continuation,
                                                            const UIElementArray &candidates,
                                                            UIElementSearchContext &context) const
{
    UIElementArray matches = m_matchingMethod == 1 ? findElementsWithStrictMatchingRoleAndAttributes(candidates, context)
                                                   : findElementsWithMatchingRoleAndAttributes(candidates, context);
    if (matches.isEmpty() || context.aborted())
        return {};
    if (matches.size() == 1)
        return continuation(matches.first().get());

    // Tries the chosen matches in turn; those whose descent fails are out.
    const auto tryMatches = [&](const UIElementArray &chosen) -> UIElementRef {
        for (const UIElementRef &match : chosen) {
            if (!matches.contains(match))
                continue;
            if (UIElementRef found = continuation(match.get()))
                return found;
            matches.removeAll(match);
        }
        return {};
    };

    if (context.aborted())
        return {};
    if (rolesWhereTitleIdentifiesAnElement().contains(m_role) && !m_title.isEmpty()) {
        const AXUIElementRef titled = findElementWithLocalizedTitle(candidates, m_title, context.useTranslations());
        if (titled) {
            if (UIElementRef found = tryMatches({UIElementRef::retain(titled)}))
                return found;
        }
    }
    if (context.aborted())
        return {};
    const auto roleOf = [this, &context](AXUIElementRef element) { return context.roleOf(element, m_role); };
    if (UIElementRef found = tryMatches(intersection(
            getElementsWithMatchingRoleIndices(candidates, m_role, matchingRoleChildIndexValues(), roleOf), matches)))
        return found;
    if (context.aborted())
        return {};
    if (UIElementRef found = tryMatches(intersection(getElementsWithIndices(candidates, childIndexValues()), matches)))
        return found;
    for (const UIElementRef &match : nearestFirst(matches, candidates, childIndexValues())) {
        if (context.aborted())
            return {};
        if (UIElementRef found = continuation(match.get()))
            return found;
    }
    return {};
}

QVariant UIElement_p::nameTitle() const
{
    // A window's title names its document, which changes.
    if (m_role == QLatin1String("AXWindow") || m_role == kApplicationRole)
        return {};
    const QVariant title = m_attributes.contains(kTitleAttribute) ? m_attributes.value(kTitleAttribute)
                                                                  : QVariant(m_title);
    if (isListValue(title) ? title.toList().isEmpty() : title.toString().isEmpty())
        return {};
    // A title that the element shows as its value is its content (a label's
    // text, a list row's), not its name.
    if (m_attributes.value(QStringLiteral("AXValue")) == title)
        return {};
    return title;
}

static bool attributesSayMoreThanKind(const QMap<QString, QVariant> &compared)
{
    for (auto it = compared.cbegin(); it != compared.cend(); ++it) {
        const bool kindOnly = it.key() == QLatin1String("AXRoleDescription") || it.key() == QLatin1String("AXSubrole");
        const bool empty = isListValue(*it) ? it->toList().isEmpty() : it->toString().isEmpty();
        if (!kindOnly && !empty)
            return true;
    }
    return false;
}

UIElementArray UIElement_p::findElementsWithMatchingRoleAndAttributes(const UIElementArray &candidates,
                                                                      UIElementSearchContext &context) const
{
    const UIElementAttributeMap recorded
        = removeKeys(removeOtherKeys(m_attributes, interestingUIElementAttributes()), nonAccessibilityAttributes());
    const UIElementAttributeMap recordedLoosely = removeKeys(recorded, questionableUIElementAttributes());
    const QVariant title = nameTitle();
    QStringList names = recorded.keys();
    if (title.isValid())
        names << kTitleAttribute;
    UIElementArray exact, loose, titledExact, titledLoose;
    for (const UIElementRef &candidate : candidates) {
        if (context.lacks(candidate, m_role))
            continue;
        QString role;
        const UIElementAttributeMap read = readAttributesAndRole(candidate.get(), names, &role);
        const UIElementAttributeMap values = removeOtherKeys(read, interestingUIElementAttributes());
        context.roles.insert(candidate, role);
        if (role.isNull() || role != m_role)
            continue;
        const int pid = context.useTranslations() ? UIElementPID(candidate.get()) : 0;
        const bool titled = title.isValid()
            && attributeMapsAreEquivalent({{kTitleAttribute, read.value(kTitleAttribute)}},
                                          {{kTitleAttribute, title}}, pid, context.useTranslations());
        if (attributeMapsAreEquivalent(values, recorded, pid, context.useTranslations())) {
            exact << candidate;
            if (titled)
                titledExact << candidate;
        } else if (attributeMapsAreEquivalent(removeKeys(values, questionableUIElementAttributes()),
                                              recordedLoosely, pid, context.useTranslations())) {
            loose << candidate;
            if (titled)
                titledLoose << candidate;
        }
    }
    // Only attributes that single the element out take it whatever its
    // title: wherever its place would pick it among look-alike siblings,
    // or its kind alone, another element would be taken in its place (a
    // recorded "OK" pressing "Cancel", "Save" pressing "Discard"), so its
    // title has to match as well.
    if (!title.isValid() || (exact.size() == 1 && attributesSayMoreThanKind(recorded)))
        return exact.isEmpty() ? loose : exact;
    return titledExact.isEmpty() ? titledLoose : titledExact;
}

UIElementArray UIElement_p::findElementsWithStrictMatchingRoleAndAttributes(const UIElementArray &candidates,
                                                                            UIElementSearchContext &context) const
{
    const UIElementAttributeMap recorded = removeKeys(
        removeOtherKeys(m_attributes, strictMatchingUIElementAttributes()), nonAccessibilityAttributes());
    return elementsWithEquivalentAttributes(candidates, recorded, strictMatchingUIElementAttributes(), context);
}

UIElementArray UIElement_p::findElementsWithCustomMatchingAttributes(const UIElementArray &candidates,
                                                                     UIElementSearchContext &context) const
{
    const QSet<QString> defining = setOf(m_definingAttributes);
    const UIElementAttributeMap recorded
        = removeKeys(removeOtherKeys(m_attributes, defining), nonAccessibilityAttributes());
    return elementsWithEquivalentAttributes(candidates, recorded, defining, context);
}

UIElementArray UIElement_p::elementsWithEquivalentAttributes(const UIElementArray &candidates,
                                                             const QMap<QString, QVariant> &recorded,
                                                             const QSet<QString> &keys,
                                                             UIElementSearchContext &context) const
{
    const QStringList names = recorded.keys();
    UIElementArray matches;
    for (const UIElementRef &candidate : candidates) {
        const UIElementAttributeMap values
            = names.isEmpty() ? UIElementAttributeMap() : removeOtherKeys(readAttributesAndRole(candidate.get(), names, nullptr), keys);
        const int pid = context.useTranslations() ? UIElementPID(candidate.get()) : 0;
        if (attributeMapsAreEquivalent(values, recorded, pid, context.useTranslations()))
            matches << candidate;
    }
    return matches;
}

// ---- custom matching ----

UIElementRef UIElement_p::selectMatchesUsingCustomMatching(const UIElementContinuation &continuation,
                                                           const UIElementArray &candidates, AXUIElementRef parent,
                                                           UIElementSearchContext &context) const
{
    UIElementArray list = findElementsWithCustomMatchingAttributes(candidates, context);
    if (list.isEmpty() || context.aborted())
        return {};
    if (m_definingAttributes.contains(QStringLiteral("childIndex"))) {
        list = intersection(list, getElementsWithIndices(candidates, childIndexValues()));
        if (context.aborted())
            return {};
    }
    if (m_definingAttributes.contains(QStringLiteral("matchingRoleChildIndex"))) {
        const auto roleOf = [&context](AXUIElementRef element) { return context.roleOf(element); };
        list = intersection(
            list, getElementsWithMatchingRoleIndices(candidates, m_role, matchingRoleChildIndexValues(), roleOf));
        if (context.aborted())
            return {};
    }
    if (m_definingAttributes.contains(QStringLiteral("childCount"))) {
        list = filterElements(list, [this](AXUIElementRef e) { return UIElementChildrenCount(e) == m_childCount; });
        if (context.aborted())
            return {};
    }
    if (m_definingAttributes.contains(QStringLiteral("localRect"))) {
        const QPoint origin = parent ? UIElementPosition(parent) : QPoint(0, 0);
        const QList<QRect> rects = localRectValues();
        list = filterElements(list, [&](AXUIElementRef e) { return rects.contains(UIElementRect(e).translated(-origin)); });
        if (context.aborted())
            return {};
    }
    for (const UIElementRef &candidate : qAsConst(list)) {
        if (UIElementRef found = continuation(candidate.get()))
            return found;
    }
    return {};
}

// ---- the alternative start from a screen point ----

UIElementRef UIElement_p::findOSXElementForThisUsingAltTopLevelElement(const QList<const UIElement_p *> &remaining,
                                                                       QPoint point,
                                                                       UIElementSearchContext &context) const
{
    const QPoint offsets[] = {{0, 0}, {0, 24}, {0, 64}, {0, -24}, {24, 0}, {-24, 0}};
    for (const QPoint &offset : offsets) {
        const UIElementRef hit = UIElementRef::adopt(copyUIElementAtPosition(point + offset));
        if (!hit)
            continue;
        const UIElementRef ancestor
            = UIElementRef::adopt(copyFarthestVerifiableAncestor(hit.get(), isProToolsElement()));
        if (!ancestor || isTopLevelElement(ancestor.get()))
            continue;
        if (UIElementRef found = findOSXElementForNextChild(ancestor.get(), remaining, context))
            return found;
        if (context.aborted())
            return {};
    }
    return {};
}

// ---- lookups ----

QPoint UIElement_p::interactionPointIn(const QRect &frame) const
{
    // A level recorded without a frame keeps the picked screen point, which
    // is no offset into the element; one set later within the element is.
    // An offset from a file that leaves the screen's scale is none either.
    const qint64 x = qint64(frame.left()) + m_localInteractionPoint.x();
    const qint64 y = qint64(frame.top()) + m_localInteractionPoint.y();
    const bool offsetKnown = m_hasGeometry || QRect(QPoint(0, 0), frame.size()).contains(m_localInteractionPoint);
    if (!offsetKnown || std::abs(x) > maximumFrameCoordinate || std::abs(y) > maximumFrameCoordinate)
        return frame.center();
    return QPoint(int(x), int(y));
}

namespace {

// The part of an element's frame that the scroll areas around it show: an
// element partly scrolled out of its list shows only there. `scrolled` tells
// whether a scroll area holds it.
QRect shownPartOfFrame(AXUIElementRef element, const QRect &frame, bool &scrolled)
{
    scrolled = false;
    QRect shown = frame;
    UIElementRef current = UIElementRef::retain(element);
    for (int depth = 0; depth < maximumUIElementTreeDepth && !shown.isEmpty(); ++depth) {
        const UIElementRef parent = UIElementRef::adopt(copyUIElementParent(current.get()));
        if (!parent || isTopLevelElement(parent.get()))
            break;
        if (UIElementRole(parent.get()) == QLatin1String("AXScrollArea")) {
            scrolled = true;
            const QRect area = UIElementRect(parent.get());
            if (!area.isNull())
                shown &= area;
        }
        current = parent;
    }
    return shown;
}

// Whether `ancestor` is `element` or one of its ancestors.
bool isSelfOrAncestor(AXUIElementRef ancestor, AXUIElementRef element)
{
    UIElementRef current = UIElementRef::retain(element);
    for (int depth = 0; current && depth <= maximumUIElementTreeDepth; ++depth) {
        if (axEqual(current.get(), ancestor))
            return true;
        current = UIElementRef::adopt(copyUIElementParent(current.get()));
    }
    return false;
}

// Whether what is at a point of the element's frame is the element: it,
// a part of it, or where the application's hit test stops above it (a
// button holding its label). Anything else there (a popover of its own
// window) covers it.
bool elementIsAt(AXUIElementRef element, AXUIElementRef atPoint)
{
    return isSelfOrAncestor(element, atPoint) || isSelfOrAncestor(atPoint, element);
}

// Whether the element is still where it was read. A program lays out what
// scrolled only at its next frame, and reads between two frames all give
// the place before it: an element in a scroll area (a row of a list that
// still scrolls) is read again over a few frames, with pauses in which the
// program is free to draw.
bool staysWhereRead(AXUIElementRef element, const QRect &rect, bool scrolled)
{
    constexpr int pauseMs = 25;
    const int pauses = scrolled ? 4 : 0;
    for (int pause = 0;; ++pause) {
        if (UIElementRect(element) != rect)
            return false;
        if (pause == pauses)
            return true;
        QThread::msleep(pauseMs);
    }
}

// Whether the element of that window takes a press at all: it is enabled
// and no modal window blocks its window.
int elementTakesPress(AXUIElementRef element, AXUIElementRef window)
{
    if (UIElementIsDisabled(element))
        return UIElementFoundButDisabled;
    if (UIWindowIsBlockedByModalWindow(window))
        return UIElementFoundButBlocked;
    return UIElementFound;
}

// Whether the window of what shows at a point is to be read, or is known to
// be the one that a look-up found there (the window at the point is the
// same by its number).
enum class WindowThere { Read, AsFound };

// Whether a press at `target` reaches the element of frame `rect` and that
// window: the element shows there (its window at least, for a point beside
// its frame), and nothing else would take the press.
int pressAtReachesElement(AXUIElementRef element, AXUIElementRef window, const QRect &rect, const QPoint &target,
                          WindowThere windowThere)
{
    const UIElementRef atTarget = UIElementRef::adopt(copyUIElementAtPositionEmployingSearchIfNecessary(target));
    // Nothing to be found there: covered where its window does not show
    // (under another window, minimised, on another workspace).
    if (!atTarget)
        return pointIsOffScreen(target) || UIElementWindowIsHiddenAtPoint(element, target)
            ? UIElementFoundButNotClickable
            : UIElementInvalid;
    if (windowThere == WindowThere::Read) {
        const UIElementRef windowAtTarget = UIElementRef::adopt(copyUIElementWindow(atTarget.get()));
        if (window && windowAtTarget) {
            if (!axEqual(window, windowAtTarget.get()))
                return UIElementFoundButNotClickable;
        } else if (!UIElementsAreFromSameApplication(element, atTarget.get())) {
            return UIElementFoundButNotClickable;
        }
    }
    if (rect.contains(target) && !elementIsAt(element, atTarget.get()))
        return UIElementFoundButNotClickable;
    switch (UIElementClickTaker(element, target)) {
    case ClickTaker::Nobody:
        return UIElementFound;
    case ClickTaker::PopupOfItsApplication:
        return UIElementFoundButPopupTakesClick;
    case ClickTaker::AnotherApplication:
        return UIElementFoundButPointerHeldElsewhere;
    }
    return UIElementFound;
}

} // namespace

int UIElement_p::findUIElementAndGetInteractionPoint(QPoint &point, bool visible, QVariant hint,
                                                     UIElementSearchOptions options, bool *abort,
                                                     UIElementPressTarget *pressTarget) const
{
    const UIElementRef found = UIElementRef::adopt(createOSSpecificUIElementRepresentation(hint, options, abort));
    if (!found)
        return notFoundResult(abort);
    // Without a frame on screen (not showing) there is no point to act on.
    const QRect rect = UIElementRect(found.get());
    if (rect.width() == 0 || rect.height() == 0)
        return UIElementFoundButNotClickable;
    QPoint target = interactionPointIn(rect);
    UIElementRef window;
    quint64 windowAtPoint = 0;
    if (visible) {
        window = UIElementRef::adopt(copyUIElementWindow(found.get()));
        int code = elementTakesPress(found.get(), window.get());
        if (code != UIElementFound)
            return code;
        // A point of the element that its scroll areas show: the one to act
        // on where it shows, else the middle of what shows.
        bool scrolled = false;
        const QRect shown = shownPartOfFrame(found.get(), rect, scrolled);
        if (shown.isEmpty())
            return UIElementFoundButNotClickable;
        if (rect.contains(target) && !shown.contains(target))
            target = shown.center();
        code = pressAtReachesElement(found.get(), window.get(), rect, target, WindowThere::Read);
        if (code != UIElementFound)
            return code;
        // Moved while it was read (a list that still scrolls), the element
        // may be elsewhere by the time the press comes.
        if (!staysWhereRead(found.get(), rect, scrolled))
            return UIElementFoundButNotClickable;
        // What the check right before the press compares with; a window
        // gone meanwhile takes no press.
        windowAtPoint = windowNumberAtScreenPoint(target);
        if (!windowAtPoint)
            return UIElementFoundButNotClickable;
    }
    point = target;
    if (pressTarget) {
        pressTarget->element.setOSSpecificElementReference(UIElementRef(found).take());
        pressTarget->frame = rect;
        if (window)
            pressTarget->window.setOSSpecificElementReference(UIElementRef(window).take());
        pressTarget->windowAtPoint = windowAtPoint;
    }
    return UIElementFound;
}

int UIElement_p::checkPressAt(const UIElementPressTarget &target, const QPoint &point)
{
    const UIElementRef found
        = UIElementRef::adopt(static_cast<AXUIElementRef>(target.element.copyOSSpecificElementReference()));
    if (!found)
        return UIElementNotFound;
    const UIElementRef window
        = UIElementRef::adopt(static_cast<AXUIElementRef>(target.window.copyOSSpecificElementReference()));
    if (UIWindowIsBlockedByModalWindow(window.get()))
        return UIElementFoundButBlocked;
    // What takes a click at the point, as the look-up judged it: a pop-up
    // that its program draws inside its window (a popover) changes no X
    // window. The window there is compared last, by its number.
    const int code = pressAtReachesElement(found.get(), window.get(), target.frame, point, WindowThere::AsFound);
    if (code != UIElementFound)
        return code;
    // Its own state: greyed out, or hidden or moved (where another element
    // may have slid into its place).
    bool disabled = false;
    const QRect frame = UIElementRectAndDisabled(found.get(), disabled);
    if (disabled)
        return UIElementFoundButDisabled;
    if (frame != target.frame)
        return UIElementFoundButNotClickable;
    // The window at the point last, right before the press: another window
    // over it since (one that lets the pointer through aside), also one
    // that came while the reads above waited for its program, or its own
    // gone, would take the press.
    return windowNumberAtScreenPoint(point) == target.windowAtPoint ? UIElementFound
                                                                    : UIElementFoundButNotClickable;
}

int UIElement_p::findUIElementAndGetScreenRect(QRect &rect, QVariant hint, UIElementSearchOptions options,
                                               bool *abort) const
{
    const UIElementRef found = UIElementRef::adopt(createOSSpecificUIElementRepresentation(hint, options, abort));
    if (!found)
        return notFoundResult(abort);
    rect = UIElementRect(found.get());
    return UIElementFound;
}

int UIElement_p::findUIElementAtHierarchyLevelAndGetScreenRect(QRect &rect, int level, QVariant hint,
                                                               UIElementSearchOptions options, bool *abort) const
{
    const UIElementRef found
        = UIElementRef::adopt(createOSSpecificUIElementRepresentationAtHierarchyLevel(level, hint, options, abort));
    if (!found)
        return notFoundResult(abort);
    rect = UIElementRect(found.get());
    return UIElementFound;
}

int UIElement_p::findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &element, QVariant hint,
                                                                UIElementSearchOptions options, bool *abort) const
{
    AXUIElementRef found = createOSSpecificUIElementRepresentation(hint, options, abort);
    if (!found)
        return notFoundResult(abort);
    element.setOSSpecificElementReference(found);
    return UIElementFound;
}

void UIElement_p::raiseElement(int attempt, UIElementSearchOptions options)
{
    const UIElementRef found = UIElementRef::adopt(createOSSpecificUIElementRepresentation(QVariant(), options, nullptr));
    if (!found)
        return;
    if (attempt > 1) {
        makeElementApplicationFrontmost(found.get());
        return;
    }
    const UIElementRef window = UIElementRef::adopt(copyUIElementWindow(found.get()));
    if (window)
        axPerformAction(window.get(), QStringLiteral("AXRaise"));
    else
        makeElementApplicationFrontmost(found.get());
}

// ---- matching a given element ----

bool UIElement_p::isElementMatching(AXUIElementRef element, UIElementSearchOptions options) const
{
    if (!element)
        return false;
    if (isTopLevelElement(element))
        return !m_parentElement && m_role == kApplicationRole && UIElementBundleId(element) == m_bundleId;
    const UIElementArray candidates{UIElementRef::retain(element)};
    const UIElementRef parent = UIElementRef::adopt(copyUIElementParent(element));
    UIElementSearchContext context{options, nullptr, {}, {}, {}};
    const UIElementContinuation identity = [](AXUIElementRef candidate) { return UIElementRef::retain(candidate); };
    const UIElementRef selected = selectMatches(identity, candidates, parent.get(), context);
    return selected && axEqual(selected.get(), element);
}

bool UIElement_p::doesElementMatchHierarchy(AXUIElementRef element, UIElementSearchOptions options) const
{
    if (!isElementMatching(element, options))
        return false;
    const UIElementRef parent = UIElementRef::adopt(copyUIElementParent(element));
    if (m_parentElement)
        return m_parentElement->doesElementMatchHierarchy(parent.get(), options);
    return !parent;
}

bool UIElement_p::matchingElementUnderElement(NativeUIElement &match, int &steps, const NativeUIElement &under,
                                              UIElementSearchOptions options) const
{
    NativeUIElement current = under;
    for (int count = 0; count <= maximumUIElementTreeDepth; ++count) {
        if (current.isNull())
            return false;
        const UIElementRef element
            = UIElementRef::adopt(static_cast<AXUIElementRef>(current.copyOSSpecificElementReference()));
        if (count == 0 && UIElementBundleId(element.get()) != m_bundleId)
            return false;
        if (doesElementMatchHierarchy(element.get(), options)) {
            match = current;
            steps = count;
            return true;
        }
        current = current.parentElement();
    }
    const UIElementRef start = UIElementRef::adopt(static_cast<AXUIElementRef>(under.copyOSSpecificElementReference()));
    qWarning().noquote() << "Error: UI element hierarchy is cyclic or deeper than" << maximumUIElementTreeDepth
                         << "levels above:" << UIElementDebugInfo(start.get());
    return false;
}
