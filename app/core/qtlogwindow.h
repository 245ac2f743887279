#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

class QPlainTextEdit;
class Ui_QtLogWindow;

// Keeps the newest formatted log lines until the log window takes them over.
// One per process, created on the main thread before the message handler is
// installed.
class LogAppender : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumLines = 10000;

    ~LogAppender() override;

    // The appender; null once it has been destroyed at exit.
    static LogAppender *globalLogAppender();
    static std::atomic<bool> deinitialized;

    // Writes a warning or worse to standard error and the system log, a
    // debug or info message (a developer line) to standard error only while
    // developer lines are turned on, and hands on the formatted line.
    void outputHandler(QtMsgType type, const QString &message, const QString &formattedLine);
    // All buffered lines joined with "\n"; the buffer is gone afterwards.
    QString takeOverLogging();

signals:
    void appendText(QString text);

public slots:
    void addToLogLines(QString text);

private:
    LogAppender();

    std::unique_ptr<QStringList> lines;
};

// The log window: the lines of the run, clearing, a marker line and saving.
class QtLogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QtLogWindow(QWidget *parent = nullptr);
    ~QtLogWindow() override;

    // Null when the window was opened after the end of the run.
    QPlainTextEdit *textView() const;

public slots:
    void saveLog();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui_QtLogWindow> ui;
};
