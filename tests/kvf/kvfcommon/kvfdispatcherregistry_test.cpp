/*
 * Checks how message type numbers lead to dispatcher factories, by registering number ranges and
 * then asking for single types. The fixture clears the registry before and after a test, because
 * registrations are kept outside the fixture object. A lookup runs the chosen factory, and the
 * marker address it returns shows which registration won.
 */
#include "kvfdispatcherregistry.h"
#include "kvfparsedargs.h"

#include <gtest/gtest.h>

namespace {

// Each factory answers its own marker address; nothing is ever dereferenced.
char markers[4];

MessageDispatcher *marker(int i)
{
    return reinterpret_cast<MessageDispatcher *>(&markers[i]);
}

template<int I>
MessageDispatcher *factory(const KVFParsedArgs &, std::vector<QString> &results, const QString &peer,
                           const KVFNODE &node, KVFDispatchThread &)
{
    results.push_back(peer + QLatin1Char('/') + QString::number(node.first) + node.second);
    return marker(I);
}

class Registry : public ::testing::Test
{
protected:
    void SetUp() override { KVFClearDispatcherRegistry(); }
    void TearDown() override { KVFClearDispatcherRegistry(); }

    MessageDispatcher *lookup(int type)
    {
        return KVFInstantiateMessageDispatcher(args, results, "10.0.0.1", type, node, thread());
    }

    static KVFDispatchThread &thread() { return *reinterpret_cast<KVFDispatchThread *>(&markers[3]); }

    KVFParsedArgs args;
    std::vector<QString> results;
    KVFNODE node{7, "KEY"};
};

} // namespace

TEST_F(Registry, EmptyRegistryGivesNull)
{
    EXPECT_EQ(lookup(0), nullptr);
}

TEST_F(Registry, RangesAndSingleTypes)
{
    KVFRegisterDispatcherInstantiationFunc(&factory<0>, 0, 25);
    KVFRegisterDispatcherInstantiationFunc(&factory<1>, 5120, 5120);
    EXPECT_EQ(lookup(12), marker(0));
    EXPECT_EQ(results, std::vector<QString>{"10.0.0.1/7KEY"});
    // A range from 5120 to 5120 matches 5120, so both bounds belong to a range.
    EXPECT_EQ(lookup(5120), marker(1));
    EXPECT_EQ(lookup(26), nullptr);
    EXPECT_EQ(lookup(-1), nullptr);
}

TEST_F(Registry, SingleTypeWinsOverRangeInEitherOrder)
{
    // Type 5 lies in both registrations and 6 only in the range, so the two orders must give the
    // same winners.
    for (bool singleFirst : {true, false}) {
        SCOPED_TRACE(singleFirst);
        KVFClearDispatcherRegistry();
        if (singleFirst)
            KVFRegisterDispatcherInstantiationFunc(&factory<1>, 5, 5);
        KVFRegisterDispatcherInstantiationFunc(&factory<0>, 0, 25);
        if (!singleFirst)
            KVFRegisterDispatcherInstantiationFunc(&factory<1>, 5, 5);
        EXPECT_EQ(lookup(5), marker(1));
        EXPECT_EQ(lookup(6), marker(0));
    }
}

TEST_F(Registry, OverlappingRangesPreferTheLowestStart)
{
    // 12 lies in both ranges and goes to the one starting at 0, though it was registered later; 27
    // lies only in 10 to 30.
    KVFRegisterDispatcherInstantiationFunc(&factory<1>, 10, 30);
    KVFRegisterDispatcherInstantiationFunc(&factory<0>, 0, 25);
    EXPECT_EQ(lookup(12), marker(0));
    EXPECT_EQ(lookup(27), marker(1));
}

TEST_F(Registry, SecondRegistrationReplacesAndInvertedRangeNeverMatches)
{
    KVFRegisterDispatcherInstantiationFunc(&factory<0>, 3, 4);
    KVFRegisterDispatcherInstantiationFunc(&factory<1>, 3, 4);
    EXPECT_EQ(lookup(3), marker(1));
    // With start above end, neither a number between the bounds nor the start itself matches.
    KVFRegisterDispatcherInstantiationFunc(&factory<2>, 40, 30);
    EXPECT_EQ(lookup(35), nullptr);
    EXPECT_EQ(lookup(40), nullptr);
}
