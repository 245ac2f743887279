/*
 * Covers the program identity: name, build level, caption, service description, data folder and
 * main object. The level comes from the command line and is worked into the name when the name is
 * set, so arguments have to be processed first. This state is global, which is why loops reset the
 * identity before each case.
 */
#include "kvfprogram.h"
#include "kvftestenv.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

void processArgs(std::vector<const char *> args)
{
    // The array has no closing null pointer, so the callee must go by the count. The cast only
    // fits the signature: the arguments are literals and must not be written to.
    std::vector<char *> argv;
    for (const char *arg : args)
        argv.push_back(const_cast<char *>(arg));
    KVFProcessStdArgs(int(argv.size()), argv.data());
}

} // namespace

using KVFProgram = KVFTestEnv;

TEST_F(KVFProgram, ProgramNameTakesTheInstalledLevel)
{
    struct Case { const char *level; const char *name; const char *effective; };
    // Only some names take a level suffix. Without a level, tactrelapi gets 50 and nwapi gets 1;
    // doderevar and tactrel stay bare.
    const Case cases[] = {
        {nullptr, "tactrelapi", "tactrelapi-50"},
        {"level=40", "tactrelapi", "tactrelapi-40"},
        {nullptr, "doderevar", "doderevar"},
        {"level=40", "tactrel", "tactrel"},
        {nullptr, "nwapi", "nwapi-1"},
        {"level=98", "nwapi", "nwapi-98"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the level of one case would carry over into the next, which may pass
        // none.
        KVFResetProgramIdentity();
        if (c.level)
            processArgs({"prog", c.level});
        KVFSetProgramName(c.name);
        EXPECT_EQ(_KVFGetProgramName(), c.effective);
        EXPECT_EQ(_KVFGetProgramNameBase(), c.name);
    }
}

TEST_F(KVFProgram, LevelAfterTheNameDoesNotChangeIt)
{
    KVFSetProgramName("tactrelapi");
    // The name keeps the suffix it got when it was set, although the installed level becomes 40.
    // The last argument is the one kept as passed.
    processArgs({"prog", "level=40", "other", "last"});
    EXPECT_EQ(_KVFGetProgramName(), "tactrelapi-50");
    EXPECT_EQ(KVFInstalledBuildLevel(), "40");
    EXPECT_EQ(KVFGetPassed(), "last");
}

TEST_F(KVFProgram, BuildLevelNames)
{
    struct Case { const char *level; const char *name; };
    // Empty, zero, one and non-numeric levels all count as production; a number without a name of
    // its own becomes "level-7".
    const Case cases[] = {
        {"", "production"},       {"0", "production"},   {"1", "production"},
        {"000", "production"},    {"40", "beta-test"},   {"50", "velmora-production"},
        {"97", "devl-norway"},    {"98", "alpha-test"},  {"99", "development"},
        {"7", "level-7"},         {"abc", "production"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(KVFBuildLevelName(c.level), c.name);
    }
}

TEST_F(KVFProgram, CaptionAndServiceDescriptionFollowTheLevel)
{
    KVFSetProgramName("tactrel");
    KVFSetProgramCaption("Cap");
    EXPECT_EQ(KVFInstalledBuildLevel(), "");
    EXPECT_EQ(KVFGetProgramCaption(), "Cap - production");
    EXPECT_EQ(KVFGetOriginalProgramCaption(), "Cap");

    struct Case { const char *level; const char *caption; const char *service; };
    // Both "000" and "0" are named production, but only "000" leaves the caption bare. The service
    // description omits production in either case and puts other levels in parentheses.
    const Case cases[] = {
        {"level=000", "Cap", "Svc"},
        {"level=0", "Cap - production", "Svc"},
        {"level=99", "Cap - development", "Svc (development)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        KVFResetProgramIdentity();
        processArgs({"prog", c.level});
        KVFSetProgramName("app");
        KVFSetProgramCaption("Cap");
        KVFSetServiceDescription("Svc");
        EXPECT_EQ(KVFGetProgramCaption(), c.caption);
        EXPECT_EQ(KVFGetServiceDescription(), c.service);
    }
}

TEST_F(KVFProgram, DataFolderJoinsSubFolderAndIsExported)
{
    struct Case { const char *program; const char *folder; const char *sub; const char *result; };
    // An empty sub folder adds no dash, and doderevar ignores its sub folder altogether.
    const Case cases[] = {
        {"tactrelapi", "tactrel", "", "tactrel"},
        {"app", "a", "b", "a-b"},
        {"doderevar", "a", "b", "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        KVFResetProgramIdentity();
        KVFSetProgramName(c.program);
        KVFSetDataFolder(c.folder, c.sub);
        EXPECT_EQ(KVFGetDataFolder(), c.result);
        EXPECT_EQ(qEnvironmentVariable("KVFDATAFOLDER"), c.result);
    }
}

TEST_F(KVFProgram, UnsetDataFolderIsTheEffectiveProgramName)
{
    // No data folder is set here, so the name with its level suffix stands in for it.
    KVFSetProgramName("tactrelapi");
    EXPECT_EQ(KVFGetDataFolder(), "tactrelapi-50");
}

TEST_F(KVFProgram, MainWindowIsNullForPlainMainObject)
{
    QObject plain;
    theKVFMainObject = &plain;
    EXPECT_EQ(KVFGetMainObject1(), &plain);
    EXPECT_EQ(_KVFGetMainWindow1(), nullptr);
    // The object lives on this test's stack, so the global pointer must not outlive it.
    theKVFMainObject = nullptr;
}

TEST(KVFProgramDeath, ReadingUnsetValuesStopsTheProcess)
{
    // Values left by an earlier test would let the reads succeed.
    KVFResetProgramIdentity();
    EXPECT_DEATH(KVFGetUseAllUsers(), "use-all-users");
    EXPECT_DEATH(KVFGetServiceDescription(), "service description");
}
