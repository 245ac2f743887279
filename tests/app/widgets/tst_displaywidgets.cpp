// The display widgets: autosizing and eliding, the combo box placeholder,
// the fixed menu button, the busy indicator and the colour button.

#include "widgetstest.h"

#include "qcolorbutton.h"
#include "qtautosizinglineedit.h"
#include "qtbusyindicatorwindow.h"
#include "qtcustomizablecombobox.h"
#include "qtelidedbutton.h"
#include "qtelidedlabel.h"
#include "qtelidedtoolbutton.h"
#include "qtfixedmenupushbutton.h"

#include <QColorDialog>
#include <QMenu>
#include <QImage>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTimer>

namespace {

// Checks size hints, elided text, painted pixels, popup position and emitted signals of small
// display widgets, with a fresh widget built in each test. Checks that depend on painting call
// grab(), which renders the widget at once instead of waiting for a paint event. The menu and the
// colour dialog block the calling test while they are open, so their answer is queued on a timer
// before the click or press that opens them. The fixture holds the helpers that answer the dialog
// and sample the middle pixel.
class DisplayWidgets : public WidgetsTest
{
protected:
    // Answers the colour dialog the button opens: tries the colours, then
    // accepts or cancels.
    static void answerColorDialog(const QList<QColor> &tries, bool accept)
    {
        // Must be queued before the click, which returns only once the dialog is closed; the timer
        // then fires inside the dialog's own event loop. Captures are by value because this helper
        // has returned by that time.
        QTimer::singleShot(0, [tries, accept] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            // Leaves only the lambda on failure; the calling test carries on.
            ASSERT_TRUE(dialog);
            // Each colour that differs from the dialog's current one makes it emit a change, as a
            // user picking around would.
            for (const QColor &color : tries)
                dialog->setCurrentColor(color);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    static QColor centre(QWidget *widget)
    {
        // The image is measured in device pixels, so the middle is taken from its own size and not
        // from the widget's, which differs on scaled screens.
        const QImage image = widget->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

} // namespace

TEST_F(DisplayWidgets, AutosizingLineEditMeasuresItsTextOrPlaceholder)
{
    QtAutosizingLineEdit edit;
    edit.setExtraPadding(QMargins(5, 1, 7, 2));
    // The qualified call skips the override and gives the plain height; 3 is the top and bottom
    // padding, 1 + 2.
    const int height = edit.QLineEdit::sizeHint().height() + 3;
    // With neither text nor placeholder the width falls back to the minimum height, plus the side
    // padding 5 + 7 = 12.
    EXPECT_EQ(edit.sizeHint(), QSize(edit.minimumSizeHint().height() + 12, height));
    edit.setPlaceholderText(QStringLiteral("A placeholder that is rather long"));
    EXPECT_EQ(edit.sizeHint().width(), edit.fontMetrics().horizontalAdvance(edit.placeholderText()) + 12);
    edit.setText(QStringLiteral("Some text"));
    // The text wins over the placeholder even though it is shorter, so the hint is not the larger
    // of the two.
    EXPECT_EQ(edit.sizeHint().width(), edit.fontMetrics().horizontalAdvance(edit.text()) + 12);
    // The maximum limits width and height alike, padding included.
    edit.setMaximumSizeHint(QSize(30, 10));
    EXPECT_EQ(edit.sizeHint(), QSize(30, 10));
}

TEST_F(DisplayWidgets, CustomizableComboBoxShowsItsPlaceholderWithoutACurrentEntry)
{
    QtCustomizableComboBox box;
    box.addItems({QStringLiteral("One"), QStringLiteral("Two")});
    box.setInvalidItemText(QStringLiteral("(none)"));
    box.setInvalidItemColor(QColor(255, 0, 0));
    QFont font = box.font();
    font.setBold(true);
    box.setInvalidItemFont(font);
    box.resize(160, 30);
    // Adding entries to an empty combo box selects the first one, so the selection has to be
    // cleared by hand.
    box.setCurrentIndex(-1);
    QStyleOptionComboBox option;
    box.initStyleOption(&option);
    EXPECT_EQ(option.currentText, QStringLiteral("(none)"));
    // Counts exact red only; glyph edges blended with the background do not match. Each call
    // paints the box anew.
    const auto redPixels = [&box] {
        const QImage image = box.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(255, 0, 0);
        return count;
    };
    EXPECT_GT(redPixels(), 0);
    box.setCurrentIndex(1);
    box.initStyleOption(&option);
    EXPECT_EQ(option.currentText, QStringLiteral("Two"));
    // The placeholder's colour must not leak into a real entry.
    EXPECT_EQ(redPixels(), 0);
}

TEST_F(DisplayWidgets, ElidedButtonsKeepTheirFullText)
{
    QtElidedToolButton tool;
    tool.resize(60, 24);
    activate(&tool);
    tool.setText(QStringLiteral("A very long text that cannot fit"));
    EXPECT_EQ(tool.text(), QStringLiteral("A very long text that cannot fit"));
    // text() is not virtual in QToolButton, so the cast reaches the base class's string, which is
    // the shortened one on display, while the direct call above gives the full text.
    const QString shown = static_cast<QToolButton &>(tool).text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
    // 16 of the 60 pixels are kept free of text, which leaves 44.
    EXPECT_LE(tool.fontMetrics().horizontalAdvance(shown), 60 - 16);
    // The hint ignores the long text, so a layout can shrink the button.
    EXPECT_EQ(tool.sizeHint().width(), 16);
    // Widening shortens again from the full text, so nothing cut off earlier is lost.
    tool.resize(600, 24);
    EXPECT_EQ(static_cast<QToolButton &>(tool).text(), tool.text());

    QtElidedButton button(QStringLiteral("Another long text for a narrow button"));
    button.resize(80, 30);
    EXPECT_EQ(button.elideMode(), Qt::ElideMiddle);
    button.grab();   // paints
    button.setElideMode(Qt::ElideRight);
    EXPECT_EQ(button.text(), QStringLiteral("Another long text for a narrow button"));
}

TEST_F(DisplayWidgets, ElidedLabelTellsWhenItsTextNoLongerShowsInFull)
{
    QtElidedLabel label(QStringLiteral("first line words first line words second line words second line words "
                                       "third line words third line words"));
    QSignalSpy elision(&label, &QtElidedLabel::elisionChanged);
    const int lineSpacing = label.fontMetrics().lineSpacing();
    // Wide enough for the first six words plus 4 pixels, and two lines high, so the third group of
    // words has no room.
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("first line words first line words")) + 4,
                 2 * lineSpacing);
    label.grab();
    // A second paint in the same state must not repeat the signal.
    label.grab();
    ASSERT_EQ(elision.size(), 1);
    EXPECT_TRUE(elision.first().first().toBool());
    EXPECT_TRUE(label.isElided());
    label.resize(label.width(), 10 * lineSpacing);
    label.grab();
    ASSERT_EQ(elision.size(), 2);
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST_F(DisplayWidgets, FixedMenuButtonWithoutAMenuIsAPlainButton)
{
    QtFixedMenuPushButton button(QStringLiteral("Go"));
    button.resize(80, 30);
    activate(&button);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);

    QMenu menu;
    menu.addAction(QStringLiteral("Entry"));
    button.setMenu(&menu);
    QPoint openedAt;
    // Queued first because the press returns only after the menu has closed, which also keeps the
    // captured references valid.
    QTimer::singleShot(50, [&] {
        openedAt = menu.pos();
        EXPECT_TRUE(button.isDown());
        menu.close();
    });
    QTest::mousePress(&button, Qt::LeftButton);
    // The menu opens 7 pixels from the left and 8 above the bottom edge: (7, 22) within this 30
    // pixel high button.
    EXPECT_EQ(openedAt, button.mapToGlobal(QPoint(7, button.height() - 8)));
    EXPECT_FALSE(button.isDown());
}

TEST_F(DisplayWidgets, BusyIndicatorIsCentredWhereItIsAsked)
{
    QtBusyIndicatorWindow indicator;
    EXPECT_EQ(indicator.size(), QSize(22, 22));
    indicator.setIndicatorCenter(QPoint(100, 100));
    // Half of 22 is 11, so the top left corner lies at 100 - 11 = 89.
    EXPECT_EQ(indicator.pos(), QPoint(89, 89));
    // Setting the centre also shows the window; show() is not called here.
    EXPECT_TRUE(indicator.isVisible());
    const int step = indicator.animationStep();
    // Returns as soon as the step moves; the minute is only an upper limit for slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator.animationStep() != step; }, 60000));
}

TEST_F(DisplayWidgets, ColorButtonFollowsTheDialogAndReportsOnlyTheConfirmedChoice)
{
    QColorButton button;
    EXPECT_EQ(button.color(), QColor(28, 109, 28));
    button.setColor(QColor(10, 20, 30));
    QSignalSpy changed(&button, &QColorButton::colorChanged);
    QSignalSpy finalized(&button, &QColorButton::colorFinalized);
    QSignalSpy canceled(&button, &QColorButton::canceled);
    EXPECT_TRUE(changed.isEmpty());

    answerColorDialog({Qt::red, Qt::blue}, false);
    button.click();
    // Red, blue, and then the return to the old colour on cancelling.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_TRUE(finalized.isEmpty());
    EXPECT_EQ(button.color(), QColor(10, 20, 30));

    changed.clear();
    answerColorDialog({Qt::green}, true);
    button.click();
    // Accepting green, already followed live, does not report it a second time.
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(finalized.size(), 1);
    // The signal carries the colour from before the dialog first, then the chosen one.
    EXPECT_EQ(finalized.first().at(0).value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(finalized.first().at(1).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(button.color(), QColor(Qt::green));
    // Still the one from the first round, as this spy was not cleared.
    EXPECT_EQ(canceled.size(), 1);
}

TEST_F(DisplayWidgets, ColorButtonShowsItsColourEnabledAndGreyDisabled)
{
    QColorButton button;
    button.resize(48, 32);
    button.setColor(QColor(200, 30, 40));
    EXPECT_EQ(centre(&button), QColor(200, 30, 40));
    // A translucent colour lets the checkerboard through.
    button.setColor(QColor(200, 30, 40, 100));
    EXPECT_NE(centre(&button), QColor(200, 30, 40));
    button.setEnabled(false);
    const QColor grey = centre(&button);
    // Equal channels mean grey of whatever brightness, so the exact shade is left open.
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
}
