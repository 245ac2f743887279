// The tables behind the platform's names of AT-SPI's roles and actions.

#include "x11atspinames.h"

#include <QCoreApplication>

#include <atspi/atspi-constants.h>

namespace X11AtspiNames {

namespace {

// AT-SPI roles and the platform's; any other role is a group.
const RoleMapping roleMappings[] = {
    {ATSPI_ROLE_APPLICATION, "AXApplication", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow", ValueKind::Absent},
    {ATSPI_ROLE_WINDOW, "AXWindow", "AXStandardWindow", ValueKind::Absent},
    {ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog", ValueKind::Absent},
    {ATSPI_ROLE_ALERT, "AXWindow", "AXDialog", ValueKind::Absent},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog", ValueKind::Absent},
    {ATSPI_ROLE_COLOR_CHOOSER, "AXWindow", "AXDialog", ValueKind::Absent},
    {ATSPI_ROLE_FONT_CHOOSER, "AXWindow", "AXDialog", ValueKind::Absent},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_ARROW, "AXButton", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox", "AXToggle", ValueKind::Checked},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox", nullptr, ValueKind::Checked},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", nullptr, ValueKind::Checked},
    {ATSPI_ROLE_PAGE_TAB, "AXRadioButton", "AXTabButton", ValueKind::Absent},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TEXT, "AXTextField", nullptr, ValueKind::Text},
    {ATSPI_ROLE_ENTRY, "AXTextField", nullptr, ValueKind::Text},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField", ValueKind::Text},
    {ATSPI_ROLE_TERMINAL, "AXTextArea", nullptr, ValueKind::Text},
    {ATSPI_ROLE_PARAGRAPH, "AXStaticText", nullptr, ValueKind::Text},
    {ATSPI_ROLE_LABEL, "AXStaticText", nullptr, ValueKind::Name},
    {ATSPI_ROLE_STATIC, "AXStaticText", nullptr, ValueKind::Name},
    {ATSPI_ROLE_CAPTION, "AXStaticText", nullptr, ValueKind::Name},
    {ATSPI_ROLE_ACCELERATOR_LABEL, "AXStaticText", nullptr, ValueKind::Name},
    {ATSPI_ROLE_HEADING, "AXHeading", nullptr, ValueKind::Name},
    {ATSPI_ROLE_LINK, "AXLink", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_IMAGE, "AXImage", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_ICON, "AXImage", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_DESKTOP_ICON, "AXImage", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_ANIMATION, "AXImage", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_MENU, "AXMenu", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_COMBO_BOX, "AXPopUpButton", nullptr, ValueKind::Name},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", nullptr, ValueKind::Numeric},
    {ATSPI_ROLE_SLIDER, "AXSlider", nullptr, ValueKind::Numeric},
    {ATSPI_ROLE_DIAL, "AXSlider", nullptr, ValueKind::Numeric},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", nullptr, ValueKind::Numeric},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", nullptr, ValueKind::Numeric},
    {ATSPI_ROLE_LEVEL_BAR, "AXLevelIndicator", nullptr, ValueKind::Numeric},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_LIST, "AXList", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_LIST_BOX, "AXList", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_LIST_ITEM, "AXRow", nullptr, ValueKind::Name},
    {ATSPI_ROLE_TABLE, "AXTable", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TREE_TABLE, "AXTable", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TREE, "AXOutline", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TREE_ITEM, "AXRow", "AXOutlineRow", ValueKind::Name},
    {ATSPI_ROLE_TABLE_ROW, "AXRow", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TABLE_CELL, "AXCell", nullptr, ValueKind::Name},
    {ATSPI_ROLE_COLUMN_HEADER, "AXCell", nullptr, ValueKind::Name},
    {ATSPI_ROLE_ROW_HEADER, "AXCell", nullptr, ValueKind::Name},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, "AXCell", nullptr, ValueKind::Name},
    {ATSPI_ROLE_TABLE_ROW_HEADER, "AXCell", nullptr, ValueKind::Name},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_TOOL_TIP, "AXHelpTag", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_RULER, "AXRuler", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_SEPARATOR, "AXUnknown", nullptr, ValueKind::Absent},
    {ATSPI_ROLE_UNKNOWN, "AXUnknown", nullptr, ValueKind::Absent},
};

// No row of the table above has the role AXGroup, so the functions below that start from a
// platform role test for this mapping by itself. Its AT-SPI role, a panel, has no row either:
// mappingOf(ATSPI_ROLE_PANEL) falls through the table and arrives here like any role without a
// row.
const RoleMapping groupMapping = {ATSPI_ROLE_PANEL, "AXGroup", nullptr, ValueKind::Absent};

// The platform's name of an action as a toolkit names it; unknown actions
// keep their own names.
QString platformActionName(const QString &name)
{
    // Case, blanks, underscores and hyphens are dropped before the comparison: "Show Menu",
    // "show-menu" and "show_menu" all become "showmenu". The keys of the table must be written in
    // that reduced form, or they match nothing.
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char('_'));
    key.remove(QLatin1Char('-'));
    static const struct { const char *key; const char *action; } table[] = {
        {"press", "AXPress"}, {"click", "AXPress"}, {"activate", "AXPress"}, {"push", "AXPress"},
        {"jump", "AXPress"}, {"toggle", "AXPress"}, {"open", "AXPress"},
        {"showmenu", "AXShowMenu"}, {"popup", "AXShowMenu"}, {"menu", "AXShowMenu"},
        {"increase", "AXIncrement"}, {"increment", "AXIncrement"},
        {"decrease", "AXDecrement"}, {"decrement", "AXDecrement"},
        {"cancel", "AXCancel"}, {"confirm", "AXConfirm"}, {"raise", "AXRaise"}, {"pick", "AXPick"},
    };
    for (const auto &entry : table) {
        if (key == QLatin1String(entry.key))
            return QString::fromLatin1(entry.action);
    }
    // The name goes back as it came, not as the reduced key. isKnownToolkitAction relies on it: a
    // name that comes back unchanged is one that the table does not have.
    return name;
}

} // namespace

// The way back from platformActionName, with one name for each action: "click" becomes AXPress
// there, and AXPress becomes "press" here. Each name in the table leads to the same action again
// when platformActionName reads it, and a new row should keep to that. The comparison heeds case,
// as the platform's names have one spelling.
QString toolkitActionName(const QString &platformName)
{
    static const struct { const char *action; const char *name; } table[] = {
        {"AXPress", "press"}, {"AXShowMenu", "show menu"}, {"AXIncrement", "increase"},
        {"AXDecrement", "decrease"}, {"AXCancel", "cancel"}, {"AXConfirm", "confirm"},
        {"AXRaise", "raise"}, {"AXPick", "pick"},
    };
    for (const auto &entry : table) {
        if (platformName == QLatin1String(entry.action))
            return QString::fromLatin1(entry.name);
    }
    return platformName;
}

bool isKnownToolkitAction(const QString &name)
{
    // A name is known when the translation changes it: "click" becomes AXPress, while "AXPress"
    // itself and an empty name stay as they are and are not known. SetFocus has no row, because
    // focusing is no action of the platform, and would look unknown without the second test.
    return platformActionName(name) != name || name.compare(QLatin1String("SetFocus"), Qt::CaseInsensitive) == 0;
}

bool toolkitIsGtk(const QString &toolkitName)
{
    // The whole name must match, apart from its case. An empty name matches neither, so a toolkit
    // that gave no name counts as one that is not GTK, and toolkitAnswersActionsBeforeActing then
    // takes it for one that acts first.
    return toolkitName.compare(QLatin1String("gtk"), Qt::CaseInsensitive) == 0
        || toolkitName.compare(QLatin1String("GAIL"), Qt::CaseInsensitive) == 0;
}

bool toolkitAnswersActionsBeforeActing(const QString &toolkitName)
{
    return toolkitIsGtk(toolkitName);
}

// The reference is to one of the constants above, so callers may keep it or its address for as
// long as the program runs. For a role without a row the atspi field is the panel's, not the role
// that was asked for.
const RoleMapping &mappingOf(int atspiRole)
{
    // The first row of a role wins; a second row for the same AT-SPI role would never be reached
    // from here, though the searches by platform role would still see it.
    for (const RoleMapping &m : roleMappings) {
        if (m.atspi == atspiRole)
            return m;
    }
    return groupMapping;
}

// Works from the platform role back to a mapping, and gives one only where all rows of that role
// agree on subrole and value. AXImage has four such rows and gets a mapping; AXWindow has standard
// windows and dialogs and gets null, as does AXStaticText, whose value is the text for a paragraph
// but the name for a label.
const RoleMapping *mappingOfPlatformRole(const QString &platformRole)
{
    // These are turned down before the table is asked, since it would answer for some of them: the
    // rows of AXMenuItem all agree, yet an ATSPI_ROLE_MENU can become a menu item too. A role
    // added to alsoBecome in atspiRolesOf belongs here as well.
    static const char *const changed[] = {"AXTextField", "AXTextArea", "AXComboBox", "AXPopUpButton",
                                          "AXMenuBarItem", "AXMenuItem", "AXMenu"};
    for (const char *role : changed) {
        if (platformRole == QLatin1String(role))
            return nullptr;
    }
    // Without this test a group would find no row in the loop below and come back as null, as if
    // something other than its role decided it.
    if (platformRole == QLatin1String(groupMapping.role))
        return &groupMapping;
    const RoleMapping *found = nullptr;
    for (const RoleMapping &m : roleMappings) {
        if (platformRole != QLatin1String(m.role))
            continue;
        // Compares each further row with the last one kept. qstrcmp takes null pointers, and two
        // nulls count as equal, so rows without a subrole agree with each other and differ from
        // one that has a subrole: AXCheckBox fails here, its toggle button having AXToggle and its
        // check box none.
        if (found && (found->value != m.value || qstrcmp(found->subrole, m.subrole) != 0))
            return nullptr;
        // The last agreeing row is the one returned, so only its role, subrole and value speak for
        // the platform role. Its atspi field is just one of several: for AXButton it is the
        // arrow's, not the push button's.
        found = &m;
    }
    return found;
}

bool atspiRolesOf(const QString &platformRole, QList<int> &roles)
{
    // Cleared before any return, so the caller's list holds nothing from an earlier call, and is
    // empty whenever the answer is false.
    roles.clear();
    // A group is every role not mapped to another: asked as none of those,
    // which GTK 3's bridge answers with its children of any role, or none.
    if (platformRole == QLatin1String(groupMapping.role))
        return false;
    for (const RoleMapping &m : roleMappings) {
        if (platformRole == QLatin1String(m.role))
            roles << m.atspi;
    }
    // Adds to the rows of the table and must not repeat one, or the role would be listed twice.
    // AXMenuItem gets its four rows and then ATSPI_ROLE_MENU. As the same role is also listed for
    // AXMenu and AXMenuBarItem, the result names candidates: an object with one of these roles may
    // still turn out to have another platform role.
    const struct { const char *role; int atspi; } alsoBecome[] = {
        {"AXTextArea", ATSPI_ROLE_TEXT}, {"AXComboBox", ATSPI_ROLE_COMBO_BOX},
        {"AXMenuBarItem", ATSPI_ROLE_MENU}, {"AXMenuBarItem", ATSPI_ROLE_MENU_ITEM},
        {"AXMenuBarItem", ATSPI_ROLE_CHECK_MENU_ITEM}, {"AXMenuBarItem", ATSPI_ROLE_RADIO_MENU_ITEM},
        {"AXMenuItem", ATSPI_ROLE_MENU},
    };
    for (const auto &a : alsoBecome) {
        if (platformRole == QLatin1String(a.role))
            roles << a.atspi;
    }
    // A platform role that neither table knows ends here with an empty list and false, the same
    // answer as for a group.
    return !roles.isEmpty();
}

QString roleDescription(const QString &role, const QString &subrole)
{
    // The order matters: the first match wins, and a row without a subrole matches any subrole.
    // AXWindow with AXDialog is a "dialog", AXWindow with an unlisted subrole a "window"; were the
    // general rows first, the special ones would never be reached. The macro only marks the texts
    // for translation, and the lookup below happens at each call, so a translator installed later
    // is followed.
    static const struct { const char *role; const char *subrole; const char *text; } descriptions[] = {
        {"AXWindow", "AXDialog", QT_TRANSLATE_NOOP("QObject", "dialog")},
        {"AXWindow", "AXStandardWindow", QT_TRANSLATE_NOOP("QObject", "standard window")},
        {"AXCheckBox", "AXToggle", QT_TRANSLATE_NOOP("QObject", "toggle button")},
        {"AXRadioButton", "AXTabButton", QT_TRANSLATE_NOOP("QObject", "tab")},
        {"AXTextField", "AXSecureTextField", QT_TRANSLATE_NOOP("QObject", "secure text field")},
        {"AXRow", "AXOutlineRow", QT_TRANSLATE_NOOP("QObject", "outline row")},
        {"AXApplication", nullptr, QT_TRANSLATE_NOOP("QObject", "application")},
        {"AXWindow", nullptr, QT_TRANSLATE_NOOP("QObject", "window")},
        {"AXButton", nullptr, QT_TRANSLATE_NOOP("QObject", "button")},
        {"AXMenuButton", nullptr, QT_TRANSLATE_NOOP("QObject", "menu button")},
        {"AXCheckBox", nullptr, QT_TRANSLATE_NOOP("QObject", "check box")},
        {"AXRadioButton", nullptr, QT_TRANSLATE_NOOP("QObject", "radio button")},
        {"AXTabGroup", nullptr, QT_TRANSLATE_NOOP("QObject", "tab group")},
        {"AXTextField", nullptr, QT_TRANSLATE_NOOP("QObject", "text field")},
        {"AXTextArea", nullptr, QT_TRANSLATE_NOOP("QObject", "text entry area")},
        {"AXStaticText", nullptr, QT_TRANSLATE_NOOP("QObject", "text")},
        {"AXHeading", nullptr, QT_TRANSLATE_NOOP("QObject", "heading")},
        {"AXLink", nullptr, QT_TRANSLATE_NOOP("QObject", "link")},
        {"AXImage", nullptr, QT_TRANSLATE_NOOP("QObject", "image")},
        {"AXMenuBar", nullptr, QT_TRANSLATE_NOOP("QObject", "menu bar")},
        {"AXMenuBarItem", nullptr, QT_TRANSLATE_NOOP("QObject", "menu bar item")},
        {"AXMenu", nullptr, QT_TRANSLATE_NOOP("QObject", "menu")},
        {"AXMenuItem", nullptr, QT_TRANSLATE_NOOP("QObject", "menu item")},
        {"AXPopUpButton", nullptr, QT_TRANSLATE_NOOP("QObject", "pop up button")},
        {"AXComboBox", nullptr, QT_TRANSLATE_NOOP("QObject", "combo box")},
        {"AXIncrementor", nullptr, QT_TRANSLATE_NOOP("QObject", "stepper")},
        {"AXSlider", nullptr, QT_TRANSLATE_NOOP("QObject", "slider")},
        {"AXScrollBar", nullptr, QT_TRANSLATE_NOOP("QObject", "scroll bar")},
        {"AXProgressIndicator", nullptr, QT_TRANSLATE_NOOP("QObject", "progress indicator")},
        {"AXLevelIndicator", nullptr, QT_TRANSLATE_NOOP("QObject", "level indicator")},
        {"AXScrollArea", nullptr, QT_TRANSLATE_NOOP("QObject", "scroll area")},
        {"AXSplitGroup", nullptr, QT_TRANSLATE_NOOP("QObject", "split group")},
        {"AXList", nullptr, QT_TRANSLATE_NOOP("QObject", "list")},
        {"AXRow", nullptr, QT_TRANSLATE_NOOP("QObject", "row")},
        {"AXTable", nullptr, QT_TRANSLATE_NOOP("QObject", "table")},
        {"AXOutline", nullptr, QT_TRANSLATE_NOOP("QObject", "outline")},
        {"AXCell", nullptr, QT_TRANSLATE_NOOP("QObject", "cell")},
        {"AXToolbar", nullptr, QT_TRANSLATE_NOOP("QObject", "toolbar")},
        {"AXHelpTag", nullptr, QT_TRANSLATE_NOOP("QObject", "help tag")},
        {"AXRuler", nullptr, QT_TRANSLATE_NOOP("QObject", "ruler")},
        {"AXWebArea", nullptr, QT_TRANSLATE_NOOP("QObject", "HTML content")},
        {"AXGroup", nullptr, QT_TRANSLATE_NOOP("QObject", "group")},
    };
    for (const auto &d : descriptions) {
        if (role == QLatin1String(d.role) && (!d.subrole || subrole == QLatin1String(d.subrole)))
            return QCoreApplication::translate("QObject", d.text);
    }
    // Reached by AXUnknown, which has no row, and by roles that the table does not list.
    return QCoreApplication::translate("QObject", "unknown");
}

// Goes through the toolkit's actions in their order, renames them, drops focusing and repeats, and
// adds a press where only a menu is offered. An object with "SetFocus", "click" and "press" ends
// with a single AXPress of index 1.
QList<PlatformAction> platformActions(const QList<AtspiAction> &actions)
{
    QList<PlatformAction> result;
    int showMenu = -1;
    for (int i = 0; i < actions.size(); ++i) {
        const QString name = platformActionName(actions.at(i).name);
        if (name.compare(QLatin1String("SetFocus"), Qt::CaseInsensitive) == 0)
            continue;
        bool seen = false;
        // Several toolkit names can lead to one platform name, and the first keeps it. Names that
        // were not translated are compared as well, with their case.
        for (const PlatformAction &a : qAsConst(result))
            seen = seen || a.name == name;
        if (seen)
            continue;
        const QString description = actions.at(i).description.isEmpty() ? actions.at(i).localizedName
                                                                          : actions.at(i).description;
        // The index is the place in the toolkit's own list, not in the result: the two part as
        // soon as an action is skipped, and the toolkit is asked by its own number.
        result.append({name, i, description});
        // Here it is the place in the result that is kept, for the lookup at the end. It holds
        // until something is put in front.
        if (name == QLatin1String("AXShowMenu"))
            showMenu = result.size() - 1;
    }
    bool pressable = false;
    for (const PlatformAction &a : qAsConst(result))
        pressable = pressable || a.name == QLatin1String("AXPress");
    // The added press carries the menu action's index, so both names reach the same toolkit
    // action: a lone "popup" of index 0 gives AXPress 0 and AXShowMenu 0. An object that has a
    // press of its own keeps just that.
    if (!pressable && showMenu >= 0)
        result.prepend({QStringLiteral("AXPress"), result.at(showMenu).index, result.at(showMenu).description});
    return result;
}

} // namespace X11AtspiNames
