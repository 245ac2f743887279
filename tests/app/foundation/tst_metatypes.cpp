/*
 * Checks that types can be found by name at run time, that margins survive being streamed inside a
 * variant, and that registering a type twice keeps its id.
 */
#include "nwentity.h"
#include "nwmetatyperegistrar.h"
#include "reflectionhelpers.h"
#include "testentities.h"

#include "qtprinters.h"

#include <QDataStream>
#include <QMargins>

#include <gtest/gtest.h>

// Registered by the library's static registrars; the tests never register
// these types themselves.
TEST(MetaTypes, FoundationTypesKnownByName)
{
    // The lookup is by exact text, so entity classes need the star: the pointer type is what is
    // registered.
    const char *names[] = {"NWEntity*", "NWDirtyableEntity*", "NWEntityIdentifier", "QMargins",
                           "NWSerializableVariantMap", "NWSerializableVariantList",
                           "NWSerializableStringList", "NWSerializableStringMap"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType);
    }
    EXPECT_EQ(QMetaType::metaObjectForType(QMetaType::type("NWEntity*")), &NWEntity::staticMetaObject);
    const QMetaObject *map = QMetaType::metaObjectForType(QMetaType::type("NWSerializableVariantMap"));
    ASSERT_NE(map, nullptr);
    // This class info entry is expected on the meta object of a structure type.
    EXPECT_GE(map->indexOfClassInfo("__NWSerializableStructure"), 0);
}

TEST(MetaTypes, MarginsSurviveDataStream)
{
    // A variant can stream a custom type just when stream operators are registered for it, so
    // plain registration of QMargins would not be enough.
    const QVariant margins = QVariant::fromValue(QMargins(1, 2, 3, 4));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << margins;
    }
    QVariant read;
    QDataStream in(bytes);
    in >> read;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(read.value<QMargins>(), QMargins(1, 2, 3, 4));
}

TEST(MetaTypes, RegisteringAgainYieldsTheSameId)
{
    const int first = QMetaType::type("NWSerializableVariantList");
    // Constructing the registrar is what registers, here for a second time.
    NWMetaTypeRegistrar<NWSerializableVariantList> again;
    EXPECT_EQ(qMetaTypeId<NWSerializableVariantList>(), first);
}
