#include "desktoptest.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

TEST(Scripts, ShellCommandReachesShellAsOneArgument)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    const QString command = QString("printf '%s;' \"a b\" | tr ';' '\\n' > '%1'; echo \"done\" >> '%1'").arg(out);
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

TEST(Scripts, FailingCommandShowsInExitStatus)
{
    std::unique_ptr<QProcess> process(executeShellCommand("cat /nonexistent/file"));
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_NE(process->exitCode(), 0);
}

TEST(Scripts, MissingScriptProgramFailsToStartWithMessage)
{
    LogCapture log;
    std::unique_ptr<QProcess> script(runAppleScript("/path with blanks/script.scpt"));
    EXPECT_EQ(script->program(), "/usr/bin/osascript");
    EXPECT_EQ(script->arguments(), QStringList{"/path with blanks/script.scpt"});
    std::unique_ptr<QProcess> workflow(runAutomatorWorkflow("/tmp/flow.workflow"));
    EXPECT_EQ(workflow->program(), "/usr/bin/automator");
    for (QProcess *p : {script.get(), workflow.get()}) {
        EXPECT_FALSE(p->waitForStarted(5000));
        EXPECT_EQ(p->error(), QProcess::FailedToStart);
        EXPECT_EQ(p->state(), QProcess::NotRunning);
    }
    EXPECT_EQ(countContaining(log, "Error: could not start"), 2);
}

TEST(Scripts, ScriptProgramIsASetting)
{
    QSettings settings("nordwell", "quintaro");
    settings.setValue("appleScriptProgram", "/bin/echo");
    settings.sync();
    std::unique_ptr<QProcess> script(runAppleScript("/a b/c.scpt"));
    ASSERT_TRUE(script->waitForFinished(10000));
    EXPECT_EQ(script->readAllStandardOutput(), "/a b/c.scpt\n");
    settings.remove("appleScriptProgram");
}

using OpenFileTest = DesktopTest;

TEST_F(OpenFileTest, OpeningIsAServiceThatCanBeRefused)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("doc.txt");
    QFile(existing).open(QIODevice::WriteOnly);
    LogCapture log;
    EXPECT_TRUE(openFile(existing));
    EXPECT_FALSE(openFile(dir.filePath("missing.txt")));
    EXPECT_FALSE(openFile(""));
    EXPECT_EQ(countContaining(log, "Error: failed to open file at path:"), 2);
    ASSERT_EQ(desktop.serviceLog().size(), 3);
    EXPECT_EQ(desktop.serviceLog().first().service, "openFile");
    EXPECT_EQ(desktop.serviceLog().first().argument, existing);
}

TEST(FileSystem, SanitizeFileName)
{
    struct Case { QString in; QString out; };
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
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("missing") + ':' + dir.filePath("system")));
    const QString user = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString system = dir.filePath("system/applications");
    QDir().mkpath(user);
    QDir().mkpath(system);
    // The user's folder first; a choice starts in the system's.
    EXPECT_EQ(getApplicationsFolders(), (QStringList{user, system}));
    EXPECT_EQ(getApplicationsFolder(), system);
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
    EXPECT_TRUE(moveToTrash({}));
    const QString folder = QDir::homePath() + "/trashme";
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
