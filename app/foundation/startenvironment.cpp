#include "startenvironment.h"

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

bool openUrlInStartEnvironment(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // Qt's first choice too; it hands the address over encoded.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    return startDetachedInStartEnvironment(opener, {QString::fromUtf8(url.toEncoded())});
}
