/*
 * Checks helpers for tab widgets, combo boxes and layouts, two proxy styles and a delegate that
 * draws HTML items. The tab tests remove and restore pages of a four-tab fixture and compare the
 * labels that remain, so they depend on what the first removal recorded. Painting is judged either
 * by the calls that reach a recording paint device or by counting coloured pixels in an image.
 * Cases that must fail quietly or with a message are checked through captured log output.
 */
#include "qtabsolutesliderstyle.h"
#include "qtsinglelinehtmldelegate.h"
#include "qttableviewfullrowdropindicatorstyle.h"
#include "recordingpaintdevice.h"
#include "viewhelpers.h"

#include "logcapture.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The tab widget has to be declared first, because the initialisers of the pages already add to
// it. They run in the order of declaration, which gives the tabs their order.
struct FourTabs
{
    QTabWidget tabs;
    QWidget *one = page("One");
    QWidget *two = page("Two");
    QWidget *three = page("Three");
    QWidget *four = page("Four");

    // Appends a new page as the last tab and returns it, so a test can also add tabs later.
    QWidget *page(const QString &label)
    {
        auto *widget = new QWidget;
        tabs.addTab(widget, label);
        return widget;
    }
    QStringList labels() const
    {
        QStringList result;
        for (int i = 0; i < tabs.count(); ++i)
            result << tabs.tabText(i);
        return result;
    }
};

const QString noRecordMessage = "Error: trying to restore a tab on a QTabWidget that does not have "
                                "its original tab order or labels stored";

} // namespace

TEST(TabWidgetTabs, PagesComeBackAtTheirRecordedPlaces)
{
    FourTabs t;
    removeTabWidgetTab(&t.tabs, t.two);
    removeTabWidgetTab(&t.tabs, t.three);
    restoreTabWidgetTab(&t.tabs, t.three);
    // "Three" was recorded at index 2, but with "Two" still absent it must land at index 1,
    // between the neighbours that are present.
    EXPECT_EQ(t.labels(), QStringList({"One", "Three", "Four"}));
    restoreTabWidgetTab(&t.tabs, t.two);
    EXPECT_EQ(t.labels(), QStringList({"One", "Two", "Three", "Four"}));
    EXPECT_EQ(t.tabs.widget(1), t.two);

    FourTabs u;
    // The same rule through the visibility switch: with "One" hidden, "Three" returns behind "Two"
    // and not at its old index.
    setTabWidgetTabVisibility(&u.tabs, u.one, false);
    setTabWidgetTabVisibility(&u.tabs, u.three, false);
    setTabWidgetTabVisibility(&u.tabs, u.three, true);
    EXPECT_EQ(u.labels(), QStringList({"Two", "Three", "Four"}));
    setTabWidgetTabVisibility(&u.tabs, u.one, true);
    EXPECT_EQ(u.labels(), QStringList({"One", "Two", "Three", "Four"}));
}

TEST(TabWidgetTabs, RestoredTabsKeepTheLabelOfTheFirstRecording)
{
    FourTabs t;
    // The first removal records the order and labels of all the tabs. The renaming comes after it,
    // so "Two" returns under its recorded label.
    removeTabWidgetTab(&t.tabs, t.four);
    t.tabs.setTabText(t.tabs.indexOf(t.two), "Renamed");
    removeTabWidgetTab(&t.tabs, t.two);
    restoreTabWidgetTab(&t.tabs, t.two);
    restoreTabWidgetTab(&t.tabs, t.four);
    EXPECT_EQ(t.labels(), QStringList({"One", "Two", "Three", "Four"}));
}

TEST(TabWidgetTabs, RestoringWhatCannotBeRestoredChangesNothing)
{
    FourTabs t;
    LogCapture capture;
    // A page that still has its tab is left alone without a message, even though nothing has been
    // recorded yet.
    restoreTabWidgetTab(&t.tabs, t.two);
    EXPECT_TRUE(capture.messages().isEmpty());

    QWidget stray;
    // This page has no tab, and the tab widget has no record to look it up in.
    restoreTabWidgetTab(&t.tabs, &stray);
    EXPECT_EQ(capture.messages(), QStringList({noRecordMessage}));

    capture.clear();
    // Takes the record while "Later" does not exist. The record is not extended by the next
    // removal, so "Later" has no original index and stays out.
    removeTabWidgetTab(&t.tabs, t.one);
    auto *later = t.page("Later");
    removeTabWidgetTab(&t.tabs, later);
    restoreTabWidgetTab(&t.tabs, later);
    EXPECT_EQ(capture.messages(), QStringList({"Error: could not find original index of tab"}));
    EXPECT_EQ(t.labels(), QStringList({"Two", "Three", "Four"}));
    delete later;
}

TEST(ComboBoxHelpers, HyphenItemsBecomeSeparators)
{
    QComboBox combo;
    combo.addItems({"Copy", "---", "Paste", "---"});
    replaceComboBoxHyphenMenuItemsWithSeparator(&combo);
    // Separators replace the hyphen items in place, so the count and the positions of the other
    // items stay the same, even for the one at the end.
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), "Copy");
    EXPECT_EQ(combo.itemText(2), "Paste");
    for (int separator : {1, 3}) {
        // QComboBox recognises a separator by this text in the accessible description role.
        EXPECT_EQ(combo.itemData(separator, Qt::AccessibleDescriptionRole).toString(),
                  "separator");
    }
}

TEST(ComboBoxHelpers, ItemsAreEnabledOnlyInStandardModels)
{
    QComboBox combo;
    combo.addItems({"a", "b"});
    auto *model = qobject_cast<QStandardItemModel *>(combo.model());
    setComboBoxItemEnabled(&combo, 1, false);
    EXPECT_FALSE(model->item(1)->isEnabled());
    setComboBoxItemEnabled(&combo, 1, true);
    EXPECT_TRUE(model->item(1)->isEnabled());
    // An index past the end must simply be ignored.
    setComboBoxItemEnabled(&combo, 7, false);

    QComboBox other;
    QStringListModel listModel({"x"});
    // A string list model has no per-item enabled state to change, so the helper can only log an
    // error and leave the item as it was.
    other.setModel(&listModel);
    LogCapture capture;
    setComboBoxItemEnabled(&other, 0, false);
    ASSERT_EQ(capture.messages().size(), 1);
    // Only the start and the end are compared, because the text between them identifies the
    // particular combo box.
    EXPECT_TRUE(capture.messages()[0].startsWith("Error: combo box QComboBox("));
    EXPECT_TRUE(capture.messages()[0].endsWith(
        "does not use standard item model, cannot disable item"));
    EXPECT_TRUE(listModel.flags(listModel.index(0)) & Qt::ItemIsEnabled);
}

TEST(ClearLayoutTest, EmptiesNestedLayoutsAndDeletesWidgetsOnlyWhenAsked)
{
    for (bool deleteWidgets : {false, true}) {
        SCOPED_TRACE(deleteWidgets);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // QPointer turns null when its object is deleted, which lets the test see whether the
        // labels survived.
        QPointer<QLabel> top = new QLabel("top");
        layout->addWidget(top);
        auto *row = new QHBoxLayout;
        layout->addLayout(row);
        QPointer<QLabel> inner = new QLabel("inner");
        row->addWidget(inner);
        // A stretch is a layout item without a widget, so clearing must cope with that too.
        layout->addStretch();

        clearLayout(layout, deleteWidgets);
        EXPECT_EQ(layout->count(), 0);
        // Deferred deletions wait for an event loop, which does not run here, so they are
        // delivered by hand before the pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (deleteWidgets) {
            EXPECT_TRUE(top.isNull());
            EXPECT_TRUE(inner.isNull());
        } else {
            ASSERT_FALSE(top.isNull());
            ASSERT_FALSE(inner.isNull());
            // Labels that are kept remain children of the window, which deletes them at the end of
            // the pass.
            EXPECT_EQ(top->parentWidget(), &window);
            EXPECT_EQ(inner->parentWidget(), &window);
        }
    }
}

TEST(ItemViewStyles, DropIndicatorSpansTheWholeRowWithAThickPen)
{
    // The proxy style takes ownership of the base style passed to it.
    QtTableViewFullRowDropIndicatorStyle style(QStyleFactory::create("Fusion"), nullptr);
    QWidget table;
    table.resize(300, 200);

    RecordingPaintDevice device;
    QPainter painter(&device);
    QStyleOption option;
    // The rectangle covers one cell from x = 220 and has no height. The line must still run from 0
    // to 300, the width of the table, at y = 40.
    option.rect = QRect(220, 40, 60, 0);
    style.drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, &table);
    EXPECT_EQ(painter.pen().width(), 3);

    // Back to a thin pen, so that a thick one afterwards could only come from the second call,
    // whose rectangle is empty.
    painter.setPen(QPen(Qt::black, 1));
    option.rect = QRect();
    style.drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, &table);
    EXPECT_EQ(painter.pen().width(), 1);
    painter.end();

    // The base style may draw more after the line, so only the first call is fixed and the others
    // must not use the thick pen.
    ASSERT_GE(device.calls.size(), 1);
    const auto &line = device.calls[0];
    EXPECT_EQ(line.kind, RecordingPaintDevice::Kind::Line);
    EXPECT_EQ(line.line, QLineF(0, 40, 300, 40));
    EXPECT_EQ(line.pen.width(), 3);
    for (int i = 1; i < device.calls.size(); ++i)
        EXPECT_NE(device.calls[i].pen.width(), 3);
}

TEST(ItemViewStyles, SliderJumpsWithEveryButton)
{
    QStyle *base = QStyleFactory::create("Fusion");
    // Read before the proxy takes over the base style. Hints other than the absolute one must pass
    // through unchanged.
    const int baseHint = base->styleHint(QStyle::SH_Slider_PageSetButtons);
    QtAbsoluteSliderStyle style(base);
    // 7 is the left, right and middle buttons together: 1 + 2 + 4.
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 7);
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons), baseHint);
}

namespace {

// Paints a single item on a white image. The blue highlight keeps the selected background apart
// from both the white and the red text that the test counts.
QImage paintHtmlItem(const QString &html, bool selected, const QColor &highlightedText)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), html);
    QtSingleLineHtmlDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 30);
    option.palette.setColor(QPalette::Highlight, Qt::blue);
    option.palette.setColor(QPalette::HighlightedText, highlightedText);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    QImage image(200, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return image;
}

// Counts pixels whose three channels each differ by less than 40, so slightly blended edges of
// letters still count: (230, 20, 20) is near red, (255, 128, 128) is not.
int pixelsNear(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40
                && qAbs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

TEST(HtmlDelegate, SelectedItemsDrawTheirTextInTheHighlightedTextColour)
{
    const QColor red(255, 0, 0);
    EXPECT_GT(pixelsNear(paintHtmlItem("<b>WWWW</b>", true, red), red), 10);
    // The highlighted text colour is set in the palette here as well, so finding no red shows that
    // it is used for selected items only.
    EXPECT_EQ(pixelsNear(paintHtmlItem("<b>WWWW</b>", false, red), red), 0);
    EXPECT_GT(pixelsNear(paintHtmlItem("<b>WWWW</b>", false, red), Qt::black), 10);
}

TEST(HtmlDelegate, SizeHintIsOneUnwrappedLine)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), "<i>short</i>");
    model.setData(model.index(1, 0), "<b>" + QString("a long line of words ").repeated(40) + "</b>");
    QtSingleLineHtmlDelegate delegate;
    QStyleOptionViewItem option;
    // At a width of 100 the long text would wrap into many lines, so equal heights show that the
    // hint ignores the width of the item.
    option.rect = QRect(0, 0, 100, 20);
    const QSize shortHint = delegate.sizeHint(option, model.index(0, 0));
    const QSize longHint = delegate.sizeHint(option, model.index(1, 0));
    EXPECT_EQ(longHint.height(), shortHint.height());
    EXPECT_GT(longHint.width(), 20 * shortHint.width());

    QTextDocument document;
    document.setHtml("<i>short</i>");
    // The hint cuts fractions off instead of rounding up: an ideal width of 31.9 would give 31.
    EXPECT_EQ(shortHint, QSize(int(document.idealWidth()), int(document.size().height())));
}
