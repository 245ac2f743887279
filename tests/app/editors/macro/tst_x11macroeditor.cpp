// The macro editor on a real X server with a window manager, as the program
// runs it: the editor opened through the core, a macro made in it of a click
// and a keystroke action, run from the editor into another application's
// window, which reports what it received. The picture of the editor is kept
// in $QUINTARO_TEST_ARTIFACTS to be looked at; it is not compared with a
// golden image.

#include "macroeditorfixture.h"
#include "preferencesreset.h"

#include "gtkfixtureprocess.h"
#include "macrotimings.h"
#include "nativeuielement.h"
#include "uielement.h"
#include "uielementcollection.h"
#include "tiedprocess.h"

#include "editorwindows.h"
#include "eventloopwait.h"
#include "keystrokestrings.h"
#include "macroeditorwindows.h"
#include "menuactionmanager.h"
#include "qkeystrokeeditordialog.h"
#include "x11desktopsession.h"
#include "xserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <X11/Xlib.h>

#include <functional>

namespace {

// The window that shows at a point of the screen: the topmost viewable
// child of the root there (a window manager's frame holds its client).
Window shownAt(Display *display, const QPoint &point)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window shown = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = count; i-- > 0 && !shown;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && QRect(attributes.x, attributes.y, attributes.width, attributes.height).contains(point))
            shown = children[i];
    }
    XFree(children);
    return shown;
}

// The child of the root that holds the window.
Window topLevelOf(Display *display, Window window)
{
    for (int depth = 0; depth < 8 && window; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

class MacroEditorX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        QString error;
        ASSERT_TRUE(desktopSession.start(&error)) << qPrintable(error);
        resetAppPreferences();
        manager = std::make_unique<EditorTestManager>();
        const QString path = dir.filePath(QStringLiteral("Studio.qnproj"));
        ASSERT_EQ(NWProject(path).save(), NoError);
        project = manager->openProject(path, true);
        ASSERT_TRUE(project);
    }

    void TearDown() override
    {
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
        // A run still going (its last keystroke may follow what the test
        // saw) ends before the backend it uses goes.
        if (MenuActionManager::get()->macroActionInProgress())
            MenuActionManager::get()->cancelCurrentMacroAction();
        project.reset();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desktopSession.stop();
    }

    // The other application: its window's frame once it is shown.
    QRect startRecordingWindow()
    {
        recorder.setProgram(QCoreApplication::applicationFilePath());
        recorder.setArguments({QStringLiteral("--record-window")});
        recorder.start();
        if (!recorder.waitForStarted(hangTimeoutMs))
            return QRect();
        const QStringList ready = waitForLine(QStringLiteral("ready ")).split(QLatin1Char(' '));
        if (ready.size() != 5)
            return QRect();
        return QRect(ready.at(1).toInt(), ready.at(2).toInt(), ready.at(3).toInt(), ready.at(4).toInt());
    }

    // The first line received that starts with `prefix`, or empty after the
    // time-out.
    QString waitForLine(const QString &prefix, int timeoutMs = hangTimeoutMs)
    {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                received += QString::fromUtf8(recorder.readAllStandardOutput());
                const QStringList lines = received.split(QLatin1Char('\n'));
                for (const QString &line : lines) {
                    if (line.startsWith(prefix) && received.contains(line + QLatin1Char('\n'))) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    static void keep(QWidget *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const QRect frame = window->frameGeometry();
        const QPixmap picture =
            window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }

    // The editor, shown, with a new macro of the project selected in it;
    // null when it does not show.
    QtMacroEditorWindow *showEditorWithNewMacro(const QString &name, NWMacroAction *&macro)
    {
        installMacroEditorWindows();
        manager->showMacroEditorWindow();
        auto *window = qobject_cast<QtMacroEditorWindow *>(manager->macroEditorWindow());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        macro = new NWMacroAction(name);
        project->actionLibrary()->addItem(macro);
        window->refresh();
        window->selectItemInLibraryBrowser(macro);
        return window;
    }

    // Qt's accessibility bridge hands typed keys on only once the bus has
    // answered for them, which a busy machine delays: type, then wait until
    // `arrived` says they have been handled.
    static bool typeInto(QWidget *widget, const QString &text, const std::function<bool()> &arrived)
    {
        QTest::keyClicks(widget, text);
        return QTest::qWaitFor(arrived, hangTimeoutMs);
    }

    static QAction *entryFor(QMenu *menu, const QString &kind)
    {
        const QList<QAction *> entries = menu->actions();
        for (QAction *entry : entries) {
            if (entry->data().toString() == kind)
                return entry;
        }
        return nullptr;
    }

    X11DesktopSession desktopSession;
    QTemporaryDir dir;
    ScriptedDialogResponder dialogs;
    std::unique_ptr<EditorTestManager> manager;
    NWProjectSharedPtr project;
    TiedProcess recorder;
    QString received;
};

TEST_F(MacroEditorX11, AMacroMadeInTheEditorClicksAndTypesIntoAnotherApplication)
{
    const QRect target = startRecordingWindow();
    ASSERT_TRUE(target.isValid()) << qPrintable(received);
    const QPoint clickAt = target.center();

    installMacroEditorWindows();
    manager->showMacroEditorWindow();
    auto *window = qobject_cast<QtMacroEditorWindow *>(manager->macroEditorWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Ui_QtMacroEditorWindow *ui = window->form();

    // A new macro in the project library, named in place.
    window->selectItemInLibraryBrowser(project->actionLibrary());
    QTest::mouseClick(ui->libraryAddActionButton, Qt::LeftButton);
    NWMacroAction *macro = window->currentMacroAction();
    ASSERT_NE(macro, nullptr);
    if (QWidget *rename = QApplication::focusWidget()) {
        QTest::keyClicks(rename, QStringLiteral("Greeting"));
        QTest::keyClick(rename, Qt::Key_Return);
    }
    QCoreApplication::processEvents();

    // A click on a screen position, typed into the click page.
    QMenu *addMenu = ui->buttonActionAddActionButton->menu();
    entryFor(addMenu, QStringLiteral("click"))->trigger();
    ASSERT_EQ(ui->actionOptionsStackedWidget->currentWidget(), ui->clickPage);
    ui->clickTargetComboBox->setCurrentIndex(1);
    emit ui->clickTargetComboBox->activated(1);
    for (const auto &field : {qMakePair(ui->clickPositionXLineEdit, clickAt.x()),
                              qMakePair(ui->clickPositionYLineEdit, clickAt.y())}) {
        field.first->setFocus();
        field.first->selectAll();
        const QString typed = QString::number(field.second);
        ASSERT_TRUE(typeInto(field.first, typed, [&] { return field.first->text() == typed; }));
        QTest::keyClick(field.first, Qt::Key_Return);
    }

    // Keystrokes entered in the keystroke dialog.
    entryFor(addMenu, QStringLiteral("performKeystroke"))->trigger();
    ASSERT_EQ(ui->actionOptionsStackedWidget->currentWidget(), ui->performKeystrokePage);
    // Entered as soon as the dialog shows, however long a busy machine takes.
    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&enter] {
        if (auto *dialog = qobject_cast<QKeystrokeEditorDialog *>(QApplication::activeModalWidget())) {
            enter.stop();
            dialog->setKeystrokes(QStringLiteral("h i Shift+1 "));
            dialog->accept();
        }
    });
    enter.start(20);
    QTest::mouseClick(ui->performKeystrokeSetButton, Qt::LeftButton);
    enter.stop();
    ASSERT_EQ(macro->actions().size(), 2);
    EXPECT_EQ(macro->actions().at(0)->name(), QStringLiteral("click"));
    EXPECT_EQ(macro->actions().at(1)->options()->getOption(QStringLiteral("keystroke")).toString(),
              QStringLiteral("h i Shift+1 "));
    EXPECT_EQ(ui->performKeystrokeTextEdit->toPlainText(), convertKeystrokeToDisplayKeystroke("h i Shift+1 "));
    window->setActionListSelectedRows({0});
    QTest::qWait(300);
    keep(window, QStringLiteral("macroeditor.png"));

    QTest::mouseClick(ui->configureMacroRunMacroButton, Qt::LeftButton);
    const QStringList press = waitForLine(QStringLiteral("press ")).split(QLatin1Char(' '));
    ASSERT_EQ(press.size(), 4) << qPrintable(received);
    EXPECT_EQ(QPoint(press.at(1).toInt(), press.at(2).toInt()), clickAt);
    EXPECT_EQ(waitForLine(QStringLiteral("key !")), QStringLiteral("key !")) << qPrintable(received);
    EXPECT_TRUE(received.contains(QStringLiteral("key h\nkey i\nkey !\n"))) << qPrintable(received);
}

// A macro run from the editor clicks a key of a GTK 4 application that the
// editor covers: the key's window is brought forward first, and the key is
// pressed, not whatever lies on top.
TEST_F(MacroEditorX11, AMacroClicksAKeyThatTheEditorCovers)
{
    DBusSession bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << qPrintable(error);
    GtkFixtureProcess calculator;
    ASSERT_TRUE(calculator.start(QStringLiteral("gtk4window.py"), {}, QStringLiteral("5"), &error)) << qPrintable(error);
    ASSERT_TRUE(calculator.moveTo(QPoint(700, 320)));
    const QRect key = calculator.geometry(QStringLiteral("5"));
    ASSERT_FALSE(key.isEmpty());
    NativeUIElement picked;
    picked.setToElementAtScreenPosition(key.center(), QString(), false, {}, true);
    ASSERT_FALSE(picked.isNull());
    auto *target = new UIElementCollection;
    target->setElements(UIElementList(QList<UIElement *>{new UIElement(picked)}));
    auto *click = new NWAction;
    click->setName(QStringLiteral("click"));
    click->options()->setOption(QStringLiteral("targetUIElement"), target);
    auto *macro = new NWMacroAction(QStringLiteral("Five"));
    macro->setActions(NWActionList({click}));
    project->actionLibrary()->addItem(macro);

    installMacroEditorWindows();
    manager->showMacroEditorWindow();
    auto *window = qobject_cast<QtMacroEditorWindow *>(manager->macroEditorWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->move(key.center() - QPoint(window->width() / 2, window->height() / 2));
    window->raise();
    window->activateWindow();
    window->refresh();
    window->selectItemInLibraryBrowser(macro);
    ASSERT_EQ(window->currentMacroAction(), macro);
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window calculatorFrame = topLevelOf(display, Window(calculator.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const Window shown = shownAt(display, key.center());
        return shown && shown != calculatorFrame;
    }, 10000)) << "the editor does not cover the key";

    // As patient as a busy machine needs.
    MacroTimings timings;
    timings.failureTimeout = 15000;
    setMacroTimings(timings);
    QList<int> ends;
    const auto connection = QObject::connect(MenuActionManager::get(), &MenuActionManager::macroActionFinished,
                                             [&](int, int status) { ends << status; });
    QTest::mouseClick(window->form()->configureMacroRunMacroButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 30000));
    QObject::disconnect(connection);
    setMacroTimings(MacroTimings());
    EXPECT_EQ(ends, QList<int>{1});
    ASSERT_TRUE(calculator.command(QStringLiteral("ping")));
    EXPECT_EQ(calculator.lines().filter(QStringLiteral("pressed ")), QStringList{QStringLiteral("pressed 5")});
    EXPECT_EQ(shownAt(display, key.center()), calculatorFrame) << "the calculator came forward";
    XCloseDisplay(display);
}

// The MIDI and message box pages as the user sees them, kept as pictures.
TEST_F(MacroEditorX11, TheMIDIAndMessageBoxPagesShowTheirOptions)
{
    NWMacroAction *macro = nullptr;
    QtMacroEditorWindow *window = showEditorWithNewMacro(QStringLiteral("Signals"), macro);
    ASSERT_NE(window, nullptr);
    Ui_QtMacroEditorWindow *ui = window->form();
    QMenu *addMenu = ui->buttonActionAddActionButton->menu();

    entryFor(addMenu, QStringLiteral("midiEvent"))->trigger();
    ASSERT_EQ(ui->actionOptionsStackedWidget->currentWidget(), ui->midiEventPage);
    emit ui->midiEventEventTypeComboBox->activated(1);
    EXPECT_FALSE(ui->midiEventControllerNumberComboBox->isHidden());
    EXPECT_TRUE(ui->midiEventNoteComboBox->isHidden());
    QTest::qWait(300);
    keep(window, QStringLiteral("midipage.png"));

    entryFor(addMenu, QStringLiteral("messageBox"))->trigger();
    ASSERT_EQ(ui->actionOptionsStackedWidget->currentWidget(), ui->messageBoxPage);
    ASSERT_EQ(macro->actions().size(), 2);
    NWActionOptions *options = macro->actions().at(1)->options();
    const auto optionIs = [&](const char *name, const QString &value) {
        return [=] { return options->getOption(QLatin1String(name)).toString() == value; };
    };
    ui->messageBoxTitleLineEdit->setFocus();
    EXPECT_TRUE(typeInto(ui->messageBoxTitleLineEdit, QStringLiteral("Backup"), optionIs("title", "Backup")));
    QTest::keyClick(ui->messageBoxTitleLineEdit, Qt::Key_Return);
    ui->messageBoxMessageTextEdit->setFocus();
    const QString text = QStringLiteral("The backup is about to start.");
    EXPECT_TRUE(typeInto(ui->messageBoxMessageTextEdit, text, optionIs("text", text)));
    ui->messageBoxOKAndCancelRadioButton->click();
    ui->messageBoxDontShowAgainCheckBox->click();
    EXPECT_EQ(options->getOption(QStringLiteral("title")).toString(), QStringLiteral("Backup"));
    EXPECT_EQ(options->getOption(QStringLiteral("text")).toString(), QStringLiteral("The backup is about to start."));
    EXPECT_EQ(options->getOption(QStringLiteral("buttons")).toInt(), 1);
    EXPECT_FALSE(ui->messageBoxIconButton->icon().isNull());
    QTest::qWait(300);
    keep(window, QStringLiteral("messageboxpage.png"));
}

// Under X11 the script and workflow pages ask for a file that runs itself,
// and their file dialogs list every file.
TEST_F(MacroEditorX11, TheScriptPagesAskForFilesThatRunThemselves)
{
    NWMacroAction *macro = nullptr;
    QtMacroEditorWindow *window = showEditorWithNewMacro(QStringLiteral("Scripts"), macro);
    ASSERT_NE(window, nullptr);
    Ui_QtMacroEditorWindow *ui = window->form();
    QMenu *addMenu = ui->buttonActionAddActionButton->menu();
    struct Case
    {
        const char *kind;
        QWidget *page;
        QLineEdit *field;
        QCheckBox *wait;
        QPushButton *browse;
        const char *entry;
        const char *caption;
        const char *filter;
        const char *fileStep;
        const char *waitStep;
    };
    const Case cases[] = {
        {"runAppleScript", ui->runAppleScriptPage, ui->runAppleScriptLineEdit, ui->runAppleScriptWaitCheckBox,
         ui->runAppleScriptBrowseButton, "Run Script File", "Select a script file", "Scripts and programs (*)",
         "Edit Script File", "Edit Wait For Script File"},
        {"runAutomatorWorkflow", ui->runAutomatorWorkflowPage, ui->runAutomatorWorkflowLineEdit,
         ui->runAutomatorWorkflowWaitCheckBox, ui->runAutomatorWorkflowBrowseButton, "Run Workflow File",
         "Select a workflow file", "Workflows, scripts and programs (*)", "Edit Workflow File",
         "Edit Wait For Workflow File"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        QAction *entry = entryFor(addMenu, QLatin1String(c.kind));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), QLatin1String(c.entry));
        entry->trigger();
        ASSERT_EQ(ui->actionOptionsStackedWidget->currentWidget(), c.page);
        EXPECT_TRUE(c.field->toolTip().contains(QLatin1String("(#!) names the program that runs it")))
            << qPrintable(c.field->toolTip());
        EXPECT_FALSE(c.field->toolTip().contains(QLatin1String("Apple")));
        c.browse->click();
        EXPECT_EQ(dialogs.last().title, QLatin1String(c.caption));
        EXPECT_EQ(dialogs.last().fileFilter, QLatin1String(c.filter));
        // The undo steps name the file as the page does.
        c.field->setFocus();
        EXPECT_TRUE(typeInto(c.field, QStringLiteral("/usr/local/bin/backup"), [&] {
            return window->actionManager()->nextUndoLabel() == QLatin1String(c.fileStep);
        }));
        EXPECT_EQ(window->actionManager()->nextUndoLabel(), QLatin1String(c.fileStep));
        c.wait->click();
        EXPECT_EQ(window->actionManager()->nextUndoLabel(), QLatin1String(c.waitStep));
    }
    QTest::qWait(300);
    keep(window, QStringLiteral("workflowpage.png"));
}

} // namespace
