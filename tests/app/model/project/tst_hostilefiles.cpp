#include "objecttreeserialization.h"
#include "projectfixture.h"

#include <ordinaryfileaccess.h>
#include <processortime.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Hostile project files load in a child copy of this program whose CPU time
// and address space are capped, and which may not stop working: a loader
// that grows with the square of a file, follows it for ever or blocks on it
// is killed and fails its row. A busy machine only slows a loader down.

namespace {

const char *const childFileVariable = "QUINTARO_HOSTILE_PROJECT";

void capResources()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's checks slow the load several times over.
    const rlimit cpu{240, 240};
#else
    const rlimit cpu{30, 30};
#endif
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers reserve far more address space than they use.
    const rlim_t memory = rlim_t(3) << 30;
    const rlimit space{memory, memory};
    setrlimit(RLIMIT_AS, &space);
#endif
}

int folderDepth(NWActionDirectory *folder)
{
    int depth = 0;
    for (NWActionDirectory *below = folder; below && !below->subdirectories().isEmpty();
         below = below->subdirectories().constFirst())
        ++depth;
    return depth;
}

struct Outcome
{
    bool finished = false;
    int load = -1;
    int error = -1;
    int folders = -1;
    int infoSize = -1;
    qint64 peakKB = -1;
    QString said;   // how the child ended and what it wrote, when it failed
};

// Waits for the child while it works: one that has used no processor time
// for half a minute is blocked.
bool finishesWhileWorking(QProcess &child)
{
    const int blockedMs = 30000;
    double used = -1;
    QElapsedTimer idle;
    idle.start();
    while (!child.waitForFinished(1000)) {
        if (child.state() == QProcess::NotRunning)
            return true;
        const double now = processorMilliseconds(child.processId());
        if (now != used) {
            used = now;
            idle.restart();
        } else if (idle.elapsed() > blockedMs) {
            return false;
        }
    }
    return true;
}

Outcome loadInChild(const QString &path)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childFileVariable), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HostileProjectFiles.LoadInChild"});
    Outcome outcome;
    outcome.finished = finishesWhileWorking(child);
    if (!outcome.finished) {
        outcome.said = QStringLiteral("blocked: no processor time used for half a minute");
        child.kill();
        child.waitForFinished(10000);
        return outcome;
    }
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    static const QRegularExpression line(
        QStringLiteral("load=(\\d+) error=(\\d+) folders=(\\d+) info=(\\d+) peak=(\\d+)"));
    const QRegularExpressionMatch match = line.match(output);
    outcome.finished = child.exitStatus() == QProcess::NormalExit && match.hasMatch();
    if (!outcome.finished)
        outcome.said = QStringLiteral("exit status %1, code %2:\n%3%4")
                           .arg(int(child.exitStatus()))
                           .arg(child.exitCode())
                           .arg(output.right(2000), QString::fromLocal8Bit(child.readAllStandardError().right(2000)));
    if (match.hasMatch()) {
        outcome.load = match.captured(1).toInt();
        outcome.error = match.captured(2).toInt();
        outcome.folders = match.captured(3).toInt();
        outcome.infoSize = match.captured(4).toInt();
        outcome.peakKB = match.captured(5).toLongLong();
    }
    return outcome;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// One key nested `levels` deep.
QByteArray deepKey(int levels)
{
    return "[General]\nprojectVersion=12\n[menus]\n" + QByteArray("a\\").repeated(levels) + "b=1\n";
}

// `count` keys as deep as a store may hold, each under a group of its own:
// a reader that copies a key's whole path for each of its levels grows with
// the square of the depth.
QByteArray keysAtTheDepthBound(int count)
{
    QByteArray text = "[General]\nprojectVersion=12\n[unknown]\n";
    const QByteArray levels = QByteArray("a\\").repeated(maximumStoredKeyDepth - 3);
    for (int key = 0; key < count; ++key)
        text += 'k' + QByteArray::number(key) + '\\' + levels + "b=1\n";
    return text;
}

// A macro library of `levels` folders inside each other; only the deepest
// is named unless every level is.
QByteArray nestedFolders(int levels, bool nameEveryLevel)
{
    QByteArray text = "[General]\nprojectVersion=12\n[actionLibrary]\nname=@@project\n";
    QByteArray prefix;
    for (int level = 0; level < levels; ++level) {
        prefix += "subdirectories\\0\\";
        if (nameEveryLevel || level == levels - 1)
            text += prefix + "name=F" + QByteArray::number(level) + '\n';
    }
    return text;
}

} // namespace

// The child's part: load the project and print what load answered.
TEST(HostileProjectFiles, LoadInChild)
{
    const QString path = qEnvironmentVariable(childFileVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of the hostile file table";
    capResources();
    // Nor does it outlive this test's process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return;
    // Loaded as a user does, also when the tests run as root.
    OrdinaryFileAccess asAUser;
    NWProject project(path);
    QString sourceHash;
    bool checksumValid = false;
    const int result = project.load(sourceHash, checksumValid);
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("load=%d error=%d folders=%d info=%d peak=%ld\n", result, int(project.lastError()),
                folderDepth(project.actionLibrary()), project.info().size(), long(usage.ru_maxrss));
    std::fflush(stdout);
}

TEST(HostileProjectFiles, LoadAsClearFailuresOrWholeWithinBounds)
{
    QTemporaryDir dir;
    const auto at = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    struct Row
    {
        const char *file;
        std::function<bool(const QString &)> make;
        int error;  // NoError: loads whole
        int folders;
        int infoSize;
    };
    const Row rows[] = {
        {"deep-key.qnproj", [](const QString &p) { return writeText(p, deepKey(40000)); }, InvalidData, 0, 0},
        {"deep-folders.qnproj", [](const QString &p) { return writeText(p, nestedFolders(20000, false)); },
         InvalidData, 0, 0},
        {"folders-inside-bound.qnproj", [](const QString &p) { return writeText(p, nestedFolders(60, true)); },
         NoError, 60, 0},
        {"long-line.qnproj",
         [](const QString &p) { return writeText(p, "[General]\nprojectVersion=12\ninfo=" + QByteArray(8 << 20, 'x')); },
         NoError, 0, 8 << 20},
        {"two-gib-line.qnproj",
         [](const QString &p) {
             // A sparse file: one line of 2 GiB that costs no disk.
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.write("[General]\ninfo=") > 0
                 && file.resize((qint64(2) << 30) + 16);
         },
         InvalidData, 0, 0},
        {"streamed-list-count.qnproj",
         [](const QString &p) {
             // A list in QSettings' stream form whose count its bytes cannot carry.
             static const char text[] = "[General]\nprojectVersion=11\n[menus]\nOne\\menuName=One\n"
                                        "One\\v=@Variant(\0\0\0\t(\a1)a0\0)\n";
             return writeText(p, QByteArray(text, sizeof text - 1));
         },
         InvalidFormat, 0, 0},
        {"fifo.qnproj", [](const QString &p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         InvalidFormat, 0, 0},
        {"folder.qnproj", [](const QString &p) { return QDir().mkpath(p); }, InvalidFormat, 0, 0},
        {"loop.qnproj",
         [&](const QString &p) { return QFile::link(at("loop2.qnproj"), p) && QFile::link(p, at("loop2.qnproj")); },
         TooManyLinks, 0, 0},
        {"read-error.qnproj", [](const QString &p) { return QFile::link(QStringLiteral("/proc/self/mem"), p); },
         systemDataError(EIO), 0, 0},
        {"unreadable.qnproj",
         [](const QString &p) {
             return writeText(p, "[General]\nprojectVersion=12\ninfo=secret\n") && chmod(QFile::encodeName(p), 0) == 0;
         },
         AccessDenied, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = at(row.file);
        ASSERT_TRUE(row.make(path));
        const Outcome outcome = loadInChild(path);
        ASSERT_TRUE(outcome.finished) << "the load was killed or did not end: " << qPrintable(outcome.said);
        EXPECT_EQ(outcome.load & NWProject::LoadFailed, row.error == NoError ? 0 : int(NWProject::LoadFailed));
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_EQ(outcome.folders, row.folders);
        EXPECT_EQ(outcome.infoSize, row.infoSize);
    }
}

// A store keeps one entry per group of its keys: keys as deep as the bound
// allows, each under a group of its own, cost memory in proportion to the
// file, not to the square of their depth.
TEST(HostileProjectFiles, KeysAtTheDepthBoundCostMemoryInProportionToTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep-keys.qnproj"));
    const QByteArray text = keysAtTheDepthBound(8000);
    ASSERT_TRUE(writeText(path, text));
    const Outcome outcome = loadInChild(path);
    ASSERT_TRUE(outcome.finished) << "the load was killed or did not end: " << qPrintable(outcome.said);
    EXPECT_EQ(outcome.load & NWProject::LoadFailed, 0);
    EXPECT_EQ(outcome.error, int(NoError));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Path copies per level cost about 460 bytes for each byte of this file.
    EXPECT_LT(outcome.peakKB * 1024, qint64(text.size()) * 200);
#endif
}

// A file cut anywhere either fails or loads with an invalid checksum: it
// never passes for a whole, trusted file.
TEST_F(ProjectFixture, CutFilesNeverLoadAsWholeAndTrusted)
{
    addMenu(project.data(), QStringLiteral("Menu"));
    project->actionLibrary()->subdirectoryWithNameCreateIfNeccessary(QStringLiteral("Tools"))
        ->addItem(makeMacro(QStringLiteral("Macro"), {makeAction(QStringLiteral("comment"), QStringLiteral("text"),
                                                                 QStringLiteral("hello"))}));
    ASSERT_EQ(project->save(), NoError);
    const QByteArray whole = readAll(project->path());
    ASSERT_GT(whole.size(), 100);
    for (const int length : {1, whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4, whole.size() - 2,
                             whole.size() - 1}) {
        SCOPED_TRACE(length);
        const QString path = dir.filePath(QStringLiteral("cut.qnproj"));
        ASSERT_TRUE(writeAll(path, whole.left(length)));
        NWProject cut(path);
        QString sourceHash;
        bool checksumValid = true;
        const int result = cut.load(sourceHash, checksumValid);
        EXPECT_TRUE((result & NWProject::LoadFailed) || !checksumValid);
    }
}
