/*
 * Shows transfer and compression progress in a session's status widget and lets code on other
 * threads change its text or picture. Progress arrives through slots that share three bars;
 * OnFileProgress also picks the bar that the next OnCompressProgress fills. Text and picture
 * changes travel as a StatusBarTextRequest: the mode names the argument that carries the value,
 * and ForegroundThreadAction looks the bar up by session index, leaving the display alone when
 * there is none.
 */
#include "kvfstatusbar.h"

#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfwidgethelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <limits>

AltKeyMonitor *AltKeyMonitor::theInstance = nullptr;

namespace {

const QString kChunkStyle = QStringLiteral("QProgressBar {border: 0px} QProgressBar::chunk {background-color: %1;}");

} // namespace

KVFStatusBar::KVFStatusBar(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    // setupUi() creates the bars, so this has to follow it; compression progress then has a bar
    // even before the first OnFileProgress.
    theCompressProgressBar = theMainProgressBar;
    theStatusText->clear();
    theLabel->clear();
}

void KVFStatusBar::languageChange()
{
    retranslateUi(this);
}

void KVFSetProgressBytes(QProgressBar *bar, qint64 minimum, qint64 maximum, qint64 value)
{
    constexpr qint64 kMax = std::numeric_limits<int>::max();
    // Minimum, maximum and value share one divisor, so the shown proportion holds. A maximum of
    // 5,000,000,000 gives 2 + 1 = 3, and the bar ends at 1,666,666,666; a divisor of 2 would leave
    // 2,500,000,000, which does not fit an int.
    const qint64 divisor = maximum > kMax ? maximum / kMax + 1 : 1;
    bar->setRange(int(minimum / divisor), int(maximum / divisor));
    bar->setValue(int(value / divisor));
}

void KVFStatusBar::OnFileProgress(QString name, qlonglong done, qlonglong total, int aNFile, int aNFiles)
{
    theMainProgressBarSmall->setRange(0, aNFiles);
    theMainProgressBarSmall->setValue(aNFile);
    KVFSetProgressBytes(theSecondProgressBar, 0, total, done);
    theSecondProgressBar->setStyleSheet(kChunkStyle.arg(QLatin1String("#05B8CC")));
    // Nothing here restyles the small bar, so copying its sheet removes the colour that
    // OnCompressProgress may have left on the main bar.
    theMainProgressBar->setStyleSheet(theMainProgressBarSmall->styleSheet());
    theLabel->setText(name);
    if (aNFiles == 1) {
        theCompressProgressBar = theMainProgressBar;
        KVFSetProgressBytes(theMainProgressBar, 1, total, done);
        // With one file the main bar counts bytes; a file no larger than one send block gets the
        // blank page instead.
        RaiseStackPageWith(total > CommonSocket::theSendBlockSize ? page : theBlankProgress);
        return;
    }
    theCompressProgressBar = theSecondProgressBar;
    theMainProgressBar->setRange(1, aNFiles);
    theMainProgressBar->setValue(aNFile);
    // With several files the main bar counts files and the second bar bytes. Once the last file
    // has all its bytes, the page used for a single file returns.
    RaiseStackPageWith(aNFile == aNFiles && done == total ? page : page_2);
}

void KVFStatusBar::OnCompressProgress(qlonglong aBytesProcessed, qlonglong aFileSize)
{
    KVFSetProgressBytes(theCompressProgressBar, 0, aFileSize, aBytesProcessed);
    theCompressProgressBar->setStyleSheet(kChunkStyle.arg(QLatin1String("#CCCCFF")));
}

bool AltKeyMonitor::eventFilter(QObject *, QEvent *)
{
    return false;
}

AltKeyMonitor *AltKeyMonitor::Instance()
{
    if (!theInstance)
        theInstance = new AltKeyMonitor;
    return theInstance;
}

StatusBarTextRequest::StatusBarTextRequest(QWidget *widget, const std::vector<QString> &args)
    : KVFRequest(widget, args)
{
    Q_ASSERT(KVFArgs::HasNamedArg(args, QStringLiteral("mode")));
}

void StatusBarTextRequest::BackgroundThreadAction()
{
}

void StatusBarTextRequest::ForegroundThreadAction()
{
    // First, since finishing the last request of a session clears the label.
    Done();
    const QString mode = KVFArgs::NamedArg(theArgs, QStringLiteral("mode"), true);
    if (KVFStatusBar *bar = theKVFStatusBar[theSessionIndex]) {
        if (mode.isEmpty() || mode == QLatin1String("text")) {
            // An empty text leaves the label as it is, while an empty path below clears the
            // picture.
            const QString text = KVFArgs::NamedArg(theArgs, QStringLiteral("text"), true);
            if (!text.isEmpty())
                bar->theLabel->setText(text);
        } else if (mode == QLatin1String("extended_pixmap")) {
            const QString path = KVFArgs::NamedArg(theArgs, QStringLiteral("extended_pixmap"), true);
            bar->theExtendedPixmap->setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
        }
    }
}

namespace {

void dispatchStatusRequest(QWidget *widget, const QString &mode, const QString &value)
{
    std::vector<QString> args;
    KVFArgs::MakeArg(args, QStringLiteral("mode"), mode);
    // The value goes under the mode's own name, where ForegroundThreadAction looks for it.
    KVFArgs::MakeArg(args, mode, value);
    (new StatusBarTextRequest(widget, args))->Dispatch(true);
}

} // namespace

void KVFSetStatusBarText(QWidget *widget, const QString &text)
{
    dispatchStatusRequest(widget, QStringLiteral("text"), text);
}

void KVFSetStatusBarExtendedPixmap(QWidget *widget, const QString &path)
{
    dispatchStatusRequest(widget, QStringLiteral("extended_pixmap"), path);
}
