#pragma once

#include "actiontargetfinder.h"
#include "logcapture.h"
#include "otherwindows.h"
#include "eventloopwait.h"

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QVariant>

#include <functional>
#include <thread>

// Answers element look-ups from a script of result codes (the last one
// repeats) and records what it was asked. A found element is the focused
// window of the desktop, unless `foundElement` names another; the checks
// right before a press answer from `pressCodes`, with `beforePressCheck`
// run first.
class ScriptedFinder : public ActionTargetFinder
{
public:
    ScriptedFinder() { previous = ActionTargetFinder::install(this); }
    ~ScriptedFinder() override { ActionTargetFinder::install(previous); }
    ScriptedFinder(const ScriptedFinder &) = delete;
    ScriptedFinder &operator=(const ScriptedFinder &) = delete;

    QList<int> codes{0};
    QList<QPoint> points{QPoint(100, 200)};
    QList<QVariant> hints;
    QList<bool> clickableChecks;
    QList<int> raisedAttempts;
    QList<int> elementCodes{0};
    int elementLookups = 0;
    QList<int> pressCodes{0};
    QList<QPoint> pressChecks;
    std::function<void()> beforePressCheck;
    std::function<void()> duringLookup;
    std::function<NativeUIElement()> foundElement = [] { return focusedWindow(); };

    // Makes each look-up (on the main thread) wait until the action thread
    // has logged that it gave up waiting for it.
    void waitForTaskTimeOut(LogCapture &log)
    {
        duringLookup = [&log] {
            QElapsedTimer waited;
            waited.start();
            while (!log.contains("Error: UI element task timed out") && waited.elapsed() < hangTimeoutMs)
                std::this_thread::yield();
        };
    }

    bool isNull(const UIElementIdentifier *) override { return false; }

    int findInteractionPoint(const UIElementIdentifier *, QPoint &point, bool clickable, UIElementSearchOptions,
                             const QVariant &hint, UIElement **, UIElementPressTarget *pressTarget) override
    {
        const int call = hints.size();
        hints << hint;
        clickableChecks << clickable;
        if (duringLookup)
            duringLookup();
        point = points.value(call, points.last());
        const int code = codes.value(call, codes.last());
        if (code == 0 && pressTarget)
            pressTarget->element = foundElement();
        return code;
    }

    int checkPressAt(const UIElementPressTarget &, const QPoint &point) override
    {
        const int call = pressChecks.size();
        pressChecks << point;
        if (beforePressCheck)
            beforePressCheck();
        return pressCodes.value(call, pressCodes.last());
    }

    void raiseElement(UIElement *, int attempt, UIElementSearchOptions) override { raisedAttempts << attempt; }

    int findElement(const UIElementIdentifier *, NativeUIElement &element, UIElementSearchOptions,
                    const QVariant &hint) override
    {
        hints << hint;
        if (duringLookup)
            duringLookup();
        const int code = elementCodes.value(elementLookups, elementCodes.last());
        ++elementLookups;
        if (code == 0)
            element = foundElement();
        return code;
    }

private:
    ActionTargetFinder *previous = nullptr;
};
