// The menu editor's form: the objects the rest of the editor finds by name,
// their classes, ranges, fixed entries and the tab order.

#include "menueditorfixture.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>

namespace {

using MenuEditorForm = MenuEditorFixture;

// The search by object name goes through the whole tree below the window and gives null when no
// widget has that name, so callers assert the result before using it.
QWidget *child(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QString::fromLatin1(name));
}

// Reads the class from each widget's meta object, so it is the created object's own class that
// counts: a plain QPushButton where QtAdjustedPushButton is listed fails, although code using it
// as a QPushButton would still work.
TEST_F(MenuEditorForm, ObjectsHaveTheirClasses)
{
    openWithEditor({QStringLiteral("Main")});
    const struct
    {
        const char *name;
        const char *className;
    } cases[] = {
        {"menuComboBox", "QtAdjustedComboBox"},
        {"menuEditMenuButton", "QtAdjustedPushButton"},
        {"buttonNumberButton", "QtAdjustedPushButton"},
        {"menuPreviewScrollArea", "QScrollArea"},
        {"menuPreviewWidget", "QMenuInteractiveWidget"},
        {"menuSettingsTabWidget", "QTabWidget"},
        {"menuShapeComboBox", "QtAdjustedComboBox"},
        {"menuShapeSizeSpinBox", "QtAdjustedCustomUndoSpinBox"},
        {"menuShapeRowsSpinBox", "QtAdjustedCustomUndoSpinBox"},
        {"menuPositionTargetMenuComboBox", "QtAdjustedCustomizableComboBox"},
        {"menuPositionXLineEdit", "QtAdjustedCustomUndoLineEdit"},
        {"menuPositionCenterButton", "QRadioButton"},
        {"menuPositionTargetAnchorBottomRightButton", "QRadioButton"},
        {"menuColorOuterRingButton", "QColorButton"},
        {"menuColorTextSizeSpinBox", "QtAdjustedCustomUndoSpinBox"},
        {"menuInvocationKeystrokeLineEdit", "QtAdjustedKeystrokeLineEdit"},
        {"menuInvocationHotCornerComboBox", "QtAdjustedComboBox"},
        {"menuBehaviorOtherMenuComboBox", "QtAdjustedComboBox"},
        {"menuBehaviorClosesToDesktopIconCustomizeButton", "QPushButton"},
        {"menuInfoTextEdit", "QtCustomUndoPlainTextEdit"},
        {"buttonComboBox", "QObservableComboBox"},
        {"buttonOptionsMenuButton", "QtAdjustedPushButton"},
        {"buttonAppearanceLabelLineEdit", "QtAdjustedCustomUndoLineEdit"},
        {"buttonAppearanceTextSizeSpinBox", "QtAdjustedCustomUndoSpinBox"},
        {"buttonAppearanceBackgroundSizeComboBox", "QComboBox"},
        {"buttonAppearanceBackgroundSizeAdjustmentSpinBox", "QtAdjustedCustomUndoDoubleSpinBox"},
        {"buttonAppearanceIconButton", "QPushButton"},
        {"buttonSettingsMacroGroupBox", "QtMacroGroupBox"},
        {"buttonActionMacroActionMenuButton", "QtElidedButton"},
        {"buttonActionOpenEditorButton", "QtAdjustedPushButton"},
        {"buttonInfoTextEdit", "QtCustomUndoPlainTextEdit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *widget = child(editor.get(), c.name);
        // A missing widget ends the test here, since the next line dereferences the pointer; the
        // trace names the row that failed.
        ASSERT_TRUE(widget);
        EXPECT_STREQ(widget->metaObject()->className(), c.className);
    }
}

// Checks ranges on the opened window and not on the bare form, because the window's own code
// changes some of them after the form is set up.
TEST_F(MenuEditorForm, SpinBoxesHaveTheirRanges)
{
    openWithEditor({QStringLiteral("Main")});
    const struct
    {
        const char *name;
        int minimum;
        int maximum;
        int step;
    } cases[] = {
        // The window widens the form's 50 to 2000.
        {"menuShapeSizeSpinBox", 100, 3000, 5},
        {"menuShapeRowsSpinBox", 1, 50, 1},
        {"menuShapeColumnsSpinBox", 1, 50, 1},
        {"menuShapeHeightSpinBox", 20, 2000, 1},
        {"menuColorTextSizeSpinBox", 1, 999, 1},
        {"buttonAppearanceTextSizeSpinBox", 1, 999, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cast accepts subclasses of QSpinBox and gives null both for a missing widget and for
        // one of another class, so the assertion below covers the two cases.
        auto *box = qobject_cast<QSpinBox *>(child(editor.get(), c.name));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->minimum(), c.minimum);
        EXPECT_EQ(box->maximum(), c.maximum);
        EXPECT_EQ(box->singleStep(), c.step);
    }
    // The background size adjustment holds fractions and is no QSpinBox, so it cannot be a row of
    // the integer table above.
    auto *adjustment = ui->buttonAppearanceBackgroundSizeAdjustmentSpinBox;
    EXPECT_EQ(adjustment->decimals(), 1);
    // A double spin box rounds its limits to its number of decimals, so 99.9 depends on the single
    // decimal checked above; with none the limit would become 100.
    EXPECT_DOUBLE_EQ(adjustment->minimum(), -99.9);
    EXPECT_DOUBLE_EQ(adjustment->maximum(), 99.9);
    EXPECT_DOUBLE_EQ(adjustment->singleStep(), 5.0);
    EXPECT_EQ(adjustment->prefix(), QStringLiteral("+"));
    EXPECT_EQ(adjustment->suffix(), QStringLiteral("%"));
}

// Thirteen rows hold ten shapes and three separators, so a row is not the number of its shape. Row
// 2 is shape 1, row 5 is shape 4, row 7 is shape 5, row 10 is shape 8 and row 12 is shape 9.
TEST_F(MenuEditorForm, ShapeEntriesAreNumberedAroundTheirSeparators)
{
    openWithEditor({QStringLiteral("Main")});
    QComboBox *shapes = ui->menuShapeComboBox;
    // The count must hold before the loop runs: thirteen rows less three separators use exactly
    // the ten names, and a further row would read past the end of the list.
    ASSERT_EQ(shapes->count(), 13);
    const QStringList names = {QStringLiteral("Full circle"), QStringLiteral("Half circle on left"),
                               QStringLiteral("Half circle on right"), QStringLiteral("Half circle on top"),
                               QStringLiteral("Half circle on bottom"), QStringLiteral("Quarter circle in top left"),
                               QStringLiteral("Quarter circle in top right"),
                               QStringLiteral("Quarter circle in bottom left"),
                               QStringLiteral("Quarter circle in bottom right"), QStringLiteral("Rectangular")};
    int shape = 0;
    for (int index = 0; index < shapes->count(); ++index) {
        SCOPED_TRACE(index);
        const bool separator = index == 1 || index == 6 || index == 11;
        // QComboBox marks a separator by this text under the accessible description role.
        // Comparing two booleans fails both for a missing separator and for one in a wrong row.
        EXPECT_EQ(shapes->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"),
                  separator);
        if (separator)
            continue;
        EXPECT_EQ(shapes->itemText(index), names.at(shape));
        // The shape number is stored with the row, so code can read it from there without counting
        // separators.
        EXPECT_EQ(shapes->itemData(index, Qt::UserRole + 1).toInt(), shape);
        ++shape;
    }
    // Every other combo box of the window is numbered too.
    EXPECT_EQ(ui->buttonActionClickComboBox->itemData(3, Qt::UserRole + 1).toInt(), 3);
    EXPECT_EQ(ui->menuInvocationHotCornerComboBox->itemText(4), QStringLiteral("Lower right corner"));
}

// Sets up the generated form on a plain QMainWindow first, where none of the editor's code runs,
// and then opens the real editor. The differences between the two, page 2 against page 0 and a
// minimum of 50 against 100 in the range test, are what the window adds.
TEST_F(MenuEditorForm, FormAloneShowsAppearancePageAndWindowShowsShape)
{
    QMainWindow bare;
    Ui_QMenuEditorWindow form;
    form.setupUi(&bare);
    EXPECT_EQ(form.menuSettingsTabWidget->currentIndex(), 2);
    EXPECT_EQ(form.menuSettingsTabWidget->tabText(2), QStringLiteral("Appearance"));
    EXPECT_TRUE(form.menuPositionTopLeftButton->isChecked());
    EXPECT_EQ(form.menuShapeSizeSpinBox->minimum(), 50);

    openWithEditor({QStringLiteral("Main")});
    EXPECT_EQ(ui->menuSettingsTabWidget->currentIndex(), 0);
}

// A style whose layouts space their columns wider than the form does.
class WideSpacingStyle : public QProxyStyle
{
public:
    // Answers 17 for the column spacing and leaves other metrics to the base style. The value has
    // to differ from the form's 6, or the test could not tell which of them a layout uses.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        return metric == PM_LayoutHorizontalSpacing ? 17 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Values of the form that the window keeps: the Position page's column
// spacing whatever the style's, the centre colour box's size policy, and the
// order in which radio buttons join their groups, which numbers them.
TEST_F(MenuEditorForm, FormKeepsItsSpacingSizePolicyAndGroupOrder)
{
    // Declared before the window so that it is destroyed after it: setStyle() does not take
    // ownership, and the page still refers to the style until it is gone.
    WideSpacingStyle style;
    QMainWindow bare;
    Ui_QMenuEditorWindow form;
    form.setupUi(&bare);
    form.menuSettingsPositionTab->setStyle(&style);
    // A grid layout without a spacing of its own asks the style, which would give 17 here. Getting
    // 6 shows that the form sets the value itself.
    EXPECT_EQ(form.gridLayout_3->horizontalSpacing(), 6);
    EXPECT_EQ(form.menuColorCenterCheckBox->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(form.menuColorCenterCheckBox->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    // Builds each object name from prefix, place and "Button", so "menuPosition" and "TopRight"
    // look for "menuPositionTopRightButton". The places stand in the order of joining, not in
    // reading order, and a name that is not found leaves a null that fails the comparison.
    const auto positions = [](QFrame *frame, const char *prefix) {
        QList<QAbstractButton *> buttons;
        for (const char *place : {"TopRight", "TopLeft", "Left", "Top", "Right", "Center", "BottomLeft", "Bottom",
                                  "BottomRight"})
            buttons << frame->findChild<QAbstractButton *>(QLatin1String(prefix) + place + "Button");
        return buttons;
    };
    const struct
    {
        QButtonGroup *group;
        QList<QAbstractButton *> order;
    } groups[] = {
        {form.menuBehaviorAfterButtonClickButtonGroup,
         {form.menuBehaviorHideAfterClickingSubmenuButtonRadioButton,
          form.menuBehaviorHideAfterClickingButtonRadioButton,
          form.menuBehaviorRemainVisibleAfterClickingButtonRadioButton}},
        {form.menuPositionDisplayLocationButtonGroup,
         positions(form.menuPositionDisplayLocationFrame, "menuPosition")},
        {form.menuPositionAnchorButtonGroup, positions(form.menuPositionAnchorFrame, "menuPositionAnchor")},
        {form.menuPositionTargetAnchorButtonGroup,
         positions(form.menuPositionTargetAnchorFrame, "menuPositionTargetAnchor")},
    };
    for (const auto &g : groups) {
        SCOPED_TRACE(qPrintable(g.group->objectName()));
        // A button group returns its buttons in the order they were added, so comparing the lists
        // checks the order as well as the members.
        EXPECT_EQ(g.group->buttons(), g.order);
        // Buttons added without an id are numbered downwards from -2, since -1 means no button.
        // The first gets -2 and the ninth of a position group -10, so a changed order in the form
        // would change the ids.
        for (int i = 0; i < g.order.size(); ++i)
            EXPECT_EQ(g.group->id(g.order.at(i)), -2 - i) << i;
    }
}

// The next widget that Tab stops at, passing over the widget's own parts.
QWidget *nextTabStop(QWidget *widget)
{
    QWidget *next = widget->nextInFocusChain();
    // The focus chain is a ring, so the walk ends at the starting widget if nothing else
    // qualifies. It skips inner parts such as a spin box's line edit and tests the policy bit for
    // Tab, which ClickFocus lacks. Visibility is not considered, so fields on hidden pages count
    // too.
    while (next != widget && (widget->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    return next;
}

TEST_F(MenuEditorForm, TabMovesFromMenuSideToButtonSide)
{
    openWithEditor({QStringLiteral("Main")});
    EXPECT_EQ(nextTabStop(ui->menuInfoTextEdit), ui->buttonComboBox);
    EXPECT_EQ(nextTabStop(ui->menuComboBox), ui->menuEditMenuButton);
    EXPECT_EQ(nextTabStop(ui->menuShapeHeightSpinBox), ui->menuPositionComboBox);
    // The keystroke fields take the focus only by a click.
    EXPECT_EQ(ui->menuInvocationKeystrokeLineEdit->focusPolicy(), Qt::ClickFocus);
}

// The check box and its text are two widgets here: the label has to pass clicks on to the box and
// follow its enabled and visible state.
TEST_F(MenuEditorForm, RightAlignedLabelToggleItsCheckBox)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    // The label is on page 2, and isVisible() is true only when all parents are shown as well, so
    // both show() and this page are needed.
    ui->menuSettingsTabWidget->setCurrentIndex(2);
    QCheckBox *box = ui->menuColorTextCheckBox;
    auto *label = box->property("label").value<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Text colour:"));
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    EXPECT_TRUE(label->isVisible());

    // The test compares with the state before the click, so it does not depend on how the menu's
    // colours are set at the start.
    const bool before = box->isChecked();
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_NE(box->isChecked(), before);

    // This comes after the click because a disabled widget would not react to the mouse.
    box->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    box->hide();
    EXPECT_FALSE(label->isVisible());
}

TEST_F(MenuEditorForm, RightAlignedCheckBoxesStillShowTheirCheckMark)
{
    openWithEditor({QStringLiteral("Main")});
    editor->show();
    ui->menuSettingsTabWidget->setCurrentIndex(2);
    for (QCheckBox *box : {ui->menuColorTextCheckBox, ui->buttonAppearanceTextSizeCheckBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setEnabled(true);
        box->setChecked(false);
        // The box is rendered to an image in both states, as the check mark can be lost in drawing
        // while isChecked() is still right.
        const QImage unchecked = box->grab().toImage();
        box->setChecked(true);
        const QImage checked = box->grab().toImage();
        EXPECT_TRUE(checked != unchecked) << "the checked box looks unchecked";

        // Its own text stays invisible, enabled or not: the label shows it.
        for (bool enabled : {true, false}) {
            box->setEnabled(enabled);
            const QString text = box->text();
            const QImage withText = box->grab().toImage();
            // Taking the text away must not change a pixel; if the box painted its own text, the
            // two images would differ.
            box->setText(QString());
            EXPECT_TRUE(box->grab().toImage() == withText) << "enabled " << enabled;
            // The text goes back for the second, disabled round, which would otherwise compare two
            // boxes without text and prove nothing.
            box->setText(text);
        }
    }
}

} // namespace
