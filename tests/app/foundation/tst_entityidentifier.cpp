/*
 * Checks how identifiers made from entity pointers compare, hash and register. Creating the first
 * identifier for an entity puts its address under tracking and connects to its destruction, which
 * ends the tracking; identifiers that already exist keep their value beyond that.
 */
#include "nwentityidentifier.h"
#include "testentities.h"

#include "logcapture.h"
#include "qtprinters.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CountingLeaf : public TestLeaf
{
public:
    // receivers() is protected in QObject, so a subclass is needed to count the connections.
    int destroyedConnections() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

} // namespace

TEST(EntityIdentifier, NullIdentifiers)
{
    const NWEntityIdentifier fromNull(static_cast<NWEntity *>(nullptr));
    const QVariant byMetaType(QMetaType::type("NWEntityIdentifier"), nullptr);
    const NWEntityIdentifier fromMetaType = byMetaType.value<NWEntityIdentifier>();
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_TRUE(fromMetaType.isNull());
    EXPECT_EQ(fromNull, fromMetaType);

    // The QPointer turns null when the leaf is destroyed at the end of the block, so the
    // identifier is made from a pointer that has lost its object.
    QPointer<NWEntity> guarded;
    {
        TestLeaf gone;
        guarded = &gone;
    }
    EXPECT_TRUE(NWEntityIdentifier(guarded).isNull());
}

TEST(EntityIdentifier, SameEntityRegisteredOnceAndIdentifiersOutliveIt)
{
    auto *leaf = new CountingLeaf;
    // Taken before the first identifier exists, so that the later check measures just what the two
    // identifiers add: one connection, not two.
    const int connectionsBefore = leaf->destroyedConnections();
    const NWEntityIdentifier first(leaf);
    const NWEntityIdentifier second{QPointer<NWEntity>(leaf)};
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first < second);
    EXPECT_FALSE(second < first);
    EXPECT_EQ(qHash(first, 17), qHash(second, 17));
    EXPECT_TRUE(NWEntityIdentifier::isTracked(leaf));
    EXPECT_EQ(leaf->destroyedConnections(), connectionsBefore + 1);

    // Kept because tracking is queried by bare address after the object is gone.
    const void *address = leaf;
    delete leaf;
    EXPECT_FALSE(NWEntityIdentifier::isTracked(address));
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first, second);
}

TEST(EntityIdentifier, OrderFollowsAddressesAndHashIsThePointerHash)
{
    TestLeaf a, b;
    const NWEntityIdentifier ia(&a), ib(&b);
    EXPECT_NE(ia, ib);
    // Exactly one direction may hold for two different entities.
    EXPECT_NE(ia < ib, ib < ia);
    EXPECT_EQ(ia < ib, reinterpret_cast<quintptr>(&a) < reinterpret_cast<quintptr>(&b));
    EXPECT_EQ(ia > ib, ib < ia);
    const quint64 address = reinterpret_cast<quintptr>(&a);
    // Folds the upper address bits into 32 bits: for address 0x180000000 the parts are 5,
    // 0x80000000 and 3, which gives 0x80000006.
    EXPECT_EQ(qHash(ia, 5), 5u ^ uint(address) ^ uint(address >> 31));
    QHash<NWEntityIdentifier, int> hash;
    hash.insert(ia, 1);
    EXPECT_EQ(hash.value(NWEntityIdentifier(&a)), 1);
}

TEST(EntityIdentifier, CreatingInAnotherThreadWarnsAndStillRegisters)
{
    TestLeaf leaf;
    LogCapture log;
    std::unique_ptr<QThread> thread(QThread::create([&leaf] { NWEntityIdentifier identifier(&leaf); }));
    thread->start();
    // Waiting ensures that the warning has been logged before it is compared, and that the leaf
    // outlives its use in the thread.
    thread->wait();
    EXPECT_EQ(log.messages(), QStringList({"Warning: creating NWEntityIdentifier in different thread than entity."}));
    EXPECT_TRUE(NWEntityIdentifier::isTracked(&leaf));
}
