/*
 * Holds one macro step, made of a kind given by its name, a failure action and an owned set of
 * options, and describes it in a short text. A table maps the kind to a describing method, which
 * reads the options it needs by name; a kind outside the table shows its primary option, if it has
 * one. Changes inside the option set are passed on as the action's own signal. Two further methods
 * rewrite options after a library item has moved or a menu has been renamed.
 */
#include "nwaction.h"

#include "deepcopy.h"
#include "keystrokestrings.h"
#include "midinames.h"
#include "nwactiondirectory.h"
#include "nwmetatyperegistrar.h"
#include "onscreenkeyboards.h"
#include "reflectionhelpers.h"
#include "uielementcollection.h"

#include <QHash>
#include <functional>

template class NWMetaTypeObjectRegistrar<NWAction>;
template class NWMetaTypeRegistrar<NWActionList>;

NWActionList::~NWActionList() = default;

bool NWActionList::isSequentialStructure() const
{
    return true;
}

NWAction::NWAction(QObject *parent)
    : NWProjectEntity(parent)
{
    // The option set must exist from the start, because the other methods use m_options without
    // testing it.
    initializeOptions();
}

NWAction::NWAction(const QString &inName, const QString &optionName, const QVariant &optionValue,
                   int inFailureAction, QObject *parent)
    : NWAction(parent)
{
    // The delegated constructor has already created the option set used below. The name is
    // assigned directly, so no name signal is emitted.
    m_name = inName;
    m_options->setOption(optionName, optionValue);
    setFailureAction(inFailureAction);
}

QString NWAction::name() const
{
    return m_name;
}

void NWAction::setName(const QString &newName)
{
    nwSetPropertyAndNotify(this, m_name, newName, &NWAction::nameChanged, &NWAction::nameChangedToValue);
}

int NWAction::failureAction() const
{
    return m_failureAction;
}

void NWAction::setFailureAction(int newFailureAction)
{
    const int oldValue = m_failureAction;
    // Stored before the signals, so a slot that calls failureAction() gets the new value. Both
    // signals are emitted even when the value stays the same.
    m_failureAction = newFailureAction;
    emit failureActionChanged();
    emit failureActionChangedToValue(oldValue, newFailureAction);
}

void NWAction::setOptions(NWActionOptions *newOptions)
{
    // The action's own set is already in place; replacing it would copy from
    // the deleted set.
    if (newOptions && newOptions == m_options) {
        emit optionsChanged();
        return;
    }
    // The given set is copied into a fresh one and not adopted, so it stays with its owner. A null
    // argument leaves the action with a fresh set.
    initializeOptions();
    if (newOptions)
        deepCopyObject(newOptions, m_options, false);
    emit optionsChanged();
}

// Returns the action to its starting state; the name and the failure action change here without
// their signals.
void NWAction::initialize()
{
    m_name.clear();
    m_failureAction = kFailureStopWithError;
    initializeOptions();
}

void NWAction::initializeOptions()
{
    // Deleting the old set also ends its connection, so each new set must be connected again.
    // Pointers obtained from the old set are invalid afterwards.
    delete m_options;
    m_options = new NWActionOptions(this);
    connect(m_options, &NWActionOptions::optionsChanged, this, &NWAction::optionsChanged);
}

bool NWAction::isNestedMacro() const
{
    return m_name == QLatin1String("macroAction");
}

// Macros of the project library and of the global library both count.
bool NWAction::isNonBuiltInNestedMacro() const
{
    return isNestedMacro()
        && !NWActionDirectory::pathIsInBuiltInLibrary(option("macroActionPath").toStringList());
}

bool NWAction::referencesGlobalMacros() const
{
    return isNestedMacro()
        && NWActionDirectory::pathIsInGlobalLibrary(option("macroActionPath").toStringList());
}

// A kind outside the table gives an empty text, which primaryOptionDescription() takes as nothing
// to show. magnificationStepDescription() also relies on the entries for increasing and
// decreasing.
QString NWAction::primaryOptionNameForAction(const QString &kind)
{
    static const QHash<QString, QString> primaryOptions = {
        {QStringLiteral("openProject"), QStringLiteral("projectPath")},
        {QStringLiteral("closeProject"), QStringLiteral("projectPath")},
        {QStringLiteral("activateApplication"), QStringLiteral("application")},
        {QStringLiteral("quitApplication"), QStringLiteral("application")},
        {QStringLiteral("toggleApplication"), QStringLiteral("application")},
        {QStringLiteral("openFile"), QStringLiteral("filePath")},
        {QStringLiteral("executeShellCommand"), QStringLiteral("shellCommand")},
        {QStringLiteral("runAppleScript"), QStringLiteral("appleScriptPath")},
        {QStringLiteral("runAutomatorWorkflow"), QStringLiteral("automatorWorkflowPath")},
        {QStringLiteral("toggleMagnification"), QStringLiteral("magnification")},
        {QStringLiteral("increaseMagnification"), QStringLiteral("magnificationIncrement")},
        {QStringLiteral("decreaseMagnification"), QStringLiteral("magnificationDecrement")},
        {QStringLiteral("comment"), QStringLiteral("text")},
        {QStringLiteral("messageBox"), QStringLiteral("title")},
    };
    return primaryOptions.value(kind);
}

// ---- Descriptions ----

QVariant NWAction::option(const char *optionName) const
{
    return m_options->getOption(QLatin1String(optionName));
}

int NWAction::intOption(const char *optionName) const
{
    // A value that does not convert to a number reads as 0, so the descriptions below then take
    // their branch for 0.
    return option(optionName).toInt();
}

int NWAction::roundedOption(const char *optionName) const
{
    // Rounds to the nearest whole number instead of cutting off: 20.6 gives 21.
    return qRound(option(optionName).toDouble());
}

QString NWAction::pointDescription(const char *xOption, const char *yOption) const
{
    return QStringLiteral("(%1,%2)").arg(roundedOption(xOption)).arg(roundedOption(yOption));
}

QString NWAction::targetPointDescription() const
{
    // Zero means a UI element and every other value a point, so an action without a target type is
    // described by its element.
    return intOption("targetType") != 0 ? pointDescription("targetPositionX", "targetPositionY")
                                        : UIElementDescription(QStringLiteral("targetUIElement"));
}

namespace {

UIElementCollection *collectionInOption(const QVariant &value)
{
    // The option may hold the collection in a form that objectInVariant() unpacks or as a typed
    // pointer, so both are tried. The final cast turns an object of another class into null.
    QObject *object = objectInVariant(value);
    if (!object)
        object = value.value<UIElementCollection *>();
    return qobject_cast<UIElementCollection *>(object);
}

} // namespace

// Without a collection the placeholder appears inside the brackets, so the result is never empty.
QString NWAction::UIElementDescription(const QString &optionName) const
{
    const UIElementCollection *collection = collectionInOption(m_options->getOption(optionName));
    return QLatin1Char('[')
        + (collection ? collection->shortDescription(true, true, true) : tr("< No UI element >"))
        + QLatin1Char(']');
}

QString NWAction::bareElementDescription() const
{
    // Differs from UIElementDescription() in the missing brackets and in the first flag passed to
    // shortDescription().
    const UIElementCollection *collection = collectionInOption(option("targetUIElement"));
    return collection ? collection->shortDescription(false, true, true) : tr("< No UI element >");
}

// Button, click and target are joined in this order, and the first two bring their own trailing
// blank. Button 1, click type 1 and the point 10, 20 give "Right double click (10,20)". An unknown
// button reads as left, and an unknown click type adds no word.
QString NWAction::clickDescription() const
{
    QString text;
    switch (intOption("mouseButton")) {
    case 1: text = tr("Right"); break;
    case 2: text = tr("Middle"); break;
    default: text = tr("Left"); break;
    }
    text += QLatin1Char(' ');
    switch (intOption("clickType")) {
    case 0: text += tr("click") + QLatin1Char(' '); break;
    case 1: text += tr("double click") + QLatin1Char(' '); break;
    case 2: text += tr("triple click") + QLatin1Char(' '); break;
    default: break;
    }
    return text + targetPointDescription();
}

QString NWAction::scrollDescription() const
{
    // The amounts come first and end with a blank before the target: "x=0 y=-3 (10,20)".
    return QStringLiteral("x=%1 y=%2 ").arg(roundedOption("scrollX")).arg(roundedOption("scrollY"))
        + targetPointDescription();
}

QString NWAction::clickAndDragDescription() const
{
    QString text;
    switch (intOption("mouseButton")) {
    case 1: text = tr("Right drag"); break;
    case 2: text = tr("Middle drag"); break;
    default: text = tr("Left drag"); break;
    }
    text += QLatin1Char(' ');
    // The type fixes both ends of the drag: 0 is element to element, 1 element to point, 2 point
    // to element, 3 point to point, and 4 an element with an offset. The start is therefore an
    // element for 0, 1 and 4.
    const int targetType = intOption("targetType");
    if (targetType == 0 || targetType == 1 || targetType == 4)
        text += UIElementDescription(QStringLiteral("targetStartUIElement"));
    else
        text += pointDescription("targetStartPositionX", "targetStartPositionY");
    text += QStringLiteral(" \u2192 ");
    switch (targetType) {
    case 0:
    case 2:
        text += UIElementDescription(QStringLiteral("targetEndUIElement"));
        break;
    case 1:
    case 3:
        text += pointDescription("targetEndPositionX", "targetEndPositionY");
        break;
    case 4:
        // The delta sign marks a distance from the start, where types 1 and 3 show a position.
        text += QStringLiteral("\u0394") + pointDescription("deltaX", "deltaY");
        break;
    // An unknown type ends after the arrow, with the start shown as a point.
    default:
        break;
    }
    return text;
}

QString NWAction::moveMouseDescription() const
{
    return targetPointDescription();
}

QString NWAction::macroActionDescription() const
{
    const QStringList path = option("macroActionPath").toStringList();
    // Only the macro's own name is shown, without its folders: {"@global", "F", "M"} reads "M".
    return path.isEmpty() ? QString() : path.last();
}

QString NWAction::windowActionDescription() const
{
    // Shared by all the window kinds in the table below, so the text tells which window is meant
    // and not what happens to it.
    switch (intOption("targetWindow")) {
    case 0: return QStringLiteral("Focused window");
    case 1: return QStringLiteral("Window under mouse");
    case 2: return QStringLiteral("Last window");
    case 3: return UIElementDescription(QStringLiteral("windowUIElement"));
    default: return QString();
    }
}

QString NWAction::clippedTextDescription(const QString &optionName) const
{
    // split() returns at least one element, so first() is valid for an empty text too. A text of
    // several lines shows its first line and a mark for the rest: "a\nb" reads "a ¬".
    const QStringList lines = m_options->getOption(optionName).toString().split(QLatin1Char('\n'));
    return lines.size() == 1 ? lines.first() : lines.first() + QStringLiteral(" \u00ac");
}

QString NWAction::openCloseMenuDescription() const
{
    const QString menus = option("menus").toStringList().join(QStringLiteral(", "));
    // Case 4 ignores the menu list, since it closes whichever menu is open. Values outside 3 to 6
    // are reported as invalid.
    switch (intOption("menuWindowAction")) {
    case 3: return tr("Open %1").arg(menus);
    case 4: return tr("Close Current Menu");
    case 5: return tr("Close %1").arg(menus);
    case 6: return tr("Toggle %1").arg(menus);
    default: return tr("Invalid menu action");
    }
}

QString NWAction::onScreenKeyboardDescription() const
{
    const int type = intOption("onScreenKeyboardType");
    const QString desktop = desktopScreenKeyboardName();
    // A name supplied for the desktop stands in for both macOS keyboards. Type 1 keeps its own
    // name in either case.
    if ((type == 0 || type == 2) && !desktop.isEmpty())
        return desktop;
    switch (type) {
    case 0: return tr("macOS Keyboard Viewer");
    case 1: return KeyUpName();
    case 2: return tr("macOS Accessibility Keyboard");
    default: return QString();
    }
}

QString NWAction::midiEventDescription() const
{
    const int channel = intOption("midiChannel");
    // The event type decides which options are read, so values left over from another type do not
    // show. Channel 1, note 60, velocity 100 and duration 500 read "MIDI channel 1 note 60 vel 100
    // for 500 ms" while no note names are installed.
    switch (intOption("midiEventType")) {
    case 0:
        return tr("MIDI channel %1 note %2 vel %3 for %4 ms")
            .arg(channel)
            .arg(midiNoteName(intOption("midiNote")))
            .arg(intOption("midiVelocity"))
            .arg(intOption("midiDuration"));
    case 1:
        return tr("MIDI channel %1 controller %2 value: %3")
            .arg(channel)
            .arg(midiControllerName(intOption("midiController")))
            .arg(intOption("midiControllerValue"));
    case 2:
        return tr("MIDI channel %1 pitch bend to %2 for %3 ms")
            .arg(channel)
            .arg(intOption("midiPitchBendValue"))
            .arg(intOption("midiDuration"));
    case 3:
        return tr("MIDI channel %1 program change %2").arg(channel).arg(intOption("midiProgramChangeValue"));
    default:
        return tr("Unknown MIDI event");
    }
}

QString NWAction::primaryOptionDescription() const
{
    const QString primary = primaryOptionNameForAction(m_name);
    if (primary.isEmpty())
        return QString();
    const QVariant value = m_options->getOption(primary);
    // An option that holds no value is left out, so the description is empty here as well as for a
    // kind without a primary option.
    if (!value.isValid())
        return QString();
    // Lists are joined by hand because QVariant::toString() gives an empty text for a list of
    // several elements.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    // Line feeds become the two visible characters "\n", which keeps the description on one line.
    return value.toString().replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString NWAction::waitDescription() const
{
    // Both texts go into one arg() call, which fills the markers in a single pass; a "%1" inside
    // an element's title is then not taken for a marker.
    return QStringLiteral("%1: %2").arg(intOption("waitFor") != 0 ? tr("Does not exist") : tr("Exists"),
                                        UIElementDescription(QStringLiteral("targetUIElement")));
}

QString NWAction::magnifierDescription() const
{
    // The shortest form prints just the digits needed to read the same number back, so 12.5
    // appears as "12.5" without trailing zeros.
    const QString magnification = QString::number(option("magnification").toDouble(), 'g',
                                                  QLocale::FloatingPointShortest);
    return tr("%1%, %2").arg(magnification, option("ellipitcalMagnifier").toBool() ? tr("Elliptical")
                                                                                    : tr("Rectangular"));
}

QString NWAction::magnificationStepDescription() const
{
    // The primary option is the increment for one kind and the decrement for the other, so one
    // method serves both: a step of 2.5 reads "by 2.5%".
    const double step = m_options->getOption(primaryOptionNameForAction(m_name)).toDouble();
    return tr("by %1%").arg(QString::number(step, 'g', 6));
}

QString NWAction::pauseDescription() const
{
    return tr("%1 milliseconds").arg(intOption("pauseTime"));
}

QString NWAction::keystrokeDescription() const
{
    // Position keys are stored as codes, so the text follows the keyboard layout in use when the
    // description is made.
    return convertKeystrokeToDisplayKeystroke(option("keystroke").toString());
}

QString NWAction::firstLineDescription() const
{
    return clippedTextDescription(QStringLiteral("text"));
}

QString NWAction::bracketedElementDescription() const
{
    return UIElementDescription(QStringLiteral("targetUIElement"));
}

QString NWAction::actionOptionsDescription() const
{
    using Rule = QString (NWAction::*)() const;
    // Built once and shared by all actions, as the entries are member pointers without an object.
    // This table takes precedence over the primary options: "comment" is in both, and its text is
    // clipped to the first line here. A new kind needs an entry only when showing its primary
    // option is not enough.
    static const QHash<QString, Rule> rules = {
        {QStringLiteral("pause"), &NWAction::pauseDescription},
        {QStringLiteral("openCloseMenu"), &NWAction::openCloseMenuDescription},
        {QStringLiteral("performKeystroke"), &NWAction::keystrokeDescription},
        {QStringLiteral("click"), &NWAction::clickDescription},
        {QStringLiteral("clickAndDrag"), &NWAction::clickAndDragDescription},
        {QStringLiteral("moveMouse"), &NWAction::moveMouseDescription},
        {QStringLiteral("scroll"), &NWAction::scrollDescription},
        {QStringLiteral("pickMenuItem"), &NWAction::bareElementDescription},
        {QStringLiteral("UIElementAction"), &NWAction::bracketedElementDescription},
        {QStringLiteral("waitForUIElement"), &NWAction::waitDescription},
        {QStringLiteral("focusWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("moveWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("resizeWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("closeWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("minimizeWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("zoomWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("fullScreenWindow"), &NWAction::windowActionDescription},
        {QStringLiteral("toggleMagnification"), &NWAction::magnifierDescription},
        {QStringLiteral("increaseMagnification"), &NWAction::magnificationStepDescription},
        {QStringLiteral("decreaseMagnification"), &NWAction::magnificationStepDescription},
        {QStringLiteral("toggleOnScreenKeyboard"), &NWAction::onScreenKeyboardDescription},
        {QStringLiteral("midiEvent"), &NWAction::midiEventDescription},
        {QStringLiteral("comment"), &NWAction::firstLineDescription},
        {QStringLiteral("highlightUIElement"), &NWAction::bracketedElementDescription},
        {QStringLiteral("macroAction"), &NWAction::macroActionDescription},
    };
    // Every other kind, and an empty or unknown one, shows its primary option.
    const Rule rule = rules.value(m_name, &NWAction::primaryOptionDescription);
    return (this->*rule)();
}

// ---- Rewrites ----

void NWAction::updateNestedMacroActionPath(const QStringList &oldPath, const QStringList &newPath)
{
    QStringList moved;
    // The option is written only on a match. An action without a macro path has an empty list,
    // which is shorter than any non-empty old path and so never matches, which makes a test of the
    // kind unnecessary.
    if (libraryPathAfterMove(option("macroActionPath").toStringList(), oldPath, newPath, &moved))
        m_options->setOption(QStringLiteral("macroActionPath"), moved);
}

void NWAction::updateMenuName(const QString &oldName, const QString &newName)
{
    // This is a copy of the stored list, so the changes take effect only through setOption() at
    // the end.
    QStringList menus = option("menus").toStringList();
    // Returning early avoids writing back an unchanged list.
    if (!menus.contains(oldName))
        return;
    // Every occurrence is replaced, and only whole names match: renaming "File" to "Document"
    // turns {"File", "Edit", "File"} into {"Document", "Edit", "Document"} and leaves "File List"
    // alone.
    for (QString &menu : menus) {
        if (menu == oldName)
            menu = newName;
    }
    m_options->setOption(QStringLiteral("menus"), menus);
}
