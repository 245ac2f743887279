/*
 * Tries the Qt workarounds on real widgets with no user present: button signals are emitted by
 * hand, file dialogs are driven by an action queued before they open, and Tab travel is read from
 * the focus chain. Results are read from what the widget then holds, such as its icon, style sheet
 * or next tab stop. The platform hooks are set for a single call and cleared again, so the other
 * tests run with the default ones.
 */
#include "foundationplatformhooks.h"
#include "qtbugworkarounds.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One solid colour per pixmap, so a single pixel is enough to tell which one is shown.
QPixmap filled(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return pixmap;
}

// Asks for the Normal pixmap even while the button counts as pressed. The pressed look is
// therefore seen only if the button's icon itself was exchanged.
QColor shownColor(const QAbstractButton &button)
{
    return button.icon().pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage().pixelColor(8, 8);
}

// QObject::receivers is protected, so counting connections takes a subclass.
class CountingButton : public QPushButton
{
public:
    int pressedReceivers() const { return receivers(SIGNAL(pressed())); }
    int releasedReceivers() const { return receivers(SIGNAL(released())); }
};

// Closes the next modal dialog once the event loop runs it.
void onNextModal(std::function<void(QFileDialog *)> action)
{
    // Queue this before opening the dialog, since that call blocks: the timer fires inside the
    // dialog's own event loop. The action is copied into the lambda because this function has
    // returned by then. If no file dialog is modal at that moment, nothing happens.
    QTimer::singleShot(0, [action] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            action(dialog);
    });
}

} // namespace

TEST(QtBugWorkaroundsTest, PressedButtonShowsTheActivePixmapAndConnectsOnce)
{
    QIcon first;
    first.addPixmap(filled(Qt::red), QIcon::Normal, QIcon::Off);
    first.addPixmap(filled(Qt::blue), QIcon::Active, QIcon::Off);
    QIcon second;
    second.addPixmap(filled(Qt::green), QIcon::Normal, QIcon::Off);
    second.addPixmap(filled(Qt::yellow), QIcon::Active, QIcon::Off);

    CountingButton button;
    // The button may have connections of its own, so only the increase is checked.
    const int pressedBefore = button.pressedReceivers();
    const int releasedBefore = button.releasedReceivers();
    QtBugWorkarounds::setButtonPressableIcon(&button, first);
    // The second call has to exchange the icons without connecting again; otherwise the counts
    // would grow by two.
    QtBugWorkarounds::setButtonPressableIcon(&button, second);
    EXPECT_EQ(button.pressedReceivers(), pressedBefore + 1);
    EXPECT_EQ(button.releasedReceivers(), releasedBefore + 1);
    EXPECT_TRUE(button.property("_setupPressedIcon").toBool());

    EXPECT_EQ(shownColor(button), QColor(Qt::green));
    // After pressed the second icon's Active pixmap, yellow, is expected; blue would mean that the
    // first icon was still in use.
    emit button.pressed();
    EXPECT_EQ(shownColor(button), QColor(Qt::yellow));
    emit button.released();
    EXPECT_EQ(shownColor(button), QColor(Qt::green));
}

TEST(QtBugWorkaroundsTest, TabBarIsStyledOnlyOnBigSurOrLater)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, "One");
    QtBugWorkarounds::fixTabWidgetAppearanceInBigSur(&tabs);
    // With no hook set the call has to leave the tab bar untouched.
    EXPECT_TRUE(tabs.tabBar()->styleSheet().isEmpty());

    // Only the first hook is given, and it answers true. It is cleared right after the call, since
    // the sheet already set stays on the tab bar.
    setFoundationPlatformHooks({[] { return true; }, {}});
    QtBugWorkarounds::fixTabWidgetAppearanceInBigSur(&tabs);
    setFoundationPlatformHooks({});
    const QString sheet = tabs.tabBar()->styleSheet();
    EXPECT_TRUE(sheet.startsWith("QTabBar { background-color: rgb(233, 233, 233);"));
    EXPECT_TRUE(sheet.contains("QTabBar::tab:selected { padding-top: -1px; background-color: "
                               "rgb(255, 255, 255); border: 1px solid rgb(201, 201, 201); "
                               "border-radius: 7; }"));
    // The stops paint the separator over the middle half of the tab's height, from 0.25 to 0.75.
    // The neighbours at 0.249 and 0.751 make its ends sharp instead of fading.
    EXPECT_TRUE(sheet.contains("border-right: 1px solid qlineargradient(x1: 0, y1: 0, x2: 0, "
                               "y2: 1, stop: 0 transparent, stop: 0.249 transparent, stop: 0.25 "
                               "rgb(223, 223, 223), stop: 0.75 rgb(223, 223, 223), stop: 0.751 "
                               "transparent, stop: 1.0 transparent); margin-right: -1px;"));
    EXPECT_TRUE(sheet.trimmed().endsWith("QTabBar::tab:last:pressed { padding-left: 12px; }"));
}

TEST(QtBugWorkaroundsTest, FixedWidthFontIsFixedPitch)
{
    // The offscreen platform's fixed font is not fixed-pitch and none of the
    // preferred families is installed here.
    const QFont font = QtBugWorkarounds::fixedWidthSystemFont();
    // QFontInfo describes the font that was really matched; QFont::fixedPitch would only repeat
    // what was asked for.
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    // Size 11 is expected only when the system's fixed font is not marked as fixed-pitch;
    // otherwise the size is left open.
    if (!QFontDatabase::systemFont(QFontDatabase::FixedFont).fixedPitch()) {
        EXPECT_EQ(font.pointSize(), 11);
    }
}

TEST(QtBugWorkaroundsTest, DropPositionCanBeOverwritten)
{
    QMimeData mime;
    QDropEvent event(QPointF(1, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The position goes from (1, 2) to (5.5, 7), fraction included. The mime data is checked too,
    // to show that the rest of the event survived.
    setDragEventPosition(&event, QPointF(5.5, 7));
    EXPECT_EQ(event.posF(), QPointF(5.5, 7));
    EXPECT_EQ(event.mimeData(), &mime);
}

TEST(QtBugWorkaroundsTest, OpenFileDialogGivesTheChosenFileAndNothingWhenCancelled)
{
    // The dialog accepts existing files only, so a real one is made first.
    QTemporaryDir dir;
    QFile file(dir.filePath("macro.qnmacro"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A native dialog would not be a Qt widget that the queued action could find and drive.
    const auto options = QFileDialog::DontUseNativeDialog;

    onNextModal([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->selectFile(file.fileName());
        // QFileDialog::accept is protected. Through QDialog it is public, and being virtual it
        // still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(QtBugWorkarounds::getOpenFileName(nullptr, "Open", dir.path(), "Macros (*.qnmacro)",
                                                nullptr, options),
              file.fileName());

    onNextModal([&](QFileDialog *dialog) {
        // A file is selected before the dialog is rejected, so the empty result comes from
        // cancelling and not from a missing choice.
        dialog->selectFile(file.fileName());
        dialog->reject();
    });
    // The starting filter is the second of the two offered below.
    QString filter = "Macros (*.qnmacro)";
    EXPECT_EQ(QtBugWorkarounds::getOpenFileName(nullptr, "Open", dir.path(),
                                                "All (*);;Macros (*.qnmacro)", &filter, options),
              QString());
}

namespace {

// Where the Tab key goes next, past the widget's own parts.
QWidget *nextTabStop(QWidget *widget)
{
    QWidget *next = widget->nextInFocusChain();
    // Skips the widget's descendants, such as an editor's viewport, and whatever does not take
    // focus by Tab. A full round without a hit ends at the widget itself, so the loop stops as
    // long as the chain leads back to it.
    while (next != widget && (widget->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    return next;
}

} // namespace

TEST(QtBugWorkaroundsTest, FormTabOrderIsJoinedPastATextEditorOnALastPage)
{
    // As a form's setupUi builds it: pages made apart, then the tab order
    // from the tab widget into its pages and on to a button outside it.
    QWidget window;
    auto *tabs = new QTabWidget(&window);
    tabs->setObjectName("tabs");
    // Without a parent the page has a focus chain of its own until addTab takes it in.
    auto *first = new QWidget;
    auto *field = new QLineEdit(first);
    field->setObjectName("field");
    auto *last = new QWidget;
    auto *editor = new QPlainTextEdit(last);
    editor->setObjectName("editor");
    tabs->addTab(first, "First");
    tabs->addTab(last, "Last");
    auto *button = new QPushButton(&window);
    button->setObjectName("button");
    const QList<QWidget *> order = {tabs, field, editor, button};
    // Links the neighbours in pairs: tabs to field, field to editor, editor to button.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    // The precondition of the whole test: the last link is lost before the workaround runs. If it
    // were kept, the checks below would pass without proving anything.
    ASSERT_NE(nextTabStop(editor), button) << "Qt now keeps the chain whole by itself";

    QTemporaryDir dir;
    const QString form = dir.filePath("form.ui");
    QFile file(form);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the tab stops matter here. Their names equal the object names given above, which is how
    // the two can be matched.
    file.write("<ui version=\"4.0\"><class>Form</class><widget class=\"QWidget\" name=\"Form\"/>"
               "<tabstops><tabstop>tabs</tabstop><tabstop>field</tabstop><tabstop>editor</tabstop>"
               "<tabstop>button</tabstop></tabstops></ui>");
    // Closing flushes the text to disk before the form is read back by its path.
    file.close();
    QtBugWorkarounds::joinFormTabOrder(&window, form);
    EXPECT_EQ(nextTabStop(field), editor);
    EXPECT_EQ(nextTabStop(editor), button);
    // One chain through every widget of the window.
    QSet<QWidget *> chain;
    // Walks until a widget comes up for the second time. A chain that left some widgets out would
    // close early and give a smaller set.
    for (QWidget *w = &window; !chain.contains(w); w = w->nextInFocusChain())
        chain.insert(w);
    // findChildren leaves out the window itself, hence the one more.
    EXPECT_EQ(chain.size(), window.findChildren<QWidget *>().size() + 1);
}
