#pragma once

#include "uielementidentifier.h"

#include <QMap>
#include <QRectF>
#include <QPointF>
#include <QVariant>

class UIElement_p;

// One recorded element of another application. Its data lives in a chain of
// levels (UIElement_p); every call forwards to the element's own level.
// Level-indexed calls count from the top of the chain: 0 is the topmost
// level (normally the application), hierarchySize() - 1 the element itself.
class UIElement : public UIElementIdentifier
{
    Q_OBJECT
    Q_PROPERTY(UIElement_p *impl READ platformSpecificEntity WRITE setPlatformSpecificEntity USER true)
public:
    // A fresh level that records nothing.
    Q_INVOKABLE explicit UIElement(QObject *parent = nullptr);
    // Records the element at a screen point; null when there is none.
    Q_INVOKABLE explicit UIElement(QPoint p, QObject *parent = nullptr);
    // Records a live element; null when the value holds none.
    Q_INVOKABLE explicit UIElement(NativeUIElement element, QObject *parent = nullptr);

    void setNull();
    bool isNull() const override;
    bool isDegenerate() const;
    QPoint localInteractionPoint() const override;
    QString applicationId() const;

    QString shortDescription(bool withRoleDescription, bool withApplication, bool withTargetType) const override;
    QString shortDescriptionOfElementAtHierarchyLevel(int level, bool withRoleDescription, bool withApplication,
                                                      bool withTargetType) const;
    QString hierarchyDescription() const override;
    QString htmlHierarchyDescription() const;

    int findUIElementAndGetInteractionPoint(QPoint &point, bool visible, UIElementSearchOptions options,
                                            QVariant hint, UIElement **found, bool *abort,
                                            UIElementPressTarget *pressTarget = nullptr) const override;
    // Whether a press at the point would still reach the element found by
    // the look-up above with `visible`: its window still takes the press
    // there, no modal window blocks it, and it is still enabled and where
    // it was.
    static int checkPressAt(const UIElementPressTarget &target, const QPoint &point);
    int findUIElementAndGetScreenRect(QRect &rect, UIElementSearchOptions options, QVariant hint,
                                      bool *abort) const override;
    int findUIElementAndCreateOSSpecificRepresentation(NativeUIElement &element, UIElementSearchOptions options,
                                                       QVariant hint, bool *abort) const override;
    bool matchingElementUnderElement(NativeUIElement &match, int &steps, const NativeUIElement &under,
                                     UIElementSearchOptions options) override;
    // Finds the element and brings it forward: its window on the first
    // attempts, its application from the third on.
    void raiseElement(int attempt, UIElementSearchOptions options);

    int hierarchySize() const;
    QMap<QString, QVariant> attributeValuesForElementAtHierarchyLevel(int level) const;
    QStringList definingAttributesForElementAtHierarchyLevel(int level) const;
    bool canEditDefiningAttributesAtHierarchyLevel(int level) const;
    Q_INVOKABLE void selectDefaultDefiningAttributesForHierarchy();
    // Sets the target type on the element's level and every level above.
    void setTargetType(const QString &type);
    bool usesSpecializedMatchingMethodAtHierarchyLevel(int level) const;
    QVariant optionForElementAtHierarchyLevel(int level, const QString &key) const;
    bool validate(QString &explanation, UIElementSearchOptions options) const;
    int matchingMethod() const;
    void markAsDegenerate();
    QStringList actionNames() const override;
    QStringList actionDescriptions() const override;

    static QString attributeDisplayName(const QString &name);
    static bool attributeHasBooleanValue(const QString &name);

    // The most levels a recorded chain keeps: a deeper element's recording
    // stops there (and is degenerate), and a chain that holds more is not
    // taken into a macro, so that a macro in the deepest folder of a
    // project's library still saves (each library folder costs two levels of
    // the object tree, see NWActionDirectory).
    static constexpr int maximumHierarchySize = 52;
    // The levels of a project's object tree that a chain of `levels` levels
    // takes below its element's own path: one for each level above the
    // element, and under the topmost the name and key of an attribute or
    // option.
    static constexpr int treeLevelsPerLevelAbove = 1;
    static constexpr int treeLevelsOfLevelValues = 2;
    static constexpr int treeLevelsOfHierarchy(int levels)
    {
        return (levels - 1) * treeLevelsPerLevelAbove + treeLevelsOfLevelValues;
    }
    // The levels of the longest chain that `content`, or an object below it,
    // holds; 0 for none.
    static int deepestHierarchyIn(const QObject *content);
    // True when `content` holds no chain longer than maximumHierarchySize;
    // otherwise tells the user that nothing was added, and false.
    static bool fitsInAMacro(const QObject *content);
    // Whether the recording stopped at maximumHierarchySize levels, short of
    // the element's application.
    bool isCutShort() const;

    // The recorded element's own level, a child of the element.
    UIElement_p *platformSpecificEntity() const { return m_impl; }
    // Destroys the current level chain and adopts `impl`.
    void setPlatformSpecificEntity(UIElement_p *impl);

    // The named Qt property of the element's level; invalid when it has none.
    QVariant readInternalProperty(const char *name) const;

public slots:
    void setInteractionPointFromLocalPoint(QPoint newOffset);
    void setInteractionPointFromScreenPoint(QPoint p);
    void setMatchingMethod(int value);
    void setDefiningAttributesForElementAtHierarchyLevel(int level, QStringList newValue);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QVariant val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, int val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, qlonglong val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, double val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, bool val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QString val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QRect val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QRectF val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QPoint val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QPointF val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QStringList val);
    void setAttributeValueForElementAtHierarchyLevel(int level, QString attributeName, QVariantList val);
    void setOptionForElementAtHierarchyLevel(int level, QString key, QVariant val);

private:
    UIElement_p *m_impl = nullptr;
};
