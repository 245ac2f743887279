/*
 * Buffers formatted log lines in a process-wide appender until a log window opens, then shows them
 * as they arrive. Lines enter through outputHandler, whose appendText signal feeds the buffer at
 * first; the window's constructor takes the buffer over and connects the same signal to its text
 * view. The appender is reached through globalLogAppender, which yields null once the static
 * object has been destroyed.
 */
#include "qtlogwindow.h"

#include "dialogresponder.h"
#include "filetrailers.h"
#include "geometryhelpers.h"
#include "platform.h"
#include "windowplacement.h"

#include "ui_qtlogwindow.h"

#include <QDebug>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QStandardPaths>

std::atomic<bool> LogAppender::deinitialized{false};

LogAppender::LogAppender()
    : lines(std::make_unique<QStringList>())
{
    connect(this, &LogAppender::appendText, this, &LogAppender::addToLogLines);
}

LogAppender::~LogAppender()
{
    // The handler goes before the flag is set, so that later messages take Qt's default route
    // instead of reaching a destroyed appender.
    qInstallMessageHandler(nullptr);
    deinitialized.exchange(true);
}

LogAppender *LogAppender::globalLogAppender()
{
    if (deinitialized)
        return nullptr;
    static LogAppender appender;
    return deinitialized ? nullptr : &appender;
}

void LogAppender::outputHandler(QtMsgType type, const QString &message, const QString &formattedLine)
{
    // Standard error and the system log take what a user must read; the log
    // window takes every line.
    logDebugMessages(type, QMessageLogContext(), message);
    emit appendText(formattedLine);
}

void LogAppender::addToLogLines(QString text)
{
    // A line emitted on another thread arrives queued and can still come after the buffer was
    // taken over.
    if (!lines)
        return;
    lines->append(text);
    // With 10000 lines held, one more makes 10001 and drops the oldest.
    while (lines->size() > maximumLines)
        lines->removeFirst();
}

QString LogAppender::takeOverLogging()
{
    if (!lines)
        return QString();
    const QString text = lines->join(QLatin1Char('\n'));
    lines.reset();
    disconnect(this, &LogAppender::appendText, this, &LogAppender::addToLogLines);
    return text;
}

QtLogWindow::QtLogWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlag(Qt::WindowFullscreenButtonHint, false);
    LogAppender *appender = LogAppender::globalLogAppender();
    if (!appender) {
        // Past the end of the run the window stays empty.
        setWindowTitle(tr("Quintaro Log"));
        // ui stays null here, which textView and saveLog check for.
        return;
    }
    ui = std::make_unique<Ui_QtLogWindow>();
    ui->setupUi(this);
    keepWithinScreen(this);
    QPlainTextEdit *text = ui->textView;
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setMaximumBlockCount(LogAppender::maximumLines);
    // The backlog goes in before appendText is connected, so older lines stand above new ones. A
    // second window gets no backlog, as the buffer is handed over once.
    text->setPlainText(appender->takeOverLogging().trimmed());
    connect(ui->clearButton, &QPushButton::clicked, text, &QPlainTextEdit::clear);
    connect(ui->markerButton, &QPushButton::clicked, this, [] { qDebug().noquote() << "-------- Marker --------"; });
    connect(ui->saveButton, &QPushButton::clicked, this, &QtLogWindow::saveLog);
    connect(appender, &LogAppender::appendText, text, &QPlainTextEdit::appendPlainText);
}

QtLogWindow::~QtLogWindow() = default;

QPlainTextEdit *QtLogWindow::textView() const
{
    return ui ? ui->textView : nullptr;
}

void QtLogWindow::saveLog()
{
    if (!ui)
        return;
    const QStringList desktops = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    const QString fileName = QStringLiteral("quintaro_log.txt");
    DialogRequest request;
    request.kind = DialogRequest::SaveFile;
    request.parent = this;
    // Without a desktop folder the suggestion is the bare file name.
    request.directory = desktops.isEmpty() ? fileName : joinPaths(desktops.constFirst(), {fileName});
    const QString path = askDialog(request).text;
    if (path.isEmpty())
        return;
    // The text in the locale's encoding, as a text stream writes it; the
    // writer logs the reason of a failure.
    if (writeWholeFile(path, ui->textView->toPlainText().toLocal8Bit()) != NoError)
        qWarning() << "Failed to save log file";
}

void QtLogWindow::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must match exactly: Ctrl+Shift+W does not close the window.
    if (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier)
        close();
    event->accept();
}
