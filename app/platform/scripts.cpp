// Scripts, shell commands and opening files.

#include "platform.h"
#include "startenvironment.h"

#include <QDebug>
#include <QSettings>

namespace {

// The script programs do not exist on every system; where they live is a
// setting.
QSettings programSettings()
{
    return QSettings(QStringLiteral("nordwell"), QStringLiteral("quintaro"));
}

QString programSetting(const QString &key, const char *defaultPath)
{
    return programSettings().value(key, QLatin1String(defaultPath)).toString();
}

QProcess *startProcess(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    useStartEnvironment(*process);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            qWarning() << "Error: could not start" << process->program() << ":" << process->errorString();
    });
    process->start(QIODevice::ReadWrite);
    return process;
}

} // namespace

QString appleScriptProgramSetting()
{
    return QStringLiteral("appleScriptProgram");
}

QString automatorProgramSetting()
{
    return QStringLiteral("automatorProgram");
}

QString scriptProgramSettingsFile()
{
    return programSettings().fileName();
}

QString appleScriptProgramPath()
{
    return programSetting(appleScriptProgramSetting(), "/usr/bin/osascript");
}

QProcess *runAppleScript(QString scriptPath)
{
    return startProcess(appleScriptProgramPath(), {scriptPath});
}

QProcess *runAutomatorWorkflow(QString workflowPath)
{
    return startProcess(programSetting(automatorProgramSetting(), "/usr/bin/automator"), {workflowPath});
}

QProcess *executeShellCommand(const QString &command)
{
    return startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

bool openFile(const QString &path)
{
    if (platformBackend()->openFile(path))
        return true;
    qWarning() << "Error: failed to open file at path:" << path;
    return false;
}
