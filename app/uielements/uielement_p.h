/*
 * Keeps a UI element as a chain of recorded levels, from the element itself up to its application,
 * and declares how to find the live element again. Recording fills a level's fields from a live
 * accessibility element and links the level above through parentElement; the Qt properties let the
 * same fields be written back by name. A search walks the chain the other way, from the
 * application down: each level turns a live parent into candidates and passes a candidate to a
 * continuation for the levels that remain. The chain is the state shared by both halves, so a
 * change to one level affects searches started from the levels below it.
 */
#pragma once

#include "accessibility.h"
#include "nativeuielement.h"
#include "nwserializablestringlist.h"
#include "nwserializablevariantmap.h"
#include "uielementpresstarget.h"
#include "uielementsearchoption.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// Both types appear below only as references, so these declarations are enough here. Code that
// creates one or reads its fields needs the full definition.
struct UIElementSearchContext;
struct UIElementRecording;

// Continues a search one level down from a candidate child; gives the
// target's live element or null.
using UIElementContinuation = std::function<UIElementRef(AXUIElementRef candidate)>;

// One recorded level of a UI element: the element itself or one of its
// ancestors, linked to the next level up through parentElement. Levels are
// numbered from the top of the chain: level 0 is the topmost (normally the
// application), level hierarchySize() - 1 the level the call is made on.
class UIElement_p : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool null MEMBER m_null)
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(QString role MEMBER m_role)
    Q_PROPERTY(QString roleDescription MEMBER m_roleDescription)
    Q_PROPERTY(bool hasGeometry MEMBER m_hasGeometry)
    Q_PROPERTY(QRect screenRect READ screenRect WRITE setScreenRect NOTIFY screenRectChanged)
    Q_PROPERTY(QPoint screenInteractionPoint READ screenInteractionPoint WRITE setScreenInteractionPoint
                   NOTIFY screenInteractionPointChanged)
    Q_PROPERTY(int childIndex READ childIndex WRITE setChildIndex NOTIFY childIndexChanged)
    Q_PROPERTY(int matchingRoleChildIndex READ matchingRoleChildIndex WRITE setMatchingRoleChildIndex
                   NOTIFY matchingRoleChildIndexChanged)
    Q_PROPERTY(int childCount READ childCount WRITE setChildCount NOTIFY childCountChanged)
    Q_PROPERTY(QRect localRect READ localRect WRITE setLocalRect NOTIFY localRectChanged)
    Q_PROPERTY(QPoint localInteractionPoint READ localInteractionPoint WRITE setLocalInteractionPoint
                   NOTIFY localInteractionPointChanged)
    Q_PROPERTY(QString bundleId MEMBER m_bundleId)
    Q_PROPERTY(QString processName READ processName WRITE setProcessName NOTIFY processNameChanged)
    Q_PROPERTY(QString applicationName MEMBER m_applicationName)
    Q_PROPERTY(NWSerializableVariantMap attributes MEMBER m_attributes)
    Q_PROPERTY(NWSerializableStringList actionNames READ actionNames WRITE setActionNames NOTIFY actionNamesChanged)
    Q_PROPERTY(NWSerializableStringList actionDescriptions READ actionDescriptions WRITE setActionDescriptions
                   NOTIFY actionDescriptionsChanged)
    Q_PROPERTY(UIElement_p *parentElement READ parentElement WRITE setParentElement)
    Q_PROPERTY(bool degenerate MEMBER m_degenerate)
    Q_PROPERTY(int matchingMethod READ matchingMethod WRITE storeMatchingMethod)
    Q_PROPERTY(QStringList definingAttributes READ definingAttributes WRITE setDefiningAttributes
                   NOTIFY definingAttributesChanged)
    Q_PROPERTY(QString targetType READ targetType WRITE storeTargetType)
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(bool strictMatching MEMBER m_strictMatching)
public:
    // A new level that records nothing.
    Q_INVOKABLE explicit UIElement_p(QObject *parent = nullptr);
    // Records the element at a screen point; null when there is none.
    Q_INVOKABLE explicit UIElement_p(QPoint p, QObject *parent = nullptr);
    // Records a live element taken at its screen position; null without one.
    Q_INVOKABLE explicit UIElement_p(const NativeUIElement &element, QObject *parent = nullptr);
    // Records `element` picked at `p`; `ancestors` runs from the application
    // element down to the element's parent, or is empty.
    UIElement_p(AXUIElementRef element, QPoint p, const UIElementArray &ancestors, QObject *parent = nullptr);

    void initialize();
    void initializeWithOSXElementAndScreenInteractionPoint(AXUIElementRef element, QPoint p,
                                                           const UIElementArray &ancestors);

    // ---- properties ----
    bool isNull() const { return m_null; }
    bool isDegenerate() const { return m_degenerate; }
    bool hasGeometry() const { return m_hasGeometry; }
    // This getter and those down to strictMatching() have no public setter beside them. From
    // outside, the fields are written by name through the Qt property system, which stores
    // straight into the member and emits nothing because these properties have no NOTIFY signal.
    const QString &title() const { return m_title; }
    const QString &role() const { return m_role; }
    const QString &roleDescription() const { return m_roleDescription; }
    const QString &bundleId() const { return m_bundleId; }
    // Gives the same string as bundleId(), but as a copy instead of a reference into this object.
    QString applicationId() const { return m_bundleId; }
    const QString &applicationName() const { return m_applicationName; }
    const NWSerializableVariantMap &attributes() const { return m_attributes; }
    bool strictMatching() const { return m_strictMatching; }

    // The getters from here on return references to the members themselves. Such a reference shows
    // the new value after the matching setter has run and dangles once the level is destroyed, so
    // copy it first if the old value is still needed.
    virtual const QRect &screenRect() const { return m_screenRect; }
    virtual void setScreenRect(const QRect &value);
    virtual const QPoint &screenInteractionPoint() const { return m_screenInteractionPoint; }
    virtual void setScreenInteractionPoint(const QPoint &value);
    virtual const int &childIndex() const { return m_childIndex; }
    virtual void setChildIndex(const int &value);
    virtual const int &matchingRoleChildIndex() const { return m_matchingRoleChildIndex; }
    virtual void setMatchingRoleChildIndex(const int &value);
    virtual const int &childCount() const { return m_childCount; }
    virtual void setChildCount(const int &value);
    virtual const QRect &localRect() const { return m_localRect; }
    virtual void setLocalRect(const QRect &value);
    virtual const QPoint &localInteractionPoint() const { return m_localInteractionPoint; }
    virtual void setLocalInteractionPoint(const QPoint &value);
    virtual const QString &processName() const { return m_processName; }
    virtual void setProcessName(const QString &value);
    virtual const NWSerializableStringList &actionNames() const { return m_actionNames; }
    virtual void setActionNames(const NWSerializableStringList &value);
    virtual const NWSerializableStringList &actionDescriptions() const { return m_actionDescriptions; }
    virtual void setActionDescriptions(const NWSerializableStringList &value);
    // setMatchingMethod() is not the WRITE function of this property:
    // setProperty("matchingMethod", 2) on the bottom of a three-level chain changes one level,
    // while setMatchingMethod(2) changes three. The same split holds for targetType.
    virtual const int &matchingMethod() const { return m_matchingMethod; }
    // Stores the method here and on every level above, without signals.
    virtual void setMatchingMethod(const int &value);
    virtual const QStringList &definingAttributes() const { return m_definingAttributes; }
    virtual void setDefiningAttributes(const QStringList &value);
    virtual const QString &targetType() const { return m_targetType; }
    // Stores the target type here and on every level above, without signals.
    virtual void setTargetType(const QString &value);
    virtual const NWSerializableVariantMap &options() const { return m_options; }
    virtual void setOptions(const NWSerializableVariantMap &value);

    // The level above, a child of this level that it destroys with itself.
    UIElement_p *parentElement() const { return m_parentElement; }
    // Ownership runs against the direction of the hierarchy: the level above is the QObject child,
    // so deleting the bottom level frees the chain, and parentElement() must not be confused with
    // QObject::parent(). QObject requires both objects to live in the same thread for this link.
    void setParentElement(UIElement_p *parentElement);

    // ---- the chain ----
    void topDownElementList(QList<const UIElement_p *> &list) const;
    // Top-down order makes a list that started empty line up with the level numbers. For an
    // application, a window and a button, index 0 is the application and index 2 the button the
    // call was made on. This overload hands out levels that can be changed.
    void topDownElementList(QList<UIElement_p *> &list);
    // Counts from this level upwards, so the answer depends on where it is asked: if the bottom
    // level gives 4, its parentElement() gives 3. Valid level arguments for the methods below run
    // from 0 to one less than this number.
    int hierarchySize() const;
    // Whether the chain's topmost level is its application.
    bool reachesItsApplication() const;
    bool isProToolsElement() const;

    // ---- recording ----
    void setInteractionPointFromScreenPoint(QPoint p);
    void setInteractionPointFromLocalPoint(QPoint p);
    void populateAttributeMap(QMap<QString, QVariant> &map, AXUIElementRef element) const;
    // The result goes into the caller's map, not into this level's recorded attributes; the call
    // is const so that it can also be used on a level that must not change.
    void populateAttributeMap(QMap<QString, QVariant> &map, AXUIElementRef element, const QStringList &names) const;
    void selectDefaultDefiningAttributes();
    void setChildAndMatchingTypeChildIndex(AXUIElementRef element, AXUIElementRef parent);

    // ---- attribute values and descriptions ----
    QMap<QString, QVariant> attributeValuesForElementAtHierarchyLevel(int level) const;
    // Because levels count from the top, a number names the same level from wherever in the chain
    // below it the call is made: level 1 of a four-level chain is still level 1 when asked from
    // the third level. Putting a further level above the topmost one shifts every number by one,
    // so don't keep numbers across such a change.
    void setAttributeValueForElementAtHierarchyLevel(int level, const QString &name, const QVariant &value);
    static QString attributeDisplayName(const QString &name);
    static bool attributeHasBooleanValue(const QString &name);
    QString shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const;
    QString shortDescriptionOfElementAtHierarchyLevel(int level, bool withRoleDescription, bool withApplication,
                                                      bool withTargetType) const;
    void hierarchyDescriptionParts(QStringList &parts) const;
    QString hierarchyDescription() const;
    QString htmlHierarchyDescription() const;

    // ---- defining attributes, options and validation ----
    QStringList definingAttributesForElementAtHierarchyLevel(int level) const;
    void setDefiningAttributesForElementAtHierarchyLevel(int level, const QStringList &attributes);
    // Ask this with the same level number that is then given to
    // setDefiningAttributesForElementAtHierarchyLevel(); the setter returns nothing, so a caller
    // can't learn from it whether the edit was suitable.
    bool canEditDefiningAttributesAtHierarchyLevel(int level) const;
    // This level and every level above, from the bottom up.
    void selectDefaultDefiningAttributesForHierarchy();
    QVariant optionForElementAtHierarchyLevel(int level, const QString &key) const;
    void setOptionForElementAtHierarchyLevel(int level, const QString &key, QVariant value);
    bool usesSpecializedMatchingMethodAtHierarchyLevel(int level) const;
    void markAsDegenerate();
    // Whether the element can be found from its application; the reason when
    // not.
    bool validate(QString &explanation, UIElementSearchOptions options) const;

    // ---- finding the element ----
    // The live element, retained for the caller; null when not found.
    AXUIElementRef createOSSpecificUIElementRepresentation(QVariant hint, UIElementSearchOptions options,
                                                           bool *abort) const;
    // Follows the Core Foundation naming rule for Create functions: the caller owns the reference
    // and must release it, for instance by passing it to UIElementRef::adopt(). The abort flag is
    // a pointer so that it can be raised while the search is running. A stopped search can end in
    // null just as a failed one does, so look at the flag to tell them apart.
    AXUIElementRef createOSSpecificUIElementRepresentationAtHierarchyLevel(int level, QVariant hint,
                                                                           UIElementSearchOptions options,
                                                                           bool *abort) const;
    // The coordinates come back through `point`, separately from the returned int. Pass a
    // pressTarget when the press follows later: it carries what checkPressAt() needs, so the order
    // is this look-up with `visible`, then the check, then the press. Callers that want only the
    // point can leave it out.
    int findUIElementAndGetInteractionPoint(QPoint &point, bool visible, QVariant hint,
                                            UIElementSearchOptions options, bool *abort,
                                            UIElementPressTarget *pressTarget = nullptr) const;
    // Whether a press at the point would still reach the element found by
    // the look-up above with `visible`: a few quick reads, the window at
    // the point last.
    static int checkPressAt(const UIElementPressTarget &target, const QPoint &point);
    int findUIElementAndGetScreenRect(QRect &rect, QVariant hint, UIElementSearchOptions options,
                                      bool *abort) const;
    int findUIElementAtHierarchyLevelAndGetScreenRect(QRect &rect, int level, QVariant hint,
                                                      UIElementSearchOptions options, bool *abort) const;
    int findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &element, QVariant hint,
                                                       UIElementSearchOptions options, bool *abort) const;
    void raiseElement(int attempt, UIElementSearchOptions options);
    // `match` and `steps` are results written through references; `under` and this level are only
    // read. The returned bool tells whether there is a match to use.
    bool matchingElementUnderElement(NativeUIElement &match, int &steps, const NativeUIElement &under,
                                     UIElementSearchOptions options) const;
    bool doesElementMatchHierarchy(AXUIElementRef element, UIElementSearchOptions options) const;
    bool isElementMatching(AXUIElementRef element, UIElementSearchOptions options) const;

    // Recorded positions and local rectangles; several when the user gave a
    // list of acceptable values.
    QSet<int> childIndexValues() const;
    // A set drops repeated values and turns the test of a candidate into a membership check: a
    // user list of 3, 3, 5 becomes {3, 5}, and a candidate at position 4 is not in it.
    QSet<int> matchingRoleChildIndexValues() const;
    // Unlike the two sets above, this is a list, so it keeps an order and can hold equal
    // rectangles twice.
    QList<QRect> localRectValues() const;

    // ---- application-specific matching ----
    UIElementRef selectProToolsSelectedInstrumentGroup(const UIElementContinuation &continuation,
                                                       const UIElementArray &candidates, bool *abort) const;
    UIElementRef selectLogicProNextEmptyPluginSlot(const UIElementContinuation &continuation,
                                                   const UIElementArray &candidates, bool *abort) const;

signals:
    // The signals come in pairs. The plain one is the NOTIFY signal where the property names one,
    // which is what bindings listen to; the ...ChangedToValue one carries the old and new value
    // for listeners that need the difference, since the getter can no longer supply the old one
    // after the change.
    void screenRectChanged();
    void screenRectChangedToValue(const QRect &oldValue, const QRect &newValue);
    void screenInteractionPointChanged();
    void screenInteractionPointChangedToValue(const QPoint &oldValue, const QPoint &newValue);
    void childIndexChanged();
    void childIndexChangedToValue(const int &oldValue, const int &newValue);
    void matchingRoleChildIndexChanged();
    void matchingRoleChildIndexChangedToValue(const int &oldValue, const int &newValue);
    void childCountChanged();
    void childCountChangedToValue(const int &oldValue, const int &newValue);
    void localRectChanged();
    void localRectChangedToValue(const QRect &oldValue, const QRect &newValue);
    void localInteractionPointChanged();
    void localInteractionPointChangedToValue(const QPoint &oldValue, const QPoint &newValue);
    void processNameChanged();
    void processNameChangedToValue(const QString &oldValue, const QString &newValue);
    void actionNamesChanged();
    void actionNamesChangedToValue(const NWSerializableStringList &oldValue, const NWSerializableStringList &newValue);
    void actionDescriptionsChanged();
    void actionDescriptionsChangedToValue(const NWSerializableStringList &oldValue,
                                          const NWSerializableStringList &newValue);
    void matchingMethodChanged();
    void matchingMethodChangedToValue(const int &oldValue, const int &newValue);
    void definingAttributesChanged();
    void definingAttributesChangedToValue(const QStringList &oldValue, const QStringList &newValue);
    void targetTypeChanged();
    void targetTypeChangedToValue(const QString &oldValue, const QString &newValue);
    void optionsChanged();
    void optionsChangedToValue(const NWSerializableVariantMap &oldValue, const NWSerializableVariantMap &newValue);

private:
    // Takes the recording state by reference, as recordElement() does, so that one such object can
    // be handed from level to level while a chain is built instead of being made anew for each.
    UIElement_p(AXUIElementRef element, QPoint p, const UIElementArray &ancestors, UIElementRecording &recording,
                QObject *parent);
    void recordElement(AXUIElementRef element, QPoint p, const UIElementArray &ancestors,
                       UIElementRecording &recording);
    void recordFromReference(AXUIElementRef element, QPoint p);
    // The values of `names` in their recorded form, read in one request with
    // the role (handed back when asked for).
    static QMap<QString, QVariant> readAttributesAndRole(AXUIElementRef element, const QStringList &names,
                                                         QString *role);
    // Reading and copying a chain store each level's own value: passing it
    // up would overwrite the levels above, which were read first.
    void storeMatchingMethod(int value) { m_matchingMethod = value; }
    // Serves as the WRITE function of the targetType property, so restoring a chain property by
    // property leaves the levels above with the values read for them.
    void storeTargetType(const QString &value) { m_targetType = value; }
    const UIElement_p *levelAt(int level) const;
    // The pair of overloads lets the const ...AtHierarchyLevel() readers reach a level without
    // being able to change it, while the setters get one they can write to.
    UIElement_p *levelAt(int level);
    // The point to act on in the element's frame as it is now.
    QPoint interactionPointIn(const QRect &frame) const;

    // The search: each step gives the target's live element or null.
    UIElementRef searchChain(const QList<const UIElement_p *> &chain, const QVariant &hint,
                             UIElementSearchContext &context) const;
    // Gives an array because macOS can run several instances of one application at the same time,
    // so the top of the chain may have more than one live starting point.
    UIElementArray createTopLevelApplicationOSXElementsForThis() const;
    // `remaining` holds the levels still to be found, and the return value is the final target,
    // not the live match for this level. That is what makes backtracking possible: with two
    // windows that both fit, a null from the first means the button below was not there, and the
    // second can still be tried.
    UIElementRef findOSXElementForThis(AXUIElementRef parent, const QList<const UIElement_p *> &remaining,
                                       const QVariant &hint, UIElementSearchContext &context) const;
    UIElementRef findOSXElementForNextChild(AXUIElementRef element, const QList<const UIElement_p *> &remaining,
                                            UIElementSearchContext &context) const;
    UIElementRef findOSXElementForThisInParentsChildren(AXUIElementRef parent,
                                                        const QList<const UIElement_p *> &remaining,
                                                        UIElementSearchContext &context) const;
    // An empty optional and an optional holding an empty array are different answers: no candidate
    // list at all, or a list with nothing in it. Test the optional before using the array.
    std::optional<UIElementArray> extensivelyFindCandidateChildrenForParentElement(AXUIElementRef parent) const;
    UIElementRef selectMatches(const UIElementContinuation &continuation, const UIElementArray &candidates,
                               AXUIElementRef parent, UIElementSearchContext &context) const;
    UIElementRef selectMatchesUsingCustomMatching(const UIElementContinuation &continuation,
                                                  const UIElementArray &candidates, AXUIElementRef parent,
                                                  UIElementSearchContext &context) const;
    // Gets no parent, unlike the custom variant above, so it has to choose from the candidates and
    // the search context.
    UIElementRef selectMatchesUsingBuiltInMatching(const UIElementContinuation &continuation,
                                                   const UIElementArray &candidates,
                                                   UIElementSearchContext &context) const;
    // The filters from here to elementsWithEquivalentAttributes() leave `candidates` untouched and
    // return a new array. A caller can therefore run a looser filter over the same candidates
    // after a stricter one has left nothing.
    UIElementArray findElementsWithMatchingRoleAndAttributes(const UIElementArray &candidates,
                                                             UIElementSearchContext &context) const;
    // The recorded title where it names the element (not a window's or the
    // application's, not the value it shows); invalid otherwise.
    QVariant nameTitle() const;
    UIElementArray findElementsWithStrictMatchingRoleAndAttributes(const UIElementArray &candidates,
                                                                   UIElementSearchContext &context) const;
    UIElementArray findElementsWithCustomMatchingAttributes(const UIElementArray &candidates,
                                                            UIElementSearchContext &context) const;
    // `recorded` supplies the expected values and `keys` names the attributes that count. With a
    // title and a help text recorded but only the title in `keys`, a different help text is no
    // reason to drop a candidate.
    UIElementArray elementsWithEquivalentAttributes(const UIElementArray &candidates,
                                                    const QMap<QString, QVariant> &recorded,
                                                    const QSet<QString> &keys, UIElementSearchContext &context) const;
    UIElementRef findOSXElementForThisUsingAltTopLevelElement(const QList<const UIElement_p *> &remaining,
                                                              QPoint point, UIElementSearchContext &context) const;

    bool m_null = false;
    QString m_title;
    QString m_role;
    QString m_roleDescription;
    // Kept as its own flag because the points can't show that geometry is absent: a default QPoint
    // is (0, 0), which is also a real position on the screen.
    bool m_hasGeometry = false;
    QRect m_screenRect;
    QPoint m_screenInteractionPoint;
    // -1 marks a position that has not been recorded; 0 would not do, as it is the index of the
    // first child.
    int m_childIndex = -1;
    int m_matchingRoleChildIndex = -1;
    int m_childCount = 0;
    QRect m_localRect;
    QPoint m_localInteractionPoint;
    QString m_bundleId;
    QString m_processName;
    QString m_applicationName;
    NWSerializableVariantMap m_attributes;
    NWSerializableStringList m_actionNames;
    NWSerializableStringList m_actionDescriptions;
    // Null on the topmost level, which is where a walk up the chain ends. The pointer itself owns
    // nothing: the level above lives as long as its place in the QObject tree.
    UIElement_p *m_parentElement = nullptr;
    bool m_degenerate = false;
    int m_matchingMethod = 0;
    QStringList m_definingAttributes;
    QString m_targetType;
    NWSerializableVariantMap m_options;
    bool m_strictMatching = false;
};
