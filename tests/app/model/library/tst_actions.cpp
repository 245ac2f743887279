/*
 * Checks how an action behaves as data: the text that describes it, the signals its setters send,
 * and how paths, menu names and icons held in its options are rewritten. An action is a kind name
 * plus a set of options, and makeAction builds most of them that way, owned by a QObject on the
 * test's stack. The description tests run inside the simulated desktop, while the others need only
 * the action itself or a project in a temporary folder. Where signals are counted, the spy is
 * attached after the action has been built, so the setup is not part of the count.
 */
#include "logcapture.h"
#include "midimanager.h"
#include "nwaction.h"
#include "nwproject.h"
#include "simulateddesktopfixture.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Options = QList<QPair<QString, QVariant>>;

// The parent owns the action, so callers never delete it; with a null parent they would have to.
// The kind is set before the options, which are then added one at a time in list order, so a
// repeated name would be set twice.
NWAction *makeAction(const QString &kind, const Options &options, QObject *parent)
{
    auto *action = new NWAction(parent);
    action->setName(kind);
    for (const auto &option : options)
        action->options()->setOption(option.first, option.second);
    return action;
}

// With 0 elements this still returns a real collection, which lets a test tell an empty collection
// apart from an option that was never set.
UIElementCollection *collectionOf(int elements)
{
    auto *collection = new UIElementCollection;
    UIElementList list;
    for (int i = 0; i < elements; ++i)
        list.append(new UIElement);
    collection->setElements(list);
    return collection;
}

// One row of the table below: an action of this kind with just these options must describe itself
// with exactly this text. An empty option list therefore tests the defaults.
struct DescriptionCase
{
    QString kind;
    Options options;
    QString description;
};

// Every kind, and the rules' branches that a kind reaches.
// Keystroke descriptions name keys through the current layout's key maps;
// MIDI notes and controllers are named by the MIDI manager.
class ActionDescriptions : public SimulatedDesktopTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so without this call the simulated desktop
        // would not be prepared.
        SimulatedDesktopTest::SetUp();
        // The result is dropped because the call matters only for having the manager in place
        // before the first MIDI description is asked for.
        MIDIManager::get();
    }
};

// The rows pin the exact wording, including the fallbacks for option values outside the known
// range. Some kinds answer those with a message, as menuWindowAction 7 does, others with an empty
// text, as targetWindow 9 does.
TEST_F(ActionDescriptions, CoverEveryKind)
{
    // The brackets belong to the text. The pickMenuItem row expects the same words without them,
    // so it spells its text out.
    const QString noElement = QStringLiteral("[< No UI element >]");
    // A comment is cut at its first line break and marked with a not sign, so this text becomes
    // "Hello" plus the mark, and a text that starts with a break leaves only a space and the mark.
    // A shell command instead keeps its whole text and shows the break as a backslash and an n.
    const QString twoLines = QStringLiteral("Hello\nWorld");
    // Positions are rounded to the nearest whole number, halves away from zero for the value
    // tried: 10.6 gives 11, -1.6 gives -2 and 2.5 gives 3. Magnifications keep their fraction, as
    // in 150.5%. A clickType of 5 drops the click word and leaves "Right (11,20)". The last rows
    // show that an empty, unknown or wrongly capitalised kind has no description, even when it
    // carries options.
    const DescriptionCase cases[] = {
        {"pause", {}, "250 milliseconds"},
        {"pause", {{"pauseTime", 400}}, "400 milliseconds"},
        {"openCloseMenu", {}, "Open "},
        {"openCloseMenu", {{"menuWindowAction", 4}}, "Close Current Menu"},
        {"openCloseMenu", {{"menuWindowAction", 5}, {"menus", QStringList{"A"}}}, "Close A"},
        {"openCloseMenu", {{"menuWindowAction", 6}, {"menus", QStringList{"A", "B"}}}, "Toggle A, B"},
        {"openCloseMenu", {{"menuWindowAction", 7}}, "Invalid menu action"},
        {"openProject", {{"projectPath", "/p/x.qnproj"}}, "/p/x.qnproj"},
        {"closeProject", {{"projectPath", "x"}}, "x"},
        {"performKeystroke", {{"keystroke", "Command+[0] pause=200 "}}, "Ctrl+[a] pause=200 "},
        {"click", {}, "Left click " + noElement},
        {"click", {{"targetType", 1}, {"targetPositionX", 10.6}, {"targetPositionY", 20}, {"mouseButton", 1}, {"clickType", 1}},
         "Right double click (11,20)"},
        {"click", {{"targetType", 1}, {"targetPositionX", 10.6}, {"targetPositionY", 20}, {"mouseButton", 1}, {"clickType", 5}},
         "Right (11,20)"},
        {"click", {{"targetType", 1}, {"mouseButton", 2}, {"clickType", 2}}, "Middle triple click (0,0)"},
        {"clickAndDrag", {{"targetType", 3}, {"targetStartPositionX", 1}, {"targetStartPositionY", 2},
                          {"targetEndPositionX", 3}, {"targetEndPositionY", 4}},
         "Left drag (1,2) \u2192 (3,4)"},
        {"clickAndDrag", {{"targetType", 4}, {"deltaX", 5}, {"deltaY", -7}, {"mouseButton", 1}},
         "Right drag " + noElement + " \u2192 \u0394(5,-7)"},
        {"clickAndDrag", {{"targetType", 7}, {"mouseButton", 2}}, "Middle drag (0,0) \u2192 "},
        {"clickAndDrag", {}, "Left drag " + noElement + " \u2192 " + noElement},
        {"moveMouse", {{"targetType", 2}, {"targetPositionX", -1.6}, {"targetPositionY", 2.5}}, "(-2,3)"},
        {"scroll", {{"scrollY", -3}, {"targetType", 1}}, "x=0 y=-3 (0,0)"},
        {"pickMenuItem", {}, "< No UI element >"},
        {"UIElementAction", {}, noElement},
        {"waitForUIElement", {}, "Exists: " + noElement},
        {"waitForUIElement", {{"waitFor", 1}}, "Does not exist: " + noElement},
        {"focusWindow", {{"targetWindow", 0}}, "Focused window"},
        {"moveWindow", {}, "Window under mouse"},
        {"resizeWindow", {{"targetWindow", 2}}, "Last window"},
        {"closeWindow", {{"targetWindow", 3}}, noElement},
        {"minimizeWindow", {{"targetWindow", 9}}, ""},
        {"zoomWindow", {}, "Window under mouse"},
        {"fullScreenWindow", {}, "Window under mouse"},
        {"activateApplication", {{"application", "Mail"}}, "Mail"},
        {"quitApplication", {{"application", "/Applications/Mail.app"}}, "/Applications/Mail.app"},
        {"toggleApplication", {}, ""},
        {"openFile", {{"filePath", "~/a.txt"}}, "~/a.txt"},
        {"executeShellCommand", {{"shellCommand", "ls\necho"}}, "ls\\necho"},
        {"runAppleScript", {{"appleScriptPath", "s.scpt"}}, "s.scpt"},
        {"runAutomatorWorkflow", {{"automatorWorkflowPath", "w"}}, "w"},
        {"toggleMagnification", {}, "200%, Rectangular"},
        {"toggleMagnification", {{"magnification", 150.5}, {"ellipitcalMagnifier", true}}, "150.5%, Elliptical"},
        {"increaseMagnification", {}, "by 50%"},
        {"decreaseMagnification", {{"magnificationDecrement", 12.25}}, "by 12.25%"},
        {"toggleOnScreenKeyboard", {{"onScreenKeyboardType", 0}}, "macOS Keyboard Viewer"},
        {"toggleOnScreenKeyboard", {{"onScreenKeyboardType", 1}}, "KeyUp"},   // the simulated desktop has no keyboard program of its own
        {"toggleOnScreenKeyboard", {{"onScreenKeyboardType", 2}}, "macOS Accessibility Keyboard"},
        {"toggleOnScreenKeyboard", {{"onScreenKeyboardType", 3}}, ""},
        {"midiEvent", {}, "MIDI channel 1 note C3 vel 80 for 200 ms"},
        {"midiEvent", {{"midiEventType", 1}}, "MIDI channel 1 controller 7: Volume value: 64"},
        {"midiEvent", {{"midiEventType", 1}, {"midiController", 3}}, "MIDI channel 1 controller 3 value: 64"},
        {"midiEvent", {{"midiEventType", 2}, {"midiChannel", 2}, {"midiPitchBendValue", -100}},
         "MIDI channel 2 pitch bend to -100 for 200 ms"},
        {"midiEvent", {{"midiEventType", 3}, {"midiProgramChangeValue", 5}}, "MIDI channel 1 program change 5"},
        {"midiEvent", {{"midiEventType", 4}}, "Unknown MIDI event"},
        {"comment", {{"text", twoLines}}, "Hello \u00ac"},
        {"comment", {{"text", "\nx"}}, " \u00ac"},
        {"comment", {}, ""},
        {"highlightUIElement", {}, noElement},
        {"messageBox", {{"title", "Hi"}}, "Hi"},
        {"macroAction", {{"macroActionPath", QStringList{"@global", "Tools", "Backup"}}}, "Backup"},
        {"macroAction", {}, ""},
        {"", {{"text", "x"}}, ""},
        {"noSuchKind", {}, ""},
        {"Pause", {}, ""},
    };
    // Collects the actions of all rows and deletes them together when the test ends.
    QObject owner;
    for (const DescriptionCase &c : cases) {
        // Names the row in a failure message, since the expectation below sits on one line shared
        // by the whole table.
        SCOPED_TRACE((c.kind + " -> " + c.description).toStdString());
        EXPECT_EQ(makeAction(c.kind, c.options, &owner)->actionOptionsDescription(), c.description);
    }
}

// The description looks for a collection in the option, so the type stored there matters as much
// as its presence.
TEST(Action, ElementDescriptionsTakeOnlyCollections)
{
    QObject owner;
    NWAction *plain = makeAction(QStringLiteral("highlightUIElement"), {}, &owner);
    // A bare element is accepted as an option value but is not a collection, so the description
    // treats it as if no element had been chosen.
    plain->options()->setOption(QStringLiteral("targetUIElement"), new UIElement);
    EXPECT_EQ(plain->actionOptionsDescription(), QStringLiteral("[< No UI element >]"));

    NWAction *multiple = makeAction(QStringLiteral("highlightUIElement"), {}, &owner);
    // With two elements the text no longer names a single one and falls back to a fixed wording.
    multiple->options()->setOption(QStringLiteral("targetUIElement"), collectionOf(2));
    EXPECT_EQ(multiple->actionOptionsDescription(), QStringLiteral("[< Multiple UI elements >]"));

    NWAction *pick = makeAction(QStringLiteral("pickMenuItem"), {}, &owner);
    // An empty collection reads like a missing one, and this kind leaves out the square brackets.
    pick->options()->setOption(QStringLiteral("targetUIElement"), collectionOf(0));
    EXPECT_EQ(pick->actionOptionsDescription(), QStringLiteral("< No UI element >"));
}

// The constructor has to leave the action as if name, option and failure action had been set
// separately, with the option set already tied to it.
TEST(Action, ConstructorWithOneOption)
{
    NWAction action(QStringLiteral("pause"), QStringLiteral("pauseTime"), 400, 2);
    EXPECT_EQ(action.name(), QStringLiteral("pause"));
    EXPECT_EQ(action.options()->getOption(QStringLiteral("pauseTime")), QVariant(400));
    EXPECT_EQ(action.failureAction(), 2);
    // Only the given option is stored. Defaults, such as the 250 milliseconds a pause describes
    // itself with, are applied on reading and must not appear among the keys.
    EXPECT_EQ(action.options()->options().keys(), QStringList{QStringLiteral("pauseTime")});
    // Being a child of the action, the option set is deleted together with it.
    EXPECT_EQ(action.options()->parent(), &action);
}

// Follows one action through a chain of changes, so the counts for optionsChanged are running
// totals: 1 after the first option, 3 after the replacement, 4 after the next option and 5 after
// the last call.
TEST(Action, SettersEmitOnEveryCallAndOptionsAreForwarded)
{
    NWAction action;
    // A spy counts only what is sent after it is created, so all four have to exist before the
    // first setter is called.
    QSignalSpy name(&action, &NWAction::nameChanged);
    QSignalSpy nameToValue(&action, &NWAction::nameChangedToValue);
    QSignalSpy failure(&action, &NWAction::failureActionChangedToValue);
    QSignalSpy options(&action, &NWAction::optionsChanged);
    action.setName(QString());
    action.setFailureAction(0);
    // The option is set on the option set, not on the action, and still has to arrive as the
    // action's own optionsChanged.
    action.options()->setOption(QStringLiteral("pauseTime"), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(nameToValue.count(), 1);
    EXPECT_EQ(failure.count(), 1);
    EXPECT_EQ(options.count(), 1);

    NWActionOptions other;
    other.setOption(QStringLiteral("text"), QStringLiteral("copied"));
    // This pointer turns null when its object is destroyed, so the check after the replacement
    // proves that the old set was deleted and not merely detached. A raw pointer could not show
    // that.
    QPointer<NWActionOptions> before = action.options();
    action.setOptions(&other);
    EXPECT_TRUE(before.isNull());
    // The action copies the given set and does not adopt it, which matters here because the other
    // set lives on the stack.
    EXPECT_NE(action.options(), &other);
    EXPECT_EQ(action.options()->getOption(QStringLiteral("text")), QVariant(QStringLiteral("copied")));
    // The new set replaces the old one entirely; options that only the old one had are not merged
    // in.
    EXPECT_FALSE(action.options()->hasOption(QStringLiteral("pauseTime")));
    // The copy into the new set is announced, then the replacement.
    EXPECT_EQ(options.count(), 3);
    // Shows that the replacement set is connected too: without a fresh connection the count would
    // stay at 3.
    action.options()->setOption(QStringLiteral("pauseTime"), 2);
    EXPECT_EQ(options.count(), 4);

    // Given its own set, the action keeps it.
    NWActionOptions *own = action.options();
    // Deleting the old set before copying from the new one would destroy the source here, as both
    // are the same object. The call must keep the set and its contents, and since nothing is
    // copied it adds a single signal.
    action.setOptions(own);
    EXPECT_EQ(action.options(), own);
    EXPECT_EQ(own->getOption(QStringLiteral("text")), QVariant(QStringLiteral("copied")));
    EXPECT_EQ(options.count(), 5);
}

// The primary option is looked up by kind alone, and a kind without one gives an empty name. The
// macro queries need both the kind and the first entry of the path.
TEST(Action, PrimaryOptionsAndNestedMacroQueries)
{
    EXPECT_EQ(NWAction::primaryOptionNameForAction(QStringLiteral("closeProject")), QStringLiteral("projectPath"));
    EXPECT_EQ(NWAction::primaryOptionNameForAction(QStringLiteral("click")), QString());
    EXPECT_EQ(NWAction::primaryOptionNameForAction(QStringLiteral("comment")), QStringLiteral("text"));

    QObject owner;
    const QStringList builtin{"@builtin", "X"};
    const QStringList global{"@global", "X"};
    NWAction *runsBuiltIn = makeAction("macroAction", {{"macroActionPath", builtin}}, &owner);
    NWAction *runsGlobal = makeAction("macroAction", {{"macroActionPath", global}}, &owner);
    // Carries a global macro path under another kind. The option by itself must not make the
    // action count as a nested macro.
    NWAction *notNested = makeAction("comment", {{"macroActionPath", global}}, &owner);
    EXPECT_TRUE(runsBuiltIn->isNestedMacro());
    EXPECT_FALSE(runsBuiltIn->isNonBuiltInNestedMacro());
    EXPECT_FALSE(runsBuiltIn->referencesGlobalMacros());
    EXPECT_TRUE(runsGlobal->isNonBuiltInNestedMacro());
    EXPECT_TRUE(runsGlobal->referencesGlobalMacros());
    EXPECT_FALSE(notNested->isNestedMacro());
    EXPECT_FALSE(notNested->referencesGlobalMacros());
    EXPECT_TRUE(notNested->isAllowedToRun());
    EXPECT_TRUE(makeAction("", {}, &owner)->isNoAction());
}

// A stored path changes only if it begins with the old path, compared entry by entry, and what
// follows that beginning is kept.
TEST(Action, NestedMacroPathRewrite)
{
    const QStringList oldPath{"@global", "Tools"};
    const QStringList newPath{"@global", "Utilities"};
    // "Toolbox" starts with the letters of "Tools" but is a different entry, so a comparison of
    // joined text would wrongly match it. The path holding only "@global" is shorter than the old
    // one and cannot contain it.
    const struct { QStringList stored; QStringList expected; } cases[] = {
        {{"@global", "Tools", "Backup"}, {"@global", "Utilities", "Backup"}},
        {{"@global", "Tools"}, {"@global", "Utilities"}},
        {{"@global", "Toolbox", "X"}, {"@global", "Toolbox", "X"}},
        {{"@global"}, {"@global"}},
    };
    QObject owner;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.join('/').toStdString());
        NWAction *action = makeAction("macroAction", {{"macroActionPath", c.stored}}, &owner);
        QSignalSpy changed(action, &NWAction::optionsChanged);
        action->updateNestedMacroActionPath(oldPath, newPath);
        EXPECT_EQ(action->options()->getOption("macroActionPath").toStringList(), c.expected);
        // A path that stays the same must not be announced as a change, so the expected count
        // follows from the row itself.
        EXPECT_EQ(changed.count(), c.stored == c.expected ? 0 : 1);
    }

    // An empty old path matches nothing.
    NWAction *action = makeAction("macroAction", {{"macroActionPath", QStringList{"@global", "A"}}}, &owner);
    QSignalSpy changed(action, &NWAction::optionsChanged);
    // Every list begins with the empty list, so a plain prefix comparison would match here and
    // turn the path into "@root", "@global", "A".
    action->updateNestedMacroActionPath({}, {"@root"});
    EXPECT_EQ(action->options()->getOption("macroActionPath").toStringList(), (QStringList{"@global", "A"}));
    EXPECT_EQ(changed.count(), 0);
}

// Each occurrence in the list is renamed, including the repeated one, while the order and the
// other names stay.
TEST(Action, MenuRenameTouchesOnlyActionsNamingTheMenu)
{
    QObject owner;
    NWAction *naming = makeAction("openCloseMenu", {{"menus", QStringList{"Main", "Other", "Main"}}}, &owner);
    naming->updateMenuName(QStringLiteral("Main"), QStringLiteral("Start"));
    EXPECT_EQ(naming->options()->getOption("menus").toStringList(), (QStringList{"Start", "Other", "Start"}));

    // One action has no menus at all, the other names "main" in lower case, which does not match
    // because the comparison is case-sensitive.
    for (NWAction *untouched : {makeAction("pause", {}, &owner),
                                makeAction("openCloseMenu", {{"menus", QStringList{"main"}}}, &owner)}) {
        // Comparing the whole map also catches a rename that leaves an empty menus option behind
        // on an action that had none.
        const NWSerializableVariantMap before = untouched->options()->options();
        QSignalSpy changed(untouched, &NWAction::optionsChanged);
        untouched->updateMenuName(QStringLiteral("Main"), QStringLiteral("Start"));
        EXPECT_EQ(untouched->options()->options(), before);
        EXPECT_EQ(changed.count(), 0);
    }
}

// Goes through the sources of an icon, a file path or an icon embedded in the options, and the
// conversion from the first to the second.
TEST(Action, Icons)
{
    // Declared before the project so that the folder is removed only after the project is gone.
    QTemporaryDir dir;
    NWProject project(dir.filePath(QStringLiteral("p.qnproj")));
    // As a child of the project, the action can resolve a relative icon path against the project's
    // folder.
    auto *action = new NWAction(&project);
    action->setName(QStringLiteral("messageBox"));
    EXPECT_TRUE(action->hasActionIcon());

    // A new pixmap has undefined contents until it is filled.
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    const QIcon embedded(pixmap);
    EXPECT_TRUE(NWAction::actionIcon(QString(), QIcon(), &project).isNull());
    // When the file cannot be found, the embedded icon is used instead.
    EXPECT_FALSE(NWAction::actionIcon(QStringLiteral("missing.png"), embedded, &project).isNull());
    // Without a project there is no folder to resolve the name in; the result is a null icon.
    EXPECT_TRUE(NWAction::actionIcon(QStringLiteral("icon.png"), QIcon(), nullptr).isNull());

    // A missing file is reported, resolved in the project's directory.
    action->options()->setOption(QStringLiteral("iconPath"), QStringLiteral("missing.png"));
    // Kept for comparison, because a failed conversion must leave the options exactly as they
    // were, path included.
    const NWSerializableVariantMap before = action->options()->options();
    QSet<QString> failed;
    LogCapture log;
    EXPECT_FALSE(action->convertActionIconToEmbedded(failed));
    EXPECT_EQ(failed, QSet<QString>{QDir(project.projectDirectory()).absoluteFilePath("missing.png")});
    EXPECT_EQ(action->options()->options(), before);

    // A file that exists moves into the options.
    ASSERT_TRUE(pixmap.save(dir.filePath(QStringLiteral("icon.png"))));
    action->options()->setOption(QStringLiteral("iconPath"), QStringLiteral("icon.png"));
    EXPECT_FALSE(action->actionIcon().isNull());
    EXPECT_TRUE(action->convertActionIconToEmbedded(failed));
    // The path has to be gone after the conversion, so that the embedded icon is the only source
    // left.
    EXPECT_TRUE(action->options()->getOption(QStringLiteral("iconPath")).toString().isEmpty());
    EXPECT_FALSE(action->options()->getOption(QStringLiteral("embeddedIcon")).value<QIcon>().isNull());
    EXPECT_TRUE(action->hasActionIcon());

    // Built-in resources stay as they are.
    NWAction resource;
    // This action has neither a project nor an icon path. Having nothing to convert counts as
    // success, and no empty icon may be stored.
    EXPECT_TRUE(resource.convertActionIconToEmbedded(failed));
    EXPECT_FALSE(resource.options()->hasOption(QStringLiteral("embeddedIcon")));
}

} // namespace
