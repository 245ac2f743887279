/*
 * Checks macros from their action list up to files that carry other macros along. The first tests
 * use macros without a project: which actions they own, which of these report option changes and
 * how a file name is made. The rest use LibraryFixture, as one macro refers to another only by a
 * path, which has to be looked up in the project or global library. Exported files are loaded
 * again and compared with the original, and RecordingResponder keeps the dialogs, so that a test
 * can tell a silent success from a reported failure.
 */
#include "deepcopy.h"
#include "entityfiles.h"
#include "libraryfixture.h"
#include "logcapture.h"
#include "reflectionhelpers.h"
#include "uielement.h"
#include "uielementcollection.h"

#include <QSignalSpy>

namespace {

// Same names, information, kinds, failure actions and option values, the
// values compared as QVariant compares them (text "400" matches 400).
bool macrosMatch(const NWMacroAction *a, const NWMacroAction *b)
{
    // The sizes are compared first, so the loop can index both lists with one counter.
    if (a->name() != b->name() || a->info() != b->info() || a->actions().size() != b->actions().size())
        return false;
    for (int i = 0; i < a->actions().size(); ++i) {
        const NWAction *x = a->actions().at(i);
        const NWAction *y = b->actions().at(i);
        if (x->name() != y->name() || x->failureAction() != y->failureAction()
            || x->options()->options() != y->options()->options())
            return false;
    }
    return true;
}

QStringList pathOption(const NWAction *action)
{
    return action->options()->getOption(QStringLiteral("macroActionPath")).toStringList();
}

TEST(Macro, OwnsItsActionsAndReportsWhichChanged)
{
    NWMacroAction macro(QStringLiteral("m"));
    NWAction *first = comment(QStringLiteral("a"));
    NWAction *second = comment(QStringLiteral("b"));
    QSignalSpy actions(&macro, &NWMacroAction::actionsChanged);
    QSignalSpy options(&macro, &NWMacroAction::optionsChanged);
    macro.setActions({first, second});
    EXPECT_EQ(actions.count(), 1);
    EXPECT_EQ(first->parent(), &macro);

    // The signal carries the index in the list, here 1 for the second action.
    second->options()->setOption(QStringLiteral("text"), QStringLiteral("c"));
    ASSERT_EQ(options.count(), 1);
    EXPECT_EQ(options.at(0).at(0).toInt(), 1);

    // An action dropped from the list stops reporting but stays a child, so code that still holds
    // the pointer can use it until the macro is destroyed.
    macro.setActions({second});
    first->options()->setOption(QStringLiteral("text"), QStringLiteral("d"));
    EXPECT_EQ(options.count(), 1);
    EXPECT_EQ(first->parent(), &macro);
    EXPECT_FALSE(macro.isNoAction());
}

TEST(Macro, ListChangesLeaveEachListedActionReportingOncePerEntry)
{
    NWMacroAction macro(QStringLiteral("m"));
    // The actions start without an owner; each is listed in at least one case below, and from then
    // on the macro owns it.
    QList<NWAction *> all;
    for (const char *text : {"a", "b", "c", "d", "e", "f"})
        all << comment(QString::fromLatin1(text));
    // Turns letters into actions: 'a' is index 0, so "fcb" gives the entries 5, 2 and 1 of all.
    const auto listOf = [&](const char *letters) {
        NWActionList list;
        for (const char *letter = letters; *letter; ++letter)
            list << all.at(*letter - 'a');
        return list;
    };
    // Each list follows the one before it.
    const struct
    {
        const char *name;
        const char *list;
    } cases[] = {
        {"set", "abcde"},         {"one moved down", "bcade"},   {"block moved up", "debca"},
        {"swaps", "acbed"},       {"added and removed", "fcbe"}, {"listed twice", "fcfb"},
        {"one entry less", "fcb"}, {"twice again", "cffb"},       {"reordered", "bffc"},
        {"once again", "bfc"},    {"emptied", ""},               {"refilled", "edcba"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NWActionList list = listOf(c.list);
        macro.setActions(list);
        // Made after setActions and anew for every case, so it records only option changes under
        // the current list.
        QSignalSpy rows(&macro, &NWMacroAction::optionsChanged);
        QList<int> expected;
        for (NWAction *action : qAsConst(all)) {
            // From the second case on the text is already "x", so the test also relies on a report
            // for a value that doesn't change.
            action->options()->setOption(QStringLiteral("text"), QStringLiteral("x"));
            // Each entry reports once, but with the action's first index. For "fcfb" the actions
            // are changed in the order a to f, which gives 3 for b, 1 for c, and 0 twice for f.
            for (NWAction *entry : list) {
                if (entry == action)
                    expected << list.indexOf(action);
            }
        }
        QList<int> reported;
        for (const QList<QVariant> &signal : qAsConst(rows))
            reported << signal.at(0).toInt();
        EXPECT_EQ(reported, expected);
        for (NWAction *entry : list)
            EXPECT_EQ(entry->parent(), &macro);
    }
}

TEST(Macro, ListedActionsTakenAwayComeBackWithTheNextList)
{
    NWMacroAction macro(QStringLiteral("m"));
    QObject elsewhere;
    NWAction *first = comment(QStringLiteral("a"));
    NWAction *second = comment(QStringLiteral("b"));
    NWAction *third = comment(QStringLiteral("c"));
    macro.setActions({first, second, third});
    // Takes two actions out of the macro's ownership while they stay in its list.
    first->setParent(&elsewhere);
    third->setParent(&elsewhere);
    // setActions has to set the parent of all listed actions, not just of those new to the list.
    macro.setActions({third, second, first}); // the same actions, reordered
    EXPECT_EQ(first->parent(), &macro);
    EXPECT_EQ(third->parent(), &macro);
    third->setParent(&elsewhere);
    // An unchanged list must not be skipped as nothing to do, or third would stay with the other
    // parent.
    macro.setActions({third, second, first}); // the same list
    EXPECT_EQ(third->parent(), &macro);
}

// The file name is cut to leave room for the extension: of 300 letters 247 stay, and the 8
// characters of ".qnmacro" bring it to 255.
TEST(Macro, InformationDescriptionAndFileName)
{
    NWMacroAction macro(QStringLiteral("Back/up: 1"));
    EXPECT_EQ(macro.fileName(), QStringLiteral("Back_up_ 1.qnmacro"));
    EXPECT_EQ(macro.description(), QStringLiteral("Macro \"Back/up: 1\""));
    QSignalSpy info(&macro, &NWMacroAction::infoChanged);
    QSignalSpy infoToValue(&macro, &NWMacroAction::infoChangedToValue);
    // Each call signals, even when the value stays the same: the empty text at the start and
    // "Saves" twice make three.
    macro.setInfo(QString());
    macro.setInfo(QStringLiteral("Saves"));
    macro.setInfo(QStringLiteral("Saves"));
    EXPECT_EQ(info.count(), 3);
    EXPECT_EQ(infoToValue.count(), 3);
    EXPECT_EQ(macro.description(), QStringLiteral("Saves"));
    EXPECT_TRUE(macro.isNoAction());
    EXPECT_EQ(NWMacroAction(QStringLiteral("..")).fileName(), QStringLiteral("__.qnmacro"));
    // The whole file name, extension included, fits the file system's limit.
    EXPECT_EQ(NWMacroAction(QString(300, 'x')).fileName(), QString(247, 'x') + QStringLiteral(".qnmacro"));
    // An empty name becomes an underscore, so that something stands before the extension.
    EXPECT_EQ(NWMacroAction(QString()).fileName(), QStringLiteral("_.qnmacro"));
}

TEST(Macro, NestedMacroQueries)
{
    NWActionDirectory root(QStringLiteral("@project"));
    NWMacroAction *inner = makeMacro(QStringLiteral("Inner"), {});
    NWMacroAction *middle = makeMacro(QStringLiteral("Middle"), {runs({"@project", "Inner"})});
    NWMacroAction *outer = makeMacro(QStringLiteral("Outer"), {runs({"@project", "Middle"}),
                                                               runs({"@builtin", "X"})});
    // Nested macros are matched by path, and a macro has a full path only once it is in a folder.
    for (NWMacroAction *m : {inner, middle, outer})
        root.addAction(m);
    // Only direct references count here: Outer runs Middle, and Inner is run by Middle alone. One
    // hit in the list is enough for containsAnyNestedMacro.
    EXPECT_TRUE(outer->containsNestedMacro(middle));
    EXPECT_FALSE(outer->containsNestedMacro(inner));
    EXPECT_TRUE(outer->containsAnyNestedMacro({inner, middle}));
    EXPECT_TRUE(outer->hasNestedMacros());
    EXPECT_TRUE(outer->hasNonBuiltInNestedMacros());
    EXPECT_FALSE(inner->hasNestedMacros());
    EXPECT_TRUE(outer->actionsCanBeRepeated());
}

using NestedMacros = LibraryFixture;

TEST_F(NestedMacros, AMacroReachedTwiceIsCollectedOnceAndIsNoRecursion)
{
    // Diamond: Top runs Left and Right, both run Base; Top also runs Base twice.
    NWMacroAction *base = makeMacro(QStringLiteral("Base"), {comment("base")});
    NWMacroAction *left = makeMacro(QStringLiteral("Left"), {runs({"@project", "Base"})});
    NWMacroAction *right = makeMacro(QStringLiteral("Right"), {runs({"@project", "Base"})});
    NWMacroAction *top = makeMacro(QStringLiteral("Top"), {runs({"@project", "Left"}), runs({"@project", "Right"}),
                                                           runs({"@project", "Base"}), runs({"@project", "Base"})});
    for (NWMacroAction *m : {base, left, right, top})
        projectLibrary->addAction(m);

    NWMacroActionList list;
    // Base is reached four times but never from within itself, so this isn't recursion.
    const NestedMacroSearchResult result = top->recursivelyGetNonBuiltInNestedMacros(list);
    EXPECT_EQ(result.status, NestedMacroSearchResult::kNestedMacrosOk);
    // Depth first, in the order of first meeting: Left, then its Base, then Right. The Base under
    // Right and the two in Top are already listed, and Top itself isn't part of the result.
    EXPECT_EQ(list, (NWMacroActionList{left, base, right}));
}

TEST_F(NestedMacros, RecursionAndMissingMacrosAreReportedWhereTheyHappen)
{
    NWMacroAction *a = makeMacro(QStringLiteral("A"), {comment("x"), runs({"@project", "B"})});
    NWMacroAction *b = makeMacro(QStringLiteral("B"), {runs({"@project", "A"})});
    NWMacroAction *self = makeMacro(QStringLiteral("Self"), {runs({"@project", "Self"})});
    NWMacroAction *missing = makeMacro(QStringLiteral("Missing"), {runs({"@project", "Gone"})});
    for (NWMacroAction *m : {a, b, self, missing})
        projectLibrary->addAction(m);

    // macro and actionIndex name the reference that fails, not the start. From A the search goes
    // to B, whose action 0 leads back to A, so B is reported.
    const struct { NWMacroAction *start; int status; NWMacroAction *macro; int actionIndex; } cases[] = {
        {a, NestedMacroSearchResult::kNestedMacroRecursion, b, 0},
        {self, NestedMacroSearchResult::kNestedMacroRecursion, self, 0},
        {missing, NestedMacroSearchResult::kNestedMacroNotFound, missing, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start->name().toStdString());
        NWMacroActionList list;
        LogCapture log;
        const NestedMacroSearchResult result = c.start->recursivelyGetNonBuiltInNestedMacros(list);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.macro, c.macro);
        EXPECT_EQ(result.action, c.macro->actions().at(c.actionIndex));
    }
}

TEST_F(NestedMacros, AGlobalMacroCannotReachProjectMacros)
{
    writeGlobalMacro({}, makeMacro(QStringLiteral("G"), {runs({"@project", "P"})}));
    // P exists at the very path that G names, so the failure comes from where G lives and not from
    // a missing macro.
    projectLibrary->addAction(makeMacro(QStringLiteral("P"), {}));
    NWMacroAction *g = global()->actionWithName(QStringLiteral("G"));
    ASSERT_NE(g, nullptr);
    NWMacroActionList list;
    EXPECT_EQ(g->recursivelyGetNonBuiltInNestedMacros(list).status, NestedMacroSearchResult::kNestedMacroNotFound);
}

TEST_F(NestedMacros, SingleMacroFileRoundTrips)
{
    // The pause has a number and a failure action other than 0, so both have to survive the file.
    NWMacroAction *macro = makeMacro(QStringLiteral("Send reply"),
                                     {comment("Hello\nWorld"), runs({"@builtin", "Keys"}),
                                      new NWAction(QStringLiteral("pause"), QStringLiteral("pauseTime"), 400, 2)},
                                     projectLibrary);
    macro->setInfo(QStringLiteral("Replies"));
    const QString path = outputDir.filePath(QStringLiteral("Send reply.qnmacro"));
    RecordingResponder dialogs;
    ASSERT_EQ(macro->exportMacroAction(path), NoError);

    NWMacroAction loaded;
    QString sourceHash;
    bool checksumValid = false;
    // Loads and checks in one step; the hash and the checksum result come back through the last
    // two arguments.
    ASSERT_EQ(loadObjectFromFileWithSourceHashAndValidateChecksum(path, &loaded, sourceHash, checksumValid), NoError);
    EXPECT_TRUE(checksumValid);
    EXPECT_FALSE(sourceHash.isEmpty());
    // Numbers in option maps come back as text in application files.
    EXPECT_FALSE(objectsAreEqual(macro, &loaded));
    EXPECT_TRUE(macrosMatch(macro, &loaded));
    EXPECT_EQ(loaded.actions().at(2)->options()->getOption(QStringLiteral("pauseTime")).toInt(), 400);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(NestedMacros, UIElementOptionsSurviveTheMacroFile)
{
    auto *click = new NWAction(QStringLiteral("click"), QStringLiteral("clickType"), 1, 0);
    auto *collection = new UIElementCollection;
    collection->setElements({new UIElement, new UIElement});
    // The option holds an object rather than a plain value, so the file has to store the
    // collection with its elements inside the action.
    click->options()->setOption(QStringLiteral("targetUIElement"), collection);
    NWMacroAction *macro = makeMacro(QStringLiteral("Clicks"), {click}, projectLibrary);
    const QString path = outputDir.filePath(QStringLiteral("c.qnmacro"));
    RecordingResponder dialogs;
    ASSERT_EQ(macro->exportMacroAction(path), NoError);

    NWMacroAction loaded;
    ASSERT_EQ(loadObjectFromFile(path, &loaded), NoError);
    ASSERT_EQ(loaded.actions().size(), 1);
    NWAction *loadedClick = loaded.actions().first();
    // Gives null if the option came back as anything but a collection, which the next check
    // catches before it is used.
    const auto *loadedCollection = qobject_cast<UIElementCollection *>(
        objectInVariant(loadedClick->options()->getOption(QStringLiteral("targetUIElement"))));
    ASSERT_NE(loadedCollection, nullptr);
    EXPECT_EQ(loadedCollection->elements().size(), 2);
    // Two elements give the text for several. The click type was set as a number and comes back as
    // text, and must still yield its wording.
    EXPECT_EQ(loadedClick->actionOptionsDescription(), QStringLiteral("Left double click [< Multiple UI elements >]"));
}

TEST_F(NestedMacros, NestedExportRoundTripsWithRewrittenPaths)
{
    // Two macros called Tools in different libraries, one running the other, have to share a
    // single folder in the exported file.
    writeGlobalMacro({"Mail"}, makeMacro(QStringLiteral("Tools"), {comment("global tools")}));
    projectLibrary->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Sub"))
        ->addAction(makeMacro(QStringLiteral("Tools"), {runs({"@global", "Mail", "Tools"})}));
    // The global Tools is reached twice, through the Tools in Sub and directly, yet must be
    // exported once.
    NWMacroAction *macro = makeMacro(QStringLiteral("Send reply"),
                                     {runs({"@project", "Sub", "Tools"}), runs({"@builtin", "Keys"}),
                                      runs({"@global", "Mail", "Tools"}), comment("end")});
    projectLibrary->addAction(macro);

    const QString path = outputDir.filePath(QStringLiteral("Send reply.qnmacros"));
    RecordingResponder dialogs;
    ASSERT_TRUE(macro->exportMacroActionWithNestedMacros(path));
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // Loading into an empty folder shows the structure of the file: the exported macro beside one
    // folder with the macros it needs.
    NWActionDirectory imported;
    ASSERT_EQ(loadObjectFromFile(path, &imported), NoError);
    EXPECT_EQ(imported.name(), QStringLiteral("@root"));
    ASSERT_EQ(imported.actions().size(), 1);
    ASSERT_EQ(imported.subdirectories().size(), 1);
    NWMacroAction *exported = imported.actions().first();
    NWActionDirectory *nested = imported.subdirectories().first();
    EXPECT_EQ(nested->name(), QStringLiteral("Send reply Nested Macros"));
    EXPECT_EQ(nested->allItemNames(3), (QStringList{"Tools", "Tools 2"}));
    // The project's Tools is met first and keeps its name; the global one follows as its nested
    // macro and becomes "Tools 2".
    NWMacroAction *projectTools = nested->actionWithName(QStringLiteral("Tools"));
    NWMacroAction *globalTools = nested->actionWithName(QStringLiteral("Tools 2"));

    const QStringList nestedFolder{"@root", "Send reply Nested Macros"};
    EXPECT_EQ(pathOption(exported->actions().at(0)), nestedFolder + QStringList{"Tools"});
    EXPECT_EQ(pathOption(exported->actions().at(1)), (QStringList{"@builtin", "Keys"}));
    EXPECT_EQ(pathOption(exported->actions().at(2)), nestedFolder + QStringList{"Tools 2"});
    // Paths inside the copied macros are rewritten as well; otherwise this one would still lead to
    // the global library.
    EXPECT_EQ(pathOption(projectTools->actions().at(0)), nestedFolder + QStringList{"Tools 2"});

    // Apart from the rewritten paths, the copies equal the originals.
    EXPECT_TRUE(objectsAreEqual(globalTools->actions().first(),
                                global()->getActionByPath({"Mail", "Tools"}, true)->actions().first()));
    // Puts the original paths back, so that the last comparison covers everything else in the
    // copy.
    exported->actions().at(0)->options()->setOption(QStringLiteral("macroActionPath"),
                                                    QStringList{"@project", "Sub", "Tools"});
    exported->actions().at(2)->options()->setOption(QStringLiteral("macroActionPath"),
                                                    QStringList{"@global", "Mail", "Tools"});
    EXPECT_TRUE(objectsAreEqual(macro, exported));
}

TEST_F(NestedMacros, BuiltInReferencesOnlyGiveAnEmptyNestedFolder)
{
    NWMacroAction *macro = makeMacro(QStringLiteral("Keys"), {runs({"@builtin", "A"})}, projectLibrary);
    projectLibrary->addAction(macro);
    const QString path = outputDir.filePath(QStringLiteral("k.qnmacros"));
    RecordingResponder dialogs;
    ASSERT_TRUE(macro->exportMacroActionWithNestedMacros(path));
    NWActionDirectory imported;
    ASSERT_EQ(loadObjectFromFile(path, &imported), NoError);
    // The nested folder is there even with nothing to hold, because built-in macros aren't copied
    // into the file.
    ASSERT_EQ(imported.subdirectories().size(), 1);
    EXPECT_EQ(imported.subdirectories().first()->itemCount(), 0);
    EXPECT_EQ(pathOption(imported.actions().first()->actions().first()), (QStringList{"@builtin", "A"}));
}

TEST_F(NestedMacros, FailedNestedExportsAreReportedAndWriteNothing)
{
    // The "%2" in the name would be taken for a placeholder if the name were inserted with one
    // QString::arg call and the number with a later one. The message must show the name unchanged.
    NWMacroAction *a = makeMacro(QStringLiteral("A%2"), {comment("x"), runs({"@project", "A%2"})});
    NWMacroAction *lost = makeMacro(QStringLiteral("Lost"), {runs({"@project", "Gone"})});
    projectLibrary->addAction(a);
    projectLibrary->addAction(lost);

    const QString path = outputDir.filePath(QStringLiteral("x.qnmacros"));
    RecordingResponder dialogs;
    LogCapture log;
    EXPECT_FALSE(a->exportMacroActionWithNestedMacros(path));
    EXPECT_FALSE(lost->exportMacroActionWithNestedMacros(path));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests.at(0).title, QStringLiteral("Error Exporting Macro"));
    EXPECT_EQ(dialogs.requests.at(0).icon, QMessageBox::Warning);
    // Actions are numbered from 1 for the reader: the comment is #1 and the macro's call of itself
    // #2.
    EXPECT_EQ(dialogs.requests.at(0).text,
              QStringLiteral("An error occurred while exporting the macro.\n\nThe following nested macro resulted "
                             "in infinite recursion:\n\nA%2 (Action #2)"));
    // Lost is named because it holds the reference; the path that leads nowhere isn't in the
    // message.
    EXPECT_EQ(dialogs.requests.at(1).text,
              QStringLiteral("An error occurred while exporting the macro.\n\nThe following nested macro was not "
                             "found:\n\nLost (Action #1)"));
}

TEST_F(NestedMacros, AFailedWriteIsAFailure)
{
    NWMacroAction *macro = makeMacro(QStringLiteral("M"), {comment("x")});
    projectLibrary->addAction(macro);
    // The folder doesn't exist, so the file can't be created although the macro itself can be
    // exported.
    const QString path = outputDir.filePath(QStringLiteral("missing/folder/m.qnmacros"));
    RecordingResponder dialogs;
    // The two exports return a failure differently, false here and an error value below, but each
    // shows a dialog.
    EXPECT_FALSE(macro->exportMacroActionWithNestedMacros(path));
    EXPECT_NE(macro->exportMacroAction(outputDir.filePath(QStringLiteral("missing/m.qnmacro"))), NoError);
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests.at(0).title, QStringLiteral("File Error"));
    EXPECT_TRUE(dialogs.requests.at(0).text.startsWith(QStringLiteral("Could not export the macro:\n") + path));
}

} // namespace
