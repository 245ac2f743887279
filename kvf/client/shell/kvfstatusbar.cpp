#include "kvfstatusbar.h"

#include "commonsocket.h"
#include "kvfargs.h"
#include "kvfwidgethelpers.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

AltKeyMonitor *AltKeyMonitor::theInstance = nullptr;

namespace {

const QString kChunkStyle = QStringLiteral("QProgressBar {border: 0px} QProgressBar::chunk {background-color: %1;}");

QString barText(const char *text)
{
    return QCoreApplication::translate("KVFStatusBar", text);
}

QProgressBar *smallBar(QWidget *parent, const char *name, bool textVisible, const char *chunk)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setMaximumHeight(6);
    QFont font = bar->font();
    font.setPointSize(5);
    bar->setFont(font);
    bar->setValue(24);
    bar->setTextVisible(textVisible);
    bar->setFormat(QString());
    bar->setStyleSheet(kChunkStyle.arg(QLatin1String(chunk)));
    return bar;
}

QLabel *fixedLabel(QWidget *parent, const char *name, int maxWidth)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setMaximumSize(maxWidth, 16);
    return label;
}

} // namespace

void Ui::KVFStatusBar::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("KVFStatusBar"));
    form->resize(829, 30);
    horizontalLayout_2 = new QHBoxLayout(form);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    theStatusText = new QLabel(form);
    theStatusText->setObjectName(QStringLiteral("theStatusText"));
    theStatusText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    theStatusText->setMaximumHeight(16);
    theStatusText->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(theStatusText);

    theLabel = new QLabel(form);
    theLabel->setObjectName(QStringLiteral("theLabel"));
    theLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    theLabel->setMaximumHeight(16);
    theLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(theLabel);

    stackedWidget = new QStackedWidget(form);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setMaximumWidth(250);
    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    horizontalLayout = new QHBoxLayout(page);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    theMainProgressBar = new QProgressBar(page);
    theMainProgressBar->setObjectName(QStringLiteral("theMainProgressBar"));
    theMainProgressBar->setMaximumHeight(12);
    theMainProgressBar->setValue(24);
    theMainProgressBar->setTextVisible(false);
    horizontalLayout->addWidget(theMainProgressBar);
    stackedWidget->addWidget(page);

    page_2 = new QWidget;
    page_2->setObjectName(QStringLiteral("page_2"));
    verticalLayout = new QVBoxLayout(page_2);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(9, 9, 9, 0);
    theSecondProgressBar = smallBar(page_2, "theSecondProgressBar", false, "#05B8CC");
    verticalLayout->addWidget(theSecondProgressBar);
    theMainProgressBarSmall = smallBar(page_2, "theMainProgressBarSmall", true, "rgb(6, 176, 37)");
    verticalLayout->addWidget(theMainProgressBarSmall);
    verticalSpacer = new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    stackedWidget->addWidget(page_2);

    theBlankProgressPage = new QWidget;
    theBlankProgressPage->setObjectName(QStringLiteral("theBlankProgressPage"));
    horizontalLayout_3 = new QHBoxLayout(theBlankProgressPage);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    theBlankProgress = new QWidget(theBlankProgressPage);
    theBlankProgress->setObjectName(QStringLiteral("theBlankProgress"));
    horizontalLayout_3->addWidget(theBlankProgress);
    stackedWidget->addWidget(theBlankProgressPage);
    stackedWidget->setCurrentIndex(2);
    horizontalLayout_2->addWidget(stackedWidget);

    theSelectionCount = new QLabel(form);
    theSelectionCount->setObjectName(QStringLiteral("theSelectionCount"));
    horizontalLayout_2->addWidget(theSelectionCount);

    line_6 = new QFrame(form);
    line_6->setObjectName(QStringLiteral("line_6"));
    line_6->setFrameShape(QFrame::VLine);
    line_6->setFrameShadow(QFrame::Sunken);
    horizontalLayout_2->addWidget(line_6);

    theDBNameLabel = fixedLabel(form, "theDBNameLabel", 150);
    theDBNameLabel->setMinimumSize(0, 0);
    horizontalLayout_2->addWidget(theDBNameLabel);

    horizontalSpacer = new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);

    theExtendedPixmap = fixedLabel(form, "theExtendedPixmap", 20);
    horizontalLayout_2->addWidget(theExtendedPixmap);

    theConnectedPixLabel = new QLabel(form);
    theConnectedPixLabel->setObjectName(QStringLiteral("theConnectedPixLabel"));
    theConnectedPixLabel->setMinimumWidth(20);
    theConnectedPixLabel->setMaximumSize(20, 16);
    theConnectedPixLabel->setPixmap(QPixmap(QStringLiteral(":/images/Disconnect_Network_16_n_p.png")));
    horizontalLayout_2->addWidget(theConnectedPixLabel);

    theWorking = new QPushButton(form);
    theWorking->setObjectName(QStringLiteral("theWorking"));
    theWorking->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    theWorking->setMinimumWidth(20);
    theWorking->setMaximumSize(20, 16);
    theWorking->setIcon(QIcon(QStringLiteral(":/images/blank_16.png")));
    theWorking->setFlat(true);
    horizontalLayout_2->addWidget(theWorking);

    retranslateUi(form);
}

void Ui::KVFStatusBar::retranslateUi(QWidget *form)
{
    form->setWindowTitle(barText("Form"));
    theStatusText->setText(barText("status text2"));
    theLabel->setText(barText("status text"));
    theSecondProgressBar->setFormat(QString());
    theMainProgressBarSmall->setFormat(QString());
    theSelectionCount->setText(barText("sel count"));
    theDBNameLabel->setText(barText("dbname"));
    theExtendedPixmap->setText(QString());
    theConnectedPixLabel->setText(QString());
    theWorking->setText(QString());
}

KVFStatusBar::KVFStatusBar(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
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
    theMainProgressBar->setStyleSheet(theMainProgressBarSmall->styleSheet());
    theLabel->setText(name);
    if (aNFiles == 1) {
        theCompressProgressBar = theMainProgressBar;
        KVFSetProgressBytes(theMainProgressBar, 1, total, done);
        RaiseStackPageWith(total > CommonSocket::theSendBlockSize ? page : theBlankProgress);
        return;
    }
    theCompressProgressBar = theSecondProgressBar;
    theMainProgressBar->setRange(1, aNFiles);
    theMainProgressBar->setValue(aNFile);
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
