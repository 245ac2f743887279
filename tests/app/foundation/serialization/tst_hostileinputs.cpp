/*
 * Loads damaged or misplaced INI data into test objects, then checks what the objects hold and
 * what was logged. One test sweeps a folder of inputs through both the file and the byte-array
 * loader; the others pin exact results for single inputs. A load can return NoError and still drop
 * or default a value, so the tests look at fields and messages as well as the status. A LogCapture
 * therefore has to exist before the load whose messages are searched.
 */
#include "testobjects.h"

#include "entityfiles.h"
#include "objecttreeserialization.h"

#include <logcapture.h>
#include <testdata.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every hostile input kept under tests/data/serialization/hostile loads
// through both store forms without crashing, creates only model objects and
// keeps lists bounded.
TEST(HostileInputs, LoadWithoutHarm)
{
    // Registration lets QMetaType find the pointer type by its name, so the absence of such
    // children below does not merely come from an unknown name.
    qRegisterMetaType<ForeignObject *>();
    const QDir folder(testDataPath("serialization/hostile"));
    const QStringList files = folder.entryList({"*.ini"}, QDir::Files, QDir::Name);
    // A missing folder gives an empty list, and the loop would then pass without checking
    // anything.
    ASSERT_GE(files.size(), 6);
    LogCapture log;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        RichObject viaFile;
        loadObjectFromFile(folder.filePath(name), &viaFile);
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A second, fresh object keeps the results of the two loaders apart.
        RichObject viaBytes;
        deserializeObjectFromByteArray(&viaBytes, file.readAll());
        for (RichObject *object : {&viaFile, &viaBytes}) {
            EXPECT_TRUE(object->findChildren<ForeignObject *>().isEmpty());
            EXPECT_LE(object->stringList.size(), 16);
            EXPECT_LE(object->items.size(), 16);
            EXPECT_LE(object->list.size(), 16);
        }
    }
}

TEST(HostileInputs, OutOfRangeIndexesAndOddEscapes)
{
    RichObject object;
    LogCapture log;
    loadObjectFromFile(testDataPath("serialization/hostile/huge-indexes.ini"), &object);
    // The highest accepted index sets the size: 7 gives the eight entries 0 to 7.
    EXPECT_EQ(object.stringList.size(), 8) << "0x10 and 99999999999 are no indexes; 007 and +1 name 7 and 1";
    EXPECT_TRUE(object.items.isEmpty());

    RichObject escapes;
    loadObjectFromFile(testDataPath("serialization/hostile/odd-escapes.ini"), &escapes);
    // value() returns a default for a missing key, so a match here also shows that the key was
    // stored.
    EXPECT_EQ(escapes.map.value("@"), QVariant("a"));
    EXPECT_EQ(escapes.map.value("@z"), QVariant("b"));
    EXPECT_EQ(escapes.map.value("/"), QVariant("c"));
    EXPECT_EQ(escapes.stringMap.value(""), "empty");
}

TEST(HostileInputs, MessagesOfMisplacedData)
{
    LogCapture log;
    RichObject values;
    EXPECT_EQ(loadObjectFromFile(testDataPath("serialization/hostile/bad-values.ini"), &values), NoError);
    EXPECT_EQ(values.margins, QMargins());
    EXPECT_TRUE(log.contains("Error: invalid Margins value when parsing using QSettingsSerializer: \"@Margins(1 2)\""));
    // This colour is valid and fully transparent, unlike a default QColor(), which is invalid.
    EXPECT_EQ(values.color, QColor(0, 0, 0, 0)) << "parts that are no numbers count as 0";

    RichObject foreign;
    loadObjectFromFile(testDataPath("serialization/hostile/foreign-classes.ini"), &foreign);
    EXPECT_TRUE(log.contains("Warning: refused to read an item of a type that does not fit its container at path: "
                             "(\"list\", \"0\")"));
    // The refusal of item 0 neither stops the list nor moves later items: index 3 is still filled.
    EXPECT_TRUE(foreign.list.value(3).value<NWSerializableStringList>() == NWSerializableStringList{"a"});

    RichObject garbage;
    EXPECT_EQ(loadObjectFromFile(testDataPath("serialization/hostile/garbage.ini"), &garbage), InvalidFormat);
    QFile file(testDataPath("serialization/hostile/garbage.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The outcome of this call is checked through the log alone.
    deserializeObjectFromByteArray(&garbage, file.readAll());
    EXPECT_TRUE(log.contains("Error: failed to deserialize object from byte array. Error: 3"));
}

TEST(HostileInputs, SubtreesWhereValuesBelong)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("misplaced.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A backslash in an INI key separates groups, so a\b makes "a" a subtree of simple, and 0\x
    // does the same to entry 0 of stringList. Each section also holds one proper value, which must
    // survive.
    file.write("[simple]\na\\b=1\nc=2\n\n[stringList]\n0\\x=1\n1=kept\n");
    // Closing flushes the buffered text, which the loads below read by path.
    file.close();
    LogCapture log;
    SteeredObject steered;
    EXPECT_EQ(loadObjectFromFile(path, &steered), NoError);
    EXPECT_EQ(steered.simple.keys(), QStringList{"c"});
    EXPECT_TRUE(log.contains("Error: simple map property contains value that is an object or structure at path: "
                             "(\"simple\", \"a\")"));
    RichObject rich;
    EXPECT_EQ(loadObjectFromFile(path, &rich), NoError);
    // Entry 0 stays as an empty placeholder, so "kept" remains at index 1.
    EXPECT_EQ(rich.stringList, (NWSerializableStringList{QString(), "kept"}));
    EXPECT_TRUE(log.contains("Warning: cannot instantiate and/or determine type of object at path: (\"stringList\", "
                             "\"0\")"));
}
