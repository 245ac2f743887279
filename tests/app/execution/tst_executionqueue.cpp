/*
 * Checks how a macro becomes the flat queue of actions that a run works through, and what happens
 * when that fails. Some tests build a queue without starting it and look at its elements; others
 * start runs and watch the ids, the message boxes and the run already in progress. A result of 0
 * means the queue was built, 1 that nested macros recurse and 2 that a nested macro was not found.
 * Another test ties the table of action kinds to its display names and to the slots that carry the
 * actions out.
 */
#include "executionfixture.h"
#include "checkedlists.h"

namespace {

class ExecutionQueueTest : public ExecutionTest
{
protected:
    // "kind:option" per element, the option being the keystroke or pause.
    static QStringList describe(const MenuActionManager::ExecutionQueue &queue)
    {
        // Reduces each element to a short string, so that a whole queue can be compared with a
        // literal list and a mismatch is readable.
        QStringList out;
        for (const MenuActionManager::ActionData &element : queue) {
            const NWAction *a = element.action.data();
            if (a->name() == QLatin1String("pause"))
                out << QStringLiteral("pause:%1").arg(a->options()->getOption("pauseTime").toInt());
            else if (a->name() == QLatin1String("performSingleKeystroke"))
                out << QStringLiteral("key:%1").arg(a->options()->getOption("keystroke").toString());
            else
                out << a->name();
        }
        return out;
    }

    MenuActionManager::ExecutionQueue build(NWMacroAction *macro, bool suppressErrors = false, int *result = nullptr)
    {
        MenuActionManager::ExecutionQueue queue;
        // Fills the queue without running it. The queue is returned whatever the result, so a test
        // that cares about failure has to pass a result pointer.
        const int r = manager()->populateExecutionQueueUsingMacroAction(queue, macro, project, suppressErrors);
        if (result)
            *result = r;
        return queue;
    }
};

} // namespace

TEST_F(ExecutionQueueTest, KeystrokeSequencesSplitIntoKeystrokesAndPauses)
{
    struct Case
    {
        const char *text;
        int delay;
        QStringList expected;
        const char *logged;
    };
    // A keystroke is followed by the delay unless a written pause takes its place or the delay is
    // 0: "a pause=100 b" with 50 gives a, 100, b, 50. The word pause is recognised in any case. A
    // malformed pause still goes into the queue, with the time -1, and empty text adds nothing.
    const Case cases[] = {
        {"a b", 50, {"key:a", "pause:50", "key:b", "pause:50"}, nullptr},
        {"a pause=100 b", 50, {"key:a", "pause:100", "key:b", "pause:50"}, nullptr},
        {"Pause=300 a", 50, {"pause:300", "key:a", "pause:50"}, nullptr},
        {"  a    b  ", 50, {"key:a", "pause:50", "key:b", "pause:50"}, nullptr},
        {"PAUSE=200", 50, {"pause:200"}, nullptr},
        {"a b", 0, {"key:a", "key:b"}, nullptr},
        {"pause", 0, {"pause:-1"}, "Error: invalid pause syntax in keystroke sequence:"},
        {"pause=1=2", 0, {"pause:-1"}, "Error: invalid pause syntax in keystroke sequence:"},
        {"pause=soon", 0, {"pause:-1"}, "Error: invalid pause duration in keystroke keysquence:"},
        {"", 50, {}, "Error: invalid keystroke"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        NWMacroAction *macro = addMacro(QStringLiteral("Keys"), {keystrokes(QString::fromUtf8(c.text), c.delay)});
        int result = -1;
        EXPECT_EQ(describe(build(macro, false, &result)), c.expected);
        // Bad keystroke text does not fail the build: even the cases that log an error end with 0.
        EXPECT_EQ(result, 0);
        if (c.logged) {
            EXPECT_FALSE(log.messages().filter(QLatin1String(c.logged)).isEmpty());
        }
        // The next case adds another macro named Keys, so this one has to leave the library first,
        // and to be out of it before it is deleted.
        library->removeItem(macro);
        delete macro;
    }
}

TEST_F(ExecutionQueueTest, NestedMacrosExpandInPlaceWithTheirSourcesAndTheOuterFailureAction)
{
    // The number that ends makeAction() and runs() is the failure action. C sits inside B, and B
    // is run twice by A, so one build shows both how the outer value wins and how it steps aside.
    addMacro(QStringLiteral("C"), {makeAction("openFile", {{"filePath", "c"}}, 0)});
    addMacro(QStringLiteral("B"), {makeAction("openFile", {{"filePath", "b"}}, 0), runs({"@project", "C"}, 2)});
    NWMacroAction *a = addMacro(QStringLiteral("A"), {
        makeAction("openFile", {{"filePath", "a"}}, 0),
        runs({"@project", "B"}, 1),   // decides for everything below it
        runs({"@project", "B"}, 3),   // side by side: no recursion; each keeps its own
        keystrokes("x", 0),
    });
    int result = -1;
    const MenuActionManager::ExecutionQueue queue = build(a, false, &result);
    ASSERT_EQ(result, 0);
    struct Expected
    {
        const char *file;
        const char *macro;
        int index;
        int failureAction;
    };
    // Under the first run of B the outer 1 replaces both B's own 0 and the 2 on its run of C.
    // Under the second, the 3 lets lower levels decide: b keeps 0, and c gets the 2 from B's run
    // of C.
    const Expected expected[] = {
        {"a", "A", 0, 0}, {"b", "B", 0, 1}, {"c", "C", 0, 1}, {"b", "B", 0, 0}, {"c", "C", 0, 2},
    };
    // Five files and one keystroke; the delay of 0 adds no pause after x.
    ASSERT_EQ(queue.size(), 6);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const MenuActionManager::ActionData &element = queue.at(i);
        EXPECT_EQ(element.action->options()->getOption("filePath").toString(), QLatin1String(expected[i].file));
        // The path names the macro that directly holds the action, not the one that was started,
        // and the index counts within that macro.
        EXPECT_EQ(element.macroActionPath, QStringList({"@project", expected[i].macro}));
        EXPECT_EQ(element.actionIndex, expected[i].index);
        EXPECT_EQ(element.action->failureAction(), expected[i].failureAction);
        EXPECT_EQ(element.action->parent(), nullptr) << "the queue runs copies";
    }
    EXPECT_EQ(queue.at(5).macroActionPath, QStringList({"@project", "A"}));
    EXPECT_EQ(queue.at(5).actionIndex, 3) << "split keystrokes point at their keystroke action";
}

TEST_F(ExecutionQueueTest, QueueErrorsShowTheirBoxStartNothingAndCancelTheRunInProgress)
{
    NWMacroAction *self = addMacro(QStringLiteral("Self"), {makeAction("openFile", {{"filePath", "x"}}),
                                                            runs({"@project", "Self"})});
    // Lies at a valid path but is not a macro, so running it has to fail in the same way as a path
    // that leads nowhere.
    auto *folder = new NWActionDirectory(QStringLiteral("Folder"));
    library->addSubdirectory(folder);
    NWMacroAction *missing = addMacro(QStringLiteral("Missing"), {runs({"@project", "Nowhere"})});
    NWMacroAction *empty = addMacro(QStringLiteral("Empty"), {runs({})});
    NWMacroAction *toFolder = addMacro(QStringLiteral("ToFolder"), {runs({"@project", "Folder"})});
    // Long enough to be still running when the faulty macro is started, so that its cancellation
    // can be seen.
    NWMacroAction *longPause = addMacro(QStringLiteral("Long"), {pause(60000)});

    struct Case
    {
        NWMacroAction *macro;
        const char *text;
        int result;
        QStringList path;
        int index;
    };
    const Case cases[] = {
        // The macro itself is not on the chain: it expands once below itself.
        {self, "A nested macro has caused infinite recursion", 1, {"@project", "Self"}, 1},
        {missing, "A nested macro was not found", 2, {"@project", "Missing"}, 0},
        {empty, "A nested macro was not found", 2, {"@project", "Empty"}, 0},
        {toFolder, "A nested macro was not found", 2, {"@project", "ToFolder"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The dialogs add up over the cases, so each one counts from where the last stopped.
        const int shown = dialogs.count();
        int result = 0;
        build(c.macro, true, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialogs.count(), shown) << "suppressed";

        const int running = start(longPause);
        // The answer has to be set up first, because the box is shown and answered inside the
        // start() on the next line.
        dialogs.answerNextButton(QStringLiteral("Go To Action"));
        EXPECT_EQ(start(c.macro), 0);
        EXPECT_EQ(endOf(running), 2) << "the run in progress was cancelled first";
        ASSERT_EQ(dialogs.count(), shown + 1);
        EXPECT_EQ(dialogs.last().title, "Action failed to execute");
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.text) + "\n");
        EXPECT_EQ(dialogs.last().buttonList.value(1).text, "Go To Action");
        // The button leads to the action that could not be expanded: for Self that is index 1, the
        // nested run, and not the openFile before it.
        EXPECT_EQ(lastOf(host.calls), QStringLiteral("select %1 %2").arg(c.path.join('/')).arg(c.index));
    }
}

TEST_F(ExecutionQueueTest, MacroNotFoundBoxThroughTheDialogSeam)
{
    EXPECT_EQ(manager()->invokeMacroActionAtPath({"@project", "Nope"}, project, false, nullptr, false), 0);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, "Macro Not Found");
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.last().text.startsWith("The following macro was not found:\n\n"));
    EXPECT_TRUE(dialogs.last().text.contains("Nope"));

    EXPECT_EQ(manager()->invokeMacroActionAtPath({"@project", "Nope"}, project, false, nullptr, true), 0);
    // An empty path returns 0 without a box even though errors are not suppressed here.
    EXPECT_EQ(manager()->invokeMacroActionAtPath({}, project, false, nullptr, false), 0);
    EXPECT_EQ(dialogs.count(), 1) << "suppressed, and nothing for an empty path";
}

TEST_F(ExecutionQueueTest, ExecutionIdsGrowByOnePerStartedRun)
{
    NWMacroAction *quick = addMacro(QStringLiteral("Quick"), {pause(0)});
    NWMacroAction *broken = addMacro(QStringLiteral("Broken"), {runs({"@project", "Nowhere"})});
    const int first = start(quick);
    ASSERT_GT(first, 0);
    // Neither a macro that cannot be queued nor one without actions uses up an id, so the next run
    // that does start gets first + 1.
    EXPECT_EQ(start(broken, true), 0);
    EXPECT_EQ(start(addMacro(QStringLiteral("None"), {})), 0);
    EXPECT_EQ(start(quick), first + 1);
    EXPECT_EQ(finish(first + 1), 1);
}

TEST_F(ExecutionQueueTest, OrderedKindsAndTheirDisplayNames)
{
    const QStringList &kinds = MenuActionManager::availableOrderedActions();
    // The 43 entries are 9 separators and 34 kinds, which is the number of display names counted
    // further down. A new kind changes both 43 and 34, a new separator 43 and 9.
    ASSERT_EQ(kinds.size(), 43);
    EXPECT_EQ(kinds.count("---"), 9);
    EXPECT_EQ(kinds.first(), "pause");
    EXPECT_EQ(kinds.at(1), "---");
    EXPECT_EQ(kinds.last(), "messageBox");
    for (int i = 1; i < kinds.size(); ++i)
        EXPECT_FALSE(kinds.at(i) == "---" && kinds.at(i - 1) == "---") << i;

    // The lookup minds case, so "Click" is unknown. performSingleKeystroke is unknown too: it
    // appears in queues when keystroke text is split and is not in the table.
    const struct
    {
        const char *kind;
        const char *name;
    } names[] = {
        {"macroAction", "Run Macro"},
        {"openCloseMenu", "Open / Close Menu"},
        {"performKeystroke", "Perform Keystrokes"},
        {"UIElementAction", "Send Command to UI Element"},
        {"fullScreenWindow", "Full-screen Window"},
        {"openFile", "Open File / Folder"},
        {"messageBox", "Show Message Box"},
        {"Click", "<Unknown action>"},
        {"performSingleKeystroke", "<Unknown action>"},
        {"---", "<Unknown action>"},
    };
    for (const auto &n : names)
        EXPECT_EQ(MenuActionManager::displayNameForActionName(n.kind), QLatin1String(n.name)) << n.kind;
    int named = 0;
    for (const QString &kind : kinds)
        named += MenuActionManager::displayNameForActionName(kind) != "<Unknown action>";
    EXPECT_EQ(named, 34);

    // Every kind that reaches a slot is a kind of the table.
    for (const QByteArray &method : ActionExecutionHandler::dispatchedMethodNames()) {
        // performsinglekeystroke is the one exception, as it has a slot but no place in the table.
        // The others are compared without regard to case, since the table's names are in mixed
        // case.
        const bool known = method == "performsinglekeystroke"
            || kinds.contains(QString::fromLatin1(method), Qt::CaseInsensitive);
        EXPECT_TRUE(known) << method.constData();
    }
}

TEST_F(ExecutionQueueTest, ActionsHoldingObjectsAreCopiedWithTheirObjects)
{
    NWAction *menus = makeAction("openCloseMenu", {{"menus", QStringList{"A"}}});
    auto *identifier = new NWProjectIdentifier(menus->options());
    identifier->setUuid(QStringLiteral("U-7"));
    // Stored as a plain QObject pointer, which is why the copy is read back below as QObject * and
    // then cast. Copying such a variant alone would copy only the pointer, and the run would share
    // the macro's object.
    menus->options()->setOption(QStringLiteral("menusProject"), QVariant::fromValue<QObject *>(identifier));
    NWAction *plain = makeAction("openFile", {{"filePath", "f"}}, 2);
    const MenuActionManager::ExecutionQueue queue = build(addMacro(QStringLiteral("Objects"), {menus, plain}));
    // Fatal, because the checks below index both elements.
    ASSERT_EQ(queue.size(), 2);

    const QVariant copied = queue.at(0).action->options()->getOption("menusProject");
    const auto *copiedIdentifier = qobject_cast<NWProjectIdentifier *>(copied.value<QObject *>());
    ASSERT_NE(copiedIdentifier, nullptr);
    EXPECT_NE(copiedIdentifier, identifier) << "the run owns its own copy";
    EXPECT_EQ(copiedIdentifier->uuid(), "U-7");
    EXPECT_EQ(queue.at(0).action->options()->getOption("menus").toStringList(), QStringList{"A"});

    EXPECT_EQ(queue.at(1).action->name(), "openFile");
    // The action sits directly in the macro being built, so no outer run replaces its failure
    // action and the copy keeps 2.
    EXPECT_EQ(queue.at(1).action->failureAction(), 2);
    EXPECT_EQ(queue.at(1).action->options()->getOption("filePath").toString(), "f");
}
