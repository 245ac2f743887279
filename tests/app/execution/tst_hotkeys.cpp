// The hotkey registry, project hotkey bindings, their dispatch and the
// conflict reports, on one simulated desktop for the whole suite (the
// workspace manager registers with the system once per process).

#include "applicationmanager.h"
#include "hotkeyactionmanager.h"
#include "hotkeymanager.h"
#include "keyboardlayout.h"
#include "logcapture.h"
#include "nwproject.h"
#include "platform.h"
#include "scripteddialogresponder.h"
#include "simulateddesktop.h"
#include "workspacemanager.h"

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Forwards to the real manager and records the bindings that run.
class RecordingBindingHost : public NWHotkeyBindingHost
{
public:
    // These are plain pointers that dangle once a test deletes its bindings, so the list is
    // cleared before it is compared again after a deletion.
    QList<NWHotkeyAction *> ran;
    void registerForHotkeyNotifications(const QString &keystroke, NWHotkeyAction *binding) override
    {
        HotkeyActionManager::get()->registerForHotkeyNotifications(keystroke, binding);
    }
    void deregisterForHotkeyNotifications(NWHotkeyAction *binding) override
    {
        HotkeyActionManager::get()->deregisterForHotkeyNotifications(binding);
    }
    // The one call that is not forwarded: the binding is noted in the order of dispatch and no
    // macro is played.
    void runMacro(NWHotkeyAction *binding) override { ran << binding; }
    QObject *workspace() override { return HotkeyActionManager::get()->workspace(); }
};

// Makes the setter of the active project callable from the tests, which have no other step for
// choosing one.
class ActiveProjectManager : public ApplicationManager
{
public:
    using ApplicationManager::setActiveProjectPointer;
};

// Cmd+K and Cmd+J as the system sees them.
const quint32 keyK = 40, keyJ = 38, cmd = 0x0100;

// Each test gets its own recording host, application manager and project list, while the desktop
// and the two singleton hotkey managers outlive it. A test must therefore give back every key and
// receiver it registered, because TearDown fails it for anything left in either registry.
class HotkeyTest : public ::testing::Test
{
protected:
    static SimulatedDesktop *desktop;

    static void SetUpTestSuite()
    {
        // The desktop has to be the backend before the key translation and the workspace manager
        // start. The latter registers only once per process, so it would otherwise stay tied to
        // whatever backend was installed at that moment.
        desktop = new SimulatedDesktop;
        setPlatformBackend(desktop);
        initializeKeycodeTranslation();
        // Tests bring an application to the front by its pid, 301 or 302, while
        // application-specific bindings name it by its bundle identifier.
        RunningApplication editor;
        editor.pid = 301;
        editor.bundleIdentifier = "com.example.editor";
        editor.localizedName = "Editor";
        desktop->addRunningApplication(editor);
        RunningApplication viewer;
        viewer.pid = 302;
        viewer.bundleIdentifier = "com.example.viewer";
        viewer.localizedName = "Viewer";
        desktop->addRunningApplication(viewer);
        WorkspaceManager::get();
    }
    static void TearDownTestSuite()
    {
        // The key translation ends while the desktop is still the backend, the reverse of the
        // order in SetUpTestSuite.
        deinitializeKeycodeTranslation();
        setPlatformBackend(nullptr);
    }

    void SetUp() override
    {
        setPlatformBackend(desktop);
        HotkeyActionManager::get();
        // Installing a host hands back the one it displaces, which TearDown needs to restore.
        previousHost = NWHotkeyBindingHost::install(&host);
        ApplicationManager::install(&manager);
        // Each test starts with the viewer in front, whatever the one before it left. The notice
        // of the change is delivered through the event loop, so it is processed here and cannot
        // arrive in the middle of a test.
        desktop->setApplicationActive(302);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Projects leave the manager while the list still keeps them alive, and the manager is
        // uninstalled only after that.
        for (const NWProjectSharedPtr &project : qAsConst(projects))
            manager.removeOpenProject(project.data());
        projects.clear();
        // Both the manager and the host are members of the fixture and die with it, so the global
        // pointers must let go of them here.
        ApplicationManager::install(nullptr);
        NWHotkeyBindingHost::install(previousHost);
        // Checks both layers, the keys held with the system and the texts in the registry, so that
        // a leak shows in the test that caused it and not in a later one.
        EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
        EXPECT_TRUE(HotkeyManager::get()->registeredHotkeys().isEmpty());
    }

    // The project takes its name from the file: "Alpha" becomes Alpha.qnproj in the temporary
    // folder. It is kept in the fixture's list as well as in the manager, since TearDown removes
    // exactly the projects in that list.
    NWProjectSharedPtr addProject(const QString &name)
    {
        auto project = QSharedPointer<NWProject>::create(folder.filePath(name + ".qnproj"));
        projects << project;
        manager.addOpenProject(project);
        return project;
    }
    // Enabling comes last, so the binding tries for its key once, with its application and
    // keystroke already set. An empty application id makes it system-wide. The binding is a child
    // of the project, but tests delete it themselves to release the key at a known point.
    static NWHotkeyAction *bind(const NWProjectSharedPtr &project, const QString &keystroke,
                                const QString &applicationId = QString())
    {
        auto *binding = new NWHotkeyAction(project.data());
        binding->setApplicationId(applicationId);
        // The last part of the identifier serves as the display name: "com.example.editor" gives
        // "editor".
        binding->setApplicationDisplayName(applicationId.isEmpty() ? QString() : applicationId.section('.', -1));
        binding->setKeystroke(keystroke);
        binding->setEnabled(true);
        return binding;
    }

    QTemporaryDir folder;
    RecordingBindingHost host;
    NWHotkeyBindingHost *previousHost = nullptr;
    ActiveProjectManager manager;
    QList<NWProjectSharedPtr> projects;
    ScriptedDialogResponder dialogs;
};

SimulatedDesktop *HotkeyTest::desktop = nullptr;

// ---- Registry ----

TEST_F(HotkeyTest, TextsThatNormaliseAlikeShareOneHotKeyAndEveryReceiverHearsIt)
{
    // The two texts differ in case and in outer blanks. Both become "cmd+k", and the lookup with
    // "CMD+K" goes through the same normalising, so it finds both receivers.
    QAction first, second;
    QSignalSpy firstRan(&first, &QAction::triggered), secondRan(&second, &QAction::triggered);
    HotkeyManager::get()->registerForHotkeyNotifications(" Cmd+K ", &first, SLOT(trigger()));
    HotkeyManager::get()->registerForHotkeyNotifications("cmd+k", &second, SLOT(trigger()));
    EXPECT_EQ(HotkeyManager::get()->registeredHotkeys(), QStringList{"cmd+k"});
    EXPECT_EQ(HotkeyManager::get()->receiverCount("CMD+K"), 2);
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    EXPECT_TRUE(desktop->pressHotKey(keyK, cmd));
    EXPECT_EQ(firstRan.count(), 1);
    EXPECT_EQ(secondRan.count(), 1);

    // The system key belongs to the text and not to a receiver: it stays while one receiver is
    // left and is released with the last.
    HotkeyManager::get()->deregisterForHotkeyNotifications("Cmd+K", &first);
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    HotkeyManager::get()->deregisterForHotkeyNotifications("Cmd+K", &second);
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
    EXPECT_FALSE(desktop->pressHotKey(keyK, cmd));
}

TEST_F(HotkeyTest, ADestroyedReceiverLeavesEveryHotkey)
{
    // Allocated on the heap so that it can be destroyed while still registered.
    auto *receiver = new QAction;
    QAction other;
    HotkeyManager::get()->registerForHotkeyNotifications("Cmd+K", receiver, SLOT(trigger()));
    HotkeyManager::get()->registerForHotkeyNotifications("Cmd+J", receiver, SLOT(trigger()));
    HotkeyManager::get()->registerForHotkeyNotifications("Cmd+J", &other, SLOT(trigger()));
    // Leaving one hotkey keeps the watch on its destruction for the other.
    HotkeyManager::get()->deregisterForHotkeyNotifications("Cmd+K", receiver);
    // Joins Cmd+K again and then leaves Cmd+J, so at its destruction the receiver is on Cmd+K
    // alone. That key must go with it, while Cmd+J stays because the other action still uses it.
    HotkeyManager::get()->registerForHotkeyNotifications("Cmd+K", receiver, SLOT(trigger()));
    HotkeyManager::get()->deregisterForHotkeyNotifications("Cmd+J", receiver);
    delete receiver;
    EXPECT_EQ(HotkeyManager::get()->registeredHotkeys(), QStringList{"cmd+j"});
    EXPECT_EQ(desktop->registeredHotKeys(), (QList<QPair<quint32, quint32>>{{keyJ, cmd}}));
    // Deregistering without a text needs only the receiver. It has to happen before the local
    // action goes out of scope and TearDown looks at the registry.
    HotkeyManager::get()->deregisterForHotkeyNotifications(&other);
}

TEST_F(HotkeyTest, AvailabilityAsksTheSystemAndLeavesNoTrace)
{
    QAction receiver;
    HotkeyManager::get()->registerForHotkeyNotifications("Cmd+K", &receiver, SLOT(trigger()));
    // Plays another application that holds Cmd+J. The reservation covers that exact pair of key
    // and modifiers, which is why Cmd+Shift+J is still free below.
    desktop->reserveHotKey(keyJ, cmd);
    EXPECT_TRUE(HotkeyManager::get()->hotkeyIsAvailable("cmd+k"));   // ours, shareable
    EXPECT_FALSE(HotkeyManager::get()->hotkeyIsAvailable("Cmd+J"));  // another application's
    EXPECT_TRUE(HotkeyManager::get()->hotkeyIsAvailable("Cmd+Shift+J"));
    // The three questions may try keys out with the system, but only the Cmd+K registered above
    // may remain.
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    EXPECT_EQ(HotkeyManager::get()->registeredHotkeys(), QStringList{"cmd+k"});
    HotkeyManager::get()->deregisterForHotkeyNotifications(&receiver);
}

// A binding's key that another application holds is told in one line that
// names the key as the editors show it and the binding's project.
TEST_F(HotkeyTest, ABindingsKeyThatAnotherApplicationHoldsIsToldWithItsProject)
{
    // The reservation and the log capture must both be in place before bind, since enabling the
    // binding inside it makes the attempt that fails.
    desktop->reserveHotKey(keyJ, cmd);
    LogCapture log;
    NWHotkeyAction *binding = bind(addProject("Alpha"), "Cmd+J");
    // Comparing the whole filtered list also proves that the failure is told only once. The key
    // reads "Ctrl+J" although it was bound as "Cmd+J", because the message uses this keyboard's
    // names.
    EXPECT_EQ(log.messages().filter("Could not register the hot key"),
              QStringList{"Could not register the hot key \"Ctrl+J\" of the project \"Alpha\""})
        << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
    delete binding;
}

TEST_F(HotkeyTest, ATextWithoutKeyRegistersNothing)
{
    LogCapture log;
    QAction receiver;
    // A null text and one of blanks alone both come to nothing when trimmed. Each is refused with
    // its own log line, hence two.
    for (const QString &text : {QString(), QString("   ")})
        HotkeyManager::get()->registerForHotkeyNotifications(text, &receiver, SLOT(trigger()));
    EXPECT_EQ(log.messages().filter("Could not generate hotkey from:").size(), 2);
    EXPECT_TRUE(HotkeyManager::get()->registeredHotkeys().isEmpty());
}

// ---- Bindings ----

TEST_F(HotkeyTest, ABindingStartsDisabledAndHoldsItsKeyOnlyWhileItCounts)
{
    const NWProjectSharedPtr project = addProject("Alpha");
    auto *binding = new NWHotkeyAction(project.data());
    binding->setKeystroke("Cmd+K");
    EXPECT_FALSE(binding->enabled());
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
    // The keystroke alone registered nothing; enabling is the last condition to be met, and the
    // key is taken at once.
    binding->setEnabled(true);
    EXPECT_TRUE(desktop->pressHotKey(keyK, cmd));
    EXPECT_EQ(host.ran, QList<NWHotkeyAction *>{binding});

    // A binding needs three things to hold its key: to be enabled, to have a keystroke and to
    // belong to a project. Each is taken away in turn with the other two present, so each check
    // has a single cause.
    binding->setEnabled(false);
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
    binding->setEnabled(true);
    binding->setKeystroke(QString());
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
    binding->setKeystroke("Cmd+K");
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    // Leaving the project also ends its ownership, so the test has to delete the binding itself.
    binding->setParent(nullptr);   // out of the project
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
    delete binding;

    // A copy held outside a project never registers.
    NWHotkeyAction loose;
    loose.setKeystroke("Cmd+K");
    loose.setEnabled(true);
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());
}

TEST_F(HotkeyTest, AnApplicationSpecificBindingFollowsTheFrontApplication)
{
    const NWProjectSharedPtr project = addProject("Alpha");
    NWHotkeyAction *binding = bind(project, "Cmd+K", "com.example.editor");
    EXPECT_TRUE(desktop->registeredHotKeys().isEmpty());   // the viewer is in front
    desktop->setApplicationActive(301);
    QCoreApplication::processEvents();   // workspace notices come through the event loop
    EXPECT_TRUE(desktop->pressHotKey(keyK, cmd));
    EXPECT_EQ(host.ran.size(), 1);
    // The key must be let go when the viewer returns, or the editor's binding would swallow a
    // keystroke meant for the viewer.
    desktop->setApplicationActive(302);
    QCoreApplication::processEvents();
    EXPECT_FALSE(desktop->pressHotKey(keyK, cmd));          // reaches the viewer
    EXPECT_EQ(host.ran.size(), 1);
    delete binding;
}

TEST_F(HotkeyTest, ADeactivationAloneChangesNothing)
{
    const NWProjectSharedPtr project = addProject("Alpha");
    // The event loop is not run before the binding is made, so the binding must find the editor in
    // front when it is enabled and not wait for a notice.
    desktop->setApplicationActive(301);
    NWHotkeyAction *binding = bind(project, "Cmd+K", "com.example.editor");
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    // The notices are given straight to the binding while the editor stays in front on the
    // desktop. Neither the loss of its own application nor that of another one releases the key;
    // the previous test shows the activation of another application doing so.
    binding->onFrontAppChanged("com.example.editor", false);
    binding->onFrontAppChanged("com.example.viewer", false);
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    delete binding;
}

// ---- Dispatch ----

struct DispatchCase
{
    const char *name;
    // An empty name finds nothing in the case's map of projects and so yields a null pointer,
    // which means no active project.
    QString active;   // project made active, or none
    // (project, keystroke, application id) of each binding
    QList<std::tuple<QString, QString, QString>> bindings;
    // Counts along the bindings in the order the case lists them.
    int expectedRun;  // index of the binding that runs, -1: none
    QString dialog;   // the warning shown, if any
};

// Bindings are first narrowed to one project, the active one or else the lowest name, and then to
// the application-specific ones if there are any. Exactly one left runs; several left show a
// warning and none runs. In the fourth case beta's system-wide binding beats Alpha's editor
// binding, because beta is active and the project is settled first.
TEST_F(HotkeyTest, DispatchPicksOneBindingByProjectThenApplication)
{
    // With the editor in front, application-specific and system-wide bindings all hold the key and
    // compete for the same press.
    desktop->setApplicationActive(301);
    const QString editor = "com.example.editor";
    const QList<DispatchCase> cases = {
        {"lowest name ignoring case wins", {}, {{"beta", "Cmd+K", {}}, {"Alpha", "Cmd+K", {}}}, 1, {}},
        {"active project wins", "beta", {{"beta", "Cmd+K", {}}, {"Alpha", "Cmd+K", {}}}, 0, {}},
        {"application-specific over system-wide", {},
         {{"Alpha", "Cmd+K", {}}, {"Alpha", "Cmd+K", editor}}, 1, {}},
        {"the project filter comes first", "beta",
         {{"beta", "Cmd+K", {}}, {"Alpha", "Cmd+K", editor}}, 0, {}},
        {"two system-wide in one project", "Alpha",
         {{"Alpha", "Cmd+K", {}}, {"Alpha", "Cmd+K", {}}}, -1, "There are multiple macros bound to that hotkey"},
        {"two application-specific", {},
         {{"Alpha", "Cmd+K", editor}, {"Alpha", "Cmd+K", editor}, {"Alpha", "Cmd+K", {}}}, -1,
         "There are multiple macros bound to that application-specific hotkey"},
    };
    for (const DispatchCase &c : cases) {
        // Bindings that name the same project must share one project object, or the cases with two
        // bindings in one project would turn into cases with two projects.
        QMap<QString, NWProjectSharedPtr> byName;
        QList<NWHotkeyAction *> bindings;
        for (const auto &b : c.bindings) {
            const QString projectName = std::get<0>(b);
            if (!byName.contains(projectName))
                byName.insert(projectName, addProject(projectName));
            bindings << bind(byName.value(projectName), std::get<1>(b), std::get<2>(b));
        }
        manager.setActiveProjectPointer(byName.value(c.active));
        host.ran.clear();
        // The responder keeps counting over all cases, so each one is measured from the count
        // before its key press.
        const int shown = dialogs.count();
        // The press counts as handled even when no macro runs, since the key is registered and the
        // choice among the bindings comes after it.
        EXPECT_TRUE(desktop->pressHotKey(keyK, cmd)) << c.name;
        if (c.expectedRun >= 0)
            EXPECT_EQ(host.ran, QList<NWHotkeyAction *>{bindings.at(c.expectedRun)}) << c.name;
        else
            EXPECT_TRUE(host.ran.isEmpty()) << c.name;
        if (c.dialog.isEmpty()) {
            EXPECT_EQ(dialogs.count(), shown) << c.name;
        } else {
            // Stops the test if no dialog came, because last() would then describe an earlier case
            // or nothing at all.
            ASSERT_EQ(dialogs.count(), shown + 1) << c.name;
            EXPECT_EQ(dialogs.last().title, c.dialog) << c.name;
            EXPECT_TRUE(dialogs.last().leaveKeyboard) << c.name;
        }
        // Bindings go before their projects, which as parents would delete them too. The active
        // project is reset and the list emptied so that the next case can build projects of the
        // same names afresh.
        qDeleteAll(bindings);
        manager.setActiveProjectPointer({});
        for (const NWProjectSharedPtr &project : qAsConst(projects))
            manager.removeOpenProject(project.data());
        projects.clear();
    }
}

// The action manager groups bindings by the text as it was typed, whereas the registry below it
// normalises the text. "Cmd+K" and " cmd+k" are thus two sets on one system key, and a single
// press reaches both without being taken for a conflict.
TEST_F(HotkeyTest, TextsDifferingInCaseFormSeparateSetsOnOneHotKey)
{
    const NWProjectSharedPtr alpha = addProject("Alpha");
    const NWProjectSharedPtr beta = addProject("Beta");
    NWHotkeyAction *first = bind(alpha, "Cmd+K");
    NWHotkeyAction *second = bind(beta, " cmd+k");
    EXPECT_EQ(HotkeyActionManager::get()->keystrokes().size(), 2);
    EXPECT_EQ(desktop->registeredHotKeys().size(), 1);
    EXPECT_TRUE(desktop->pressHotKey(keyK, cmd));
    EXPECT_EQ(host.ran.size(), 2);   // each set dispatches its own binding
    EXPECT_TRUE(host.ran.contains(first) && host.ran.contains(second));
    delete first;
    delete second;
    // A set disappears with its last binding.
    EXPECT_TRUE(HotkeyActionManager::get()->keystrokes().isEmpty());
}

TEST_F(HotkeyTest, RenamingAMacroMovesOnlyTheBindingsThatPointedToIt)
{
    const NWProjectSharedPtr project = addProject("Alpha");
    auto *moved = new NWHotkeyAction(project.data());
    moved->setMacroPath({"@project", "Old"});
    auto *other = new NWHotkeyAction(project.data());
    other->setMacroPath({"@project", "Else"});
    // The rename is told to the project, so the bindings are handed to it as its hotkeys first.
    // They have no keystroke and are never enabled, so no key has to be released at the end.
    project->setHotkeys(NWHotkeyActionList{moved, other});
    project->onActionLibraryPathChanged({"@project", "Old"}, {"@project", "New"});
    EXPECT_EQ(moved->macroPath(), (QStringList{"@project", "New"}));
    EXPECT_EQ(other->macroPath(), (QStringList{"@project", "Else"}));
}

// ---- Conflicts ----

TEST_F(HotkeyTest, TheConflictMapHoldsKeysThatSeveralProjectsBind)
{
    const NWProjectSharedPtr alpha = addProject("Alpha");
    const NWProjectSharedPtr beta = addProject("Beta");
    // Each row holds the keystroke, the application id and whether the binding is enabled. The
    // display name is left empty, which is why the description of an editor binding below ends in
    // "()".
    auto add = [](const NWProjectSharedPtr &project, QList<std::tuple<QString, QString, bool>> rows) {
        NWHotkeyActionList list;
        for (const auto &row : rows) {
            auto *binding = new NWHotkeyAction(project.data());
            binding->setKeystroke(std::get<0>(row));
            binding->setApplicationId(std::get<1>(row));
            binding->setEnabled(std::get<2>(row));
            list << binding;
        }
        project->setHotkeys(list);
        return list;
    };
    // Cmd+K conflicts twice, once system-wide and once for the editor, as both projects bind each
    // form. Cmd+J does not, being system-wide here and for the editor in beta. Cmd+L is disabled
    // here, and the row without a keystroke never counts.
    const auto alphaList = add(alpha, {{"Cmd+K", {}, true}, {"Cmd+K", {}, true}, {"Cmd+J", {}, true},
                                       {"Cmd+L", {}, false}, {{}, {}, true}, {"Cmd+K", "com.example.editor", true}});
    const auto betaList = add(beta, {{"Cmd+K", {}, true}, {"Cmd+J", "com.example.editor", true}, {"Cmd+L", {}, true},
                                     {"Cmd+K", "com.example.editor", true}});
    const HotkeyConflictMap map = HotkeyActionManager::constructConflictingHotkeyMap(projects);
    QStringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys << it.key().humanReadableDescription();
        // Projects are counted, not bindings: system-wide Cmd+K has three bindings, two of them in
        // alpha, yet its set holds two projects.
        EXPECT_EQ(it.value().size(), 2);
    }
    // Shown with this keyboard's names.
    EXPECT_EQ(keys, (QStringList{"Ctrl+K", "Ctrl+K ()"}));

    // Asked for one binding, the map names only the other projects. Alpha is left out although its
    // second row binds the same key.
    const HotkeyConflictMap forHotkey =
        HotkeyActionManager::constructConflictingHotkeyMapForHotkey(alphaList.at(0), projects);
    ASSERT_EQ(forHotkey.size(), 1);
    EXPECT_EQ(forHotkey.first(), QSet<NWProjectSharedPtr>{beta});
    // Gamma joins the fixture's list and is compared with the others, but without bindings it has
    // nothing to conflict.
    const NWProjectSharedPtr gamma = addProject("Gamma");
    EXPECT_TRUE(HotkeyActionManager::constructConflictingHotkeyMapForProject(gamma, projects).isEmpty());
    EXPECT_EQ(HotkeyActionManager::constructConflictingHotkeyMapForProject(alpha, projects).size(), 2);
    qDeleteAll(alphaList);
    qDeleteAll(betaList);
}

TEST_F(HotkeyTest, TheConflictListShowsSixKeysAndCountsTheRest)
{
    // The name contains markup, so that the text below shows whether names are escaped before they
    // enter the HTML.
    const NWProjectSharedPtr one = addProject("One <b>");
    const NWProjectSharedPtr two = addProject("Two");
    // Six is the most that is listed, so the two sizes lie on either side of the limit. The
    // seventh key adds no line break, only the closing "1 more" remark.
    for (int keys : {6, 7}) {
        HotkeyConflictMap map;
        for (int i = 0; i < keys; ++i)
            map.insert({QStringLiteral("Cmd+%1").arg(i), {}, {}}, {one});
        const QString text = HotkeyActionManager::hotkeyConflictsText(map);
        EXPECT_EQ(text.count("<br/>"), 6) << keys;
        EXPECT_EQ(text.contains("(... 1 more not shown)</p>"), keys == 7) << keys;
        EXPECT_TRUE(text.contains("One &lt;b&gt;:<br/>Ctrl+0")) << qPrintable(text);
    }
    HotkeyConflictMap map;
    // The key of the map consists of keystroke, application id and display name. The binding below
    // carries the same three values, and so its entry is found. Each visible part has a "<" to be
    // escaped.
    map.insert({"Cmd+<", "com.example.editor", "<Editor>"}, {two});
    NWHotkeyAction binding;
    binding.setKeystroke("Cmd+<");
    binding.setApplicationId("com.example.editor");
    binding.setApplicationDisplayName("<Editor>");
    const QString single = HotkeyActionManager::singleHotkeyConflictText(&binding, map);
    EXPECT_TRUE(single.contains("<p>Ctrl+&lt; (&lt;Editor&gt;)</p>")) << qPrintable(single);
    EXPECT_TRUE(single.endsWith("\nTwo</br></p>")) << qPrintable(single);

    HotkeyActionManager::displayHotkeyConflicts(map, "dontShowConflictingHotKeyWarningWhenOpening");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.last().text.startsWith("If one of these keystrokes is typed"));
    // An empty map shows nothing, so the count stays at one.
    HotkeyActionManager::displayHotkeyConflicts({}, "dontShowConflictingHotKeyWarningWhenOpening");
    EXPECT_EQ(dialogs.count(), 1);
}

} // namespace
