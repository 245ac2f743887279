/*
 * Checks how action options are stored, read and announced. A name that was never set falls back
 * to a table of defaults, and these tests pin that table down in value and type. They also fix
 * which calls emit signals, which options count as files, when a new uuid is made, and who owns
 * objects given as values. Log messages are captured, since a warning is the only sign that sets
 * an unknown name apart from a known one whose default is invalid.
 */
#include "logcapture.h"
#include "nwactionoptions.h"
#include "nwprojectidentifier.h"
#include "uielementcollection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct DefaultCase
{
    const char *name;
    QVariant value;
};

// The option table, entry by entry. None is an invalid value.
const QVariant none;
// The C++ type of a value matters as much as the value: 0.0 expects a double and 0 an int, as with
// deltaX and displayPositionX. A changed default has to be changed here as well.
const DefaultCase defaultCases[] = {
    {"keystroke", QString()},            {"keystrokeDelay", 50},
    {"shellCommand", QString()},         {"filePath", QString()},
    {"appleScriptPath", QString()},      {"automatorWorkflowPath", QString()},
    {"magnification", 200.0},            {"magnificationIncrement", 50.0},
    {"magnificationDecrement", 50.0},    {"magnifierWidth", 300},
    {"magnifierHeight", 200},            {"menus", QStringList()},
    {"menusProject", none},              {"ellipitcalMagnifier", false},
    {"onScreenKeyboardType", 0},         {"projectPath", QString()},
    {"pauseTime", 250},                  {"clickType", 0},
    {"mouseButton", 0},                  {"targetType", 0},
    {"targetUIElement", none},           {"targetPositionX", 0.0},
    {"targetPositionY", 0.0},            {"modifiersSuper", false},
    {"modifiersAlt", false},             {"modifiersShift", false},
    {"modifiersControl", false},         {"targetStartUIElement", none},
    {"targetEndUIElement", none},        {"targetStartPositionX", 0.0},
    {"targetStartPositionY", 0.0},       {"targetEndPositionX", 0.0},
    {"targetEndPositionY", 0.0},         {"deltaX", 0.0},
    {"deltaY", 0.0},                     {"scrollX", 0.0},
    {"scrollY", 0.0},                    {"application", QString()},
    {"macroActionPath", QStringList()},  {"targetWindow", 1},
    {"windowUIElement", none},           {"windowHotSpot", 7},
    {"targetDisplay", -2},               {"displayPositionX", 0},
    {"displayPositionY", 0},             {"width", 200},
    {"height", 200},                     {"text", QString()},
    {"duration", 500},                   {"color", QColor(0, 0, 255, 255)},
    {"pauseDuring", true},               {"activationType", 0},
    {"displayOnScreen", false},          {"waitUntilActivated", true},
    {"menuWindowAction", 3},             {"title", QString()},
    {"buttons", 0},                      {"waitFor", 0},
    {"displaySection", 6},               {"widthCalculation", 0},
    {"force", false},                    {"waitForQuit", false},
    {"quitPauseTime", 5000},             {"afterWaitingBehavior", 0},
    {"setActiveProject", false},         {"midiDevice", QString()},
    {"midiEventType", 0},                {"midiChannel", 1},
    {"midiController", 7},               {"midiControllerValue", 64},
    {"midiProgramChangeValue", 0},       {"midiNote", 60},
    {"midiVelocity", 80},                {"midiPitchBendValue", 0},
    {"midiDuration", 200},               {"actionName", QString()},
    {"actionTimeout", 5000},             {"uuid", QString()},
    {"dontShowAgainButton", false},      {"iconPath", QStringLiteral(":/messageBoxIcons/quintaro.png")},
    {"embeddedIcon", QIcon()},
};

TEST(ActionOptions, DefaultsTableMatchesEntryByEntry)
{
    // Catches an entry lost or added by mistake in the table above, which the loop alone would not
    // notice.
    ASSERT_EQ(std::size(defaultCases), 81u);
    NWActionOptions options;
    LogCapture log;
    for (const DefaultCase &c : defaultCases) {
        SCOPED_TRACE(c.name);
        const QVariant value = options.getOption(QString::fromLatin1(c.name));
        // Reading a default must not store it; the option still counts as unset afterwards.
        EXPECT_FALSE(options.hasOption(QString::fromLatin1(c.name)));
        EXPECT_EQ(value.isValid(), c.value.isValid());
        if (!c.value.isValid())
            continue;
        // Compared separately because QVariant converts numbers when it compares: an int 0 equals
        // a double 0.0.
        EXPECT_EQ(value.userType(), c.value.userType());
        // QIcon has no comparison operator, so the test asks whether the icon is null.
        if (c.value.userType() == QMetaType::QIcon)
            EXPECT_TRUE(value.value<QIcon>().isNull());
        else
            EXPECT_EQ(value, c.value);
    }
    // Known names log nothing, not even those whose default is invalid, such as menusProject.
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST(ActionOptions, UnknownOptionWarnsUntilSet)
{
    NWActionOptions options;
    LogCapture log;
    EXPECT_FALSE(options.getOption(QStringLiteral("noSuchOption")).isValid());
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral(
                                  "Error: Tried to get default for non existent option: \"noSuchOption\"")});
    log.clear();
    // Once a value is stored the default is not looked up, so the name no longer warns.
    options.setOption(QStringLiteral("noSuchOption"), 1);
    EXPECT_EQ(options.getOption(QStringLiteral("noSuchOption")), QVariant(1));
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(ActionOptions, EverySetEmitsOnceAndRemoveEmitsNothing)
{
    NWActionOptions options;
    QSignalSpy changed(&options, &NWActionOptions::optionsChanged);
    QSignalSpy changedToValue(&options, &NWActionOptions::optionsChangedToValue);
    options.setOption(QStringLiteral("pauseTime"), 400);
    // The same value again still emits; the call does not compare it with the old one.
    options.setOption(QStringLiteral("pauseTime"), 400);
    options.setOption(QStringLiteral("text"), QStringLiteral("x"));
    options.setOption(QStringLiteral("magnification"), 10.0);
    options.setOption(QStringLiteral("menus"), QStringList{QStringLiteral("A")});
    options.setOption(QStringLiteral("force"), true);
    options.setOption(QStringLiteral("color"), QColor(Qt::red));
    options.setOption(QStringLiteral("embeddedIcon"), QIcon());
    // An invalid value emits as well, which makes nine calls and nine signals.
    options.setOption(QStringLiteral("x"), QVariant());
    EXPECT_EQ(changed.count(), 9);
    EXPECT_EQ(changedToValue.count(), 0);
    EXPECT_EQ(options.getOption(QStringLiteral("magnification")).userType(), int(QMetaType::Double));

    options.removeOption(QStringLiteral("pauseTime"));
    EXPECT_EQ(changed.count(), 9);
    // The stored 400 is gone, so the default of 250 shows again, though no signal announced it.
    EXPECT_EQ(options.getOption(QStringLiteral("pauseTime")), QVariant(250));

    // Replacing the whole map emits each of the two signals once, however many options it holds: 9
    // becomes 10 and 0 becomes 1. Setting single options never emitted the second.
    options.setOptions(options.options());
    EXPECT_EQ(changed.count(), 10);
    EXPECT_EQ(changedToValue.count(), 1);
}

TEST(ActionOptions, OptionsReferencingFiles)
{
    NWActionOptions options;
    options.setOption(QStringLiteral("projectPath"), QStringLiteral("p.qnproj"));
    options.setOption(QStringLiteral("filePath"), QStringLiteral("f"));
    options.setOption(QStringLiteral("text"), QStringLiteral("t"));
    options.setOption(QStringLiteral("application"), QStringLiteral("/Applications/Mail.app"));
    // The result has an order of its own: projectPath was set first but comes second. The text
    // option is not among them, as it names no file.
    EXPECT_EQ(options.optionsReferencingFiles(),
              (QStringList{"filePath", "projectPath", "application"}));
    // A bare application name is not a path, so the option drops out of the list.
    options.setOption(QStringLiteral("application"), QStringLiteral("Mail"));
    EXPECT_EQ(options.optionsReferencingFiles(), (QStringList{"filePath", "projectPath"}));
}

TEST(ActionOptions, NewUuidOnlyWhereOneWasStored)
{
    NWSerializableVariantMap plain{{QStringLiteral("text"), QStringLiteral("a")}};
    // A map without a uuid comes back as it was; none is added.
    EXPECT_EQ(NWActionOptions::optionsWithNewUUID(plain), plain);

    NWSerializableVariantMap withUuid = plain;
    withUuid.insert(QStringLiteral("uuid"), NWActionOptions::createUUID());
    const auto first = NWActionOptions::optionsWithNewUUID(withUuid);
    // The same input gives another uuid on each call, and the remaining options are carried over.
    const auto second = NWActionOptions::optionsWithNewUUID(withUuid);
    EXPECT_NE(first.value("uuid"), withUuid.value("uuid"));
    EXPECT_NE(first.value("uuid"), second.value("uuid"));
    EXPECT_EQ(first.value("text"), plain.value("text"));
    // exactMatch() needs the whole string to fit: braces around lowercase hex digits in groups of
    // 8, 4, 4, 4 and 12.
    EXPECT_TRUE(QRegExp(QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}"))
                    .exactMatch(first.value("uuid").toString()));

    NWActionOptions options;
    options.setOption(QStringLiteral("uuid"), QStringLiteral("{same}"));
    // The spy starts after the option is set, so it counts only what the duplication step emits,
    // which is nothing even though the uuid changes.
    QSignalSpy changed(&options, &NWActionOptions::optionsChanged);
    options.setupObjectAfterDuplication();
    EXPECT_NE(options.getOption(QStringLiteral("uuid")).toString(), QStringLiteral("{same}"));
    EXPECT_EQ(changed.count(), 0);
}

TEST(ActionOptions, ObjectValuesBecomeChildrenAndStay)
{
    NWActionOptions options;
    // Created without a parent. Storing them makes the options object their parent, which then
    // deletes them.
    auto *first = new UIElementCollection;
    auto *second = new UIElementCollection;
    options.setOption(QStringLiteral("targetUIElement"), first);
    options.setOption(QStringLiteral("targetUIElement"), second);
    // The replaced object is not deleted or released: it stays a child until the options object
    // goes.
    EXPECT_EQ(first->parent(), &options);
    EXPECT_EQ(second->parent(), &options);
    EXPECT_EQ(options.getOption(QStringLiteral("targetUIElement")).value<UIElementCollection *>(), second);
    // A null pointer is still a stored value, so the option counts as set.
    options.setOption(QStringLiteral("windowUIElement"), static_cast<UIElementCollection *>(nullptr));
    EXPECT_TRUE(options.hasOption(QStringLiteral("windowUIElement")));

    // The project identifier form, also as the slot invoked by name.
    auto *project = new NWProjectIdentifier;
    // A call by name finds the slot by its argument types as written, so the type named in Q_ARG
    // has to match the slot's declaration.
    ASSERT_TRUE(QMetaObject::invokeMethod(&options, "setOption", Q_ARG(QString, QStringLiteral("menusProject")),
                                          Q_ARG(NWProjectIdentifier *, project)));
    EXPECT_EQ(project->parent(), &options);
    const QVariant stored = options.getOption(QStringLiteral("menusProject"));
    // Stored under its own pointer type and not as a plain QObject pointer, so value() gives it
    // back without a cast.
    EXPECT_EQ(stored.userType(), qMetaTypeId<NWProjectIdentifier *>());
    EXPECT_EQ(stored.value<NWProjectIdentifier *>(), project);

    QObject plain;
    options.setOption(QStringLiteral("legacy"), QVariant::fromValue(static_cast<QObject *>(&plain)));
    // Only the option stored as a plain QObject pointer is listed. Those set above hold pointers
    // of their own types and don't appear.
    EXPECT_EQ(options.optionsWithObjectValues(), QStringList{QStringLiteral("legacy")});
}

} // namespace
