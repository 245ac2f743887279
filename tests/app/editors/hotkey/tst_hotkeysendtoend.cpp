// A hot key added in the editor runs its macro at once, without a restart:
// on the simulated desktop when its hot key is pressed, and on a real X
// server when XTest types it. The editor's picture is kept in
// $QUINTARO_TEST_ARTIFACTS to be looked at; it is not compared.

#include "hotkeyeditorfixture.h"

#include "eventloopwait.h"
#include "hotkeyactionmanager.h"
#include "keystrokeinjector.h"
#include "menuactionmanager.h"
#include "preferencesreset.h"
#include "qkeystrokelineedit.h"
#include "x11desktop.h"
#include "x11desktopsession.h"
#include "xserver.h"

#include <QFile>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

// A macro that leaves a mark on disk: a shell command touching a file.
NWAction *touching(const QString &path)
{
    auto *action = new NWAction;
    action->setName(QStringLiteral("executeShellCommand"));
    action->options()->setOption(QStringLiteral("shellCommand"), QStringLiteral("touch '%1'").arg(path));
    return action;
}

// The user adds a hot key for the macro in the editor and records Cmd+K
// in its field by typing it.
NWHotkeyAction *addHotkeyInEditor(QtHotkeyEditorWindow *window, NWMacroAction *macro,
                                  const std::function<void()> &typeCmdK)
{
    window->form()->addHotkeyButton->click();
    const NWProjectSharedPtr project = window->currentProject();
    if (!project || project->hotkeys().isEmpty())
        return nullptr;
    NWHotkeyAction *hotkey = project->hotkeys().last();
    window->onMacroDroppedOnRow(macro, project->hotkeys().size() - 1);
    auto *field = qobject_cast<QKeystrokeLineEdit *>(window->keystrokeLineEditForHotkey(hotkey));
    if (!field)
        return nullptr;
    QApplication::setActiveWindow(window);
    field->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    typeCmdK();
    // The keys come through the event loop, later on a busy machine.
    (void)QTest::qWaitFor([&] { return !hotkey->keystroke().isEmpty(); }, hangTimeoutMs);
    window->form()->hotkeyTableWidget->setFocus();
    QCoreApplication::processEvents();
    return hotkey;
}

void keep(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QRect frame = window->frameGeometry();
    const QPixmap picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}

using HotkeysEndToEnd = HotkeyEditorTest;

TEST_F(HotkeysEndToEnd, AHotkeyAddedInTheEditorRunsItsMacroWhenPressed)
{
    HotkeyActionManager::get();
    MenuActionManager::get()->initialize();
    const QString mark = dir.filePath(QStringLiteral("ran"));
    NWMacroAction *macro = addMacro(project, QStringLiteral("Mark"), {touching(mark)});
    makeWindow();
    KeystrokeInjector keyboard(*desktop);
    NWHotkeyAction *hotkey =
        addHotkeyInEditor(window.get(), macro, [&] { keyboard.type(40, Qt::ControlModifier); });
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(hotkey->keystroke(), nativeKeyCodeAndModifiersToCanonicalRepresentation(40, Qt::ControlModifier));
    EXPECT_EQ(lastStep(), QStringLiteral("Edit Hotkey"));

    ASSERT_TRUE(desktop->pressHotKey(40, 0x0100)) << "the hot key is held system-wide at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, hangTimeoutMs));

    // Undoing the keystroke lets the hot key go.
    window->undo();
    EXPECT_FALSE(desktop->pressHotKey(40, 0x0100));
}

class HotkeyEditorX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        QString error;
        ASSERT_TRUE(desktopSession.start(&error)) << qPrintable(error);
        resetAppPreferences();
        manager = std::make_unique<HotkeyTestManager>();
        const QString path = dir.filePath(QStringLiteral("Studio.qnproj"));
        ASSERT_EQ(NWProject(path).save(), NoError);
        project = manager->openProject(path, true);
        ASSERT_TRUE(project);
        HotkeyActionManager::get();
        MenuActionManager::get()->initialize();
    }

    void TearDown() override
    {
        QtHotkeyEditorWindow::deleteHotkeyEditor();
        project.reset();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desktopSession.stop();
    }

    // The user's own keys, from another client of the server.
    static void userTypesCmdK()
    {
        Display *display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const unsigned control = XKeysymToKeycode(display, XK_Control_L);
        const unsigned k = unsigned(X11Desktop::x11KeyCodeForNativeKeyCode(40));
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, k, True, CurrentTime);
        XTestFakeKeyEvent(display, k, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }

    QTemporaryDir dir;
    ScriptedDialogResponder dialogs;
    X11DesktopSession desktopSession;
    std::unique_ptr<HotkeyTestManager> manager;
    NWProjectSharedPtr project;
};

TEST_F(HotkeyEditorX11, AHotkeyAddedInTheEditorRunsItsMacroWhenTyped)
{
    const QString mark = dir.filePath(QStringLiteral("ran"));
    auto *macro = new NWMacroAction(QStringLiteral("Mark"));
    macro->setActions(NWActionList({touching(mark)}));
    project->actionLibrary()->addItem(macro);
    auto *other = new NWMacroAction(QStringLiteral("Another"));
    project->actionLibrary()->addItem(other);

    QtHotkeyEditorWindow::showHotkeyEditor();
    QtHotkeyEditorWindow *window = QtHotkeyEditorWindow::get();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->newHotkeyWithMacro(other);
    NWHotkeyAction *hotkey = addHotkeyInEditor(window, macro, [] { userTypesCmdK(); });
    ASSERT_NE(hotkey, nullptr);
    ASSERT_EQ(hotkey->keystroke(), nativeKeyCodeAndModifiersToCanonicalRepresentation(40, Qt::ControlModifier));
    // Typed until the hotkey runs: its grab takes the key once the field has
    // let the keyboard go.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            userTypesCmdK();
            return QTest::qWaitFor([&] { return QFile::exists(mark); }, 1000);
        },
        60000));
    window->setHotkeyListSelectedHotkeys(NWHotkeyActionList({hotkey}));
    EXPECT_TRUE(window->form()->hotkeyTableWidget->isVisible());
    QTest::qWait(200);
    keep(window, QStringLiteral("hotkeyeditor.png"));
}

} // namespace
