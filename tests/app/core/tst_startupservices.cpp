// What the start does on the main thread: only what the first window needs.
// The driver connection, MIDI and other applications' accessibility start
// once the first window has been painted, or a while after the start when no
// window shows, and still say once what is missing. The programs that
// macros start get the environment the program was started with.

#include "midimanager.h"
#include "nwaction.h"
#include "nwactiondirectory.h"
#include "programfixture.h"
#include "eventloopwait.h"

#include <testdata.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <csignal>

namespace {

const QString midiFailureTitle = QStringLiteral("Quintaro failed to set up MIDI");

class StartUpServices : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        boxesBefore = dialogs.titles().count(midiFailureTitle);
        sinceStart.start();
        ASSERT_TRUE(manager->initializeApplication());
        manager->startEventLoop();
    }

    void TearDown() override
    {
        manager->deinitializeApplication();
        CoreFixture::TearDown();
    }

    // The boxes of this start.
    int midiFailureBoxes() const { return dialogs.titles().count(midiFailureTitle) - boxesBefore; }

    int boxesBefore = 0;
    // From just before the start, whose own clock starts inside it.
    QElapsedTimer sinceStart;

    // Once the services have started: the box of a MIDI system that could not
    // be set up came, once, with its reason; none came when MIDI started.
    void expectMIDIReportedOnce()
    {
        QString error;
        // Waits for the start in progress and answers its outcome.
        const bool started = MIDIManager::get()->startOnce(error);
        const int expected = started ? 0 : 1;
        (void)QTest::qWaitFor([&] { return midiFailureBoxes() >= expected; }, hangTimeoutMs);
        // Time for a second box to come, were there one.
        QTest::qWait(200);
        ASSERT_EQ(midiFailureBoxes(), expected) << qPrintable(dialogs.titles().join(", "));
        if (!started) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(dialogs.last().text.contains(error)) << qPrintable(dialogs.last().text);
        }
    }
};

} // namespace

TEST_F(StartUpServices, TheyStartOnceTheFirstWindowIsPaintedAndReportAMissingMIDISystemOnce)
{
    // Nothing has started before the first window: looked at within the
    // second after the start, which a busy machine may miss, so the
    // application starts again until a look was.
    bool lookedInTime = false;
    for (int attempt = 0; attempt < 10 && !lookedInTime; ++attempt) {
        if (attempt > 0) {
            TearDown();
            ASSERT_NO_FATAL_FAILURE(SetUp());
        }
        QCoreApplication::processEvents();
        const bool started = manager->servicesAfterFirstWindowStarted();
        const int boxes = midiFailureBoxes();
        if (sinceStart.elapsed() < 1000) {
            lookedInTime = true;
            EXPECT_FALSE(started);
            EXPECT_EQ(boxes, 0);
        }
    }
    ASSERT_TRUE(lookedInTime) << "no look came within a second of the start";

    QWidget window;
    window.resize(240, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->servicesAfterFirstWindowStarted(); }, hangTimeoutMs));
    expectMIDIReportedOnce();

    // Later windows start nothing again.
    const int boxes = midiFailureBoxes();
    QWidget second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QTest::qWait(200);
    EXPECT_EQ(midiFailureBoxes(), boxes);
}

TEST_F(StartUpServices, WithoutAWindowTheyStartAfterTheStart)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->servicesAfterFirstWindowStarted(); }, hangTimeoutMs));
    expectMIDIReportedOnce();
}

TEST_F(StartUpServices, ATeardownBeforeTheFirstWindowStartsNothing)
{
    manager->deinitializeApplication();
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    EXPECT_FALSE(manager->servicesAfterFirstWindowStarted());
    EXPECT_EQ(midiFailureBoxes(), 0);
}

// A shell command of a macro sees the environment the program was started
// with: the program's own choice of window system integration stays its own.
TEST_F(Program, ProgramsThatMacrosStartGetTheEnvironmentOfTheStart)
{
    const QString written = home.filePath("environment.txt");
    const QString path = writeProject("Studio", {{"Main"}});
    auto *macro = new NWMacroAction(QStringLiteral("Environment"));
    macro->setActions(NWActionList({new NWAction(QStringLiteral("executeShellCommand"), QStringLiteral("shellCommand"),
                                                  QStringLiteral("env > '%1.part' && mv '%1.part' '%1'").arg(written),
                                                  1)}));
    addMacro(path, macro);
    environment.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    startFirstInstance({path});
    EXPECT_EQ(run({"-m", "Environment", "-w"}).exitCode, 0) << qPrintable(firstInstanceLog());
    // Written whole, then renamed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(written); }, 60000)) << qPrintable(firstInstanceLog());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray seen = file.readAll();
    EXPECT_TRUE(seen.contains("XDG_RUNTIME_DIR=")) << seen.constData();
    EXPECT_FALSE(seen.contains("QT_XCB_GL_INTEGRATION")) << seen.constData();
}

// A program that a macro starts gets the file-size signal's action that the
// program was started with: under a file-size limit of its own, a write past
// it ends it, as it ends it started from a shell.
TEST_F(Program, ProgramsThatMacrosStartGetTheFileSizeSignalOfTheStart)
{
    struct sigaction started = {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &started), 0);
    if (started.sa_handler == SIG_IGN)
        GTEST_SKIP() << "the tests were started with SIGXFSZ ignored";
    const QString written = home.filePath("status.txt");
    const QString path = writeProject("Limited", {{"Main"}});
    {
        NWProject project(path);
        QString source;
        bool valid = false;
        ASSERT_EQ(project.load(source, valid), 0);
        auto *macro = new NWMacroAction(QStringLiteral("Limited"));
        const QString command = QStringLiteral("ulimit -f 1; head -c 4096 /dev/zero > '%1.big' 2>/dev/null; "
                                               "echo $? > '%1'").arg(written);
        macro->setActions(NWActionList({new NWAction(QStringLiteral("executeShellCommand"),
                                                      QStringLiteral("shellCommand"), command, 1)}));
        project.actionLibrary()->addItem(macro);
        ASSERT_EQ(project.save(), NoError);
    }
    startFirstInstance({path});
    EXPECT_EQ(run({"-m", "Limited", "-w"}).exitCode, 0) << qPrintable(firstInstanceLog());
    QFile file(written);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file.size() > 0; }, hangTimeoutMs)) << qPrintable(firstInstanceLog());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), QByteArray::number(128 + SIGXFSZ));
}

// A preference that cannot be written back (a date in a time zone that this
// system does not know) is taken as absent and said so, and the start goes
// on through the first write of the preferences, which leaves it out.
TEST_F(Program, APreferenceThatCannotBeWrittenBackDoesNotStopTheStart)
{
    QFile crafted(testDataPath("preferences/unknown-time-zone.conf"));
    ASSERT_TRUE(crafted.open(QIODevice::ReadOnly));
    QByteArray text = crafted.readAll();
    text.replace("[General]\n", "[General]\nfirstTimeLaunch=false\n");
    const QString path = home.filePath(".config/nordwell/quintaro.conf");
    QFile preferences(path);
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(preferences.write(text), text.size());
    preferences.close();

    restartFirstInstance();
    EXPECT_EQ(run({"--list-menus"}).exitCode, 0) << qPrintable(firstInstanceLog());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return firstInstanceLog().contains("Warning: the preference \"crafted\" cannot be read and is taken as absent"); },
        60000))
        << qPrintable(firstInstanceLog());
    // Written again at the start, without it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return this->preferences().contains("recentProjects"); }, 60000));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray now = written.readAll();
    EXPECT_FALSE(now.contains("@DateTime")) << now.constData();
    EXPECT_TRUE(now.contains("acceptKeystroke=Tab")) << now.constData();
}
