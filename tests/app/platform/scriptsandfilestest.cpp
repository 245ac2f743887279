/*
 * Checks how shell commands, script files and workflows are started as processes, how files are
 * opened through the desktop, and how file names, application folders and the trash are handled.
 * The script tests write small files into a temporary folder, run them for real and look at exit
 * code and output. Which program runs a script is decided by scriptFileCommand(), from a setting
 * or from the file itself, so tests that write the setting remove it again. Opening files goes
 * through the simulated desktop and its service log.
 */
#include "desktopopener.h"
#include "desktoptest.h"

#include "startenvironment.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>

TEST(Scripts, ShellCommandReachesShellAsOneArgument)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // Quotes, a pipe and redirections survive only if the shell gets the text unchanged. printf
    // gives "a b;", tr turns the semicolon into a line break, and echo appends "done". arg() fills
    // in both %1 and leaves %s to printf.
    const QString command = QString("printf '%s;' \"a b\" | tr ';' '\\n' > '%1'; echo \"done\" >> '%1'").arg(out);
    // The caller owns the returned process.
    std::unique_ptr<QProcess> process(executeShellCommand(command));
    EXPECT_EQ(process->program(), "/bin/sh");
    EXPECT_EQ(process->arguments(), (QStringList{"-c", command}));
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "a b\ndone\n");
}

// A shell command and a script file get the environment the program was
// started with, not the variables it has set for itself since.
TEST(Scripts, CommandsAndScriptFilesGetTheStartEnvironment)
{
    // Called before the variable is set, so that the start environment does not contain it.
    startEnvironment();
    qputenv("KVFDATAFOLDER", "tactrel");
    QTemporaryDir dir;
    const QString written = dir.filePath("environment");
    const QString script = dir.filePath("script");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ncat /proc/$$/environ > '%1'\n").arg(written).toUtf8());
        // Closed before it is run: the text must be on disk, and Linux does not execute a file
        // that is open for writing.
        file.close();
        ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    // Both ways of starting write to the same file, so one set of checks serves them.
    const std::pair<const char *, std::function<QProcess *()>> starts[] = {
        {"shell command",
         [&] { return executeShellCommand(QStringLiteral("cat /proc/$$/environ > '%1'").arg(written)); }},
        {"script file", [&] { return runAppleScript(script); }},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.first);
        // Otherwise the file of the previous round could pass for the output of this one.
        QFile::remove(written);
        std::unique_ptr<QProcess> process(start.second());
        ASSERT_TRUE(process->waitForFinished(60000));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> variables = file.readAll().split('\0');
        EXPECT_TRUE(variables.contains("HOME=" + qgetenv("HOME")));
        EXPECT_FALSE(variables.contains("KVFDATAFOLDER=tactrel"));
    }
    qunsetenv("KVFDATAFOLDER");
}

TEST(Scripts, FailingCommandShowsInExitStatus)
{
    // The shell itself starts without trouble, so the failure of cat shows only in the exit code
    // that the shell hands on.
    std::unique_ptr<QProcess> process(executeShellCommand("cat /nonexistent/file"));
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_NE(process->exitCode(), 0);
}

TEST(Scripts, AFileThatCannotRunFailsToStartWithMessage)
{
    LogCapture log;
    std::unique_ptr<QProcess> script(runAppleScript("/path with blanks/script.scpt"));
    // The blanks stay part of the program's path; it is not split into a program and arguments.
    EXPECT_EQ(script->program(), "/path with blanks/script.scpt");
    std::unique_ptr<QProcess> workflow(runAutomatorWorkflow("/tmp/flow.workflow"));
    for (QProcess *p : {script.get(), workflow.get()}) {
        EXPECT_FALSE(p->waitForStarted(5000));
        EXPECT_EQ(p->error(), QProcess::FailedToStart);
        EXPECT_EQ(p->state(), QProcess::NotRunning);
    }
    // One message for each of the two processes.
    EXPECT_EQ(countContaining(log, "Error: could not start"), 2);
}

// Where no program is named, a script or workflow file runs itself: an
// executable file directly, another through the interpreter (and its one
// argument) that its first line names; a file that is neither cannot run.
TEST(Scripts, AFileRunsItselfWhereNoProgramIsNamed)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        const char *text;
        // Whether the file gets the owner's execute permission before the command is worked out.
        bool executable;
        bool runnable;
        // Whether the program to start is the file itself and not an interpreter.
        bool direct;
        // The start of the expected output; %1 stands for the file's path.
        const char *output;
    };
    // The first line of "options.sh" has a blank after "#!" and a blank and carriage return at its
    // end. These must not become part of the interpreter or its argument, and "options e" shows
    // that -e arrived. "tool" has a first line as well, but its execute permission takes
    // precedence. "bare.sh" has the "#!" but names no interpreter, so it cannot run.
    const Case cases[] = {
        {"shell script.sh", "#!/bin/sh\necho \"ran $0\"\n", false, true, false, "ran %1\n"},
        {"options.sh", "#! /bin/sh -e \r\necho \"options $-\"\n", false, true, false, "options e"},
        {"tool", "#!/bin/sh\necho tool\n", true, true, true, "tool\n"},
        {"notes.txt", "echo never\n", false, false, false, ""},
        {"empty", "", false, false, false, ""},
        {"bare.sh", "#!\necho never\n", false, false, false, ""},
    };
    for (const char *setting : {"appleScriptProgram", "automatorProgram"}) {
        // The same rules hold for both settings; this picks the function that belongs to the one
        // under test.
        const bool workflow = qstrcmp(setting, "automatorProgram") == 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(setting) + " " + c.name);
            const QString path = dir.filePath(QLatin1String(c.name));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
            file.close();
            if (c.executable)
                file.setPermissions(file.permissions() | QFile::ExeOwner);
            const ScriptFileCommand command = scriptFileCommand(QLatin1String(setting), path);
            EXPECT_EQ(command.runnable, c.runnable);
            // Neither setting has a value here, so the choice comes from the file alone.
            EXPECT_FALSE(command.fromSetting);
            if (!c.runnable)
                continue;
            EXPECT_EQ(command.program == path, c.direct);
            std::unique_ptr<QProcess> process(workflow ? runAutomatorWorkflow(path) : runAppleScript(path));
            ASSERT_TRUE(process->waitForFinished(10000));
            EXPECT_EQ(process->exitCode(), 0);
            const QString output = QString::fromUtf8(process->readAllStandardOutput());
            // The shell prints its $0, so the path, blank included, has to arrive as a single
            // argument.
            const QString expected = QString::fromLatin1(c.output).replace(QLatin1String("%1"), path);
            // Only the start is compared, because $- may list further options of the shell after
            // the e.
            EXPECT_TRUE(output.startsWith(expected)) << qPrintable(output);
        }
    }
    // A folder usually carries execute permission too, so that permission alone must not make a
    // path runnable.
    EXPECT_FALSE(scriptFileCommand(appleScriptProgramSetting(), dir.path()).runnable) << "a folder";
}

// A named program runs any file, with the path as its one argument.
TEST(Scripts, ScriptProgramIsASetting)
{
    QTemporaryDir dir;
    const QString notes = dir.filePath("a b.txt");
    // Creates an empty file, which could not run by itself; that it is runnable below is due to
    // the setting alone.
    QFile(notes).open(QIODevice::WriteOnly);
    QSettings settings("nordwell", "quintaro");
    EXPECT_TRUE(appleScriptProgramPath().isEmpty()) << "none by default";
    for (const char *setting : {"appleScriptProgram", "automatorProgram"}) {
        SCOPED_TRACE(setting);
        settings.setValue(setting, "/bin/echo");
        settings.sync();
        const ScriptFileCommand command = scriptFileCommand(QLatin1String(setting), notes);
        EXPECT_TRUE(command.runnable);
        EXPECT_TRUE(command.fromSetting);
        std::unique_ptr<QProcess> script(qstrcmp(setting, "automatorProgram") == 0 ? runAutomatorWorkflow(notes)
                                                                                  : runAppleScript(notes));
        ASSERT_TRUE(script->waitForFinished(10000));
        // echo prints its arguments and a line break, so the output is the path it was given, not
        // the content of the file.
        EXPECT_EQ(script->readAllStandardOutput(), notes.toUtf8() + "\n");
        settings.remove(setting);
    }
}

using OpenFileTest = DesktopTest;

TEST_F(OpenFileTest, OpeningIsAServiceThatCanBeRefused)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("doc.txt");
    QFile(existing).open(QIODevice::WriteOnly);
    LogCapture log;
    // openFile() tells its result through a callback; outcomeOf() passes one in and gives back
    // what it was told.
    const auto opens = [](const QString &path) {
        return outcomeOf([&](const OpeningVerdict &verdict) { openFile(path, verdict); }).opened;
    };
    EXPECT_TRUE(opens(existing));
    EXPECT_FALSE(opens(dir.filePath("missing.txt")));
    // Without a verdict to hear it, a failure goes to the log.
    openFile(QString());
    // Just one message, from the empty path: the missing file failed too, but its verdict was
    // heard by the callback.
    EXPECT_EQ(countContaining(log, "Error: failed to open file at path:"), 1);
    // Refused openings are logged as well: the existing file, the missing one and the empty path
    // make three.
    ASSERT_EQ(desktop.serviceLog().size(), 3);
    EXPECT_EQ(desktop.serviceLog().first().service, "openFile");
    EXPECT_EQ(desktop.serviceLog().first().argument, existing);
}

// What the desktop's opener runs on its way is its own helper; the program
// that opens the target is not, a binary or a script run by its interpreter.
TEST(OpenFile, TheOpenersHelpersAreToldFromTheProgramThatOpens)
{
    struct Case
    {
        QStringList commandLine;
        bool helper;
    };
    // Behind an interpreter it is the script's name that counts: "sh" with xdg-open is a helper,
    // "sh" with libreoffice is not. Options before the script are passed over, as with perl's -w.
    // A shell given a command by -c, or a login shell such as "-bash", counts as a helper itself.
    const Case cases[] = {
        {{"/bin/sh", "/usr/bin/xdg-open", "file:///tmp/a.txt"}, true},
        {{"/bin/sh", "/usr/bin/xdg-mime", "query", "filetype", "/tmp/a.txt"}, true},
        {{"sed", "s/;.*//"}, true},
        {{"/usr/bin/perl", "-w", "/usr/bin/mimeopen", "-L", "-n", "/tmp/a.txt"}, true},
        {{"sh", "-c", "less '/tmp/a.txt'"}, true},
        {{"gio", "open", "file:///tmp/a.txt"}, true},
        {{"-bash"}, true},
        {{"/usr/bin/mousepad", "/tmp/a.txt"}, false},
        {{"/bin/sh", "/usr/bin/libreoffice", "/tmp/a.txt"}, false},
        {{"python3", "/usr/local/bin/viewer", "/tmp/a.txt"}, false},
        {{"x-www-browser", "https://example.org"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.commandLine.join(' ')));
        EXPECT_EQ(isOpenerHelper(c.commandLine), c.helper);
    }
}

TEST(FileSystem, SanitizeFileName)
{
    struct Case { QString in; QString out; };
    // Slash and colon each become "_". "." and ".." have a meaning of their own as paths and are
    // replaced dot by dot, while "..." is an ordinary name. For the byte limit of 255: 127 times
    // "é" makes 254 bytes, and one more would be 256; three "x" and 63 clefs make 3 + 63 * 4 =
    // 255.
    const Case cases[] = {
        // An empty name would name the folder itself.
        {"a/b:c", "a_b_c"}, {".", "_"}, {"..", "__"}, {"...", "..."}, {"", "_"},
        {" .hidden name!", " .hidden name!"}, {QString(300, 'x'), QString(255, 'x')},
        // The limit is in bytes and cuts whole characters: "é" takes two,
        // the clef (a surrogate pair) four.
        {QString(200, QChar(0xe9)), QString(127, QChar(0xe9))},
        {QString(3, 'x') + QString::fromUtf8("\xf0\x9d\x84\x9e").repeated(70),
         QString(3, 'x') + QString::fromUtf8("\xf0\x9d\x84\x9e").repeated(63)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sanitizeFileName(c.in), c.out) << c.in.toStdString();
        EXPECT_LE(sanitizeFileName(c.in).toUtf8().size(), 255);
    }
    EXPECT_EQ(nullFilePath(), "/dev/null");
    EXPECT_EQ(maximumFileNameLength(), 255);
}

TEST(FileSystem, ApplicationsLiveInTheXdgApplicationsFolders)
{
    QTemporaryDir dir;
    // qgetenv() gives an empty array both for an unset and for an empty variable, so this is noted
    // separately to restore the right state at the end.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    // The first folder of the list does not exist and must not turn up in the result.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("missing") + ':' + dir.filePath("system")));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString system = dir.filePath("system/applications");
    QDir().mkpath(user);
    QDir().mkpath(system);
    // The user's folder first; a choice starts in the system's.
    EXPECT_EQ(getApplicationsFolders(), (QStringList{user, system}));
    EXPECT_EQ(getApplicationsFolder(), system);
    // The folders go one after the other to show the order of fallbacks: the system's, then the
    // user's, then the home folder.
    QDir(system).removeRecursively();
    EXPECT_EQ(getApplicationsFolders(), QStringList{user});
    EXPECT_EQ(getApplicationsFolder(), user);
    QDir(user).removeRecursively();
    EXPECT_EQ(getApplicationsFolder(), QDir::homePath());
    if (wasSet)
        qputenv("XDG_DATA_DIRS", saved);
    else
        qunsetenv("XDG_DATA_DIRS");
}

TEST(FileSystem, MoveToTrashReportsErrors)
{
    // With nothing to move there is nothing to fail, so an empty list counts as success.
    EXPECT_TRUE(moveToTrash({}));
    const QString folder = QDir::homePath() + "/trashme";
    // The inner folder makes sure that a folder with content is moved as a whole.
    QDir().mkpath(folder + "/inner");
    QFile file(QDir::homePath() + "/trashme.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(moveToTrash({file.fileName(), folder}));
    EXPECT_FALSE(QFile::exists(file.fileName()));
    EXPECT_FALSE(QFile::exists(folder));

    LogCapture log;
    EXPECT_FALSE(moveToTrash({QDir::homePath() + "/does-not-exist"}));
    EXPECT_EQ(countContaining(log, "Error: failed to move to the Trash:"), 1);
}
