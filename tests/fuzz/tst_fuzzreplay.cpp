// Replays the fuzz corpora and every input that once broke a parser, kept
// under tests/data/fuzz/<target>: each must run through its target.

#include "fuzztargets.h"

#include <testdata.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The folder name serves three purposes: it locates the inputs, labels the test and describes the
// parameter in messages.
struct Target
{
    const char *folder;
    int (*run)(const uint8_t *, size_t);
};

const Target targets[] = {
    {"objectfiles", &fuzzObjectFiles},       {"wirereader", &fuzzWireReader},
    {"payloads", &fuzzPayloads},             {"streams", &fuzzStreams},
    {"librarywalk", &fuzzLibraryWalk},       {"inibytes", &fuzzIniBytes},
    {"singleinstance", &fuzzSingleInstance}, {"servicechannel", &fuzzServiceChannel},
    {"settingsimport", &fuzzSettingsImport}, {"loginreply", &fuzzLoginReply},
    {"labellayout", &fuzzLabelLayout},
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the folder name instead
// of the bytes of the struct.
void PrintTo(const Target &target, std::ostream *out)
{
    *out << target.folder;
}

class FuzzReplay : public ::testing::TestWithParam<Target>
{
};

} // namespace

TEST_P(FuzzReplay, EveryKeptInputRunsThroughItsTarget)
{
    const Target &target = GetParam();
    silenceLogs();
    const QDir folder(testDataPath(QStringLiteral("fuzz/") + QLatin1String(target.folder)));
    const QStringList inputs = folder.entryList(QDir::Files, QDir::Name);
    // A missing folder also gives an empty list, and without this check the loop would then pass
    // having run nothing.
    EXPECT_FALSE(inputs.isEmpty());
    for (const QString &name : inputs) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The size goes along with the pointer, so zero bytes inside an input don't cut it short.
        EXPECT_EQ(target.run(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
    }
    qInstallMessageHandler(nullptr);
}

// The empty prefix leaves names such as FuzzReplay.EveryKeptInputRunsThroughItsTarget/objectfiles.
// Folder names must therefore be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, FuzzReplay, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target> &info) { return std::string(info.param.folder); });
