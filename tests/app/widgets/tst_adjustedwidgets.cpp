// The adjusted-painting widgets on an ordinary screen, and the pixmap and
// rectangle arithmetic that Retina screens use.

#include "widgetstest.h"

#include "adjustedwidgethelper.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomizablecombobox.h"
#include "qtadjustedcustomundodoublespinbox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedcustomundospinbox.h"
#include "qtadjustedkeystrokelineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtadjustedradiobutton.h"

#include <QImage>
#include <QPixmap>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Both widgets of a comparison need the same size and pixel format, as images that differ in
// either are never equal. The grab also makes the widget paint, which fills the helper's pixmap.
QImage grabbed(QWidget *widget, QSize size)
{
    widget->resize(size);
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

using AdjustedWidgets = WidgetsTest;

TEST_F(AdjustedWidgets, OnAnOrdinaryScreenThePushButtonPaintsAsAPlainOne)
{
    QtAdjustedPushButton adjusted(QStringLiteral("Apply"));
    QPushButton plain(QStringLiteral("Apply"));
    // Zero margins are why the adjusted button can match the plain one pixel for pixel.
    EXPECT_EQ(QtAdjustedPushButton::nonRetinaAdjustment, QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(grabbed(&adjusted, QSize(90, 30)), grabbed(&plain, QSize(90, 30)));
    EXPECT_EQ(adjusted.sizeHint(), plain.sizeHint());
    // Read after the grab, because painting sets the pixmap up. With zero margins it has the
    // widget's own size.
    ASSERT_TRUE(adjusted.helper().pixmap());
    EXPECT_EQ(adjusted.helper().pixmap()->size(), QSize(90, 30));
}

TEST_F(AdjustedWidgets, TheRadioButtonIsDrawnOnePixelToTheRight)
{
    QtAdjustedRadioButton adjusted(QStringLiteral("Choice"));
    QRadioButton plain(QStringLiteral("Choice"));
    const QImage a = grabbed(&adjusted, QSize(100, 24));
    const QImage p = grabbed(&plain, QSize(100, 24));
    // Needed for the shift to mean anything: two blank images would pass the next comparison too.
    ASSERT_NE(a, p);
    // Columns 1 to 99 of the adjusted image match columns 0 to 98 of the plain one. The last plain
    // column has no counterpart.
    EXPECT_EQ(a.copy(1, 0, 99, 24), p.copy(0, 0, 99, 24));
}

TEST_F(AdjustedWidgets, LineEditsOnAnOrdinaryScreenPaintAsTheirBaseClasses)
{
    QtAdjustedCustomUndoLineEdit adjusted;
    QtCustomUndoLineEdit plain;
    adjusted.setText(QStringLiteral("text"));
    plain.setText(QStringLiteral("text"));
    // Both edits hold the same text, so a shifted text would show up as well as a shifted frame.
    EXPECT_EQ(grabbed(&adjusted, QSize(120, 26)), grabbed(&plain, QSize(120, 26)));
    QtAdjustedKeystrokeLineEdit keystroke;
    QKeystrokeLineEdit plainKeystroke;
    EXPECT_EQ(grabbed(&keystroke, QSize(120, 26)), grabbed(&plainKeystroke, QSize(120, 26)));
}

TEST_F(AdjustedWidgets, SpinBoxesAndComboBoxesDrawIntoTheirAdjustedRectangle)
{
    QtAdjustedCustomUndoSpinBox spin;
    spin.resize(80, 24);
    // An 80 pixel wide box gains one pixel on each side: the left edge moves to -1 and the width
    // becomes 82. The height stays 24.
    EXPECT_EQ(AdjustedWidgetHelper::calculateDrawRect(&spin, QtAdjustedCustomUndoSpinBox::nonRetinaAdjustment,
                                                      QtAdjustedCustomUndoSpinBox::retinaAdjustment),
              QRectF(-1, 0, 82, 24));
    spin.grab();
    ASSERT_TRUE(spin.helper().pixmap());
    // The pixmap takes the size of the adjusted rectangle, not that of the widget.
    EXPECT_EQ(spin.helper().pixmap()->size(), QSize(82, 24));
    QtAdjustedCustomUndoDoubleSpinBox doubleSpin;
    doubleSpin.resize(80, 24);
    doubleSpin.grab();
    EXPECT_EQ(doubleSpin.helper().pixmap()->size(), QSize(82, 24));

    QtAdjustedComboBox combo;
    combo.addItem(QStringLiteral("Entry"));
    combo.resize(100, 26);
    combo.grab();
    // Here the adjustment takes a pixel away: 100 wide becomes 99.
    EXPECT_EQ(combo.helper().pixmap()->size(), QSize(99, 26));
    QtAdjustedCustomizableComboBox customizable;
    // No entry is added, so there is no current item and the text for an invalid one is drawn.
    customizable.setInvalidItemText(QStringLiteral("(none)"));
    customizable.setInvalidItemColor(QColor(255, 0, 0));
    customizable.resize(100, 26);
    const QImage image = customizable.grab().toImage();
    // One pixel of the pure colour is enough. Smoothed glyph edges are blended with the background
    // and would not compare equal.
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red) << "the invalid item text is drawn in its colour";
}

TEST_F(AdjustedWidgets, ThePixmapIsKeptUntilItsSizeOrRatioChanges)
{
    AdjustedWidgetHelper helper;
    // A Retina spin box 80 pixels wide: 83 logical pixels, 166 device pixels.
    const QRectF retinaRect(-1.5, 0, 83, 24);
    // The logical size is multiplied by the ratio: 83 by 24 at ratio 2 gives 166 by 48.
    QPixmap *first = helper.setupPixmap(retinaRect, 2);
    EXPECT_EQ(first->size(), QSize(166, 48));
    EXPECT_EQ(first->devicePixelRatio(), 2.0);
    // Colours the pixmap so that the next call can be seen to clear it. A kept pixmap must not
    // show what was painted before.
    first->fill(Qt::red);
    QPixmap *again = helper.setupPixmap(retinaRect, 2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->toImage().pixelColor(0, 0), QColor(Qt::transparent));
    // Size and ratio both differ now, so the pixmap has to be replaced.
    QPixmap *ordinary = helper.setupPixmap(QRectF(-1, 0, 82, 24), 1);
    EXPECT_EQ(ordinary->size(), QSize(82, 24));
    EXPECT_EQ(ordinary->devicePixelRatio(), 1.0);
    // Fractions of a device pixel are cut off.
    EXPECT_EQ(helper.setupPixmap(QRectF(0, 0, 10.7, 5.2), 1)->size(), QSize(10, 5));
}
