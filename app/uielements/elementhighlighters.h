#pragma once

// Overlays that show, while an editor records or tunes a UI-element target,
// what the editor is talking about: the element under the mouse (live
// picking), where a recorded element is now (with an arrow for an offset or
// a drag distance), or the mouse position. Main thread only; the owner reads
// the result before deleting them.

#include "nativeuielement.h"
#include "qthighlighterwindow.h"
#include "uielementsearchoption.h"

#include <QList>
#include <QPointer>
#include <QPoint>

#include <optional>

class QtBusyIndicatorWindow;
class QTimer;
class UIElement;
class UIElementIdentifier;

// Looks a recorded identifier up again and again (50 ms after each answer)
// and frames what it finds; a busy indicator follows the mouse while a lookup
// takes longer than 500 ms, a red "?" while nothing is found.
class QtExistingUIElementHighlighter : public QtHighlighterWindow
{
    Q_OBJECT
public:
    // Shows the whole identifier.
    QtExistingUIElementHighlighter(UIElementIdentifier *identifier, UIElementSearchOptions options,
                                   QWidget *parent = nullptr);
    // Shows one level (0 is the topmost) of the element's chain.
    QtExistingUIElementHighlighter(UIElement *element, int level, UIElementSearchOptions options,
                                   QWidget *parent = nullptr);
    ~QtExistingUIElementHighlighter() override;

protected:
    virtual void highlightUIElement(QRect rect);
    virtual void noUIElementToHighlight();
    UIElementIdentifier *identifier() const { return m_identifier.data(); }

public slots:
    void highlight();
    void processResults(QRect elementRect);
    void followCursor();
    void showBusyIndicator();

private:
    void start();
    void showQuestionMark();

    QPointer<UIElementIdentifier> m_identifier;
    int m_level = -1;
    UIElementSearchOptions m_options;
    bool m_questionMark = false;
    QTimer *m_lookupTimer = nullptr;
    QTimer *m_busyTimer = nullptr;
    QTimer *m_followTimer = nullptr;
    QPointer<QtBusyIndicatorWindow> m_busyIndicator;
};

// Also draws an arrow from the element's top-left corner to the mouse and
// keeps that offset.
class QtUIElementOffsetHighlighter : public QtExistingUIElementHighlighter
{
    Q_OBJECT
public:
    QtUIElementOffsetHighlighter(UIElementIdentifier *identifier, UIElementSearchOptions options,
                                 QWidget *parent = nullptr);

    // The mouse position minus the element's top-left corner at the last
    // lookup that found it.
    QPoint offset() const { return m_offset; }
    bool isNullOffset() const { return !m_offsetSet; }

protected:
    void highlightUIElement(QRect rect) override;
    void noUIElementToHighlight() override;

private:
    QPoint m_offset;
    bool m_offsetSet = false;
};

// Also draws an arrow from the element's interaction point to the mouse and
// keeps that distance.
class QtUIElementDeltaHighlighter : public QtExistingUIElementHighlighter
{
    Q_OBJECT
public:
    QtUIElementDeltaHighlighter(UIElementIdentifier *identifier, UIElementSearchOptions options,
                                QWidget *parent = nullptr);

    // The mouse position minus the element's interaction point at the last
    // lookup that found it.
    QPoint delta() const { return m_delta; }
    bool isNullDelta() const { return !m_deltaSet; }

protected:
    void highlightUIElement(QRect rect) override;
    void noUIElementToHighlight() override;

private:
    QPoint m_delta;
    bool m_deltaSet = false;
};

// Live picking: frames the element under the mouse every 20 ms, lets the
// user walk up and down its ancestry and records the framed element.
class QtUIElementHighlighter : public QtHighlighterWindow
{
    Q_OBJECT
public:
    // With a role as type filter, the framed element is the nearest ancestor
    // of that role, or, with Option held, the element itself (recorded with
    // the role as target type).
    QtUIElementHighlighter(const QString &uiElementRole, bool showMousePosition, bool requireActions,
                           QWidget *parent = nullptr);

    // Fills `element` with a recording of the selected element.
    void selectedUIElement(UIElement *element) const;
    bool nonnullUIElementSelected() const { return !m_selected.isNull(); }
    QString typeFilter() const { return m_typeFilter; }

public slots:
    void moveUpHierarchy();
    void moveDownHierarchy();
    void highlightUIElementUnderMouse();

private:
    NativeUIElement m_hovered;
    NativeUIElement m_selected;
    QList<NativeUIElement> m_childStack;
    QString m_typeFilter;
    bool m_showMousePosition = false;
    bool m_requireActions = false;
    bool m_moved = false;
    bool m_indirect = false;
    std::optional<QPoint> m_lastMouse;   // where the element under the mouse was taken last
    QTimer *m_updateTimer = nullptr;
};

// Marks the mouse position every 16 ms.
class QScreenPositionHighlighter : public QtHighlighterWindow
{
    Q_OBJECT
public:
    explicit QScreenPositionHighlighter(QWidget *parent = nullptr);

    QPoint screenPosition() const { return m_position; }

public slots:
    void highlightPointUnderMouse();

private:
    QPoint m_position;
    QTimer *m_timer = nullptr;
};
