// The action kinds: the order in which the editors offer them and the names
// they are shown under.

#include "menuactionmanager.h"

#include "platformbackend.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Stands among the kinds in the list of availableOrderedActions(), once for each divider, so code
// walking that list has to tell it apart from a real kind.
const char separator[] = "---";

struct Kind
{
    // The key of the lookups below, which compare it case-sensitively: "click" is found, "Click"
    // is not.
    const char *kind;
    // Untranslated source text: QT_TRANSLATE_NOOP only marks it for the translation tools, and
    // displayNameForActionName() translates it with tr() when asked. A null here also keeps the
    // entry out of displayNames().
    const char *displayName;
};

// In the editors' order; a null display name is a separator.
const Kind orderedKinds[] = {
    {"pause", QT_TRANSLATE_NOOP("MenuActionManager", "Pause")},
    {separator, nullptr},
    {"openCloseMenu", QT_TRANSLATE_NOOP("MenuActionManager", "Open / Close Menu")},
    {"openProject", QT_TRANSLATE_NOOP("MenuActionManager", "Open Project")},
    {"closeProject", QT_TRANSLATE_NOOP("MenuActionManager", "Close Project")},
    {separator, nullptr},
    {"performKeystroke", QT_TRANSLATE_NOOP("MenuActionManager", "Perform Keystrokes")},
    {"click", QT_TRANSLATE_NOOP("MenuActionManager", "Click")},
    {"clickAndDrag", QT_TRANSLATE_NOOP("MenuActionManager", "Click and Drag")},
    {"moveMouse", QT_TRANSLATE_NOOP("MenuActionManager", "Move Mouse Cursor")},
    {"scroll", QT_TRANSLATE_NOOP("MenuActionManager", "Scroll")},
    {separator, nullptr},
    {"pickMenuItem", QT_TRANSLATE_NOOP("MenuActionManager", "Pick Menu Item")},
    {"UIElementAction", QT_TRANSLATE_NOOP("MenuActionManager", "Send Command to UI Element")},
    {"waitForUIElement", QT_TRANSLATE_NOOP("MenuActionManager", "Wait for UI Element")},
    {separator, nullptr},
    {"focusWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Focus Window")},
    {"moveWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Move Window")},
    {"resizeWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Resize Window")},
    {"closeWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Close Window")},
    {"minimizeWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Minimize Window")},
    {"zoomWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Zoom Window")},
    {"fullScreenWindow", QT_TRANSLATE_NOOP("MenuActionManager", "Full-screen Window")},
    {separator, nullptr},
    {"activateApplication", QT_TRANSLATE_NOOP("MenuActionManager", "Activate Application")},
    {"quitApplication", QT_TRANSLATE_NOOP("MenuActionManager", "Quit Application")},
    {"toggleApplication", QT_TRANSLATE_NOOP("MenuActionManager", "Toggle Application")},
    {separator, nullptr},
    {"openFile", QT_TRANSLATE_NOOP("MenuActionManager", "Open File / Folder")},
    {"executeShellCommand", QT_TRANSLATE_NOOP("MenuActionManager", "Execute Shell Command")},
    {"runAppleScript", QT_TRANSLATE_NOOP("MenuActionManager", "Run AppleScript")},
    {"runAutomatorWorkflow", QT_TRANSLATE_NOOP("MenuActionManager", "Run Automator Workflow")},
    {separator, nullptr},
    {"toggleMagnification", QT_TRANSLATE_NOOP("MenuActionManager", "Toggle Magnifier")},
    {"increaseMagnification", QT_TRANSLATE_NOOP("MenuActionManager", "Increase Magnification")},
    {"decreaseMagnification", QT_TRANSLATE_NOOP("MenuActionManager", "Decrease Magnification")},
    {"toggleOnScreenKeyboard", QT_TRANSLATE_NOOP("MenuActionManager", "Toggle On-screen Keyboard")},
    {separator, nullptr},
    {"midiEvent", QT_TRANSLATE_NOOP("MenuActionManager", "Send MIDI Event")},
    {separator, nullptr},
    {"comment", QT_TRANSLATE_NOOP("MenuActionManager", "Comment")},
    {"highlightUIElement", QT_TRANSLATE_NOOP("MenuActionManager", "Highlight UI Element")},
    {"messageBox", QT_TRANSLATE_NOOP("MenuActionManager", "Show Message Box")},
};

// Runs other macros; expanded when the queue is built, so never offered.
const Kind nestedMacroKind = {"macroAction", QT_TRANSLATE_NOOP("MenuActionManager", "Run Macro")};

} // namespace

// Keeps the table's order and its repeated separators, so the list begins "pause", "---",
// "openCloseMenu". The nested macro kind is missing from it, although isKnownActionName() accepts
// that kind.
const QStringList &MenuActionManager::availableOrderedActions()
{
    // Built once, on the first call; the reference handed out stays valid because the list is
    // static.
    static const QStringList kinds = [] {
        QStringList list;
        for (const Kind &k : orderedKinds)
            list.append(QLatin1String(k.kind));
        return list;
    }();
    return kinds;
}

namespace {

// The display name of every kind, by kind.
const QHash<QString, const char *> &displayNames()
{
    // Holds pointers to string literals, which outlive the table. As the texts are stored
    // untranslated, building the table once does not tie the names to the language in use at that
    // moment.
    static const QHash<QString, const char *> names = [] {
        QHash<QString, const char *> table;
        for (const Kind &k : orderedKinds) {
            // Leaves the separators out, so "---" is no known kind and would be shown as "<Unknown
            // action>".
            if (k.displayName)
                table.insert(QLatin1String(k.kind), k.displayName);
        }
        // Has to be added by hand because orderedKinds lacks it; without this line a "macroAction"
        // would count as unknown and lose its name.
        table.insert(QLatin1String(nestedMacroKind.kind), nestedMacroKind.displayName);
        return table;
    }();
    return names;
}

} // namespace

// The platform's own name comes first, then the table's, then a placeholder, so the result is
// usable for any string, even a kind this program does not know.
QString MenuActionManager::displayNameForActionName(const QString &kind)
{
    // A name from the backend is returned as it stands, without tr(), and wins even over a kind
    // that the table lists.
    if (const std::optional<QString> desktopName = platformBackend()->desktopActionKindName(kind))
        return *desktopName;
    // The null default tells a missing kind from a listed one, since no entry with a null name
    // gets into the table.
    const char *name = displayNames().value(kind, nullptr);
    return name ? tr(name) : tr("<Unknown action>");
}

// Goes by the table alone: a kind that only the platform backend names is still unknown here,
// while "macroAction" is known.
bool MenuActionManager::isKnownActionName(const QString &kind)
{
    return displayNames().contains(kind);
}
