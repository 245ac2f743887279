/*
 * Keeps the settings of one action as a sparse map from option name to value and answers from a
 * fixed table for names the map lacks. Reads go through getOption, which looks in the map first
 * and then asks getOptionDefault. The setOption overloads wrap their value in a QVariant where
 * needed and end in storeOption, which writes the map and emits optionsChanged; object pointers
 * are made children of this object on the way. The static helpers work on names and maps alone and
 * need no instance.
 */
#include "nwactionoptions.h"

#include "foundationplatformhooks.h"
#include "nwmetatyperegistrar.h"
#include "nwprojectidentifier.h"
#include "onscreenkeyboards.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QDebug>
#include <QHash>
#include <QUuid>

template class NWMetaTypeObjectRegistrar<NWActionOptions>;

namespace {

QHash<QString, QVariant> buildOptionDefaults()
{
    // An option listed with this value reads as an invalid QVariant, just like an unknown name,
    // but getOptionDefault finds it and logs no warning.
    const QVariant none;
    const QVariant emptyText = QString();
    const QVariant emptyList = QStringList();
    const QVariant no = false;
    const QVariant yes = true;
    // The two zeros differ in type: this one is stored as a double, the next as an int, and a
    // reader that checks the variant's type sees the difference.
    const QVariant zeroReal = 0.0;
    const QVariant zero = 0;

    // Keys are matched letter for letter, so ellipitcalMagnifier is found under exactly this
    // spelling. If a key were listed twice, the later entry would win.
    return {
        {QStringLiteral("keystroke"), emptyText},
        {QStringLiteral("keystrokeDelay"), 50},
        {QStringLiteral("shellCommand"), emptyText},
        {QStringLiteral("filePath"), emptyText},
        {QStringLiteral("appleScriptPath"), emptyText},
        {QStringLiteral("automatorWorkflowPath"), emptyText},
        {QStringLiteral("magnification"), 200.0},
        {QStringLiteral("magnificationIncrement"), 50.0},
        {QStringLiteral("magnificationDecrement"), 50.0},
        {QStringLiteral("magnifierWidth"), 300},
        {QStringLiteral("magnifierHeight"), 200},
        {QStringLiteral("menus"), emptyList},
        {QStringLiteral("menusProject"), none},
        {QStringLiteral("ellipitcalMagnifier"), no},
        // Chosen at every look-up: defaultOnScreenKeyboardType.
        {QStringLiteral("onScreenKeyboardType"), zero},
        {QStringLiteral("projectPath"), emptyText},
        {QStringLiteral("pauseTime"), 250},
        {QStringLiteral("clickType"), zero},
        {QStringLiteral("mouseButton"), zero},
        {QStringLiteral("targetType"), zero},
        {QStringLiteral("targetUIElement"), none},
        {QStringLiteral("targetPositionX"), zeroReal},
        {QStringLiteral("targetPositionY"), zeroReal},
        {QStringLiteral("modifiersSuper"), no},
        {QStringLiteral("modifiersAlt"), no},
        {QStringLiteral("modifiersShift"), no},
        {QStringLiteral("modifiersControl"), no},
        {QStringLiteral("targetStartUIElement"), none},
        {QStringLiteral("targetEndUIElement"), none},
        {QStringLiteral("targetStartPositionX"), zeroReal},
        {QStringLiteral("targetStartPositionY"), zeroReal},
        {QStringLiteral("targetEndPositionX"), zeroReal},
        {QStringLiteral("targetEndPositionY"), zeroReal},
        {QStringLiteral("deltaX"), zeroReal},
        {QStringLiteral("deltaY"), zeroReal},
        {QStringLiteral("scrollX"), zeroReal},
        {QStringLiteral("scrollY"), zeroReal},
        {QStringLiteral("application"), emptyText},
        {QStringLiteral("macroActionPath"), emptyList},
        {QStringLiteral("targetWindow"), 1},
        {QStringLiteral("windowUIElement"), none},
        {QStringLiteral("windowHotSpot"), 7},
        {QStringLiteral("targetDisplay"), -2},
        {QStringLiteral("displayPositionX"), zero},
        {QStringLiteral("displayPositionY"), zero},
        {QStringLiteral("width"), 200},
        {QStringLiteral("height"), 200},
        {QStringLiteral("text"), emptyText},
        {QStringLiteral("duration"), 500},
        {QStringLiteral("color"), QColor(0, 0, 255)},
        {QStringLiteral("pauseDuring"), yes},
        {QStringLiteral("activationType"), zero},
        {QStringLiteral("displayOnScreen"), no},
        {QStringLiteral("waitUntilActivated"), yes},
        {QStringLiteral("menuWindowAction"), 3},
        {QStringLiteral("title"), emptyText},
        {QStringLiteral("buttons"), zero},
        {QStringLiteral("waitFor"), zero},
        {QStringLiteral("displaySection"), 6},
        {QStringLiteral("widthCalculation"), zero},
        {QStringLiteral("force"), no},
        {QStringLiteral("waitForQuit"), no},
        {QStringLiteral("quitPauseTime"), 5000},
        {QStringLiteral("afterWaitingBehavior"), zero},
        {QStringLiteral("setActiveProject"), no},
        {QStringLiteral("midiDevice"), emptyText},
        {QStringLiteral("midiEventType"), zero},
        {QStringLiteral("midiChannel"), 1},
        {QStringLiteral("midiController"), 7},
        {QStringLiteral("midiControllerValue"), 64},
        {QStringLiteral("midiProgramChangeValue"), zero},
        {QStringLiteral("midiNote"), 60},
        {QStringLiteral("midiVelocity"), 80},
        {QStringLiteral("midiPitchBendValue"), zero},
        {QStringLiteral("midiDuration"), 200},
        {QStringLiteral("actionName"), emptyText},
        {QStringLiteral("actionTimeout"), 5000},
        {QStringLiteral("uuid"), emptyText},
        {QStringLiteral("dontShowAgainButton"), no},
        {QStringLiteral("iconPath"), QStringLiteral(":/messageBoxIcons/quintaro.png")},
        {QStringLiteral("embeddedIcon"), QIcon()},
    };
}

// The table is built at the first look-up and lives until the program ends, so references and
// iterators into it stay valid. It is returned by reference because getOptionDefault compares
// iterators from two calls, which works only within one and the same hash.
const QHash<QString, QVariant> &optionDefaults()
{
    static const QHash<QString, QVariant> defaults = buildOptionDefaults();
    return defaults;
}

// The system's own keyboard: where the desktop has a screen keyboard of its
// own, the choice that the macro editor offers for it (2); elsewhere the
// Accessibility Keyboard from macOS 11 on (2), before it the Keyboard
// Viewer (0).
int defaultOnScreenKeyboardType()
{
    if (!desktopScreenKeyboardName().isEmpty())
        return 2;
    return foundationIsBigSurOrLater() ? 2 : 0;
}

} // namespace

NWActionOptions::NWActionOptions(QObject *parent)
    : NWProjectEntity(parent)
{
}

NWSerializableVariantMap NWActionOptions::options() const
{
    return m_options;
}

// Replaces the whole map instead of merging: an option absent from newOptions reads as its default
// afterwards. Objects inside the new map are not adopted here, unlike those passed to the pointer
// overloads of setOption.
void NWActionOptions::setOptions(const NWSerializableVariantMap &newOptions)
{
    nwSetPropertyAndNotify(this, m_options, newOptions, &NWActionOptions::optionsChanged,
                           &NWActionOptions::optionsChangedToValue);
}

// A stored value wins even when it is invalid or equal to the default. On an empty map "pauseTime"
// gives 250; after setOption with 100 it gives 100.
QVariant NWActionOptions::getOption(const QString &optionName) const
{
    const auto stored = m_options.constFind(optionName);
    return stored != m_options.cend() ? stored.value() : getOptionDefault(optionName);
}

// Tells a stored option from one that merely has a default: "pauseTime" is reported only once it
// was set, even if it was set to 250.
bool NWActionOptions::hasOption(const QString &optionName) const
{
    return m_options.contains(optionName);
}

// The option reads as its default again. No signal is emitted, and an object that was adopted for
// this option stays a child.
void NWActionOptions::removeOption(const QString &optionName)
{
    m_options.remove(optionName);
}

// The common end of the setOption overloads. An existing value is replaced, and optionsChanged
// goes out even when the new value equals the old one; optionsChangedToValue is not emitted here.
void NWActionOptions::storeOption(const QString &optionName, const QVariant &value)
{
    m_options.insert(optionName, value);
    emit optionsChanged();
}

// Reparenting takes the object away from its former parent, which then no longer deletes it. A
// null pointer is skipped here but still stored by the caller, so the option then exists and holds
// null.
void NWActionOptions::adopt(QObject *object)
{
    if (object)
        object->setParent(this);
}

void NWActionOptions::setOption(const QString &optionName, const QVariant &value)
{
    storeOption(optionName, value);
}

void NWActionOptions::setOption(const QString &optionName, const QString &value)
{
    storeOption(optionName, QVariant(value));
}

// Keeps the value a double in the variant: 200.0 lands here, while 200 picks the int overload and
// is stored as an int.
void NWActionOptions::setOption(const QString &optionName, double value)
{
    storeOption(optionName, QVariant(value));
}

void NWActionOptions::setOption(const QString &optionName, const QStringList &value)
{
    storeOption(optionName, QVariant(value));
}

void NWActionOptions::setOption(const QString &optionName, int value)
{
    storeOption(optionName, QVariant(value));
}

// A plain character literal passed as the value would pick this overload and store true, because
// pointer to bool is a standard conversion and ranks above the conversion to QString. Text must be
// passed as a QString.
void NWActionOptions::setOption(const QString &optionName, bool value)
{
    storeOption(optionName, QVariant(value));
}

void NWActionOptions::setOption(const QString &optionName, UIElement *value)
{
    adopt(value);
    // The variant keeps the static type UIElement*, not QObject*, so optionsWithObjectValues does
    // not list it.
    storeOption(optionName, QVariant::fromValue(value));
}

void NWActionOptions::setOption(const QString &optionName, UIElementCollection *value)
{
    adopt(value);
    storeOption(optionName, QVariant::fromValue(value));
}

void NWActionOptions::setOption(const QString &optionName, const QColor &value)
{
    // QtCore's QVariant has no constructor for GUI types; the conversion comes from QColor itself,
    // and likewise from QIcon in its overload.
    storeOption(optionName, QVariant(value));
}

void NWActionOptions::setOption(const QString &optionName, NWProjectIdentifier *value)
{
    adopt(value);
    storeOption(optionName, QVariant::fromValue(value));
}

void NWActionOptions::setOption(const QString &optionName, const QIcon &value)
{
    storeOption(optionName, QVariant(value));
}

QStringList NWActionOptions::optionsReferencingFiles() const
{
    QStringList names;
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it) {
        // Only the name is tested, so a stored option is listed even when its path is empty.
        if (optionReferencesFile(it.key()))
            names.append(it.key());
    }
    // Tested by value because this option does not always hold a path. When it is not stored, its
    // default is empty text, which has no slash, so nothing is added.
    if (applicationOptionIsPath(getOption(QStringLiteral("application")).toString()))
        names.append(QStringLiteral("application"));
    return names;
}

QStringList NWActionOptions::optionsWithObjectValues() const
{
    QStringList names;
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it) {
        // An exact comparison of type ids: pointers to derived classes stored under their own type
        // do not match.
        if (it.value().userType() == QMetaType::QObjectStar)
            names.append(it.key());
    }
    return names;
}

// Assigns the map directly, so neither change signal is emitted.
void NWActionOptions::setupObjectAfterDuplication()
{
    m_options = optionsWithNewUUID(m_options);
}

QVariant NWActionOptions::getOptionDefault(const QString &optionName)
{
    // Answered before the table is consulted, because the result depends on the system the program
    // runs on; the table's zero for this name is never returned from here.
    if (optionName == QLatin1String("onScreenKeyboardType"))
        return defaultOnScreenKeyboardType();
    const auto found = optionDefaults().constFind(optionName);
    if (found == optionDefaults().cend()) {
        qWarning() << "Error: Tried to get default for non existent option:" << optionName;
        return QVariant();
    }
    return found.value();
}

// An option added to the table that holds a file path must be named here too, or
// optionsReferencingFiles leaves it out.
bool NWActionOptions::optionReferencesFile(const QString &optionName)
{
    return optionName == QLatin1String("filePath") || optionName == QLatin1String("appleScriptPath")
        || optionName == QLatin1String("automatorWorkflowPath")
        || optionName == QLatin1String("projectPath");
}

// One slash anywhere is enough: "/opt/tool" counts as a path, "tool" and empty text do not.
bool NWActionOptions::applicationOptionIsPath(const QString &application)
{
    return application.contains(QLatin1Char('/'));
}

QString NWActionOptions::createUUID()
{
    // The text form includes the surrounding braces, 38 characters in total.
    return QUuid::createUuid().toString();
}

NWSerializableVariantMap NWActionOptions::optionsWithNewUUID(const NWSerializableVariantMap &options)
{
    NWSerializableVariantMap copy = options;
    // Only an existing entry is renewed, so an option set without a "uuid" does not gain one. The
    // other values are copied as they are; pointers in the copy refer to the same objects as
    // before.
    if (copy.contains(QStringLiteral("uuid")))
        copy.insert(QStringLiteral("uuid"), createUUID());
    return copy;
}
