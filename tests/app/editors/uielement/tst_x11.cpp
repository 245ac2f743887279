// The advanced UI-element editor on a real X server with a highlighter
// framing the overall match on screen (the elements come from the simulated
// desktop's Notes application; the editor and the highlighter are real
// windows). The picture is kept in $QUINTARO_TEST_ARTIFACTS to be looked at;
// it is not compared with a golden image.

#include "uielementeditorfixture.h"
#include "eventloopwait.h"

#include "qtadjustedpushbutton.h"
#include "qtuielementeditor.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

class UIElementEditorX11 : public UIElementEditorsTest
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
        UIElementEditorsTest::SetUp();
    }
};

TEST_F(UIElementEditorX11, TheEditorShowsWithAHighlighterOverTheMatch)
{
    UIElementCollection *collection = storeTarget({NotesPoints::okButton, NotesPoints::fileName});
    QtUIElementEditor editor(collection, QString(), QStringLiteral("Set UI Element"),
                             QStringLiteral("Editing UI element target for command:"), QString(),
                             QStringLiteral("Set Offset"), QString(), true, true, true, nullptr);
    editor.move(760, 120);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.selectUIElement(collection->elements().first());
    editor.setIndexOfSelectedUIElementInHierarchy(collection->elements().first()->hierarchySize() - 1);
    editor.form()->highlightButton->click();
    ASSERT_TRUE(editor.form()->highlightButton->isChecked());
    QWidget *highlight = editor.currentHighlight();
    ASSERT_NE(highlight, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return highlight->isVisible(); }, hangTimeoutMs)) << "the match is framed";
    // The frame encloses the OK button of the Notes dialog.
    EXPECT_TRUE(highlight->geometry().contains(QRect(590, 400, 90, 28)));
    QTest::qWait(200);

    const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1820, 900);
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("uielementeditor.png"))));
    }
    editor.done(QDialog::Accepted);
    EXPECT_EQ(editor.currentHighlight(), nullptr);
}

} // namespace
