#pragma once

#include "ui_kvfstatusbar.h"

#include "request.h"

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

// The status fields of one session's main window: texts, the progress of
// transfers and compression, the selection count, the database name, the
// connection picture and the busy button that aborts the running request.
class KVFStatusBar : public QWidget, public Ui::KVFStatusBar
{
    Q_OBJECT

public:
    explicit KVFStatusBar(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The bar that compression progress drives.
    QProgressBar *theCompressProgressBar;

public slots:
    void OnFileProgress(QString name, qlonglong done, qlonglong total, int aNFile, int aNFiles);
    void OnCompressProgress(qlonglong aBytesProcessed, qlonglong aFileSize);
    virtual void languageChange();
};

// Every main object carries it; it lets every event through.
class AltKeyMonitor : public QObject
{
    Q_OBJECT

public:
    bool eventFilter(QObject *watched, QEvent *event) override;

    static AltKeyMonitor *Instance();
    static AltKeyMonitor *theInstance;
};

// Changes the status text or the extended pixmap of a session on the
// primary thread, in its turn behind the session's queued requests.
class StatusBarTextRequest : public KVFRequest
{
public:
    StatusBarTextRequest(QWidget *widget, const std::vector<QString> &args);

    void ForegroundThreadAction() override;
    void BackgroundThreadAction() override;
};

// May be called on any thread.
void KVFSetStatusBarText(QWidget *widget, const QString &text);
void KVFSetStatusBarExtendedPixmap(QWidget *widget, const QString &path);

// Fits byte counts into a progress bar, which counts in int: counts beyond
// its range are scaled down together.
void KVFSetProgressBytes(QProgressBar *bar, qint64 minimum, qint64 maximum, qint64 value);
