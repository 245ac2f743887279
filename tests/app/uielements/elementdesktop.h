#pragma once

// Recording and finding elements of the fixture desktops.

#include "accessibilitydesktop.h"
#include "qtprinters.h"

#include "accessibility.h"
#include "nativeuielement.h"
#include "simulatedelement.h"
#include "uielement.h"
#include "uielement_p.h"

#include <memory>

class ElementDesktopTest : public AccessibilityDesktopTest
{
protected:
    void SetUp() override
    {
        AccessibilityDesktopTest::SetUp();
        loadDesktopFile("notes.json");
    }

    // The centre of a fixture element's frame.
    QPoint centreOf(const char *id)
    {
        const QRect rect = UIElementRect(desktop().element(id));
        return QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    }

    NativeUIElement native(const char *id)
    {
        NativeUIElement element;
        element.setOSSpecificElementReference(UIElementRef::retain(desktop().element(id)).take());
        element.setScreenPosition(centreOf(id));
        return element;
    }

    // Records a fixture element as if picked at its centre.
    std::unique_ptr<UIElement> record(const char *id) { return std::make_unique<UIElement>(native(id)); }

    static QString idOf(const NativeUIElement &element)
    {
        const UIElementRef ref = UIElementRef::adopt(static_cast<AXUIElementRef>(element.copyOSSpecificElementReference()));
        return ref ? ref->id : QString();
    }

    // The fixture id of the live element that a lookup finds ("" when none),
    // with the lookup's code.
    static QString find(const UIElementIdentifier &identifier, int *code = nullptr, const QVariant &hint = QVariant(),
                        UIElementSearchOptions options = {})
    {
        NativeUIElement element;
        const int result = identifier.findUIElementAndCreateOSSpecificRepresentation(element, options, hint, nullptr);
        if (code)
            *code = result;
        return idOf(element);
    }

    static UIElement_p *level(const UIElement &element, int index)
    {
        QList<UIElement_p *> levels;
        element.platformSpecificEntity()->topDownElementList(levels);
        return levels.value(index);
    }
};
