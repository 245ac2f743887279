// The option pages of applications, files, scripts, menus, projects, UI
// elements, comments, nested macros, MIDI and message boxes over a real
// project: their rows by the options, paths from file dialogs, the target
// project of the menu page, the command list of the UI-element page and the
// remembered choice of a message box.

#include "macroeditorfixture.h"
#include "eventloopwait.h"

#include "apppreferences.h"
#include "elementhighlighters.h"
#include "jackdummyserver.h"
#include "midimanager.h"
#include "nwprojectidentifier.h"
#include "platform.h"
#include "qcolorbutton.h"
#include "qtcustomizablecombobox.h"
#include "qtimagebrowserdialog.h"
#include "qsettingsserializer.h"
#include "qtuielementpicker.h"
#include "silentmidistart.h"
#include "uielement.h"
#include "uielement_p.h"
#include "uielementcollection.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace {

// Base of the tests below. A test adds actions to the project, shows their pages, changes options
// through the page or behind it, and compares the widgets, the stored options and the undo
// history. One window serves all actions of a test in turn, so an action has to be shown before
// its widgets are read or clicked.
class OptionPages : public MacroEditorTest
{
protected:
    // A project macro with one action of the kind, shown on its page.
    NWAction *showNewAction(const QString &kind)
    {
        // The counter rises on each call whatever the kind, so two macros of one kind get
        // different names: the first two cases of the rows test make quitApplication1 and
        // quitApplication2.
        NWMacroAction *macro = addMacro({kind + QString::number(++macros)}, {kind});
        NWAction *action = showAction(macro, 0);
        // Pages are matched by object name, the kind followed by "Page". A wrong page is reported
        // but the action is still returned, so callers that go on to use it check the pointer at
        // most.
        EXPECT_EQ(currentPage()->objectName(), kind + QStringLiteral("Page"));
        return action;
    }
    // Writes the options straight into the action and then refreshes the page once, with the whole
    // set in place. No page handler runs for this, so it adds no undo step: in the command list
    // test three undos lead back past a value set here to the one set before the pick.
    void setOptions(NWAction *action, const QVariantMap &options)
    {
        // The map hands out its keys in sorted order, not in the order a test lists them, so no
        // case can rely on one option being set before another.
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            action->options()->setOption(it.key(), it.value());
        window->refreshButtonActionOptions();
    }
    template <typename T = QWidget>
    T *widget(const QString &name) const
    {
        // The search covers the whole tree below the window, not just the page shown, so a name
        // has to be that of one widget in the window. A missing widget is reported by its name, as
        // callers use the result at once.
        T *found = window->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    QVariant option(NWAction *action, const QString &name) const { return action->options()->getOption(name); }
    static void addMenuTo(NWProject *target, const QString &name)
    {
        // The menu goes into a local map first, and setMenus then hands the project the changed
        // map as a whole.
        NWMenuMap menus = target->menus();
        menus.insert(name, new NWMenu(name, target));
        target->setMenus(menus);
    }

    // Starts at 0 in every test, because GoogleTest builds a new fixture object for each one.
    int macros = 0;
};

// One row of the table in the next test: the options to set on a new action of the kind, and the
// object names of widgets by the state they must then have. A widget in none of the four lists is
// not checked, so a case names just what its options decide.
struct StateCase
{
    const char *name;
    const char *kind;
    QVariantMap options;
    QStringList shown, hidden, enabled, disabled;
};

} // namespace

TEST_F(OptionPages, RowsFollowTheOptions)
{
    const QStringList quitWaitRows = {"quitApplicationWaitTimeSpinBox", "quitApplicationDoesNotQuitLabel",
                                      "quitApplicationContinueRadioButton", "quitApplicationStopRadioButton",
                                      "quitApplicationForceQuitRadioButton"};
    // Unlike the quit page, whose rows are disabled without waiting, these stay enabled when
    // waitForQuit is false; the table has a case for each.
    const QStringList toggleWaitRows = {"toggleApplicationWaitTimeSpinBox", "toggleApplicationContinueRadioButton",
                                        "toggleApplicationStopRadioButton", "toggleApplicationForceQuitRadioButton"};
    const QStringList commentElement = {"commentUIElementLabel", "commentUIElementPicker"};
    const QStringList commentPosition = {"commentPositionLabel", "commentPositionXLineEdit", "commentPositionYLabel",
                                         "commentPositionYLineEdit", "commentPositionSetButton"};
    // The MIDI rows are grouped by what an event needs, so that a case can list the groups it
    // shows and name the others as hidden. Duration is a group of its own because two types share
    // it: notes (0) and pitch bends (2).
    const QStringList note = {"midiEventNoteLabel", "midiEventNoteComboBox", "midiEventVelocityLabel",
                              "midiEventVelocitySpinBox"};
    const QStringList duration = {"midiEventDurationLabel", "midiEventDurationSpinBox"};
    const QStringList controller = {"midiEventControllerNumberLabel", "midiEventControllerNumberComboBox",
                                    "midiEventControllerValueLabel", "midiEventControllerValueSpinBox"};
    const QStringList bend = {"midiEventPitchBendValueLabel", "midiEventPitchBendValueDoubleSpinBox"};
    const QStringList program = {"midiEventProgramChangeValueLabel", "midiEventProgramChangeValueSpinBox"};
    const QStringList always = {"midiEventDeviceComboBox", "midiEventEventTypeComboBox", "midiEventChannelSpinBox"};
    // The cases run in order in one window, so each also shows that the page lets go of the state
    // before it. Opening menus enables the force check box, for example, and the next case,
    // closing them, must disable it again. The last case matters too: the checks after the loop
    // read the page it leaves.
    const StateCase cases[] = {
        {"quit without waiting", "quitApplication", {{"waitForQuit", false}}, {}, {}, {}, quitWaitRows},
        {"quit waiting", "quitApplication", {{"waitForQuit", true}}, {}, {}, quitWaitRows, {}},
        {"toggle without waiting", "toggleApplication", {{"waitForQuit", false}}, {}, {}, toggleWaitRows, {}},
        {"comment at an element", "comment", {{"displayOnScreen", true}, {"targetType", 0}, {"widthCalculation", 0}},
         commentElement + QStringList{"commentDisplayGroupBox"}, commentPosition + QStringList{"commentPauseNoteLabel"},
         {}, {"commentWidthSpinBox"}},
        {"comment at a position", "comment", {{"displayOnScreen", true}, {"targetType", 1}, {"widthCalculation", 1}},
         commentPosition, commentElement, {"commentWidthSpinBox"}, {}},
        // The pause is set among the display options, yet waits without them.
        {"comment not shown", "comment", {{"displayOnScreen", false}}, {"commentTextEdit", "commentPauseNoteLabel"},
         {"commentDisplayGroupBox"}, {"commentTextEdit"}, {}},
        {"comment neither shown nor waited for", "comment", {{"displayOnScreen", false}, {"pauseDuring", false}}, {},
         {"commentDisplayGroupBox", "commentPauseNoteLabel"}, {}, {}},
        {"note", "midiEvent", {{"midiEventType", 0}}, always + note + duration, controller + bend + program, {}, {}},
        {"controller", "midiEvent", {{"midiEventType", 1}}, always + controller, note + duration + bend + program, {},
         {}},
        {"pitch bend", "midiEvent", {{"midiEventType", 2}}, always + bend + duration, note + controller + program, {},
         {}},
        {"program change", "midiEvent", {{"midiEventType", 3}}, always + program, note + duration + controller + bend,
         {}, {}},
        {"open menus", "openCloseMenu", {{"menuWindowAction", 3}}, {}, {},
         {"openCloseMenuForceCheckBox", "openCloseMenuProjectComboBox", "openCloseMenuListWidget"}, {}},
        {"close menus", "openCloseMenu", {{"menuWindowAction", 5}}, {}, {},
         {"openCloseMenuProjectComboBox", "openCloseMenuListWidget"}, {"openCloseMenuForceCheckBox"}},
        {"close the current menu", "openCloseMenu", {{"menuWindowAction", 4}}, {}, {}, {},
         {"openCloseMenuForceCheckBox", "openCloseMenuProjectComboBox", "openCloseMenuListWidget"}},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        NWAction *action = showNewAction(QLatin1String(c.kind));
        ASSERT_NE(action, nullptr);
        setOptions(action, c.options);
        // isHidden() reads the widget's own state, while isVisible() would also be false for a row
        // inside a parent that is not showing. The check therefore tells what the page decided for
        // the row itself.
        for (const QString &name : c.shown)
            EXPECT_FALSE(widget(name)->isHidden()) << qPrintable(name);
        for (const QString &name : c.hidden)
            EXPECT_TRUE(widget(name)->isHidden()) << qPrintable(name);
        for (const QString &name : c.enabled)
            EXPECT_TRUE(widget(name)->isEnabled()) << qPrintable(name);
        // isEnabled() is false for a widget inside a disabled parent as well, so a row passes
        // whether it or its container was switched off.
        for (const QString &name : c.disabled)
            EXPECT_FALSE(widget(name)->isEnabled()) << qPrintable(name);
    }
    // Leaving "Close Current Menu" shows the earlier choice again.
    EXPECT_EQ(ui()->openCloseMenuProjectComboBox->count(), 0);
    // The page still shows the last case of the table, closing the current menu, where both lists
    // are empty and not merely disabled.
    EXPECT_EQ(ui()->openCloseMenuListWidget->count(), 0);

    // The note says how long a comment that shows nothing waits.
    NWAction *comment = showNewAction(QStringLiteral("comment"));
    // pauseDuring is left at its default here. The table above shows that setting it to false
    // would hide this note altogether.
    setOptions(comment, {{"displayOnScreen", false}, {"duration", 1500}});
    EXPECT_TRUE(ui()->commentPauseNoteLabel->text().contains("waits 1500 milliseconds"))
        << qPrintable(ui()->commentPauseNoteLabel->text());
}

TEST_F(OptionPages, BindingsWriteTheOptionsTheirWidgetsShow)
{
    NWAction *quit = showNewAction(QStringLiteral("quitApplication"));
    // click() toggles the box, so the expected true also depends on a new action starting with
    // waitForQuit off.
    ui()->quitApplicationWaitCheckBox->click();
    EXPECT_TRUE(option(quit, "waitForQuit").toBool());
    // Force Quit is stored as 2 and Stop as 1. Choosing them in this order makes both clicks
    // change the stored value.
    ui()->quitApplicationForceQuitRadioButton->click();
    EXPECT_EQ(option(quit, "afterWaitingBehavior").toInt(), 2);
    EXPECT_EQ(lastStep(), QStringLiteral("Set Quit Post-wait Behavior"));
    ui()->quitApplicationStopRadioButton->click();
    EXPECT_EQ(option(quit, "afterWaitingBehavior").toInt(), 1);

    NWAction *box = showNewAction(QStringLiteral("messageBox"));
    ui()->messageBoxTopLeftButton->click();
    EXPECT_EQ(option(box, "displaySection").toInt(), 7);
    ui()->messageBoxBottomRightButton->click();
    EXPECT_EQ(option(box, "displaySection").toInt(), 10);
    EXPECT_EQ(lastStep(), QStringLiteral("Set Message Box Display Position"));

    // A click's modifiers are named after this keyboard's keys: the Ctrl
    // key is the stored Command modifier, Super the Control one.
    NWAction *click = showNewAction(QStringLiteral("click"));
    // The object and option names agree with each other, but the visible text differs in the first
    // two rows: clickSuperCheckBox reads "Ctrl" and writes modifiersSuper. Pairing the rows by
    // their text instead would check the wrong option.
    const struct { QCheckBox *box; const char *text; const char *option; } modifiers[] = {
        {ui()->clickSuperCheckBox, "Ctrl", "modifiersSuper"},
        {ui()->clickControlCheckBox, "Super", "modifiersControl"},
        {ui()->clickAltCheckBox, "Alt", "modifiersAlt"},
        {ui()->clickShiftCheckBox, "Shift", "modifiersShift"},
    };
    for (const auto &m : modifiers) {
        SCOPED_TRACE(m.text);
        EXPECT_EQ(m.box->text(), QLatin1String(m.text));
        m.box->click();
        EXPECT_TRUE(option(click, m.option).toBool());
    }

    NWAction *wait = showNewAction(QStringLiteral("waitForUIElement"));
    ui()->waitForUIElementDoesNotExistRadioButton->click();
    EXPECT_EQ(option(wait, "waitFor").toInt(), 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Wait Condition"));

    // A multi-line command keeps its lines; Tab moves on.
    NWAction *shell = showNewAction(QStringLiteral("executeShellCommand"));
    EXPECT_TRUE(ui()->executeShellCommandTextEdit->tabChangesFocus());
    // With the field's own undo off, typed text has a single undo history, the project's, which
    // the step name below is read from.
    EXPECT_FALSE(ui()->executeShellCommandTextEdit->isUndoRedoEnabled());
    ui()->executeShellCommandTextEdit->setFocus();
    QTest::keyClicks(ui()->executeShellCommandTextEdit, QStringLiteral("echo a"));
    QTest::keyClick(ui()->executeShellCommandTextEdit, Qt::Key_Return);
    QTest::keyClicks(ui()->executeShellCommandTextEdit, QStringLiteral("echo b"));
    // Typing leaves an open-ended edit behind. It is closed before the option and the step name
    // are read, as leaving the field would not happen by itself here.
    window->closeOpenEndedActionInCurrentActionManager();
    EXPECT_EQ(option(shell, "shellCommand").toString(), QStringLiteral("echo a\necho b"));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Shell Command"));

    // The comment's position fields take integers in their range only.
    showNewAction(QStringLiteral("comment"));
    const QValidator *validator = ui()->commentPositionXLineEdit->validator();
    ASSERT_NE(validator, nullptr);
    for (const char *text : {"abc", "1000000", "-1000000"}) {
        QString input = QLatin1String(text);
        // validate() takes both arguments by reference, hence the local variables. A validator has
        // two states short of Acceptable, Invalid and Intermediate, and a number outside the range
        // may get either, so the check rules out just the accepted one.
        int position = 0;
        EXPECT_NE(validator->validate(input, position), QValidator::Acceptable) << text;
    }

    // Every note and controller number, in order from 0.
    EXPECT_EQ(ui()->midiEventNoteComboBox->count(), 128);
    // The index is the note number and octaves count from -2. Note 60 is 5 octaves of 12 above
    // C-2, which gives C3; 127 is 10 octaves and 7 semitones above it, which gives G8.
    EXPECT_EQ(ui()->midiEventNoteComboBox->itemText(0), QStringLiteral("C-2"));
    EXPECT_EQ(ui()->midiEventNoteComboBox->itemText(60), QStringLiteral("C3"));
    EXPECT_EQ(ui()->midiEventNoteComboBox->itemText(127), QStringLiteral("G8"));
    QComboBox *controllers = ui()->midiEventControllerNumberComboBox;
    EXPECT_EQ(controllers->count(), 128);
    EXPECT_EQ(controllers->itemText(7), QStringLiteral("7: Volume"));
    EXPECT_EQ(controllers->completer()->filterMode(), Qt::MatchContains);
    NWAction *midi = showNewAction(QStringLiteral("midiEvent"));
    setOptions(midi, {{"midiEventType", 1}});
    // setText() does not send editingFinished, so the signal is emitted by hand, as leaving the
    // field would. The text is resolved to its controller, and the option then reads as the number
    // 10.
    controllers->lineEdit()->setText(QStringLiteral("10: pan position"));
    emit controllers->lineEdit()->editingFinished();
    EXPECT_EQ(option(midi, "midiController").toInt(), 10);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit MIDI Controller"));
}

// A chosen path below the folder of the project file is stored relative to it, and one outside is
// stored in full. The dialogs object records what each dialog was asked for and returns the answer
// queued for it; a dialog without a queued answer counts as cancelled.
TEST_F(OptionPages, BrowsedPathsInsideTheProjectFolderAreStoredRelative)
{
    const QString inside = dir.filePath(QStringLiteral("Scripts/a.scpt"));
    // Opening a file for writing does not create missing folders, so Scripts has to exist first.
    QDir().mkpath(QFileInfo(inside).path());
    QFile(inside).open(QIODevice::WriteOnly);
    // The folder is deleted when this object goes out of scope, so it has to live as long as the
    // test uses paths in it.
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("b.scpt"));
    QFile(outside).open(QIODevice::WriteOnly);

    NWAction *script = showNewAction(QStringLiteral("runAppleScript"));
    // Read after the macro was added, so that a difference further down can come only from
    // browsing.
    const int steps = history()->undoQueueSize();
    // Cancelled: nothing changes, the remembered folder neither.
    ui()->runAppleScriptBrowseButton->click();
    EXPECT_EQ(history()->undoQueueSize(), steps);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, DialogRequest::OpenFile);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select an AppleScript script file"));
    EXPECT_EQ(dialogs.last().fileFilter, QStringLiteral("AppleScript script file (*.scpt)"));
    EXPECT_EQ(dialogs.last().directory, project->projectDirectory());

    // The answer is queued before the click, because the handler asks for it while the click is
    // still being handled.
    dialogs.answerNextText(inside);
    ui()->runAppleScriptBrowseButton->click();
    EXPECT_EQ(option(script, "appleScriptPath").toString(), QStringLiteral("Scripts/a.scpt"));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit AppleScript"));
    EXPECT_EQ(ui()->runAppleScriptLineEdit->text(), QStringLiteral("Scripts/a.scpt"));
    dialogs.answerNextText(outside);
    ui()->runAppleScriptBrowseButton->click();
    EXPECT_EQ(option(script, "appleScriptPath").toString(), outside);
    // Each browse is a step of its own, so two undos go from the outside path back to the relative
    // one and then to no path.
    window->undo();
    EXPECT_EQ(option(script, "appleScriptPath").toString(), QStringLiteral("Scripts/a.scpt"));
    window->undo();
    EXPECT_EQ(option(script, "appleScriptPath").toString(), QString());

    // Files share one remembered folder, applications another.
    NWAction *workflow = showNewAction(QStringLiteral("runAutomatorWorkflow"));
    // No answer is queued, so this dialog is cancelled and just reveals where it starts: in the
    // folder of b.scpt, the last file chosen on the AppleScript page. The two undos took back the
    // option but not this folder.
    ui()->runAutomatorWorkflowBrowseButton->click();
    EXPECT_EQ(dialogs.last().directory, elsewhere.path());
    // Applications are chosen as their .desktop files, among the XDG
    // applications folders.
    NWAction *activate = showNewAction(QStringLiteral("activateApplication"));
    // This file is not created; the page stores the path it is given. It lies outside the project
    // folder, so it stays absolute.
    const QString entry = QDir(elsewhere.path()).filePath(QStringLiteral("editor.desktop"));
    dialogs.answerNextText(entry);
    ui()->activateApplicationBrowseButton->click();
    EXPECT_EQ(dialogs.last().directory, getApplicationsFolder());
    EXPECT_EQ(dialogs.last().fileFilter, QStringLiteral("Application (*.desktop)"));
    EXPECT_EQ(dialogs.last().places, getApplicationsFolders());
    EXPECT_EQ(option(activate, "application").toString(), entry);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Activate Application"));
    Q_UNUSED(workflow)

    // A file or a folder; a project file.
    NWAction *open = showNewAction(QStringLiteral("openFile"));
    // A folder follows the same rule as a file: the Scripts folder inside the project folder is
    // stored as "Scripts".
    dialogs.answerNextText(QFileInfo(inside).path());
    ui()->openFileBrowseButton->click();
    EXPECT_EQ(dialogs.last().kind, DialogRequest::OpenFileOrFolder);
    EXPECT_EQ(dialogs.last().inputText, QStringLiteral("Choose"));
    EXPECT_EQ(option(open, "filePath").toString(), QStringLiteral("Scripts"));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Open File / Folder"));
    NWAction *openProject = showNewAction(QStringLiteral("openProject"));
    // The project's own file lies directly in the folder that paths are relative to, so nothing
    // but its file name remains.
    dialogs.answerNextText(project->path());
    ui()->openProjectBrowseButton->click();
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Select a Quintaro project"));
    EXPECT_EQ(option(openProject, "projectPath").toString(), QStringLiteral("Editing.qnproj"));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Open Project Path"));
}

TEST_F(OptionPages, TheMenuPageListsTheTargetProjectsMenusAndAProjectChoiceIsOneStep)
{
    // The names are added out of order and in mixed case on purpose. The page must list alpha,
    // Beta, gamma, whereas a case-sensitive sort would put Beta first.
    for (const char *name : {"gamma", "Beta", "alpha"})
        addMenuTo(project.data(), QLatin1String(name));
    QTemporaryDir otherDir;
    const QString otherPath = QDir(otherDir.path()).filePath(QStringLiteral("Other.qnproj"));
    {
        // The block ends this project object before the manager opens the same file, so just the
        // saved copy on disk carries the Remote menu over.
        NWProject written(otherPath);
        addMenuTo(&written, QStringLiteral("Remote"));
        ASSERT_EQ(written.save(), NoError);
    }
    const NWProjectSharedPtr other = manager->openProject(otherPath, false);
    ASSERT_TRUE(other);

    NWAction *action = showNewAction(QStringLiteral("openCloseMenu"));
    // "beta" matches no menu, because selection respects case although sorting ignores it. It
    // stays stored until the next change of the selection rewrites the option from the selected
    // rows.
    setOptions(action, {{"menus", QStringList{QStringLiteral("beta"), QStringLiteral("alpha")}}});
    QtCustomizableComboBox *projects = ui()->openCloseMenuProjectComboBox;
    QListWidget *list = ui()->openCloseMenuListWidget;
    // Two open projects give three entries: the current one at 0 and the other at 2. The
    // activations below therefore use 2, not 1.
    ASSERT_EQ(projects->count(), 3);
    EXPECT_EQ(projects->itemText(0), QStringLiteral("Editing (current project)"));
    EXPECT_EQ(projects->itemText(2), QStringLiteral("Other"));
    EXPECT_EQ(projects->currentIndex(), 0);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("alpha"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Beta"));
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_FALSE(list->item(1)->isSelected()) << "beta does not select Beta";

    // Each change of the selection is one step; names not listed are dropped.
    const int steps = history()->undoQueueSize();
    // alpha is already selected, so adding gamma stores alpha and gamma, in list order. The
    // unmatched "beta" goes with this write.
    list->item(2)->setSelected(true);
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Open / Close Menus"));
    EXPECT_EQ(option(action, "menus").toStringList(), (QStringList{QStringLiteral("alpha"), QStringLiteral("gamma")}));

    // Choosing the other project: a fresh identifier and no menus, in one step.
    emit projects->activated(2);
    EXPECT_EQ(history()->undoQueueSize(), steps + 2);
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Open / Close Menu Project"));
    auto *identifier = qobject_cast<NWProjectIdentifier *>(option(action, "menusProject").value<QObject *>());
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(identifier->projectName(), QStringLiteral("Other"));
    EXPECT_EQ(option(action, "menus").toStringList(), QStringList());
    // Emitting activated does not move a combo box. That the index is 2 shows that the page was
    // refreshed from the stored option.
    EXPECT_EQ(projects->currentIndex(), 2);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Remote"));
    // A QPointer turns null when its object is deleted, so the comparison after the undo fails if
    // the old identifier was destroyed and another one made in its place.
    const QPointer<NWProjectIdentifier> chosen(identifier);

    // Picking the same project again still empties the menus, as its own step;
    // undo brings the very identifier back.
    list->item(0)->setSelected(true);
    // Remote was selected just before so that this second pick has something to clear, which the
    // single undo then has to bring back together with the project.
    emit projects->activated(2);
    EXPECT_EQ(option(action, "menus").toStringList(), QStringList());
    window->undo();
    EXPECT_EQ(option(action, "menusProject").value<QObject *>(), chosen.data());
    EXPECT_EQ(option(action, "menus").toStringList(), QStringList{QStringLiteral("Remote")});

    // The target closed: its name marked as not found, the path explained.
    dialogs.answerNext(QMessageBox::Discard);
    ASSERT_TRUE(manager->closeProject(other.toWeakRef(), {}));
    window->refreshButtonActionOptions();
    // The stored identifier no longer matches an entry, so none is current, and the list holds one
    // explaining row in place of the menus.
    EXPECT_EQ(projects->currentIndex(), -1);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("The target project is not open:\n\n%1").arg(QFileInfo(otherPath).absoluteFilePath()));
    // Without flags the row cannot be selected, so its text cannot end up among the stored menu
    // names.
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_TRUE(list->item(0)->font().italic());
}

TEST_F(OptionPages, TheNestedMacroPageNamesTheLibraryRoot)
{
    NWAction *nested = showNewAction(QStringLiteral("macroAction"));
    // The first part of the path is the library root: @global and @project are replaced by their
    // titles, and an unknown root is shown as it stands. The other parts are joined without being
    // looked up, so "Gone" is shown although this test adds no such macro. An empty path gives an
    // empty label.
    const struct
    {
        QStringList path;
        QString shown;
    } cases[] = {
        {{"@global", "Tools", "Shared"}, "Global Macros / Tools / Shared"},
        {{"@project", "Gone"}, "Project Macros / Gone"},
        {{"@elsewhere", "X"}, "@elsewhere / X"},
        {{}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.shown));
        setOptions(nested, {{"macroActionPath", c.path}});
        EXPECT_EQ(ui()->macroActionPathLabel->text(), c.shown);
    }
}

// A command list of the picked element; a pick that is cancelled changes
// nothing.
TEST_F(OptionPages, TheCommandListFollowsThePickedElement)
{
    // Static, so that running the test again in the same process does not load the applications a
    // second time.
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        desktop->loadJson(QJsonDocument::fromJson(R"({"applications": [
            {"pid": 901, "bundlePath": "/Applications/Pad.app", "bundleIdentifier": "com.example.Pad", "name": "Pad",
             "elements": {"id": "pad", "children": [
                {"id": "padWindow", "role": "AXWindow", "title": "Pad", "frame": [1200, 700, 300, 200],
                 "children": [
                    {"id": "padButton", "role": "AXButton", "title": "Go", "frame": [1250, 750, 80, 30],
                     "actions": [{"name": "AXPress", "description": "press"},
                                 {"name": "AXShowMenu", "description": "show menu"}]}]}]}}]})")
                              .object());
    }
    NWAction *action = showNewAction(QStringLiteral("UIElementAction"));
    QComboBox *commands = ui()->UIElementActionComboBox;
    EXPECT_FALSE(commands->isEnabled()) << "no target";
    // Only the command list depends on a target; the timeout can be set before an element is
    // picked.
    EXPECT_TRUE(ui()->UIElementActionTimeoutSpinBox->isEnabled());

    QtUIElementPicker *picker = ui()->UIElementActionUIElementPicker;
    // The button covers x from 1250 to 1330 and y from 750 to 780, so this point lies inside it
    // and the pick finds the button rather than the window around it.
    desktop->setPointerLocation(QPointF(1270, 760));
    // The button does not offer AXCancel. The pick therefore has to replace it visibly, and its
    // return at the end proves that the undo reached back past the pick.
    setOptions(action, {{"actionName", QStringLiteral("AXCancel")}});
    const int steps = history()->undoQueueSize();
    picker->on_UIElementButton_clicked();
    // Return takes the element once the picking frames one.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            // The highlighter is a top-level window, so it is looked for among the application's
            // windows and not below the editor.
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(), [](QWidget *window) {
                auto *highlighter = qobject_cast<QtUIElementHighlighter *>(window);
                return highlighter && highlighter->nonnullUIElementSelected();
            });
        },
        60000));
    picker->receiveKeystrokeWhileSettingUIElement(36, Qt::NoModifier);
    // Lets events queued by the pick run before the history and the command list are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(history()->undoQueueSize(), steps + 1) << "the pick and its command are one step";
    EXPECT_EQ(lastStep(), QStringLiteral("Set UI Element"));
    // The old command is not among those of the picked element, so the first one listed takes its
    // place.
    EXPECT_EQ(option(action, "actionName").toString(), QStringLiteral("AXPress"));
    ASSERT_TRUE(commands->isEnabled());
    EXPECT_EQ(commands->count(), 2);
    // The list shows the descriptions while the option stores the names: choosing "show menu"
    // stores AXShowMenu.
    EXPECT_EQ(commands->itemText(1), QStringLiteral("show menu"));
    EXPECT_EQ(commands->currentIndex(), 0);

    emit commands->activated(1);
    EXPECT_EQ(option(action, "actionName").toString(), QStringLiteral("AXShowMenu"));
    emit commands->activated(1);
    EXPECT_EQ(history()->undoQueueSize(), steps + 3) << "the same choice again is a step too";
    EXPECT_EQ(lastStep(), QStringLiteral("Set UI Element Action"));

    // Cancelled with the cancel keystroke: no step, the command stays.
    picker->on_UIElementButton_clicked();
    // Key code 53 cancels, where 36 above took the element. There is no wait for a highlighted
    // element this time, as a cancel does not need one.
    picker->receiveKeystrokeWhileSettingUIElement(53, Qt::NoModifier);
    EXPECT_EQ(history()->undoQueueSize(), steps + 3);
    EXPECT_EQ(option(action, "actionName").toString(), QStringLiteral("AXShowMenu"));

    // A stored command that the element does not list selects nothing.
    setOptions(action, {{"actionName", QStringLiteral("AXRaise")}});
    EXPECT_EQ(commands->currentIndex(), -1);
    // Showing an unlisted command must not rewrite it. The option changes when the user picks an
    // element or chooses a command, not when the page is refreshed.
    EXPECT_EQ(option(action, "actionName").toString(), QStringLiteral("AXRaise"));

    // Three undos take back the two choices and the pick. AXRaise was set directly and is no step,
    // so the action ends with AXCancel and without a target, which disables the list again.
    window->undo();
    window->undo();
    window->undo();
    EXPECT_EQ(option(action, "actionName").toString(), QStringLiteral("AXCancel"));
    EXPECT_FALSE(commands->isEnabled());
}

TEST_F(OptionPages, TheMessageBoxRemembersItsChoiceUnderItsOwnIdentifier)
{
    NWAction *box = showNewAction(QStringLiteral("messageBox"));
    QComboBox *displays = ui()->messageBoxDisplayComboBox;
    const int screens = QGuiApplication::screens().size();
    ASSERT_EQ(displays->count(), 1 + screens);
    EXPECT_EQ(displays->itemText(0), QStringLiteral("Display Containing Mouse"));
    // The first entry stands for no fixed screen and carries -2, outside the screen indexes. The
    // others count from 1 in their text and from 0 in their data, so "Display 1" carries 0.
    EXPECT_EQ(displays->itemData(0).toInt(), -2);
    EXPECT_EQ(displays->itemText(1), QStringLiteral("Display 1"));
    EXPECT_EQ(displays->itemData(1).toInt(), 0);

    // A stored identifier of another form is replaced, outside the step.
    setOptions(box, {{"uuid", QStringLiteral("/")}});
    EXPECT_FALSE(ui()->messageBoxDontShowAgainResetButton->isEnabled());
    ui()->messageBoxDontShowAgainCheckBox->click();
    const QString uuid = option(box, "uuid").toString();
    EXPECT_TRUE(isMessageBoxIdentifier(uuid)) << qPrintable(uuid);
    EXPECT_TRUE(option(box, "dontShowAgainButton").toBool());
    EXPECT_EQ(lastStep(), QStringLiteral("Set Message Box Includes Dont Show Again"));
    window->undo();
    EXPECT_FALSE(option(box, "dontShowAgainButton").toBool());
    // The new identifier is not part of the step: undo switches the option off but keeps the
    // identifier, so the redo continues under the same one.
    EXPECT_EQ(option(box, "uuid").toString(), uuid);
    window->redo();

    // The user said "don't show again" while the box ran: Reset forgets it.
    setMessageBoxActionDontShowAgain(uuid, true);
    // The page is not refreshed by hand here; the change of the remembered choice has to reach the
    // button by way of the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui()->messageBoxDontShowAgainResetButton->isEnabled());
    const int steps = history()->undoQueueSize();
    ui()->messageBoxDontShowAgainResetButton->click();
    EXPECT_FALSE(getMessageBoxActionDontShowAgain(uuid));
    EXPECT_FALSE(ui()->messageBoxDontShowAgainResetButton->isEnabled());
    // The remembered choice is not an option of the action, so forgetting it adds no undo step.
    EXPECT_EQ(history()->undoQueueSize(), steps);
    // Clicking the box, either way, forgets it too.
    setMessageBoxActionDontShowAgain(uuid, true);
    // The redo left the box checked, so this click turns it off. The click above that turned it on
    // was made with nothing remembered.
    ui()->messageBoxDontShowAgainCheckBox->click();
    EXPECT_FALSE(getMessageBoxActionDontShowAgain(uuid));
}

TEST_F(OptionPages, ChoosingAnIconDropsTheEmbeddedOneInOneStep)
{
    NWAction *box = showNewAction(QStringLiteral("messageBox"));
    QPixmap pixels(16, 16);
    pixels.fill(Qt::red);
    setOptions(box, {{"embeddedIcon", QIcon(pixels)}, {"iconPath", QString()}});
    EXPECT_FALSE(ui()->messageBoxIconButton->icon().isNull());
    QString listed;
    // The click below blocks in the dialog's own event loop, and this timer fires inside it. That
    // is why it is set up before the click, and why capturing the local string by reference works.
    // If another window is active, the string stays empty and the check on it fails.
    QTimer::singleShot(0, [&listed] {
        auto *dialog = qobject_cast<QtImageBrowserDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QListWidget *images = dialog->listWidget();
        for (int row = 0; row < images->count(); ++row)
            listed.append(images->item(row)->text() + QLatin1Char(';'));
        const QList<QListWidgetItem *> warning = images->findItems(QStringLiteral("Warning"), Qt::MatchExactly);
        if (!warning.isEmpty())
            images->setCurrentItem(warning.first(), QItemSelectionModel::ClearAndSelect);
        // Accepts even when Warning was not found, because the click would not return while the
        // dialog stays open. The check of iconPath reports the failure instead.
        dialog->accept();
    });
    ui()->messageBoxIconButton->click();
    // The separator is part of the searched text, so a longer name that merely begins with
    // Quintaro does not match.
    EXPECT_TRUE(listed.contains(QStringLiteral("Quintaro;"))) << qPrintable(listed);
    EXPECT_EQ(option(box, "iconPath").toString(), QStringLiteral(":/messageBoxIcons/warning&template.png"));
    EXPECT_TRUE(entityVariantToIcon(option(box, "embeddedIcon")).isNull());
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Message Box Icon"));
    EXPECT_FALSE(box->actionIcon().isNull());
    // One undo has to restore both options, the empty path and the embedded icon, since the choice
    // changed them together.
    window->undo();
    EXPECT_EQ(option(box, "iconPath").toString(), QString());
    EXPECT_FALSE(entityVariantToIcon(option(box, "embeddedIcon")).isNull());
}

// The device list with the MIDI system as it is: a JACK server with the
// dummy driver, then none.
TEST_F(OptionPages, TheMIDIDeviceListComesFromTheMIDISystem)
{
    NWAction *midi = showNewAction(QStringLiteral("midiEvent"));
    QComboBox *devices = ui()->midiEventDeviceComboBox;
    MIDIManager *midiManager = MIDIManager::get();
    QString error;

    JackDummyServer server;
    ASSERT_TRUE(server.start(&error)) << qPrintable(error);
    // The manager is one shared object and may have been initialized before this server started.
    // Closing it first makes the next initialize connect to the new server.
    midiManager->deinitialize();
    ASSERT_TRUE(midiManager->initialize(error)) << qPrintable(error);
    const QString port = QStringLiteral("quintaro-editor-synth:in");
    setOptions(midi, {{"midiDevice", port}});
    // The stored port does not exist yet, but it is still listed and marked, so the page shows
    // what the action holds instead of falling back to another device.
    ASSERT_GE(devices->count(), 3);
    EXPECT_EQ(devices->itemText(devices->currentIndex()), port + QStringLiteral(" (Not found)"));
    {
        // The port exists as long as this reader does. The block closes it before the manager and
        // the server are shut down.
        MidiReader synth(QStringLiteral("quintaro-editor-synth"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return midiManager->availableMIDIOutDevices().contains(port); }, hangTimeoutMs));
        // The manager's signal rebuilds the list of the action shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return devices->currentText() == port; }, hangTimeoutMs))
            << qPrintable(devices->currentText());
        EXPECT_EQ(devices->itemText(0), QStringLiteral("Default MIDI device"));
        // The item data is the plain port name, which is also what the option stores; the "Not
        // found" mark belongs to the text alone.
        EXPECT_EQ(devices->findData(port), devices->currentIndex());
        emit devices->activated(0);
        EXPECT_EQ(option(midi, "midiDevice").toString(), QString());
        emit devices->activated(devices->findData(port));
        EXPECT_EQ(option(midi, "midiDevice").toString(), port);
        EXPECT_EQ(lastStep(), QStringLiteral("Edit MIDI Device"));
    }
    // The client closes while its server still runs, so libjack ends its thread.
    midiManager->deinitialize();
    server.stop();

    // MIDI set up afresh finds no MIDI system: no JACK server, and this
    // machine has no ALSA sequencer.
    const JackTurn turn;
    ASSERT_TRUE(turn.isHeld());
    // libjack takes the name of its default server from this variable. A name that no server uses
    // keeps the manager from connecting to a JACK server that happens to run on the machine, and
    // it has to be set before initialize.
    qputenv("JACK_DEFAULT_SERVER", "quintaro-no-such-server");
    EXPECT_FALSE(midiManager->initialize(error))
        << "a MIDI system runs without JACK: " << qPrintable(midiManager->availableMIDIOutDevices().join(", "));
    ASSERT_TRUE(midiManager->availableMIDIOutDevices().isEmpty())
        << qPrintable(midiManager->availableMIDIOutDevices().join(", "));
    setOptions(midi, {{"midiDevice", QString()}});
    ASSERT_EQ(devices->count(), 3);
    EXPECT_EQ(devices->currentIndex(), 0);
    EXPECT_EQ(devices->itemText(2), QStringLiteral("No MIDI output devices found"));
    // The flags and font of a single entry are reached through the item model that a QComboBox
    // uses by default. A disabled entry cannot be chosen, so the message cannot be stored as a
    // device.
    const QStandardItem *none = qobject_cast<QStandardItemModel *>(devices->model())->item(2);
    EXPECT_FALSE(none->isEnabled());
    EXPECT_TRUE(none->font().italic());
    midiManager->deinitialize();
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run after this one.
    qunsetenv("JACK_DEFAULT_SERVER");
}

// While the start of MIDI waits for a JACK server that never answers, the
// MIDI page shows at once, without devices.
TEST_F(OptionPages, TheMIDIPageDoesNotWaitForAStartOfMIDI)
{
    SilentMIDIStart start(MIDIManager::get());
    QString error;
    ASSERT_TRUE(start.begin(&error)) << qPrintable(error);

    // The page is built inside the call, which reports whether that returned while the server was
    // still silent.
    EXPECT_TRUE(returnsWhileTheServerIsSilent(start.server, [&] { showNewAction(QStringLiteral("midiEvent")); }));
    // Ended before the ASSERT below, which would leave the test at once on failure.
    start.end();
    QComboBox *devices = ui()->midiEventDeviceComboBox;
    ASSERT_EQ(devices->count(), 3);
    EXPECT_EQ(devices->itemText(2), QStringLiteral("No MIDI output devices found"));
}

TEST_F(OptionPages, WithoutAProjectThePageHandlersDoNothing)
{
    ASSERT_TRUE(manager->closeProject(project.toWeakRef(), {}));
    QCoreApplication::processEvents();
    // The action of a built-in macro can still be shown without a project, which gives the
    // handlers a current action but no project to change.
    showAction(builtInMacro(), 0);
    // The handlers are called directly, because click() does nothing on a disabled button and
    // would not reach their own checks.
    window->on_runAppleScriptBrowseButton_clicked();
    window->on_openFileBrowseButton_clicked();
    window->on_openProjectBrowseButton_clicked();
    window->on_openCloseMenuProjectComboBox_activated(0);
    window->on_openCloseMenuListWidget_itemSelectionChanged();
    window->onUIElementActionComboBoxActivated(0);
    window->onUIElementActionUIElementPicked();
    window->on_messageBoxDontShowAgainCheckBox_clicked(true);
    window->on_messageBoxDontShowAgainResetButton_clicked();
    window->on_messageBoxIconButton_clicked();
    window->refreshOpenCloseMenuPage();
    window->refreshMIDIEventOptions();
    EXPECT_EQ(dialogs.count(), 0);
    // The two refreshes must not write defaults into the built-in action either, so its options
    // stay empty.
    EXPECT_EQ(builtInMacro()->actions().at(0)->options()->options().size(), 0);
}

namespace {

// Runs `answer` on the colour dialog once it shows.
void whenColorDialogShows(const std::function<void(QColorDialog *)> &answer)
{
    // Has to be called just before the click that opens the dialog: the timer fires in the
    // dialog's event loop while the click waits. The function is copied into the timer because
    // this call returns before it runs.
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        // On failure this leaves just the timer's function, so the answer does not run without a
        // dialog and the test carries on.
        ASSERT_TRUE(dialog) << "no colour dialog showed";
        answer(dialog);
    });
}

} // namespace

// A colour dialog sets the colour of the action it was opened for, as one
// step of that action's project, whatever the editor shows when it closes
// (a request handled while it shows may select another action or make
// another project active); nothing when the action went.
TEST_F(OptionPages, AColourGoesToTheActionItsDialogWasOpenedFor)
{
    // The colour a new comment starts with. Both actions are compared with it to show that they
    // were left alone.
    const QColor blue(0, 0, 255);
    const QString label = QStringLiteral("Set Comment Text Color");
    const auto colour = [](NWAction *action) { return action->options()->getOption(QStringLiteral("color")).value<QColor>(); };
    QColorButton *swatch = ui()->commentColorButton;

    // Another action of the same kind shown meanwhile: the step stays with
    // the first, and the swatch shows the one shown.
    NWAction *edited = showNewAction(QStringLiteral("comment"));
    NWAction *other = showNewAction(QStringLiteral("comment"));
    showAction(qobject_cast<NWMacroAction *>(edited->parent()), 0);
    // Read once both macros exist, so the difference after the loop counts colour steps alone:
    // none for the cancelled round and one for the accepted round.
    const int steps = history()->undoQueueSize();
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "cancelled");
        showAction(qobject_cast<NWMacroAction *>(edited->parent()), 0);
        whenColorDialogShows([&](QColorDialog *dialog) {
            dialog->setCurrentColor(Qt::red);
            // Changes the action shown while the dialog is still open, so a handler that asked for
            // the current action after the dialog closed would colour the wrong one.
            showAction(qobject_cast<NWMacroAction *>(other->parent()), 0);
            accepted ? dialog->accept() : dialog->reject();
        });
        swatch->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(colour(edited), accepted ? QColor(Qt::red) : blue);
        EXPECT_EQ(colour(other), blue);
        EXPECT_EQ(window->currentAction(), other);
        // The swatch belongs to the page and follows the action shown, so it stays blue even when
        // red was accepted for the other action.
        EXPECT_EQ(swatch->color(), blue);
    }
    EXPECT_EQ(history()->undoQueueSize(), steps + 1);
    EXPECT_EQ(lastStep(), label);
    window->undo();
    EXPECT_EQ(colour(edited), blue);

    // Another project made active meanwhile: the step is the first
    // project's.
    const QString otherPath = dir.filePath(QStringLiteral("Other.qnproj"));
    EXPECT_EQ(NWProject(otherPath).save(), NoError);
    const NWProjectSharedPtr second = manager->openProject(otherPath, true);
    ASSERT_TRUE(second);
    // Opening the second project made it active, so the first is made active again before the
    // dialog is opened for its action.
    manager->setActiveProject(project);
    QCoreApplication::processEvents();
    showAction(qobject_cast<NWMacroAction *>(edited->parent()), 0);
    const int before = history()->undoQueueSize();
    whenColorDialogShows([&](QColorDialog *dialog) {
        dialog->setCurrentColor(Qt::green);
        manager->setActiveProject(second);
        QCoreApplication::processEvents();
        dialog->accept();
    });
    swatch->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(colour(edited), QColor(Qt::green));
    // history() follows the active project, here the second, whose queue must be empty. The new
    // step is counted after the first project is active again.
    EXPECT_TRUE(history()->isUndoQueueEmpty());
    manager->setActiveProject(project);
    QCoreApplication::processEvents();
    EXPECT_EQ(history()->undoQueueSize(), before + 1);
    EXPECT_EQ(lastStep(), label);

    // The action went meanwhile: nothing is recorded.
    showAction(qobject_cast<NWMacroAction *>(edited->parent()), 0);
    const int kept = history()->undoQueueSize();
    whenColorDialogShows([&](QColorDialog *dialog) {
        auto *macro = qobject_cast<NWMacroAction *>(edited->parent());
        library()->removeItem(macro);
        // The action is a child of its macro and is deleted with it. From here on the pointer must
        // not be used, which is why the check after the dialog looks at the history and not at the
        // colour.
        delete macro;
        // Makes the editor let go of the deleted action before the dialog is accepted.
        window->refresh();
        dialog->setCurrentColor(Qt::yellow);
        dialog->accept();
    });
    swatch->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(history()->undoQueueSize(), kept);
}
