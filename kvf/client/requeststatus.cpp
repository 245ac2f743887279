// What a windowed program shows of its requests: the status bar of each
// session, its progress area, selection count and connection picture, the
// busy button and the wait cursor, and the session's active widget.

#include "request.h"

#include "clientsocket.h"
#include "kvfargs.h"
#include "kvfhandoff.h"
#include "kvfstatusbar.h"
#include "kvfwidgethelpers.h"
#include "requestlistener.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

QPointer<KVFStatusBar> KVFRequest::theKVFStatusBar[2];
QPointer<QWidget> KVFRequest::theActiveWidget[2];
KVFWaitCursor *KVFRequest::theWaitCursor = nullptr;

namespace {

const char *const kBusyImage = ":/images/Light_Green_Round_16_n_p.png";
const char *const kIdleImage = ":/images/blank_16.png";

// Suppress repeated updates of the same progress.
int theLastProgressPct = 0;
// Starts at -1, which no item from 0 up yields for a positive total, so the first update goes
// through.
int theLastStatusProgress = -1;

// Null when the object leads to no main window; the cast passes a null result through.
QMainWindow *mainWindowOf(QObject *anObject)
{
    return qobject_cast<QMainWindow *>(_KVFGetMainWindow(anObject));
}

// A window without the property counts as session 0, because an unset property reads as false. The
// window must not be null.
int sessionOfWindow(QObject *aWindow)
{
    return aWindow->property("is_kvf_secondary").toBool() ? 1 : 0;
}

// The status bar of the widget's session; null without main window or bar.
KVFStatusBar *statusBarOf(QWidget *aWidget)
{
    QMainWindow *window = mainWindowOf(aWidget);
    return window ? KVFRequest::theKVFStatusBar[sessionOfWindow(window)].data() : nullptr;
}

// The label is fixed to its text's width plus 6 pixels, so the width has to be set again for each
// stage. show() undoes the hide() with which SetProgress ends a progress.
void showStage(QLabel *aLabel, const QString &aStage)
{
    aLabel->setText(aStage);
    aLabel->setFixedWidth(aLabel->fontMetrics().horizontalAdvance(aStage) + 6);
    aLabel->show();
}

void showConnected(QWidget *aMainObject, bool aConnected)
{
    KVFRequest::SetStatusConnectedPixmap(
        aMainObject, QPixmap(aConnected ? QStringLiteral(":/images/Network_Drive_16_n_p.png")
                                        : QStringLiteral(":/images/Disconnect_Network_16_n_p.png")));
}

// Shows a connection change on the primary thread. The change travels as an
// event made whole before it is posted, so that nothing of it is written
// after the hand-off that orders it before its delivery.
class ConnectedShower : public QObject
{
public:
    class Change : public QEvent
    {
    public:
        Change(QWidget *aWidget, bool aConnected)
            : QEvent(Type())
            , theWidget(aWidget)
            , theConnected(aConnected)
        {
        }
        static QEvent::Type Type()
        {
            // Registered on the first call and then reused, so that Post() and event() compare the
            // same number.
            static const auto theType = QEvent::Type(QEvent::registerEventType());
            return theType;
        }
        // The window may close before the change arrives.
        QPointer<QWidget> theWidget;
        bool theConnected;
    };

    static void Post(QWidget *aWidget, bool aConnected)
    {
        // Lives as long as the program: a socket thread may post while the
        // program ends.
        static ConnectedShower *theShower = [] {
            auto *shower = new ConnectedShower;
            // The first caller may be a socket thread, and an object starts out in the thread that
            // made it. Without the move its events would not be delivered on the application's
            // thread.
            shower->moveToThread(QCoreApplication::instance()->thread());
            return shower;
        }();
        // postEvent takes ownership of the event, so it must come from the heap and must not be
        // touched after the post.
        auto *change = new Change(aWidget, aConnected);
        KVFHandOffRelease(change);
        QCoreApplication::postEvent(theShower, change);
    }

    bool event(QEvent *anEvent) override
    {
        if (anEvent->type() != Change::Type())
            return QObject::event(anEvent);
        // Pairs with the release in Post() and has to come before the change's fields are read.
        KVFHandOffAcquire(anEvent);
        const auto *change = static_cast<Change *>(anEvent);
        if (change->theWidget)
            showConnected(change->theWidget, change->theConnected);
        return true;
    }
};

} // namespace

// A status-text request is left out because the label's text is what it shows; clearing it would
// wipe out its own result.
void KVFRequest::_ClearStatusText()
{
    if (!qobject_cast<QMainWindow *>(theMainObject) || dynamic_cast<StatusBarTextRequest *>(this))
        return;
    KVFSetStatusBarText(static_cast<QWidget *>(theMainObject), QString());
}

// Acts for a request that found the queue empty; with others ahead of it there is nothing to
// switch on. One wait cursor serves both sessions, so an existing one is kept.
void KVFRequest::_ShowBusy(bool aQueueWasEmpty)
{
    if (!aQueueWasEmpty || !qobject_cast<QMainWindow *>(theMainObject) || !KVFIsPrimaryThread())
        return;
    if (KVFStatusBar *bar = theKVFStatusBar[theSessionIndex])
        bar->theWorking->setIcon(QIcon(QLatin1String(kBusyImage)));
    if (!theWaitCursor)
        theWaitCursor = new KVFWaitCursor;
}

void KVFRequest::_ShowIdle()
{
    if (!qobject_cast<QMainWindow *>(theMainObject) || !KVFIsPrimaryThread())
        return;
    if (KVFStatusBar *bar = theKVFStatusBar[theSessionIndex]) {
        bar->theWorking->setIcon(QIcon(QLatin1String(kIdleImage)));
        RaiseStackPageWith(bar->theBlankProgress);
        // The label is what a status-text request shows; it stays.
        if (!dynamic_cast<StatusBarTextRequest *>(this))
            bar->theLabel->clear();
    }
    // Stands outside the block above so that the cursor also goes when the session has no status
    // bar.
    _DropWaitCursor();
}

void KVFRequest::_DropWaitCursor()
{
    // The cursor belongs to the primary thread: no other thread reads it.
    if (!KVFIsPrimaryThread() || !theWaitCursor)
        return;
    delete theWaitCursor;
    theWaitCursor = nullptr;
}

// theListeners[aSession] must be set before this call, since the busy button's click is connected
// to it.
void KVFRequest::_StartStatusBar(QObject *aMainObject, int aSession)
{
    auto *widget = qobject_cast<QWidget *>(aMainObject);
    if (!widget)
        return;
    // A session that starts again replaces its earlier bar. On the first start the pointer is null
    // and the delete does nothing.
    delete theKVFStatusBar[aSession];
    auto *bar = new KVFStatusBar(widget);
    theKVFStatusBar[aSession] = bar;
    if (auto *window = qobject_cast<QMainWindow *>(widget))
        window->statusBar()->addPermanentWidget(bar);
    RaiseStackPageWith(bar->theBlankProgress);
    bar->theDBNameLabel->clear();
    bar->theSelectionCount->clear();
    QObject::connect(bar->theWorking, &QPushButton::clicked, theListeners[aSession], &KVFRequestListener::OnAbort);
}

void KVFRequest::_StopStatusBar(int aSession)
{
    delete theKVFStatusBar[aSession];
    theKVFStatusBar[aSession] = nullptr;
    theActiveWidget[aSession] = nullptr;
}

// Connects the socket's progress signals to the bar, so it has to run when both exist; otherwise
// it returns without connecting. Each call adds connections: a second one for the same bar and
// socket would deliver each progress twice.
void KVFRequest::Started(QObject *aMainObject)
{
    auto *widget = qobject_cast<QWidget *>(aMainObject);
    const ClientSocket::Handle socket{QString()};
    KVFStatusBar *bar = widget ? statusBarOf(widget) : nullptr;
    if (!socket || !bar)
        return;
    QObject::connect(socket.Get(), &ClientSocket::kvfSigFileProgress, bar, &KVFStatusBar::OnFileProgress);
    QObject::connect(socket.Get(), &ClientSocket::kvfSigCompressProgress, bar, &KVFStatusBar::OnCompressProgress);
}

// Two numbers choose the display: pct and items both 0 mean busy without a measure, a negative pct
// ends the progress, and a nonzero item count with a changed pct moves the bar. Text that is not a
// number reads as 0.
void KVFRequest::SetProgress(QWidget *aWidget, const std::vector<QString> &anArgs)
{
    KVFStatusBar *bar = statusBarOf(aWidget);
    if (!bar)
        return;
    const QString stage = KVFArgs::NamedArg(anArgs, QStringLiteral("stage"), true);
    const int pct = KVFArgs::NamedArg(anArgs, QStringLiteral("pct"), true).toInt();
    const int items = KVFArgs::NamedArg(anArgs, QStringLiteral("items"), true).toInt();
    QProgressBar *progress = bar->theMainProgressBar;
    if (pct == 0 && items == 0) {
        // Busy without a measure.
        RaiseStackPageWith(progress);
        showStage(bar->theLabel, stage);
        progress->setRange(0, 0);
        return;
    }
    // A range of 0 to 0 is what the busy branch leaves behind; a measured progress needs 0 to 100
    // before setValue can show a percentage.
    if (items != 0 && progress->maximum() == 0)
        progress->setRange(0, 100);
    if (pct < 0) {
        RaiseStackPageWith(bar->theBlankProgress);
        bar->theLabel->hide();
        // Remembering the negative value lets the next progress be drawn even if it starts at the
        // percentage where the last one stopped.
        theLastProgressPct = pct;
    } else if (items != 0 && pct != theLastProgressPct) {
        RaiseStackPageWith(progress);
        progress->setValue(pct);
        showStage(bar->theLabel, stage);
        theLastProgressPct = pct;
    }
}

void KVFSetStatusProgress(QWidget *aWidget, int aDone, int aTotal, const QString &aStage)
{
    int value = 0;
    if (aTotal != 0) {
        // Counts the current item as done: item 0 of 4 gives 100 / 4 = 25, item 3 gives 400 / 4 =
        // 100. The product is formed in 64 bits so that large item numbers do not overflow.
        value = int((qint64(aDone) * 100 + 100) / aTotal);
        // Of 1000 items, numbers 9 to 18 all give 1, so those ten calls in a row cause one redraw.
        // A negative aDone skips this test, so the end of a progress gets through.
        if (aDone >= 0 && value == theLastStatusProgress)
            return;
    }
    const int pct = aDone < 0 ? -1 : value;
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("pct"), QString::number(pct));
    KVFArgs::MakeArg(args, QStringLiteral("items"), QString::number(aTotal));
    KVFArgs::MakeArg(args, QStringLiteral("stage"), aStage);
    KVFRequest::SetProgress(aWidget, args);
    // Lets the window repaint while the caller's loop holds the thread. Other pending events, such
    // as clicks, are handled here too, so their handlers may run before this call returns.
    QCoreApplication::processEvents();
    theLastStatusProgress = pct;
}

// A count of 0 clears the text and leaves out the suffix as well.
void KVFRequest::SetSelectionCount(QWidget *aWidget, int aCount, const QString &aSuffix)
{
    KVFStatusBar *bar = statusBarOf(aWidget);
    if (!bar)
        return;
    QString text;
    if (aCount == 1)
        text = QCoreApplication::translate("KVFRequest", "1 item selected") + aSuffix;
    else if (aCount != 0)
        text = QCoreApplication::translate("KVFRequest", "%1 items selected").arg(aCount) + aSuffix;
    bar->theSelectionCount->setText(text);
}

void KVFRequest::SetStatusConnectedPixmap(QWidget *aWidget, const QPixmap &aPixmap)
{
    if (KVFStatusBar *bar = statusBarOf(aWidget))
        bar->theConnectedPixLabel->setPixmap(aPixmap);
}

void KVFSetStatusConnected(QObject *aMainObject, bool aConnected)
{
    // Set before the widget check, so that the flag also changes in a program without windows.
    KVFRequest::theConnected = aConnected;
    auto *widget = qobject_cast<QWidget *>(aMainObject);
    if (!widget)
        return;
    // The client socket calls from its own thread; widgets change on theirs.
    if (KVFIsPrimaryThread())
        showConnected(widget, aConnected);
    else
        ConnectedShower::Post(widget, aConnected);
}

// The entry is a QPointer and turns null when the widget is destroyed, so GetActiveWidget() does
// not return a dead one.
void KVFRequest::SetActiveWidget(QWidget *aWidget)
{
    if (QMainWindow *window = mainWindowOf(aWidget))
        theActiveWidget[sessionOfWindow(window)] = aWidget;
}

// aWidget just selects the session; whichever widget is stored there is cleared.
void KVFRequest::ClearActiveWidget(QWidget *aWidget)
{
    if (QMainWindow *window = mainWindowOf(aWidget))
        theActiveWidget[sessionOfWindow(window)] = nullptr;
}

QWidget *KVFRequest::GetActiveWidget(QWidget *aWidget)
{
    QMainWindow *window = mainWindowOf(aWidget);
    return window ? theActiveWidget[sessionOfWindow(window)].data() : nullptr;
}
