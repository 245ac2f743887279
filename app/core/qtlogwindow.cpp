#include "qtlogwindow.h"

#include "dialogresponder.h"
#include "geometryhelpers.h"
#include "platform.h"
#include "windowplacement.h"

#include <QDebug>
#include <QSaveFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>
#include <QVBoxLayout>

std::atomic<bool> LogAppender::deinitialized{false};

LogAppender::LogAppender()
    : lines(std::make_unique<QStringList>())
{
    connect(this, &LogAppender::appendText, this, &LogAppender::addToLogLines);
}

LogAppender::~LogAppender()
{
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
    // Info messages go to the console like debug ones, the rest to the system log.
    logDebugMessages(type == QtInfoMsg ? QtDebugMsg : type, QMessageLogContext(), message);
    emit appendText(formattedLine);
}

void LogAppender::addToLogLines(QString text)
{
    if (!lines)
        return;
    lines->append(text);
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
    setWindowTitle(tr("Quintaro Log"));
    LogAppender *appender = LogAppender::globalLogAppender();
    if (!appender)
        return;
    text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setMaximumBlockCount(LogAppender::maximumLines);
    auto *clearButton = new QPushButton(tr("Clear Log"), this);
    auto *markerButton = new QPushButton(tr("Add Marker"), this);
    auto *saveButton = new QPushButton(tr("Save Log..."), this);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(markerButton);
    buttons->addWidget(saveButton);
    text->setPlainText(appender->takeOverLogging().trimmed());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(text);
    layout->addLayout(buttons);
    resize(640, 480);
    keepWithinScreen(this);
    connect(clearButton, &QPushButton::clicked, text, &QPlainTextEdit::clear);
    connect(markerButton, &QPushButton::clicked, this, [] { qDebug().noquote() << "-------- Marker --------"; });
    connect(saveButton, &QPushButton::clicked, this, &QtLogWindow::saveLog);
    connect(appender, &LogAppender::appendText, text, &QPlainTextEdit::appendPlainText);
}

void QtLogWindow::saveLog()
{
    if (!text)
        return;
    const QStringList desktops = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
    const QString fileName = QStringLiteral("quintaro_log.txt");
    DialogRequest request;
    request.kind = DialogRequest::SaveFile;
    request.parent = this;
    request.directory = desktops.isEmpty() ? fileName : joinPaths(desktops.constFirst(), {fileName});
    const QString path = askDialog(request).text;
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Failed to save log file";
        return;
    }
    QTextStream stream(&file);
    stream << text->toPlainText();
    stream.flush();
    if (!file.commit())
        qWarning() << "Failed to save log file";
}

void QtLogWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier)
        close();
    event->accept();
}
