// The menu's colours and the selected button's look over a real project:
// colour dialogs that preview live and record one step, the check boxes that
// define a colour, the layout of the colour rows by shape, and the image
// browser.

#include "menueditorfixture.h"

#include "nwmenucolor.h"
#include "qtimagebrowserdialog.h"

#include <QListWidget>
#include <QPainter>

namespace {

using MenuAppearance = MenuEditorFixture;

} // namespace

// whenDialogShows must be armed before the click: its zero timer fires inside the dialog's own
// event loop, and click() returns only after the lambda has closed the dialog. Arming it
// afterwards would leave the dialog waiting for an answer.
TEST_F(MenuAppearance, ColourDialogPreviewsLiveAndRecordsOneStepOnlyWhenAccepted)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    const QColor before = main->primaryColor();
    QList<QColor> seenWhileOpen;
    whenDialogShows<QColorDialog>([&](QColorDialog *dialog) {
        for (const QColor &color : {QColor(Qt::red), QColor(Qt::blue)}) {
            dialog->setCurrentColor(color);
            // Read straight after each change, with no events processed in between, so the preview
            // has to reach the menu synchronously. The values are compared after the dialog
            // closes.
            seenWhileOpen << main->primaryColor();
        }
        // The menu already holds blue here, yet nothing may be recorded until the dialog is
        // accepted.
        EXPECT_TRUE(history()->isUndoQueueEmpty());
        dialog->accept();
    });
    ui->menuColorOuterRingButton->click();
    // Has to come before the undo and redo below: redo can bring blue back only if the history has
    // taken the state after the step.
    settle();
    EXPECT_EQ(seenWhileOpen, (QList<QColor>{Qt::red, Qt::blue}));
    EXPECT_EQ(main->primaryColor(), QColor(Qt::blue));
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Outer Colour"));

    editor->undo();
    EXPECT_EQ(main->primaryColor(), before);
    // Undo must refresh the form as well as the model, so the swatch is checked separately from
    // the menu.
    EXPECT_EQ(ui->menuColorOuterRingButton->color(), before);
    editor->redo();
    EXPECT_EQ(main->primaryColor(), QColor(Qt::blue));

    // Cancelled: the colour from before the dialog, and no step.
    const QColor divider = main->dividerColor();
    answerColorDialog({Qt::green, Qt::yellow}, false);
    ui->menuColorDividerButton->click();
    EXPECT_EQ(main->dividerColor(), divider);
    // The one step is the accepted outer colour, put back in the queue by the redo; a step
    // recorded by the cancelled dialog would make it two.
    EXPECT_EQ(history()->undoQueueSize(), 1);
}

// A colour dialog edits what was shown when it opened: when a request makes
// another project active while it shows, the live colours and the step stay
// with the first project's menu, and cancelling puts its colour back; when
// that project closes, nothing reaches the other one.
TEST_F(MenuAppearance, ColourDialogStaysWithItsMenuWhileAnotherProjectBecomesActive)
{
    const NWProjectSharedPtr other = open(QStringLiteral("Other"), ProjectContents({QStringLiteral("Else")}));
    // Held weakly because closeWhileADialogShows expects the project to be gone after closing; a
    // strong reference kept by the test would keep it alive. The toStrongRef() calls below make
    // temporaries that end with their statement.
    NWProjectWeakPtr studio = openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    const QColor elsewhere = other->menus().value(QStringLiteral("Else"))->primaryColor();
    const QColor before = main->primaryColor();
    const QByteArray otherBefore = contentOf(other);
    // Cancelling goes first so that both passes start from the same colour. The other way round,
    // the cancelled pass would return to the accepted blue rather than to `before`, and the check
    // after the dialog would fail.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "cancelled");
        // The lambda leaves the other project active, so the second pass has to switch back before
        // it clicks the swatch.
        manager->setActiveProject(studio.toStrongRef());
        whenDialogShows<QColorDialog>([&](QColorDialog *dialog) {
            dialog->setCurrentColor(Qt::red);
            manager->setActiveProject(other);
            dialog->setCurrentColor(Qt::blue);
            // Uses the pointer taken before the switch, since current() follows the editor and
            // need not give this menu once the other project is active.
            EXPECT_EQ(main->primaryColor(), QColor(Qt::blue));
            if (accepted)
                dialog->accept();
            else
                dialog->reject();
        });
        ui->menuColorOuterRingButton->click();
        settle();
        EXPECT_EQ(main->primaryColor(), accepted ? QColor(Qt::blue) : before);
        EXPECT_EQ(contentOf(other), otherBefore);
        EXPECT_TRUE(historyOf(other)->isUndoQueueEmpty());
        // The swatch shows the active project's menu again.
        EXPECT_EQ(ui->menuColorOuterRingButton->color(), elsewhere);
    }
    // One step for two passes: the cancelled one added nothing and the accepted one went to the
    // first project's history although the other was active by then.
    EXPECT_EQ(historyOf(studio.toStrongRef())->undoQueueSize(), 1);
    EXPECT_EQ(historyOf(studio.toStrongRef())->nextUndoLabel(), QStringLiteral("Edit Outer Colour"));
    manager->setActiveProject(studio.toStrongRef());
    editor->undo();
    EXPECT_EQ(main->primaryColor(), before);

    editor->setSelectedButton(1);
    // Defines the button's colour first. Its swatch is disabled while no colour is defined, and
    // click() on a disabled button does nothing, so no dialog would open.
    ui->buttonAppearanceColorCheckBox->click();
    whenDialogShows<QColorDialog>([&](QColorDialog *dialog) {
        dialog->setCurrentColor(Qt::red);
        // Raw pointers taken from this project, such as `main`, must not be used from here on. The
        // two calls that follow give the dialog a further colour and an acceptance with their
        // target gone, so the checks below look only at the other project.
        closeWhileADialogShows(studio);
        dialog->setCurrentColor(Qt::blue);
        dialog->accept();
    });
    ui->buttonAppearanceColorButton->click();
    settle();
    EXPECT_EQ(contentOf(other), otherBefore);
    EXPECT_TRUE(historyOf(other)->isUndoQueueEmpty());
}

// The colour and its defined flag change independently: the check box switches the flag and leaves
// the colour, while the dialog changes the colour and leaves the flag.
TEST_F(MenuAppearance, DefinedColoursKeepTheirColourAndFlagThroughDialogAndUndo)
{
    openWithEditor({QStringLiteral("Main")});
    NWMenu *main = current();
    NWMenuColor submenu;
    submenu.set(QColor(10, 20, 30), true);
    // Set directly on the model, which the form does not learn of by itself here, hence the
    // refresh before the check box is read.
    main->setSubmenuButtonColor(submenu);
    editor->refreshSettings();
    ASSERT_TRUE(ui->menuColorSubmenuCheckBox->isChecked());

    // Unchecked: the swatch is disabled and the colour stays.
    ui->menuColorSubmenuCheckBox->click();
    settle();
    EXPECT_FALSE(main->submenuButtonColor().isDefined());
    EXPECT_EQ(main->submenuButtonColor().color, QColor(10, 20, 30));
    EXPECT_FALSE(ui->menuColorSubmenuButton->isEnabled());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Toggle Submenu Colour"));
    ui->menuColorSubmenuCheckBox->click();
    settle();
    EXPECT_TRUE(main->submenuButtonColor().isDefined());
    EXPECT_TRUE(ui->menuColorSubmenuButton->isEnabled());

    answerColorDialog({QColor(200, 0, 0)}, true);
    ui->menuColorSubmenuButton->click();
    settle();
    EXPECT_EQ(main->submenuButtonColor().color, QColor(200, 0, 0));
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Submenu Colour"));
    editor->undo();
    EXPECT_EQ(main->submenuButtonColor().color, QColor(10, 20, 30));
    // Undo takes back the dialog's step alone; the earlier toggle that defined the colour again
    // still stands.
    EXPECT_TRUE(main->submenuButtonColor().isDefined());
}

TEST_F(MenuAppearance, ColourRowsFollowTheShapeAndRings)
{
    openWithEditor({QStringLiteral("Main")});
    // The check box carries its row's label in a dynamic property. value() gives null when the
    // property is missing, so this works only for boxes that have it set.
    const auto labelOf = [](QCheckBox *box) { return box->property("label").value<QLabel *>(); };
    struct Case
    {
        const char *name;
        int shape;
        int rings;
        const char *outer;
        const char *inner; // null: the inner row is hidden
        bool centre;
    };
    // The order makes rows change both ways: the inner row appears on going from one ring to two,
    // and the centre row disappears on going to the grid.
    const Case cases[] = {
        {"one ring", 0, 1, "Colour:", nullptr, true},
        {"two rings", 0, 2, "Outer colour:", "Inner colour:", true},
        {"grid", NWMenu::RectangularShape, 1, "Primary colour:", "Secondary colour:", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        activate(ui->menuShapeComboBox, shapeIndex(ui, c.shape));
        // The ring box counts from zero, so two rings are index 1. The grid takes no ring choice,
        // and its `rings` value goes unused.
        if (c.shape != NWMenu::RectangularShape)
            activate(ui->menuShapeRingsComboBox, c.rings - 1);
        EXPECT_EQ(ui->menuColorOuterRingLabel->text(), QString::fromLatin1(c.outer));
        // isHidden() rather than isVisible(): the editor is never shown in this test, so
        // isVisible() would be false for every row.
        EXPECT_EQ(ui->menuColorInnerRingButton->isHidden(), c.inner == nullptr);
        EXPECT_EQ(labelOf(ui->menuColorInnerRingSelectedCheckBox)->isHidden(), c.inner == nullptr);
        if (c.inner) {
            EXPECT_EQ(ui->menuColorInnerRingLabel->text(), QString::fromLatin1(c.inner));
        }
        EXPECT_EQ(ui->menuColorCenterButton->isHidden(), !c.centre);
        EXPECT_EQ(labelOf(ui->menuColorCenterCheckBox)->isHidden(), !c.centre);
    }
}

// The two keystrokes must merge into one step, recorded once the focus leaves the spin box. Focus
// needs a shown and active window, which is why this test shows the editor.
TEST_F(MenuAppearance, TypingTheTextSizeIsOneStep)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    const int before = current()->textSize();
    // The spin box's tab page has to be the current one before setFocus(), as a widget on a hidden
    // page cannot take the focus.
    ui->menuSettingsTabWidget->setCurrentIndex(2);
    ui->menuColorTextSizeSpinBox->setFocus();
    // Selects the old number so that the keys replace it instead of being inserted into it.
    ui->menuColorTextSizeSpinBox->selectAll();
    QTest::keyClicks(ui->menuColorTextSizeSpinBox, QStringLiteral("18"));
    ui->menuInfoTextEdit->setFocus();
    settle();
    EXPECT_EQ(current()->textSize(), 18);
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Menu Text Size"));
    editor->undo();
    EXPECT_EQ(current()->textSize(), before);
}

TEST_F(MenuAppearance, ButtonColourOverridesTheMenusAndUndoesAsOne)
{
    openWithEditor({QStringLiteral("Main")});
    editor->setSelectedButton(1);
    NWMenuItem *button = current()->menuItems().at(1);
    // The colour the preview draws while the button defines none of its own, kept to show at the
    // end that undo brings it back.
    const QColor menus = ui->menuPreviewWidget->getButtonColor(1, false);
    ASSERT_FALSE(button->backgroundColor().isDefined());
    EXPECT_TRUE(ui->buttonAppearanceColorCheckBox->isEnabled());
    EXPECT_FALSE(ui->buttonAppearanceColorButton->isEnabled());

    ui->buttonAppearanceColorCheckBox->click();
    settle();
    EXPECT_TRUE(button->backgroundColor().isDefined());
    EXPECT_TRUE(ui->buttonAppearanceColorButton->isEnabled());
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Toggle Button Colour"));

    answerColorDialog({QColor(0, 128, 255)}, true);
    ui->buttonAppearanceColorButton->click();
    settle();
    EXPECT_EQ(button->backgroundColor().color, QColor(0, 128, 255));
    EXPECT_EQ(ui->menuPreviewWidget->getButtonColor(1, false), QColor(0, 128, 255));
    EXPECT_TRUE(ui->buttonAppearanceIconButton->styleSheet().contains(QStringLiteral("0, 128, 255")))
        << ui->buttonAppearanceIconButton->styleSheet().toStdString();
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Button Colour"));

    // Cancelled: back to the chosen colour, no step.
    answerColorDialog({Qt::red}, false);
    ui->buttonAppearanceColorButton->click();
    EXPECT_EQ(button->backgroundColor().color, QColor(0, 128, 255));
    // The toggle and the accepted colour make two steps, so two undos are needed below: the first
    // restores the old colour, the second clears the flag.
    EXPECT_EQ(history()->undoQueueSize(), 2);

    // Undone from elsewhere: the button comes back selected.
    editor->setSelectedButton(3);
    editor->undo();
    editor->undo();
    EXPECT_EQ(ui->menuPreviewWidget->selectedButtonIndex(), 1);
    EXPECT_FALSE(button->backgroundColor().isDefined());
    EXPECT_EQ(ui->menuPreviewWidget->getButtonColor(1, false), menus);
    EXPECT_FALSE(ui->buttonAppearanceColorButton->isEnabled());
}

TEST_F(MenuAppearance, ImageBrowserChoiceReplacesAnEmbeddedIconInOneStep)
{
    openWithEditor({QStringLiteral("Main")});
    activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape));
    editor->setSelectedButton(0);
    NWMenuItem *button = current()->menuItems().at(0);
    QPixmap embedded(8, 8);
    embedded.fill(Qt::magenta);
    // Goes past the undo history, so the steps counted later come only from the shape change and
    // the icon choice.
    button->setEmbeddedIcon(embedded);
    editor->refreshSettings();
    ASSERT_TRUE(button->hasEmbeddedIcon());
    // A button with an icon needs no default text, so the empty label shows no placeholder; it
    // appears once the icon is removed further down.
    EXPECT_TRUE(ui->buttonAppearanceLabelLineEdit->placeholderText().isEmpty());

    QString offered;
    whenDialogShows<QtImageBrowserDialog>([&](QtImageBrowserDialog *browser) {
        EXPECT_EQ(browser->windowTitle(), QStringLiteral("Icon Selector"));
        QListWidget *list = browser->listWidget();
        ASSERT_GT(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral(" [No icon] "));
        // Row 0 is the entry for no icon, which makes row 1 the first real image. Its path is in
        // the user role.
        list->setCurrentRow(1);
        offered = list->item(1)->data(Qt::UserRole).toString();
        browser->accept();
    });
    ui->buttonAppearanceIconButton->click();
    settle();
    // Without this, an empty path would match an untouched button and the next check would pass
    // for nothing.
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(button->iconPath(), offered);
    EXPECT_TRUE(button->embeddedIcon().isNull());
    EXPECT_FALSE(ui->buttonAppearanceIconButton->icon().isNull());
    EXPECT_EQ(history()->undoQueueSize(), 2);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Button Icon"));

    editor->undo();
    EXPECT_TRUE(button->iconPath().isEmpty());
    // The step has to hold the embedded picture itself, since choosing a path cleared it from the
    // button.
    EXPECT_TRUE(button->hasEmbeddedIcon());

    // The blank entry: no icon, and the empty label shows the default text.
    whenDialogShows<QtImageBrowserDialog>([](QtImageBrowserDialog *browser) {
        browser->listWidget()->setCurrentRow(0);
        browser->accept();
    });
    ui->buttonAppearanceIconButton->click();
    EXPECT_FALSE(button->hasIcon());
    EXPECT_EQ(ui->buttonAppearanceLabelLineEdit->placeholderText(), QStringLiteral("Use left click action name"));

    // Cancelled: nothing.
    const int steps = history()->undoQueueSize();
    whenDialogShows<QtImageBrowserDialog>([](QtImageBrowserDialog *browser) { browser->reject(); });
    // This control is shown only for the grid, which the shape change at the start selected. It
    // opens the same browser class as the icon button.
    ui->buttonAppearanceBackgroundButton->click();
    EXPECT_EQ(history()->undoQueueSize(), steps);
}

TEST_F(MenuAppearance, LabelTypingIsOneStepAndTheSelectorFollowsEachKey)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    editor->setSelectedButtonAndFocusLabel(3);
    QTest::keyClicks(ui->buttonAppearanceLabelLineEdit, QStringLiteral("Ab"));
    // The selector shows the text before the edit is finished. Its numbers start at one, so index
    // 3 reads "4:".
    EXPECT_EQ(ui->buttonComboBox->itemText(3), QStringLiteral("4: Ab"));
    QTest::keyClicks(ui->buttonAppearanceLabelLineEdit, QStringLiteral("cde"));
    EXPECT_EQ(ui->buttonComboBox->itemText(3), QStringLiteral("4: Abcde"));
    ui->menuInfoTextEdit->setFocus();
    settle();
    EXPECT_EQ(current()->menuItems().at(3)->label(), QStringLiteral("Abcde"));
    // Five keys typed in two bursts still make one step, because the focus stayed in the field
    // until the line above.
    EXPECT_EQ(history()->undoQueueSize(), 1);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Button Label"));
    editor->undo();
    EXPECT_TRUE(current()->menuItems().at(3)->label().isEmpty());
    EXPECT_EQ(ui->buttonComboBox->itemText(3), QStringLiteral("4: <Unlabeled>"));
}

// Starts from the new menu's own shape, where these controls are hidden, then switches to the grid
// to see them appear.
TEST_F(MenuAppearance, GridOnlyControlsAndTheSignedSizeAdjustment)
{
    openWithEditor({QStringLiteral("Main")});
    EXPECT_TRUE(ui->buttonAppearanceBackgroundButton->isHidden());
    EXPECT_TRUE(ui->buttonAppearanceTextAlignmentComboBox->isHidden());
    EXPECT_TRUE(ui->buttonAppearanceLabelNextToIconCheckBox->isHidden());
    activate(ui->menuShapeComboBox, shapeIndex(ui, NWMenu::RectangularShape));
    EXPECT_FALSE(ui->buttonAppearanceBackgroundButton->isHidden());
    EXPECT_FALSE(ui->buttonAppearanceTextAlignmentComboBox->isHidden());

    QDoubleSpinBox *adjustment = ui->buttonAppearanceBackgroundSizeAdjustmentSpinBox;
    for (double value : {0.0, 12.5, -7.5}) {
        adjustment->setValue(value);
        // A spin box shows no plus sign by default, so this one must add it. Zero counts as
        // positive: 0.0 and 12.5 begin with '+', -7.5 with '-'.
        EXPECT_EQ(adjustment->text().at(0), value >= 0 ? QLatin1Char('+') : QLatin1Char('-')) << value;
    }

    activate(ui->buttonAppearanceTextAlignmentComboBox, 2);
    settle();
    // The entry's index is stored as the alignment value. The test selects no button itself, so
    // the change lands on the first one.
    EXPECT_EQ(current()->menuItems().at(0)->textAlignment(), 2);
    EXPECT_EQ(history()->nextUndoLabel(), QStringLiteral("Edit Button Text Alignment"));
}
