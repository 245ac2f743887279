/*
 * Checks the comment lines that close an entity file: a source hash, then a checksum in base64.
 * The checksum is a SHA-256 over the text before it and a suffix, so the hash line has to be
 * appended first. Helpers build a sample with both lines and reduce validation to yes or no, and
 * the tests then change, cut or extend the bytes. Reading and appending are tried on byte arrays,
 * a device and paths. The last tests cover the suffix settings, the reasons of failed writes and
 * the machine key that serves as source hash.
 */
#include "filetrailers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Ends with a line end, so that the first trailer starts on a line of its own. Cases below replace
// count=3.
const QByteArray iniText = "[General]\ncount=3\ntitle=Demo\n\n[items]\n0\\name=first\n";

// The order matters: the checksum covers the source hash line, so a hash line added afterwards
// would make it invalid. The parameter is a copy, so the caller's bytes stay as they are.
QByteArray withTrailers(QByteArray data)
{
    appendSourceHashToData(data);
    appendChecksumToData(data);
    return data;
}

bool validates(const QByteArray &data)
{
    QString sourceHash;
    bool valid = false;
    getSourceHashAndValidateChecksumFromData(data, sourceHash, valid);
    return valid;
}

} // namespace

TEST(FileTrailers, TrailerLinesHaveTheirForm)
{
    const QByteArray data = withTrailers(iniText);
    const QList<QByteArray> lines = data.split('\n');
    // Splitting gives one piece more than there are line ends: 6 in iniText and 2 from the
    // trailers make 8, hence 9 pieces, the last one empty.
    ASSERT_EQ(lines.size(), iniText.count('\n') + 3);
    EXPECT_EQ(lines.at(lines.size() - 3), "; sourceHash=" + getComputerKey().toUtf8());
    const QByteArray checksumLine = lines.at(lines.size() - 2);
    EXPECT_TRUE(checksumLine.startsWith("; checksum="));
    // A SHA-256 digest has 32 bytes, and base64 turns each started group of 3 into 4 characters,
    // so 11 groups give 44. The last group holds only 2 bytes and therefore ends with one equals
    // sign.
    EXPECT_EQ(checksumLine.size(), int(strlen("; checksum=")) + 44);
    EXPECT_TRUE(checksumLine.endsWith("="));
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(data.startsWith(iniText));
}

TEST(FileTrailers, DigestCoversEveryLineButTheChecksumLineThenTheSuffix)
{
    const QByteArray data = withTrailers(iniText);
    // Takes everything up to the checksum line, including the source hash line and its line end.
    QByteArray covered = data.left(data.lastIndexOf("; checksum="));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(covered);
    hash.addData(defaultChecksumSuffix());
    // What readChecksumFromData returns is the decoded digest, not the base64 text.
    EXPECT_EQ(readChecksumFromData(data), hash.result());
    EXPECT_EQ(calculateChecksumForData(data), hash.result());
}

TEST(FileTrailers, ValidationCatchesChanges)
{
    const QByteArray good = withTrailers(iniText);
    ASSERT_TRUE(validates(good));

    struct Case { const char *name; QByteArray data; bool valid; };
    QByteArray crlf = good;
    crlf.replace("\n", "\r\n");
    QByteArray changedValue = good;
    changedValue.replace("count=3", "count=4");
    QByteArray changedHash = good;
    changedHash.replace("; sourceHash=", "; sourceHash=0");
    QByteArray changedChecksum = good;
    // The checksum prefix is 11 characters long, so this is the position of the first base64
    // character.
    const int checksumAt = good.indexOf("; checksum=") + 11;
    // Writes A, or B where an A already stands, so the character is sure to change while the text
    // remains base64.
    changedChecksum[checksumAt] = changedChecksum[checksumAt] == 'A' ? 'B' : 'A';
    QByteArray noChecksum = good.left(good.indexOf("; checksum="));
    QByteArray appended = good + "extra=1\n";
    // The first checksum line is the one compared, and a second one stays out of the digest, so
    // this copy remains valid. The extra=1 line above does enter the digest and makes its copy
    // invalid.
    QByteArray secondChecksum = good + "; checksum=AAAA\n";
    QByteArray notBase64 = good;
    notBase64.insert(checksumAt, "!!");
    const Case cases[] = {
        {"CRLF copy", crlf, true},
        {"value changed", changedValue, false},
        {"source hash changed", changedHash, false},
        {"checksum changed", changedChecksum, false},
        {"checksum removed", noChecksum, false},
        {"line appended after the trailers", appended, false},
        {"second checksum line ignored", secondChecksum, true},
        {"checksum not base64", notBase64, false},
        {"no trailers", iniText, false},
        {"empty", QByteArray(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validates(c.data), c.valid);
    }
    // Tries every proper prefix, from no bytes to all but the last line end; even that single
    // missing byte must fail.
    for (int length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(validates(good.left(length)));
    }
}

// Whether a file ends as the writer leaves one, whatever its checksum says:
// every cut inside the trailer lines shows, a file without them does not.
TEST(FileTrailers, TrailersTellAWholeEndFromACutOne)
{
    const QByteArray good = withTrailers(iniText);
    QByteArray crlf = good;
    crlf.replace("\n", "\r\n");
    QByteArray changedValue = good;
    changedValue.replace("count=3", "count=4");
    QByteArray notBase64 = good;
    notBase64.insert(good.indexOf("; checksum=") + 11, "!!");
    // Only the form of the end is judged, not the digest: a changed value is still Whole, and so
    // is a line after complete trailers. Missing means text that ends with a line end but has no
    // trailers. Without that line end, or with the checksum line absent or damaged after the hash
    // line, the result is Cut.
    const struct
    {
        const char *name;
        QByteArray data;
        FileTrailers trailers;
    } cases[] = {
        {"written", good, FileTrailers::Whole},
        {"CRLF copy", crlf, FileTrailers::Whole},
        {"value changed", changedValue, FileTrailers::Whole},
        {"line appended after the trailers", good + "extra=1\n", FileTrailers::Whole},
        {"no trailers", iniText, FileTrailers::Missing},
        {"checksum line removed", good.left(good.indexOf("; checksum=")), FileTrailers::Cut},
        {"checksum not base64", notBase64, FileTrailers::Cut},
        {"no trailers, last line cut", iniText.chopped(1), FileTrailers::Cut},
        {"empty", QByteArray(), FileTrailers::Cut},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trailersOfData(c.data), c.trailers);
    }
    // Starts one byte past iniText, because a cut exactly at its end leaves a text without
    // trailers, which counts as Missing.
    for (int length = iniText.size() + 1; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(trailersOfData(good.left(length)), FileTrailers::Cut);
    }
}

TEST(FileTrailers, MetadataReading)
{
    // The first of two lines with the same key wins, and the space, tab and carriage return around
    // its value are trimmed.
    const QByteArray data = "[General]\na=1\n; sourceHash= \tABC \r\n; sourceHash=SECOND\n";
    EXPECT_EQ(readSourceHashFromData(data), "ABC");
    EXPECT_TRUE(readSourceHashFromData(iniText).isNull());
    EXPECT_TRUE(readMetadataFromIniData(iniText, "sourceHash").isNull());
    EXPECT_EQ(readMetadataFromIniData("; sourceHash=\n", "sourceHash"), QByteArray(""));
    // Needed besides the comparison above, as Qt treats a null and an empty QByteArray as equal.
    // Null stands for a missing line, empty for a line without a value.
    EXPECT_FALSE(readMetadataFromIniData("; sourceHash=\n", "sourceHash").isNull());

    QByteArray bytes = iniText;
    QBuffer buffer(&bytes);
    // The test never opens the buffer, so the device functions must do so themselves. The buffer
    // works on bytes directly, which is why that array shows the result.
    appendMetadataToDevice(&buffer, "key", "value");
    EXPECT_EQ(bytes, iniText + "; key=value\n");
    EXPECT_EQ(readMetadataFromDevice(&buffer, "key"), "value");
    EXPECT_EQ(calculateChecksumForDevice(&buffer), calculateChecksumForData(bytes));
}

TEST(FileTrailers, FileFormsAppendAndValidate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("menu.qnproj");
    {
        // The enclosing block closes the file, so its text is written out before the functions
        // below open the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(iniText);
    }
    appendSourceHashToFile(path);
    appendChecksumToFile(path);
    QString sourceHash;
    bool valid = false;
    getSourceHashAndValidateChecksumFromFile(path, sourceHash, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(sourceHash, getComputerKey());
    EXPECT_EQ(readSourceHashFromFile(path), getComputerKey());
    EXPECT_EQ(readChecksumFromFile(path), calculateChecksumForFile(path));

    // Both outputs still hold the good result from above, so this shows that a missing file resets
    // them.
    getSourceHashAndValidateChecksumFromFile(dir.filePath("missing"), sourceHash, valid);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(sourceHash.isNull());
    appendChecksumToFile(dir.filePath("missing"));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

TEST(FileTrailers, SuffixesComeFromSettingsWithDefaults)
{
    const QByteArray data = withTrailers(iniText);
    QSettings settings("nordwell", "quintaro");
    // The suffix from the settings takes effect for writing and checking alike: old data fails
    // under the new one, fresh data passes, and removing the key makes the old data valid again.
    settings.setValue(checksumSuffixSettingKey, "another suffix of thirty chars");
    settings.sync();
    EXPECT_FALSE(validates(data));
    EXPECT_TRUE(validates(withTrailers(iniText)));
    settings.remove(checksumSuffixSettingKey);
    settings.sync();
    EXPECT_TRUE(validates(data));
    EXPECT_EQ(defaultChecksumSuffix().size(), 30);
    EXPECT_EQ(defaultMachineKeySuffix().size(), 40);

    const QString uuid = "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4";
    const QString key = computerKeyForPlatformUuid(uuid);
    settings.setValue(machineKeySuffixSettingKey, "00");
    settings.sync();
    EXPECT_NE(computerKeyForPlatformUuid(uuid), key);
    // Stored settings outlive the test, so the key is removed again. The EXPECT checks do not
    // abort the test, so this line is reached even when one of them fails.
    settings.remove(machineKeySuffixSettingKey);
    settings.sync();
    EXPECT_EQ(computerKeyForPlatformUuid(uuid), key);
}

// A write that fails names its reason, so that the user can act on it.
TEST(FileTrailers, AWriteThatFailsNamesItsReason)
{
    QTemporaryDir dir;
    // The link points to itself, so following it never arrives at a file.
    ASSERT_TRUE(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
    struct Case { const char *name; QString path; NWDataError error; };
    const Case cases[] = {
        {"a name one byte over the limit", dir.filePath(QString(256, 'n')), NameTooLong},
        {"links that lead to each other", dir.filePath("loop"), TooManyLinks},
        {"a file of a folder that takes no new files", "/proc/self/mem", AccessDenied},
        {"a missing folder", dir.filePath("gone/file"), FolderNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWholeFile(c.path, "new"), c.error);
    }
}

TEST(FileTrailers, MachineKeyFromTheMachineIdentity)
{
    struct Case { QByteArray contents; QString uuid; };
    const Case cases[] = {
        {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4"},
        {"", ""},
        {"not an identity\n", ""},
        {"3d1219c7c4c5404aaa1f6d2a48adfda", ""},
    };
    // A text of 32 digits is grouped as 8-4-4-4-12 and put in upper case. The last case has only
    // 31 digits and gives an empty identity.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contents.constData());
        EXPECT_EQ(platformUuidFromMachineId(c.contents), c.uuid);
    }

    const QString uuid = "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4";
    const QByteArray expected = QCryptographicHash::hash((uuid + defaultMachineKeySuffix()).toLatin1(),
                                                         QCryptographicHash::Sha1).toHex().toUpper();
    EXPECT_EQ(computerKeyForPlatformUuid(uuid), QString::fromLatin1(expected));
    EXPECT_EQ(computerKeyForPlatformUuid(uuid.toLower()), QString::fromLatin1(expected));
    // Without an identity there is no key, rather than the hash of the suffix alone.
    EXPECT_TRUE(computerKeyForPlatformUuid(QString()).isEmpty());

    // This computer's key, worked out here from the first of the two files
    // that holds 32 hexadecimal digits; empty when neither does.
    QString thisKey;
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        const QByteArray digits = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toUpper() : QByteArray();
        // QByteArray::fromHex skips characters that are not hexadecimal, so only the round trip to
        // the same text proves that all 32 are digits. A file that cannot be opened yields an
        // empty array and is passed over here too.
        if (digits.size() != 32 || QByteArray::fromHex(digits).toHex().toUpper() != digits)
            continue;
        const QByteArray identity = digits.left(8) + '-' + digits.mid(8, 4) + '-' + digits.mid(12, 4) + '-'
                                    + digits.mid(16, 4) + '-' + digits.mid(20);
        thisKey = QString::fromLatin1(
            QCryptographicHash::hash(identity + defaultMachineKeySuffix().toLatin1(), QCryptographicHash::Sha1)
                .toHex()
                .toUpper());
        break;
    }
    EXPECT_EQ(getComputerKey(), thisKey);
}
