/*
 * Checks event filters that report or swallow widget events, a proxy for text widgets, an
 * automatic scroller for drags and a guard that pauses repainting. The filters are installed on a
 * child of a shown window and receive real or hand-made events, and their slots and callbacks
 * write into a string list that is compared in order. Several tests first show that the widget
 * reacts without the helper, so that silence afterwards means something. Work that ends on a timer
 * is awaited by running the event loop up to a time limit.
 */
#include "automaticscroller.h"
#include "enabledsignaller.h"
#include "focussignaller.h"
#include "geometrychangesignaller.h"
#include "mousebuttonsignaller.h"
#include "scrollwheeldisabler.h"
#include "tabkeydisabler.h"
#include "textwidgetproxy.h"
#include "updatepauser.h"
#include "visibilitysignaller.h"
#include "eventloopwait.h"

#include "logcapture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

// Receives the slots that the signallers invoke by name and writes each call
// into a shared log as "<source>:<object name>:<value>".
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    // The log belongs to the caller and must outlive the recorder.
    explicit EventRecorder(QStringList *log) : m_log(log) {}

    // A null widget is written as "null", so a bad argument shows up as a failed comparison and
    // not as a crash. An enabled child gives "slot:child:true".
    static QString entry(const QString &source, const QWidget *widget, const QString &value)
    {
        return source + ':' + (widget ? widget->objectName() : QStringLiteral("null")) + ':'
               + value;
    }
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

public slots:
    // The signallers find these slots by the names given as strings, so renaming one breaks its
    // tests at run time, not when compiling.
    void noArguments() { m_log->append(QStringLiteral("slot")); }
    void widgetAndBool(QWidget *widget, bool value) { m_log->append(entry("slot", widget, flag(value))); }
    void widgetAndMouse(QWidget *widget, QMouseEvent *event)
    {
        // Writes the type as a number because the event itself is gone after the call. The
        // expected entries are built from the same enum values.
        m_log->append(entry("slot", widget, QString::number(event->type())));
    }
    void selectionChanged() { m_log->append(QStringLiteral("selection")); }

private:
    QStringList *m_log;
};

// A window that watches the focus of its children, as the editors do.
class FocusWatchingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FocusWatchingWindow(QStringList *log) : m_log(log)
    {
        field->setObjectName("field");
        // The window is both the receiver of the slot and the parent that deletes the signaller.
        // The field already exists here, since member initialisers run before the constructor
        // body.
        field->installEventFilter(new FocusSignaller(this, "onFocusChanged", this));
    }

    // As a child, the field is destroyed by the QWidget base class, when the part of the window
    // that has the slot is already gone.
    QLineEdit *field = new QLineEdit(this);

public slots:
    void onFocusChanged(QWidget *widget, bool focused)
    {
        m_log->append(EventRecorder::entry("slot", widget, EventRecorder::flag(focused)));
    }

private:
    QStringList *m_log;
};

namespace {

// A shown window with one named child that the tests watch.
struct WatchedChild
{
    // The order matters: the child needs the window and the recorder needs the log, so each is
    // declared after what it uses.
    QWidget window;
    QWidget *child = new QWidget(&window);
    QStringList log;
    EventRecorder recorder{&log};

    WatchedChild()
    {
        child->setObjectName("child");
        child->setGeometry(10, 10, 50, 50);
        window.resize(200, 200);
        // Shown before a test installs its filters, so the events of the first showing do not end
        // up in the log.
        window.show();
    }
};

// Delivers the event directly and returns when it has been handled. sendEvent() does not take
// ownership, so the event can live on the stack.
void send(QObject *target, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(target, &event);
}

void sendMouse(QWidget *target, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST(EventSignallers, ResizeCallsTheSlotOnceAndMoveNothing)
{
    WatchedChild w;
    int callbacks = 0;
    // Both forms are tested together: one invokes a slot by name, the other calls a function. The
    // last argument is the parent, so the child deletes its filters.
    w.child->installEventFilter(new GeometryChangeSignaller(&w.recorder, "noArguments", w.child));
    w.child->installEventFilter(new GeometryChangeSignaller([&] { ++callbacks; }, w.child));

    w.child->move(30, 30);
    EXPECT_TRUE(w.log.isEmpty());
    EXPECT_EQ(callbacks, 0);

    w.child->resize(70, 40);
    EXPECT_EQ(w.log, QStringList({"slot"}));
    EXPECT_EQ(callbacks, 1);
}

TEST(EventSignallers, FocusGoesToSlotCallbackAndSignalInOrder)
{
    WatchedChild w;
    auto *signaller = new FocusSignaller(&w.recorder, "widgetAndBool", w.child);
    auto *withCallback = new FocusSignaller(
        [&](QWidget *widget, bool in) { w.log << EventRecorder::entry("callback", widget, EventRecorder::flag(in)); },
        w.child);
    // This signaller has both a callback and a connected signal, and the callback has to come
    // first.
    QObject::connect(withCallback, &FocusSignaller::focusChanged, [&](QWidget *widget, bool in) {
        w.log << EventRecorder::entry("signal", widget, EventRecorder::flag(in));
    });
    w.child->installEventFilter(signaller);
    w.child->installEventFilter(withCallback);

    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(w.child, &in);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w.child, &out);

    // Filters installed later run first.
    EXPECT_EQ(w.log, QStringList({"callback:child:true", "signal:child:true", "slot:child:true",
                                  "callback:child:false", "signal:child:false", "slot:child:false"}));
}

TEST(EventSignallers, MouseSignallerIgnoresDoubleClicks)
{
    WatchedChild w;
    QList<QEvent::Type> callbackTypes;
    w.child->installEventFilter(new MouseButtonSignaller(&w.recorder, "widgetAndMouse", w.child));
    w.child->installEventFilter(new MouseButtonSignaller(
        [&](QWidget *, QMouseEvent *event) { callbackTypes << event->type(); }, w.child));

    // This is the sequence Qt delivers for a double click. The third event is dropped but the
    // release after it is still reported, so four events give three entries.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        sendMouse(w.child, type);

    const QString press = QString::number(QEvent::MouseButtonPress);
    const QString release = QString::number(QEvent::MouseButtonRelease);
    EXPECT_EQ(w.log, QStringList({"slot:child:" + press, "slot:child:" + release,
                                  "slot:child:" + release}));
    EXPECT_EQ(callbackTypes, QList<QEvent::Type>({QEvent::MouseButtonPress,
                                                  QEvent::MouseButtonRelease,
                                                  QEvent::MouseButtonRelease}));
}

TEST(EventSignallers, VisibilityAndEnabledChangesAreReported)
{
    WatchedChild w;
    w.child->installEventFilter(new VisibilitySignaller(&w.recorder, "widgetAndBool", w.child));
    // The window is visible, so hiding and showing the child really changes its visibility and
    // sends events.
    w.child->hide();
    w.child->show();
    EXPECT_EQ(w.log, QStringList({"slot:child:false", "slot:child:true"}));

    w.log.clear();
    QStringList callbackLog;
    w.child->installEventFilter(new EnabledSignaller(&w.recorder, "widgetAndBool", w.child));
    w.child->installEventFilter(new EnabledSignaller(
        [&](QWidget *widget, bool enabled) { callbackLog << EventRecorder::entry("callback", widget, EventRecorder::flag(enabled)); },
        w.child));
    w.child->setEnabled(false);
    // The child is already disabled on its own account, so switching its window off and on does
    // not change its state. Four calls therefore give just two reports.
    w.window.setEnabled(false);
    w.window.setEnabled(true);
    w.child->setEnabled(true);
    EXPECT_EQ(w.log, QStringList({"slot:child:false", "slot:child:true"}));
    EXPECT_EQ(callbackLog, QStringList({"callback:child:false", "callback:child:true"}));

    // Objects that are not widgets are ignored.
    QObject plain;
    auto *onPlain = new EnabledSignaller([&](QWidget *, bool) { callbackLog << "plain"; }, &plain);
    plain.installEventFilter(onPlain);
    send(&plain, QEvent::EnabledChange);
    // Still the two entries from before: the event sent to the plain object added none.
    EXPECT_EQ(callbackLog.size(), 2);
}

TEST(EventSignallers, MissingSlotStillCallsNothingElseAndPassesTheEvent)
{
    WatchedChild w;
    auto *signaller = new VisibilitySignaller(&w.recorder, "noSuchSlot", w.child);
    QEvent hide(QEvent::Hide);
    LogCapture capture;
    // Calls the filter directly to see its result. False means that the event still reaches the
    // widget, even though the slot could not be found.
    EXPECT_FALSE(signaller->eventFilter(w.child, &hide));
    EXPECT_FALSE(capture.messages().isEmpty());
    EXPECT_TRUE(w.log.isEmpty());
}

// The focus that a window's field loses while the window is being
// destroyed reaches no slot of the half-destroyed window, and nothing is
// logged about it.
TEST(EventSignallers, AReceiverBeingDestroyedIsNotCalled)
{
    QStringList log;
    auto *window = new FocusWatchingWindow(&log);
    window->show();
    QApplication::setActiveWindow(window);
    window->field->setFocus();
    // A field gets the focus only in an active window, and activation may take a few passes of the
    // event loop, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->field->hasFocus(); }, hangTimeoutMs));
    EXPECT_EQ(log, QStringList{"slot:field:true"});

    LogCapture capture;
    delete window;
    EXPECT_EQ(log, QStringList{"slot:field:true"});
    EXPECT_TRUE(capture.messages().isEmpty()) << qPrintable(capture.messages().join('\n'));
}

TEST(EventSwallowers, WheelOverAComboBoxChangesNothing)
{
    QComboBox combo;
    combo.addItems({"one", "two", "three"});
    combo.resize(120, 30);
    combo.show();
    auto wheelDown = [&] {
        // An angle delta of -120 is one notch down, which moves the selection one entry further.
        QWheelEvent wheel(QPointF(10, 10), combo.mapToGlobal(QPoint(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&combo, &wheel);
    };
    wheelDown();
    ASSERT_EQ(combo.currentIndex(), 1) << "the combo box reacts to the wheel without the filter";

    combo.installEventFilter(new ScrollWheelDisabler(&combo));
    wheelDown();
    // Without the filter the second notch would have moved on to index 2.
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST(EventSwallowers, TabNeverReachesATextEditButBacktabPasses)
{
    QTextEdit edit;
    edit.show();
    QTest::keyClick(&edit, Qt::Key_Tab);
    ASSERT_EQ(edit.toPlainText(), "\t") << "the text edit takes Tab without the filter";

    edit.clear();
    auto *disabler = new TabKeyDisabler(&edit);
    edit.installEventFilter(disabler);
    QTest::keyClick(&edit, Qt::Key_Tab);
    // The letter shows that only Tab is swallowed and that the edit still takes other keys.
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.toPlainText(), "a");

    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(disabler->eventFilter(&edit, &backtab));
    // The release of Tab must be swallowed like its press, or the widget would see half a
    // keystroke.
    QKeyEvent tab(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_TRUE(disabler->eventFilter(&edit, &tab));
    // Events start out accepted, so the filter must have ignored this one. Qt passes ignored key
    // events on to the parent widget.
    EXPECT_FALSE(tab.isAccepted());
}

TEST(TextWidgetProxyTest, SpinBoxCopiesThroughItsLineEdit)
{
    QSpinBox spin;
    spin.setRange(0, 1000);
    spin.setValue(123);
    // Copying needs a selection. The clipboard is emptied next so that the text found later can
    // only come from copy().
    spin.selectAll();
    QApplication::clipboard()->clear();

    TextWidgetProxy proxy(&spin);
    EXPECT_TRUE(proxy.isTextWidget());
    ASSERT_NE(proxy.getLineEdit(), nullptr);
    EXPECT_TRUE(proxy.canCopy());
    proxy.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "123");
}

TEST(TextWidgetProxyTest, WhatCanBePastedCutOrCopied)
{
    QLineEdit line;
    QLineEdit readOnlyLine("fixed");
    readOnlyLine.setReadOnly(true);
    readOnlyLine.selectAll();
    QLabel label("label");
    QPlainTextEdit plain("plain text");

    QApplication::clipboard()->clear();
    // Pasting depends on the clipboard as well as on the widget: the same empty line edit refuses
    // while there is no text and agrees once there is.
    EXPECT_FALSE(TextWidgetProxy(&line).canPaste());
    QApplication::clipboard()->setText("pasted");
    EXPECT_TRUE(TextWidgetProxy(&line).canPaste());
    EXPECT_FALSE(TextWidgetProxy(&readOnlyLine).canPaste());
    // A read-only field with a selection may be copied from, but neither cut nor cleared.
    EXPECT_TRUE(TextWidgetProxy(&readOnlyLine).canCopy());
    EXPECT_FALSE(TextWidgetProxy(&readOnlyLine).canCutOrClear());

    EXPECT_FALSE(TextWidgetProxy(&label).isTextWidget());
    EXPECT_FALSE(TextWidgetProxy(&label).canPaste());
    EXPECT_FALSE(TextWidgetProxy(&label).canCopy());
    EXPECT_FALSE(TextWidgetProxy(nullptr).isTextWidget());
    // Commands on a null widget must do nothing, so returning from this call is the whole check.
    TextWidgetProxy(nullptr).paste();

    EXPECT_FALSE(TextWidgetProxy(&plain).canCutOrClear());
    QTextCursor cursor = plain.textCursor();
    cursor.setPosition(0);
    // Moves the cursor to 6 while the anchor stays at 0, which selects "plain " with its space.
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only when it is set back.
    plain.setTextCursor(cursor);
    EXPECT_TRUE(TextWidgetProxy(&plain).canCutOrClear());
    // clear() on the proxy removes the selection only, unlike the method of the same name on the
    // text edit, which would empty it.
    TextWidgetProxy(&plain).clear();
    EXPECT_EQ(plain.toPlainText(), "text");
    plain.setReadOnly(true);
    plain.selectAll();
    EXPECT_FALSE(TextWidgetProxy(&plain).canCutOrClear());
}

TEST(TextWidgetProxyTest, CommandsReachTheWidget)
{
    QLineEdit line("hello world");
    line.setSelection(0, 6);
    TextWidgetProxy proxy(&line);
    proxy.cut();
    EXPECT_EQ(line.text(), "world");
    EXPECT_EQ(QApplication::clipboard()->text(), "hello ");
    line.selectAll();
    // Clearing leaves the clipboard alone, so the paste below brings back the "hello " that was
    // cut.
    proxy.clear();
    EXPECT_EQ(line.text(), "");
    proxy.paste();
    EXPECT_EQ(line.text(), "hello ");

    QTextEdit edit("abc def");
    edit.selectAll();
    TextWidgetProxy(&edit).copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "abc def");
}

TEST(TextWidgetProxyTest, SelectionSignalOnlyOnChangesOfHavingOne)
{
    QStringList log;
    EventRecorder recorder(&log);
    QLineEdit line("some text here");
    // The proxy is a temporary, so the connection has to work after the proxy is gone.
    TextWidgetProxy(&line).connectSelectionChangedToSlot(&recorder, SLOT(selectionChanged()));

    line.setSelection(0, 4);
    EXPECT_EQ(log.size(), 1);
    // The selection grows from 4 to 9 characters, but there was one before and there is one now,
    // so the slot is not called.
    line.setSelection(0, 9);
    EXPECT_EQ(log.size(), 1);
    line.deselect();
    EXPECT_EQ(log.size(), 2);

    QLabel label;
    TextWidgetProxy(&label).connectSelectionChangedToSlot(&recorder, SLOT(selectionChanged()));
    // No helper object may be left on a widget that has no selection to watch.
    EXPECT_TRUE(label.children().isEmpty());
}

namespace {

struct ScrollingTable
{
    QStandardItemModel model{200, 2};
    QTableView view;
    AutomaticScroller *scroller = new AutomaticScroller(&view);
    QMimeData mime;

    ScrollingTable()
    {
        view.setModel(&model);
        // Sets the zone at the top and bottom edge, in pixels, from which the scroll steps in the
        // test are derived.
        view.setAutoScrollMargin(20);
        view.setAcceptDrops(true);
        view.setDragDropMode(QAbstractItemView::DropOnly);
        // Drag moves reach only the widget that accepted the drag's entry.
        mime.setData(model.mimeTypes().constFirst(), QByteArray());
        view.resize(300, 200);
        view.show();
        view.viewport()->installEventFilter(scroller);
        // Starts well inside the 200 rows so that there is room to scroll both ways. The view is
        // already shown and laid out, so its scroll bar has a range.
        view.verticalScrollBar()->setValue(50);
    }
    // The timer is not handed out by the scroller, so it is found among its children.
    QTimer *timer() const { return scroller->findChild<QTimer *>(); }
    // Only the height matters to the tests. It is given in viewport coordinates, with 0 at the top
    // edge.
    void dragMove(int y)
    {
        QDragMoveEvent move(QPoint(10, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    }
};

} // namespace

TEST(AutomaticScrollerTest, DragNearTheEdgesScrollsUntilTheMiddle)
{
    ScrollingTable t;
    ASSERT_NE(t.timer(), nullptr);
    EXPECT_EQ(t.timer()->interval(), 33);

    // The entry has to come first, since the moves count only once the view has accepted the drag.
    QDragEnterEvent enter(QPoint(10, 100), Qt::CopyAction, &t.mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t.view.viewport(), &enter);
    t.dragMove(5);
    EXPECT_TRUE(t.timer()->isActive());
    // Fires one step by hand rather than waiting, so the distance scrolled is exact. At y = 5 the
    // drag is 20 - 5 = 15 inside the margin, which takes the scroll bar from 50 to 35.
    t.scroller->onTimerFired();
    EXPECT_EQ(t.view.verticalScrollBar()->value(), 35);

    t.dragMove(t.view.viewport()->height() / 2);
    EXPECT_FALSE(t.timer()->isActive());

    // 8 pixels from the bottom edge give a step of 20 - 8 = 12 in the other direction, from 35 to
    // 47.
    t.dragMove(t.view.viewport()->height() - 8);
    EXPECT_TRUE(t.timer()->isActive());
    t.scroller->onTimerFired();
    EXPECT_EQ(t.view.verticalScrollBar()->value(), 35 + 12);

    // The timer was running again, so leaving the view has to stop it, or the table would scroll
    // on without a drag.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(t.view.viewport(), &leave);
    EXPECT_FALSE(t.timer()->isActive());
}

TEST(UpdatePauserTest, NestedGuardsLeaveTheSwitchToTheOuterOne)
{
    QWidget widget;
    {
        UpdatePauser outer(&widget);
        EXPECT_FALSE(widget.updatesEnabled());
        {
            // Finds updates already off, so ending this guard must not switch them on while the
            // outer one still lives.
            UpdatePauser inner(&widget);
        }
        EXPECT_FALSE(widget.updatesEnabled());
    }
    EXPECT_TRUE(widget.updatesEnabled());
}

TEST(UpdatePauserTest, WaitModeSwitchesUpdatesOnAfterItEnds)
{
    QWidget widget;
    {
        UpdatePauser first(&widget, true);
        EXPECT_FALSE(widget.updatesEnabled());
        // The property marks a pending wait on the widget itself, where other guards can see it.
        EXPECT_TRUE(widget.property("UpdatePauser_waitAndForceRepaint").toBool());
    }
    {
        // Pending wait: a second wait-mode guard and a normal guard change nothing.
        UpdatePauser second(&widget, true);
        UpdatePauser normal(&widget);
    }
    // All three guards have ended, but no events have been processed since, so the wait is still
    // pending.
    EXPECT_FALSE(widget.updatesEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.updatesEnabled(); }, hangTimeoutMs));
    // The mark must be removed with the wait, or later guards would believe that one is still
    // pending.
    EXPECT_FALSE(widget.property("UpdatePauser_waitAndForceRepaint").toBool());

    // A normal guard ending while a wait is pending leaves the switch to the timer.
    {
        UpdatePauser normal(&widget);
        // Declared last and so destroyed first: its wait is already pending when the normal guard
        // ends.
        UpdatePauser wait(&widget, true);
    }
    EXPECT_FALSE(widget.updatesEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.updatesEnabled(); }, hangTimeoutMs));
}

TEST(UpdatePauserTest, NullWidgetWarnsAndDoesNothing)
{
    LogCapture capture;
    {
        UpdatePauser guard(nullptr, true);
    }
    // Exactly one message: the constructor and the destructor together must not warn twice.
    EXPECT_EQ(capture.messages(), QStringList({"Null widget passed into UpdatePauser"}));
}

TEST(UpdatePauserTest, WidgetDyingBeforeTheWaitEndsIsHarmless)
{
    QWidget survivor;
    auto *widget = new QWidget;
    LogCapture capture;
    {
        UpdatePauser dying(widget, true);
        UpdatePauser living(&survivor, true);
    }
    // The guard ended while the widget was alive, so its wait is pending at the moment the widget
    // goes away.
    delete widget;
    // Both waits end in the same pass: the survivor's switches it back on,
    // the dead widget's is dropped without a word.
    EXPECT_TRUE(QTest::qWaitFor([&] { return survivor.updatesEnabled(); }, hangTimeoutMs));
    EXPECT_TRUE(capture.messages().isEmpty()) << qPrintable(capture.messages().join('\n'));
}

#include "widgethelpers_test.moc"
