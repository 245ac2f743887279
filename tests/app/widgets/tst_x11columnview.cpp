// A column view of a three-level library on a real X server (run under Xvfb
// by the app_widgets_x11 test). The picture is kept in
// $QUINTARO_TEST_ARTIFACTS to be looked at; it is not compared with a golden
// image.
#include "fakemacroeditor.h"
#include "librarylookup.h"
#include "nwmacroaction.h"
#include "projectsmanager.h"
#include "qmacroactionlibrarymodel.h"
#include "qtcolumnview.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class X11Widgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Run by the test's X11 run under Xvfb; anywhere else it fails, never skips.
        ASSERT_TRUE(QGuiApplication::platformName() == QLatin1String("xcb")) << "needs an X server";
    }

    // Saves the picture beside the test's other artefacts.
    static void keep(const QImage &image, const QString &name)
    {
        const QString folder = qEnvironmentVariable("QUINTARO_TEST_ARTIFACTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
    }
};

} // namespace

TEST_F(X11Widgets, ColumnViewOfAThreeLevelLibrary)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ProjectsManager projects;
    FakeMacroEditor editor;
    const NWProjectSharedPtr project = projects.open(QStringLiteral("Studio"));
    NWActionDirectory *library = projectActionLibrary(project.data());
    NWActionDirectory *windows = library->recursivelyGetSubdirectoryCreatingIfNecessary({"Tools", "Windows"});
    library->recursivelyGetSubdirectoryCreatingIfNecessary({"Editing"});
    library->recursivelyGetSubdirectoryCreatingIfNecessary({"Tools", "Mail"});
    for (const char *name : {"Tile Left", "Tile Right", "Maximise", "Step 2", "Step 10"})
        windows->addAction(new NWMacroAction(QString::fromLatin1(name), windows));
    auto *tileLeft = qobject_cast<NWMacroAction *>(windows->itemWithName(QStringLiteral("Tile Left")));
    tileLeft->setInfo(QStringLiteral("Moves the front window to the left half of its screen."));

    QMacroActionLibraryModel model(&editor, nullptr);
    model.setProjectActionsTopLevelDirectory(library);
    QtColumnView view;
    view.setDescriptionFunction([&model](const QModelIndex &index) -> QWidget * {
        NWMacroAction *macro = model.actionForModelIndex(index);
        if (!macro)
            return nullptr;
        auto *label = new QLabel(QStringLiteral("<b>%1</b><p>%2</p>").arg(macro->name(), macro->info()));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setMargin(8);
        return label;
    });
    view.setModel(&model);
    view.setGeometry(40, 40, 1200, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setSelection({model.indexCorrespondingToItem(tileLeft)}, QtColumnView::kEnsureAllColumnsVisible);
    QTest::qWait(200);

    // Top level, project library, Tools, Windows, then the description.
    ASSERT_EQ(view.columnWidgets().size(), 5);
    EXPECT_EQ(view.itemColumnWidgets().size(), 4);
    const QImage picture = view.grab().toImage();
    keep(picture, QStringLiteral("columnview-three-level-library.png"));
    // Each list column shows its selected row in the highlight colour.
    const QColor highlight = view.palette().color(QPalette::Highlight);
    for (QListView *column : view.itemColumnWidgets()) {
        SCOPED_TRACE(column->x());
        const QModelIndexList selected = column->selectionModel()->selectedIndexes();
        ASSERT_EQ(selected.size(), 1);
        const QRect row = column->visualRect(selected.first());
        const QPoint probe = column->viewport()->mapTo(&view, QPoint(row.right() - 4, row.center().y()));
        const QColor seen = picture.pixelColor(probe * picture.devicePixelRatio());
        EXPECT_LE(std::abs(seen.hue() - highlight.hue()), 20) << seen.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}
