#include "startenvironment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// How long an opener has to say that it cannot open a file. xdg-open ends
// at once then; when it hands over to a program that it waits for, the file
// is being opened.
constexpr int openerVerdictWait = 5000;
// The most of an opener's reason that is kept.
constexpr int reasonLength = 1000;

bool fail(QString *failure, const QString &reason)
{
    if (failure)
        *failure = reason;
    return false;
}

QString text(const char *source)
{
    return QCoreApplication::translate("OpeningFiles", source);
}

// Qt's first choice too; it hands the address over encoded.
QString desktopOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// Qt's other handlers: a desktop's own launcher, or a web browser.
bool openWithoutDesktopOpener(const QUrl &url, QString *failure)
{
    if (QDesktopServices::openUrl(url))
        return true;
    return fail(failure, text(QT_TRANSLATE_NOOP("OpeningFiles", "no program opens it here: xdg-open (package "
                                                                "xdg-utils) is not installed")));
}

void writeToStandardError(const QByteArray &text)
{
    if (!text.isEmpty()) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    }
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.right(64 * 1024).split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = QString::fromLocal8Bit(*line).trimmed();
        if (!trimmed.isEmpty())
            return trimmed.left(reasonLength);
    }
    return QString();
}

// An opener that goes on running: what it writes on standard error goes
// where it would have gone had it been started on its own, and the main
// thread's event loop, which lives as long as the program, takes its end.
void letOpenerRun(QProcess *process)
{
    writeToStandardError(process->readAllStandardError());
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process] { writeToStandardError(process->readAllStandardError()); });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     &QObject::deleteLater);
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && process->thread() != application->thread())
        process->moveToThread(application->thread());
}

} // namespace

const QProcessEnvironment &startEnvironment()
{
    static const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return environment;
}

void useStartEnvironment(QProcess &process)
{
    process.setProcessEnvironment(startEnvironment());
}

bool startDetachedInStartEnvironment(const QString &program, const QStringList &arguments, qint64 *pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    useStartEnvironment(process);
    return process.startDetached(pid);
}

bool openUrlInStartEnvironment(const QUrl &url, QString *failure)
{
    if (!url.isValid())
        return fail(failure, text(QT_TRANSLATE_NOOP("OpeningFiles", "the address is not valid")));
    const QString opener = desktopOpener();
    if (opener.isEmpty())
        return openWithoutDesktopOpener(url, failure);
    if (startDetachedInStartEnvironment(opener, {QString::fromUtf8(url.toEncoded())}))
        return true;
    return fail(failure, text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 could not be started")).arg(opener));
}

bool openFileInStartEnvironment(const QString &path, QString *failure)
{
    const QUrl url = QUrl::fromLocalFile(path);
    const QString opener = desktopOpener();
    if (opener.isEmpty())
        return openWithoutDesktopOpener(url, failure);
    auto process = std::make_unique<QProcess>();
    process->setProgram(opener);
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    useStartEnvironment(*process);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process->start(QIODevice::ReadOnly);
    if (!process->waitForFinished(openerVerdictWait)) {
        if (process->state() == QProcess::NotRunning)
            return fail(failure, text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 could not be started")).arg(opener));
        letOpenerRun(process.release());
        return true;
    }
    const QByteArray said = process->readAllStandardError();
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        writeToStandardError(said);
        return true;
    }
    const QString reason = lastLine(said);
    if (!reason.isEmpty())
        return fail(failure, reason);
    if (process->exitStatus() == QProcess::CrashExit)
        return fail(failure, text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 crashed")).arg(opener));
    return fail(failure, text(QT_TRANSLATE_NOOP("OpeningFiles", "%1 ended with the status %2"))
                             .arg(opener, QString::number(process->exitCode())));
}
