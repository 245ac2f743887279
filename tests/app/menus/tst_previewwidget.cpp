/*
 * Drives the interactive menu preview with synthetic mouse and drag events and checks which
 * signals it emits and which inner widget it shows. The fixture owns a shown 400 x 400 preview and
 * installs a reader that names dragSource as the origin of each drag, so a test changes the origin
 * by assigning that pointer. Events are sent straight to the preview, with positions in its own
 * coordinates; pointOf() finds such positions by probing the inner widget's hit test. The source
 * reader and the macro decoder are static hooks, so they would outlive a test if TearDown() did
 * not clear them.
 */
#include "menufixture.h"

#include "nwmacroaction.h"
#include "qmenuinteractivewidget.h"

#include <QMimeData>
#include <QSignalSpy>

namespace {

class PreviewWidget : public MenuWindowTest
{
protected:
    void SetUp() override
    {
        MenuWindowTest::SetUp();
        menu = addMenu(QStringLiteral("Edited"), 0, 8, 1);
        preview = std::make_unique<QMenuInteractiveWidget>(menu, nullptr);
        preview->setDrawStyle(QMenuWidget::PreviewDrawStyle);
        preview->resize(400, 400);
        preview->show();
        // The offscreen platform runs no drags, so no event knows its source.
        dragSource = preview.get();
        QMenuInteractiveWidget::setDragSourceReader([this](const QDropEvent *) { return dragSource; });
        QCoreApplication::processEvents();
    }

    // The hooks go first, because the source reader captures this fixture and a macro decoder may
    // capture a test's locals. The preview is destroyed before the base class cleans up.
    void TearDown() override
    {
        QMenuInteractiveWidget::setMacroDecoder(nullptr);
        QMenuInteractiveWidget::setDragSourceReader(nullptr);
        preview.reset();
        MenuWindowTest::TearDown();
    }

    // A point inside the button, in the preview's coordinates.
    QPoint pointOf(int index) const
    {
        // Probes a grid of 4 pixels row by row and returns the first hit, so the point lies near
        // the button's top edge and not in its middle. A button that no grid point hits gives (-1,
        // -1), which callers can assert against.
        QMenuWidget *inner = preview->menuWidget();
        for (int y = 0; y < inner->height(); y += 4)
            for (int x = 0; x < inner->width(); x += 4)
                if (inner->buttonIndexAtPoint(QPoint(x, y)) == index)
                    return inner->mapTo(preview.get(), QPoint(x, y));
        return QPoint(-1, -1);
    }

    // Drag events go to the widget that accepted the drag's entry.
    void enter(const QMimeData *data, const QPoint &at, Qt::DropActions actions)
    {
        QDragEnterEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview.get(), &event);
    }

    // Plays the entry and then the drop. If the entry is refused, the drop reaches no widget and
    // the event keeps the ignored state it was created with, so the result is false.
    bool drop(const QMimeData *data, const QPoint &at, Qt::DropAction action)
    {
        enter(data, at, action);
        // The only possible action is the proposed one.
        QDropEvent event(at, action, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview.get(), &event);
        return event.isAccepted();
    }

    // The index travels as decimal text, 3 as "3". A temporary passed on with get() lives until
    // the end of the full expression, which covers the synchronous drop().
    static std::unique_ptr<QMimeData> buttonData(int index)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QLatin1String(QMenuInteractiveWidget::buttonIndexMimeType), QByteArray::number(index));
        return data;
    }

    NWMenu *menu = nullptr;
    std::unique_ptr<QMenuInteractiveWidget> preview;
    // Read when an event is handled, so a new value applies from the next event on.
    QObject *dragSource = nullptr;
};

} // namespace

TEST_F(PreviewWidget, KeepsItsInnerWidgetUntilTheShapeChangesKind)
{
    QMenuWidget *radial = preview->menuWidget();
    ASSERT_NE(qobject_cast<QRadialMenuWidget *>(radial), nullptr);
    // Shape 2 is still radial, so the same object has to survive the update; the rectangular shape
    // needs a widget of another class.
    menu->setMenuShape(2);
    preview->updateMenuWidget();
    EXPECT_EQ(preview->menuWidget(), radial);
    menu->setMenuShape(NWMenu::RectangularShape);
    preview->updateMenuWidget();
    EXPECT_NE(qobject_cast<QRectangularMenuWidget *>(preview->menuWidget()), nullptr);
    // The replacement has to take over the style that SetUp() gave the preview.
    EXPECT_EQ(preview->menuWidget()->drawStyle(), QMenuWidget::PreviewDrawStyle);
    preview->setMenuData(nullptr);
    EXPECT_EQ(preview->menuWidget(), nullptr);
}

TEST_F(PreviewWidget, PressesReportTheButtonAndDropsMoveOrCopyIt)
{
    QSignalSpy pressed(preview.get(), &QMenuInteractiveWidget::buttonPressed);
    const QPoint third = pointOf(3);
    ASSERT_NE(third, QPoint(-1, -1));
    QTest::mousePress(preview.get(), Qt::LeftButton, Qt::NoModifier, third);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.first().first().toInt(), 3);
    QTest::mouseRelease(preview.get(), Qt::LeftButton, Qt::NoModifier, third);

    QSignalSpy moved(preview.get(), &QMenuInteractiveWidget::buttonMoved);
    QSignalSpy copied(preview.get(), &QMenuInteractiveWidget::buttonCopied);
    const QPoint fifth = pointOf(5);
    // Of these five drops two count: the move and the copy from 3 to 5. The other three must emit
    // nothing, so each spy ends with one entry that holds source and target in that order.
    drop(buttonData(3).get(), fifth, Qt::MoveAction);
    drop(buttonData(3).get(), fifth, Qt::CopyAction);
    drop(buttonData(5).get(), fifth, Qt::MoveAction);   // onto itself
    drop(buttonData(3).get(), QPoint(200, 200), Qt::MoveAction);  // the centre
    drop(buttonData(99).get(), fifth, Qt::MoveAction);  // no such button
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first(), (QList<QVariant>{3, 5}));
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.first(), (QList<QVariant>{3, 5}));

    // Read-only still reports presses and takes drops.
    preview->setReadOnly(true);
    QTest::mousePress(preview.get(), Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(pressed.size(), 2);
    drop(buttonData(3).get(), fifth, Qt::MoveAction);
    EXPECT_EQ(moved.size(), 2);
}

TEST_F(PreviewWidget, AButtonDraggedFromAnotherMenuIsRefused)
{
    // Made with the same arguments as the fixture's menu apart from the name, so the origin is
    // what tells the two drags apart.
    QMenuInteractiveWidget other(addMenu(QStringLiteral("Other"), 0, 8, 1), nullptr);
    dragSource = &other;
    QSignalSpy moved(preview.get(), &QMenuInteractiveWidget::buttonMoved);
    QSignalSpy copied(preview.get(), &QMenuInteractiveWidget::buttonCopied);
    const QPoint fifth = pointOf(5);
    const auto data = buttonData(3);
    // Built by hand because enter() does not return whether its event was accepted.
    QDragEnterEvent entry(fifth, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview.get(), &entry);
    EXPECT_FALSE(entry.isAccepted());
    EXPECT_FALSE(drop(data.get(), fifth, Qt::MoveAction));
    EXPECT_FALSE(drop(data.get(), fifth, Qt::CopyAction));
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(copied.isEmpty());

    // The same data at the same point now succeeds, which shows that the refusals above came from
    // the origin alone.
    dragSource = preview.get();
    EXPECT_TRUE(drop(data.get(), fifth, Qt::MoveAction));
    EXPECT_EQ(moved.size(), 1);
}

TEST_F(PreviewWidget, ALibraryMacroDroppedOnTheCentreIsReportedThere)
{
    NWMacroAction macro(QStringLiteral("Dropped"));
    QMenuInteractiveWidget::setMacroDecoder([&macro](const QMimeData *data) {
        return data->hasFormat(QStringLiteral("application/x-test-macro")) ? &macro : nullptr;
    });
    QSignalSpy dropped(preview.get(), &QMenuInteractiveWidget::macroDropped);
    auto *data = new QMimeData;
    data->setData(QStringLiteral("application/x-test-macro"), "1");
    const QPoint centre = preview->menuWidget()->mapTo(preview.get(), preview->menuWidget()->rect().center());
    ASSERT_EQ(preview->menuWidget()->buttonIndexAtPoint(preview->menuWidget()->rect().center()), -2);
    // The preview must accept this entry before the move below can reach it; drop() later sends an
    // entry of its own.
    enter(data, centre, Qt::CopyAction);
    QDragMoveEvent move(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview.get(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(preview->menuWidget()->highlightedButtonIndex(), -2);
    drop(data, centre, Qt::CopyAction);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.first().at(1).toInt(), -2);
    // The move set the highlight to the centre, -2; the drop has to take it back to -1, no button.
    EXPECT_EQ(preview->menuWidget()->highlightedButtonIndex(), -1);
    delete data;
}
