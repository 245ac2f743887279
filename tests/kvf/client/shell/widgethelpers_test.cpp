/*
 * Tests the widget helpers on real Qt widgets: check boxes set from text, style sheets, the
 * counted wait cursor, delayed edit notifications, raising of nested stack pages and the colouring
 * of invalid input. The helpers share process-wide state, namely the cursor count, the numbering
 * of timed edits and theKVFMainObject. The tests therefore bring the count to zero first, compare
 * numbers relative to each other and clear the main object when done.
 */
#include "kvfmainwindow.h"
#include "kvfwidgethelpers.h"
#include "shelltestkit.h"
#include "eventloopwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// Counts the calls of its slot and remembers the timer that called.
class Receiver : public QWidget
{
    Q_OBJECT

public:
    int calls = 0;
    QObject *lastSender = nullptr;

signals:
    void called();

public slots:
    // QObject::sender is valid only while a slot runs for a signal, so it is stored here. The
    // signal at the end gives a test something to wait for.
    void OnTimed()
    {
        ++calls;
        lastSender = sender();
        emit called();
    }
};

// The background colour that the edit shows to the right of its text.
QColor editBackground(QLineEdit *anEdit)
{
    // At this fixed size, pixel (190, 12) lies near the right end at half height, clear of a short
    // text. The edit need not be visible, since grab renders it on request.
    anEdit->resize(200, 24);
    return anEdit->grab().toImage().pixelColor(190, 12);
}

bool waitCursorShown()
{
    // Without an override cursor Qt returns null, hence the first test.
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

TEST(CheckboxText, TwoStateChecksOnlyOneAndY)
{
    const struct
    {
        const char *text;
        Qt::CheckState state;
    } cases[] = {
        {"1", Qt::Checked},   {"y", Qt::Checked},     {"Y", Qt::Checked},     {"0", Qt::Unchecked},
        {"n", Qt::Unchecked}, {"yes", Qt::Unchecked}, {"", Qt::Unchecked},
    };
    QCheckBox box;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The box starts in the opposite state, so a setter that does nothing fails each case.
        box.setCheckState(c.state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        KVF2StateCheckboxSet(QLatin1String(c.text), &box);
        EXPECT_EQ(box.checkState(), c.state);
    }
}

// Empty text stands for the partial state and comes back empty. Any other text than "0" tried here
// checks the box, so "x" is read back as "1": the trip normalises the text.
TEST(CheckboxText, ThreeStateRoundTrip)
{
    const struct
    {
        const char *text;
        Qt::CheckState state;
        const char *readBack;
    } cases[] = {
        {"", Qt::PartiallyChecked, ""},
        {"0", Qt::Unchecked, "0"},
        {"1", Qt::Checked, "1"},
        {"x", Qt::Checked, "1"},
    };
    QCheckBox box;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        KVF3StateCheckboxSet(QLatin1String(c.text), &box);
        EXPECT_EQ(box.checkState(), c.state);
        EXPECT_EQ(KVF3StateCheckboxGet(&box), QLatin1String(c.readBack));
    }
}

TEST(StyleSheets, IndicatorRulesAndColourText)
{
    // The text ends in a line feed, which would give a fifth, empty part if empty parts were not
    // skipped.
    const QStringList three = KVF3StateCheckboxStyle().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(three.size(), 4);
    EXPECT_EQ(three[0], QStringLiteral("QCheckBox::indicator{width: 13px;    height: 13px;}"));
    EXPECT_EQ(three[1], QStringLiteral("QCheckBox::indicator:unchecked {image: url(:/images/unchecked_13.png);}"));
    EXPECT_TRUE(KVF3StateCheckboxStyle().endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(KVF2StateCheckboxStyle().contains(
        QStringLiteral("QCheckBox::indicator:unchecked {image: url(:/images/indeterminate_13.png);}")));
    EXPECT_TRUE(KVF3StateTableStyle().startsWith(QStringLiteral("QTableWidget::indicator{")));
    QColor navy(0, 46, 91);
    EXPECT_EQ(RGBString(navy), QStringLiteral("rgb(0,46,91)"));
}

// Two objects make a count of 2, which Pop returns while it takes the cursor away. Push(2)
// restores that count, first.Done() lowers it to 1, and the destructor of second brings it to 0.
// If the destructor of first counted again after Done, the result would be -1.
TEST(WaitCursor, PopRemovesEveryCursorAndPushRestoresOne)
{
    // Drops whatever count earlier tests left, so that the numbers below start from zero.
    KVFWaitCursor::Pop();
    {
        KVFWaitCursor first;
        KVFWaitCursor second;
        EXPECT_TRUE(waitCursorShown());
        EXPECT_EQ(KVFWaitCursor::Pop(), 2);
        EXPECT_FALSE(waitCursorShown());
        KVFWaitCursor::Push(2);
        EXPECT_TRUE(waitCursorShown());
        EXPECT_EQ(KVFWaitCursor::theStackCount, 2);
        first.Done();
        EXPECT_EQ(KVFWaitCursor::theStackCount, 1);
    }
    // The second object took the last one; a done object changed nothing more.
    EXPECT_EQ(KVFWaitCursor::theStackCount, 0);
    EXPECT_FALSE(waitCursorShown());
    // Restoring a count of zero must not put up a cursor, so the result of Pop can be handed to
    // Push unchecked.
    KVFWaitCursor::Push(0);
    EXPECT_FALSE(waitCursorShown());
}

// After Pop the object has no cursor of its own left on Qt's stack. If its destructor still
// restored one, it would take away the cross cursor set by someone else.
TEST(WaitCursor, DestroyedAfterPopLeavesOtherOverrideCursorsAlone)
{
    QApplication::setOverrideCursor(Qt::CrossCursor);
    {
        KVFWaitCursor cursor;
        KVFWaitCursor::Pop();
    }
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Balances the setOverrideCursor call above, because the stack belongs to the application and
    // outlasts this test.
    QApplication::restoreOverrideCursor();
}

// The timer is a child of the edit and carries the edit's number and object name, by which a slot
// can tell who called. Five keystrokes in a row keep putting the 500 ms off, so one call follows
// the last of them, and the timer then rests.
TEST(TimedEdits, OneCallPerPauseAndSharedNumbers)
{
    Receiver receiver;
    QLineEdit first;
    first.setObjectName(QStringLiteral("firstEdit"));
    QLineEdit second;
    KVFSetLineEditTimed(&first, &receiver, SLOT(OnTimed()));
    KVFSetLineEditTimed(&second, &receiver, SLOT(OnTimed()));
    // The first number is read, not assumed, because the numbering runs on from earlier tests in
    // the process.
    const int id = first.property("uniqueTimedId").toInt();
    EXPECT_EQ(second.property("uniqueTimedId").toInt(), id + 1);

    auto *timer = first.findChild<QTimer *>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_EQ(timer->property("uniqueTimedId").toInt(), id);
    EXPECT_EQ(timer->property("sender").toString(), QStringLiteral("firstEdit"));

    QSignalSpy spy(&receiver, &Receiver::called);
    QTest::keyClicks(&first, QStringLiteral("hello"));
    EXPECT_EQ(receiver.calls, 0);
    ASSERT_TRUE(spy.wait(hangTimeoutMs));
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.lastSender, timer);
    EXPECT_FALSE(timer->isActive());
}

TEST(TimedEdits, SpinBoxWaitsLonger)
{
    Receiver receiver;
    QSpinBox box;
    KVFSetSpinBoxTimed(&box, &receiver, SLOT(OnTimed()));
    auto *timer = box.findChild<QTimer *>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 1500);
    box.setValue(3);
    // Setting the value in code starts the wait too, not just typing.
    EXPECT_TRUE(timer->isActive());
}

// The target sits on page 1 of the inner stack, which is itself page 1 of the outer one, while
// both stacks show page 0. Raising has to switch both, or the target would stay hidden. An unknown
// name returns false and leaves the pages as they were.
TEST(StackPages, RaisingShowsTheWayThroughNestedStacks)
{
    QMainWindow window;
    auto *outer = new QStackedWidget;
    window.setCentralWidget(outer);
    outer->addWidget(new QWidget);
    auto *inner = new QStackedWidget;
    outer->addWidget(inner);
    inner->addWidget(new QWidget);
    auto *page = new QWidget;
    inner->addWidget(page);
    auto *target = new QLineEdit(page);
    target->setObjectName(QStringLiteral("target"));
    theKVFMainObject = &window;

    EXPECT_FALSE(IsWidgetOnActiveStackPage(target));
    EXPECT_FALSE(RaiseStackPageWith(&window, QStringLiteral("nosuchname")));
    EXPECT_EQ(outer->currentIndex(), 0);
    EXPECT_TRUE(RaiseStackPageWith(&window, QStringLiteral("target")));
    EXPECT_EQ(outer->currentWidget(), inner);
    EXPECT_EQ(inner->currentWidget(), page);
    EXPECT_TRUE(IsWidgetOnActiveStackPage(target));
    EXPECT_TRUE(RaiseStackPageWith(nullptr));
    theKVFMainObject = nullptr;
}

// The pattern wants three digits. "12" is a beginning but not acceptable, so the edit is linen as
// soon as it is set up; "123" turns it white, and "12x" is refused again. setText does not ask the
// validator, which is how such texts get in.
TEST(LineEdits, InvalidInputTurnsLinenUntilAcceptable)
{
    resetShellState();
    // Comes after the reset, which sets the flag to false, and before the window is built.
    theNoLogin = true;
    auto *window = new KVFMainWindow;
    theKVFMainObject = window;
    auto *edit = new QLineEdit(window->page_9);
    edit->setText(QStringLiteral("12"));
    SetupLineEdit(edit, QStringLiteral("[0-9]{3}"));
    EXPECT_FALSE(edit->property("prevAcceptable").toBool());
    EXPECT_EQ(editBackground(edit), QColor(QStringLiteral("linen")));
    edit->setText(QStringLiteral("123"));
    EXPECT_TRUE(edit->property("prevAcceptable").toBool());
    EXPECT_EQ(editBackground(edit), QColor(Qt::white));
    edit->setText(QStringLiteral("12x"));
    EXPECT_FALSE(edit->property("prevAcceptable").toBool());

    SetReadonly(edit);
    EXPECT_TRUE(edit->isReadOnly());
    SetWriteable(edit);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
    // Cleared before the deletion, so the global never points to a dead window. The edit is a
    // child of one of its pages and goes with it.
    theKVFMainObject = nullptr;
    delete window;
}

#include "widgethelpers_test.moc"
