// Scripts, shell commands and opening files.

#include "platform.h"

#include "applicationmanager.h"
#include "apppreferences.h"
#include "macrotimings.h"
#include "startenvironment.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The programs of scripts and workflows are settings, empty by default:
// AppleScript and Automator do not exist here.
QString programSetting(const QString &key)
{
    return appSettingValue(key).toString();
}

// The interpreter and its one optional argument that a "#!" first line
// names, as the kernel reads it; empty when the file has no such line.
QStringList interpreterLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel reads no more of the line either.
    constexpr qint64 longestLine = 256;
    const QByteArray line = file.readLine(longestLine + 1);
    if (!line.startsWith("#!"))
        return {};
    const QString text = QFile::decodeName(line.mid(2)).trimmed();
    if (text.isEmpty())
        return {};
    int blank = 0;
    while (blank < text.size() && !text.at(blank).isSpace())
        ++blank;
    const QString argument = text.mid(blank).trimmed();
    return argument.isEmpty() ? QStringList{text.left(blank)} : QStringList{text.left(blank), argument};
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

QProcess *startScriptFile(const QString &programSettingKey, const QString &path)
{
    const ScriptFileCommand command = scriptFileCommand(programSettingKey, path);
    // A file that cannot run is started all the same, so that the process
    // reports the failure as for any program.
    return command.runnable ? startProcess(command.program, command.arguments) : startProcess(path, {});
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
    return appPreferencesFile();
}

QString appleScriptProgramPath()
{
    return programSetting(appleScriptProgramSetting());
}

ScriptFileCommand scriptFileCommand(const QString &programSettingKey, const QString &path)
{
    ScriptFileCommand command;
    const QString program = programSetting(programSettingKey);
    if (!program.isEmpty()) {
        command.program = program;
        command.arguments = QStringList{path};
        command.fromSetting = true;
        return command;
    }
    const QFileInfo file(path);
    if (file.isFile() && file.isExecutable()) {
        command.program = path;
        return command;
    }
    const QStringList interpreter = file.isFile() ? interpreterLine(path) : QStringList();
    if (interpreter.isEmpty()) {
        command.runnable = false;
        return command;
    }
    command.program = interpreter.first();
    command.arguments = interpreter.mid(1) << path;
    return command;
}

QProcess *runAppleScript(QString scriptPath)
{
    return startScriptFile(appleScriptProgramSetting(), scriptPath);
}

QProcess *runAutomatorWorkflow(QString workflowPath)
{
    return startScriptFile(automatorProgramSetting(), workflowPath);
}

QProcess *executeShellCommand(const QString &command)
{
    return startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

void openFile(const QString &path, const OpeningVerdict &verdict)
{
    // A caller that takes the verdict reports a failure itself, once.
    platformBackend()->openFile(path, verdict ? verdict : [path](bool opened, const QString &) {
        if (!opened)
            qWarning() << "Error: failed to open file at path:" << path;
    });
}

void openWebPage(const QUrl &address)
{
    openInStartEnvironment(address, macroTimings().openerLimit, [address](bool opened, const QString &failure) {
        if (!opened)
            displayWebPageNotOpened(address, failure);
    });
}

void displayWebPageNotOpened(const QUrl &address, const QString &failure)
{
    // It comes when the opener gives up, which may be many seconds after the
    // click: the user works elsewhere by then.
    BoxesLeaveTheKeyboard leave;
    ApplicationManager::get()->displayErrorDialog(
        QCoreApplication::translate("OpeningFiles", "Unable to open web page"),
        QCoreApplication::translate("OpeningFiles", "The web page:\n\"%1\"\ncould not be opened: %2")
            .arg(address.toString(), failure),
        QMessageBox::Warning);
}
