#pragma once

#include "actiontargetfinder.h"

#include <QList>
#include <QPoint>
#include <QVariant>

#include <functional>

// Answers element look-ups from a script of result codes (the last one
// repeats) and records what it was asked. Windows come from the desktop.
class ScriptedFinder : public ActionTargetFinder
{
public:
    ScriptedFinder()
        : fallback(ActionTargetFinder::get())
    {
        previous = ActionTargetFinder::install(this);
    }
    ~ScriptedFinder() override { ActionTargetFinder::install(previous); }
    ScriptedFinder(const ScriptedFinder &) = delete;
    ScriptedFinder &operator=(const ScriptedFinder &) = delete;

    QList<int> codes{0};
    QList<QPoint> points{QPoint(100, 200)};
    QList<QVariant> hints;
    QList<bool> clickableChecks;
    QList<int> raisedAttempts;
    QList<int> windowCodes{0};
    std::function<void()> duringLookup;

    bool isNull(const UIElementIdentifier *) override { return false; }

    int findInteractionPoint(const UIElementIdentifier *, QPoint &point, bool clickable, int, const QVariant &hint,
                             QObject **) override
    {
        const int call = hints.size();
        hints << hint;
        clickableChecks << clickable;
        if (duringLookup)
            duringLookup();
        point = points.value(call, points.last());
        return codes.value(call, codes.last());
    }

    void raiseElement(QObject *, int attempt, int) override { raisedAttempts << attempt; }

    int findWindow(const UIElementIdentifier *, QVariant &window, int, const QVariant &) override
    {
        window = desktopFinder()->focusedWindow();
        const int code = windowCodes.first();
        if (windowCodes.size() > 1)
            windowCodes.removeFirst();
        return code;
    }

    QVariant focusedWindow() override { return desktopFinder()->focusedWindow(); }
    QVariant windowUnderMouse() override { return desktopFinder()->windowUnderMouse(); }
    bool isNullWindow(const QVariant &window) override { return desktopFinder()->isNullWindow(window); }
    QPoint proportionalScreenPosition(int display, double x, double y, const QVariant &window) override
    {
        return desktopFinder()->proportionalScreenPosition(display, x, y, window);
    }

private:
    ActionTargetFinder *desktopFinder() const { return fallback; }
    ActionTargetFinder *fallback = nullptr;
    ActionTargetFinder *previous = nullptr;
};
