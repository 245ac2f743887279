#include "startenvironment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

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
    const auto fail = [failure](const char *reason, const QString &argument = QString()) {
        if (failure) {
            const QString text = QCoreApplication::translate("OpeningFiles", reason);
            *failure = argument.isEmpty() ? text : text.arg(argument);
        }
        return false;
    };
    if (!url.isValid())
        return fail(QT_TRANSLATE_NOOP("OpeningFiles", "the address is not valid"));
    // Qt's first choice too; it hands the address over encoded.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Qt's others: a desktop's own launcher, or a web browser.
        if (QDesktopServices::openUrl(url))
            return true;
        return fail(QT_TRANSLATE_NOOP("OpeningFiles",
                                      "no program opens it here: xdg-open (package xdg-utils) is not installed"));
    }
    if (startDetachedInStartEnvironment(opener, {QString::fromUtf8(url.toEncoded())}))
        return true;
    return fail(QT_TRANSLATE_NOOP("OpeningFiles", "%1 could not be started"), opener);
}
