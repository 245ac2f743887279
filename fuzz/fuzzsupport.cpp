/*
 * Shared support for the fuzz targets: process-wide setup, scratch storage, failure reporting and
 * a bounded event loop. answerDialogs() and useFrameworkProgram() can be called for every input,
 * because a check of the current responder and a function-local static keep repeats from doing the
 * work again. A finding ends in abort(), so callers never continue past one.
 */
#include "fuzzsupport.h"

#include "fuzztargets.h"

#include "kvfmessagetype.h"
#include "kvfprogram.h"
#include "kvfsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

// Answers every dialog at once: a fuzz run has nobody to click.
class AnsweringResponder : public DialogResponder
{
public:
    QMessageBox::StandardButton respond(const DialogRequest &) override { return QMessageBox::Ok; }
};

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

void silenceLogs()
{
    qInstallMessageHandler(&dropMessage);
}

void answerDialogs()
{
    static AnsweringResponder responder;
    if (DialogResponder::current() != &responder)
        DialogResponder::install(&responder);
}

void useFrameworkProgram()
{
    static const bool set = [] {
        KVFSetUseAllUsers2(false);
        KVFSetProgramName(QStringLiteral("kvffuzz"));
        KVFSetIniName(QStringLiteral("kvffuzz"));
        KVFSetDataFolder(QStringLiteral("kvffuzz"), QString());
        KVFSettings::Init();
        KVFMessageType::AddBuiltinNames();
        return true;
    }();
    Q_UNUSED(set);
}

QString scratchFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure, and the destructor closes the file before the caller reads
    // it back.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void fuzzFinding(const QString &what)
{
    std::fprintf(stderr, "Fuzz finding: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

bool processEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without a running event loop, processEvents() can leave deferred deletions queued, so
        // they are sent before done() looks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        // Tested after done(), so a condition met on the last pass still counts.
        if (clock.elapsed() > timeoutMs)
            return false;
    }
}
