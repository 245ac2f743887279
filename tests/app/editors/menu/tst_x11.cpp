// The menu editor beside the open menu on a real X server (run under Xvfb by
// the app_editors_menu_x11 test): the screen is grabbed into
// $QUINTARO_TEST_ARTIFACTS after a change of the menu's shape and after its
// undo, to be looked at.

#include "menueditorfixture.h"

#include "qmenuwindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

class MenuEditorX11 : public MenuEditorFixture
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        MenuEditorFixture::SetUp();
    }

    static void keepScreen(const QString &name)
    {
        QTest::qWait(300);
        const QPixmap grab = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(grab.isNull());
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        EXPECT_TRUE(grab.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }
};

TEST_F(MenuEditorX11, EditorBesideTheOpenMenu)
{
    openWithEditor({QStringLiteral("Main")});
    editor->move(40, 60);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    current()->menuItems().at(0)->setLabel(QStringLiteral("Copy"));
    current()->menuItems().at(1)->setLabel(QStringLiteral("Paste"));

    // A grid of three by two, open on the screen's right half.
    ui->menuShapeComboBox->setCurrentIndex(ui->menuShapeComboBox->findData(NWMenu::RectangularShape, Qt::UserRole + 1));
    emit ui->menuShapeComboBox->activated(ui->menuShapeComboBox->currentIndex());
    ui->menuShapeColumnsSpinBox->setFocus();
    QApplication::setActiveWindow(editor.get());
    ui->menuShapeColumnsSpinBox->stepUp();
    QCursor::setPos(1500, 500);
    manager->activeProject()->openMenu(QStringLiteral("Main"), true, true, nullptr);
    QMenuWindow *window = windowOf(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(editor->geometry().intersects(window->geometry()));
    keepScreen(QStringLiteral("menu-editor-rectangular"));

    // Undo twice: the open menu is a circle again.
    editor->undo();
    editor->undo();
    manager->activeProject()->openMenu(QStringLiteral("Main"), true, true, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowOf(QStringLiteral("Main"))));
    keepScreen(QStringLiteral("menu-editor-radial-after-undo"));
}

} // namespace
