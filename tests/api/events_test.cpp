#include "apitestkit.h"

#include <QHostInfo>

namespace {

// The record's data starts at offset 88, and its first two bytes hold the code with the low byte
// first: 03 00 is 3.
quint16 codeOf(const QByteArray &aRecord)
{
    return quint16(quint8(aRecord[88]) | (quint8(aRecord[89]) << 8));
}

// The daemon knows a callback by its address written as a decimal number.
QString address(NWApiEventCallback aCallback)
{
    return QString::number(quint64(reinterpret_cast<quintptr>(aCallback)));
}

// Waits for at least aCount entries, so more may have arrived; tests that need an exact number
// compare the list afterwards.
bool waitEvents(int aCount)
{
    return StandInDaemon::WaitFor([aCount] { return EventLog::Entries().size() >= aCount; });
}

class ApiEvents : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        EventLog::Clear();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        // The table outlives the close; the requests fail, the entries go.
        NWApiUnregisterEvent(&EventLog::Record);
        NWApiUnregisterEvent(&EventLog::RecordToo);
    }
    // Pushes event blocks and waits until the daemon has its answer.
    void push(const QList<QByteArray> &aBlocks)
    {
        // Counted before the push, since an answer that came in first would otherwise be part of
        // the count and the wait would run out.
        const int answered = theDaemon.Responses().size();
        theDaemon.PushEvents(aBlocks);
        ASSERT_TRUE(StandInDaemon::WaitFor([&] { return theDaemon.Responses().size() > answered; }));
    }
};

} // namespace

TEST_F(ApiEvents, ConnectionEventsReachAnEarlyCallbackWhichIsRegisteredAgain)
{
    // Registered before there is a connection, so the entry is kept and can receive the connect
    // event itself.
    ASSERT_EQ(NWApiRegisterEvent(0, 5, 0x20, &EventLog::Record), 1);
    openConnected();
    ASSERT_TRUE(waitEvents(1));
    const EventLog::Entry connected = EventLog::Entries().front();
    EXPECT_EQ(connected.context, 5ul);
    // The expected record has its eight bytes from offset 10 set to zero; the length stays the
    // same.
    EXPECT_EQ(connected.record, pointerRecord(0, 0x20, QByteArray("\x03\x00", 2)).replace(10, 8, QByteArray(8, '\0')));
    EXPECT_EQ(codeOf(connected.record), 3);
    // Once connected, the library registers the early entry with the daemon by itself; types=32 is
    // the mask 0x20.
    const QStringList renewal{"mode=registerevent", "types=32", "context=0", "handle=" + address(&EventLog::Record)};
    ASSERT_TRUE(StandInDaemon::WaitFor([&] { return requests().contains(renewal); }));

    theDaemon.Stop();
    ASSERT_TRUE(waitEvents(2));
    // Losing the daemon is reported to the same callback, with code 4 where connecting gave 3.
    EXPECT_EQ(codeOf(EventLog::Entries().at(1).record), 4);
    EXPECT_TRUE(waitConnected(false));
}

TEST_F(ApiEvents, RecordsAreSplitFromBlocksAndMatchedByTypeAndDevice)
{
    openConnected();
    ASSERT_EQ(NWApiRegisterEvent(0, 1, 0x10, &EventLog::Record), 1);
    ASSERT_EQ(NWApiRegisterEvent(2, 2, 0x30, &EventLog::RecordToo), 1);
    // The mask goes out in decimal: 0x30 is 48.
    EXPECT_EQ(lastRequest(),
              (QStringList{"mode=registerevent", "types=48", "handle=" + address(&EventLog::RecordToo), "context=2"}));
    const QByteArray one = pointerRecord(1, 0x10, "a");
    const QByteArray two = pointerRecord(2, 0x10, "b");
    const QByteArray global = pointerRecord(0, 0x20, "\x01");
    const QByteArray other = pointerRecord(2, 0x08, "c");
    // 344 bytes hold two records; 171 none; 200 one and a rest.
    push({one + two, two.left(171), global + other + QByteArray(28, 'z')});
    // Follows the block that was one byte short, and shows that the cut-off piece is not joined to
    // later data.
    push({two});
    ASSERT_TRUE(waitEvents(5));
    // Record one reaches context 1, and two reaches both contexts. The global record fails the
    // mask of the first entry and the device of the second, and type 0x08 matches neither mask.
    // The last push of two adds the final pair, which makes five.
    const QList<EventLog::Entry> events = EventLog::Entries();
    QStringList seen;
    for (const EventLog::Entry &e : events)
        seen << QStringLiteral("%1:%2").arg(e.context).arg(int(e.record[0]));
    // A device-2 entry never sees records of other devices, not even global ones.
    EXPECT_EQ(seen, (QStringList{"1:1", "1:2", "2:2", "1:2", "2:2"}));
    EXPECT_EQ(events[0].record, one);
}

TEST_F(ApiEvents, UnregisteringRemovesEveryEntryOfTheCallbackOrContext)
{
    openConnected();
    ASSERT_EQ(NWApiRegisterEvent(0, 1, 0x10, &EventLog::Record), 1);
    // Registering the same callback twice makes two entries, so the single record below is
    // delivered three times in all.
    ASSERT_EQ(NWApiRegisterEvent(0, 1, 0x10, &EventLog::Record), 1);
    ASSERT_EQ(NWApiRegisterEvent(0, 9, 0x10, &EventLog::RecordToo), 1);
    push({pointerRecord(1, 0x10)});
    ASSERT_TRUE(waitEvents(3));
    EXPECT_EQ(NWApiUnregisterEvent(&EventLog::Record), 1);
    EXPECT_EQ(lastRequest(), (QStringList{"mode=unregisterevent", "handle=" + address(&EventLog::Record)}));

    // A context the daemon refuses keeps its entries.
    theDaemon.SetReplier([](const DaemonMessage &aCommand) {
        return aCommand.Arg("mode") == "unregisterevent" ? DaemonReply::Fail("Unknown context") : DaemonReply::Ok();
    });
    EXPECT_EQ(NWApiUnregisterEventContext(9), 0);
    EXPECT_EQ(lastError(), QStringLiteral("Unknown context"));
    EventLog::Clear();
    push({pointerRecord(1, 0x10)});
    ASSERT_TRUE(waitEvents(1));
    // Both entries of Record are gone after one call, and context 9 remains because the daemon
    // refused its removal.
    EXPECT_EQ(EventLog::Entries().front().context, 9ul);

    theDaemon.SetReplier([](const DaemonMessage &) { return DaemonReply::Ok(); });
    EXPECT_EQ(NWApiUnregisterEventContext(9), 1);
    EXPECT_EQ(lastRequest(), (QStringList{"mode=unregisterevent", "context=9"}));
    EventLog::Clear();
    push({pointerRecord(1, 0x10)});
    EXPECT_TRUE(EventLog::Entries().isEmpty());
}

TEST_F(ApiEvents, DaemonCommandsRunThroughTheLibrarysDispatcher)
{
    openConnected();
    struct Case
    {
        int type;
        QStringList args;
        int answerType;
        QString firstArg;
    };
    // A handled command is answered with type 1, an unknown one with type 0 and a message. For an
    // answer without arguments value(0) gives a null string, which compares equal to the QString()
    // in the table.
    const Case cases[] = {
        {5120, {}, 1, QString()},
        {2, {}, 1, "build=718"},
        {19, {}, 1, QString()},
        {20, {}, 1, QString()},
        {5, {}, 0, "msg=No handler for message 5 (eMsgUserExample)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const int answered = theDaemon.Responses().size();
        theDaemon.PushCommand(c.type, c.args);
        ASSERT_TRUE(StandInDaemon::WaitFor([&] { return theDaemon.Responses().size() > answered; }));
        const DaemonMessage response = theDaemon.Responses().last();
        EXPECT_EQ(response.type, c.answerType);
        EXPECT_EQ(response.args.value(0), c.firstArg);
        if (c.type == 2) {
            EXPECT_EQ(response.args, (QStringList{"build=718", "release=06_00", "hostname=" + QHostInfo::localHostName()}));
        }
    }
}

TEST_F(ApiEvents, PostedEventTravelsAsBase64OfItsRecord)
{
    openConnected();
    _PointerEvent event{};
    event.device = 3;
    event.type = 0x10;
    // Index 83 is the last byte of the 172-byte record, so a record cut short on the way would be
    // noticed.
    event.data[83] = 0xff;
    EXPECT_EQ(NWApiPostPointerEvent(&event), 1);
    const QString encoded = lastRequest().value(1);
    // Eight characters of name and '=' come first. Base64 turns each 3 bytes into 4 characters, so
    // 172 bytes make 58 groups, or 232 characters.
    ASSERT_EQ(encoded.size(), 8 + 232);
    EXPECT_EQ(QByteArray::fromBase64(encoded.mid(8).toLatin1()),
              QByteArray(reinterpret_cast<const char *>(&event), 172));
}

TEST_F(ApiEvents, CallbackMayUnregisterItselfWithoutBlockingTheEventThread)
{
    // Static because a plain function pointer can carry no captured state, and atomic because the
    // callback runs on the event thread.
    static std::atomic<int> calls{0};
    struct SelfRemoving
    {
        static void Callback(unsigned long, _PointerEvent *)
        {
            ++calls;
            NWApiUnregisterEvent(&SelfRemoving::Callback);
        }
    };
    // The static keeps its value when the test is repeated in one process.
    calls = 0;
    openConnected();
    ASSERT_EQ(NWApiRegisterEvent(0, 1, 0x10, &SelfRemoving::Callback), 1);
    ASSERT_EQ(NWApiRegisterEvent(0, 2, 0x10, &EventLog::Record), 1);
    push({pointerRecord(1, 0x10) + pointerRecord(1, 0x10)});
    ASSERT_TRUE(waitEvents(2));
    // Both records came in one block, yet the removal during the first already counts for the
    // second. Record, further down the table, still received both.
    EXPECT_EQ(calls, 1);
}

TEST_F(ApiEvents, NullCallbackIsRefusedBeforeAndAfterOpen)
{
    EXPECT_EQ(NWApiRegisterEvent(0, 1, _EventConfiguration, nullptr), 0);
    EXPECT_EQ(lastError(), QStringLiteral("No callback"));
    // The connection's event would reach a kept entry first.
    openConnected();
    theDaemon.ClearLog();
    EXPECT_EQ(NWApiRegisterEvent(0, 1, 0x30, nullptr), 0);
    EXPECT_EQ(lastError(), QStringLiteral("No callback"));
    EXPECT_TRUE(requests().isEmpty());
    ASSERT_EQ(NWApiRegisterEvent(0, 2, 0x30, &EventLog::Record), 1);
    // The mask 0x30 covers both records, and device 0 takes those of any device, so two entries
    // are expected.
    push({pointerRecord(1, 0x10) + pointerRecord(0, 0x20, "\x01")});
    ASSERT_TRUE(waitEvents(2));
}

TEST_F(ApiEvents, CallbackUnregisteredByAnEarlierCallbackMissesTheSameRecord)
{
    static std::atomic<int> calls{0};
    struct Remover
    {
        static void Callback(unsigned long, _PointerEvent *)
        {
            ++calls;
            NWApiUnregisterEvent(&EventLog::Record);
        }
    };
    calls = 0;
    openConnected();
    // Registered first so that it is called first; the test depends on this order.
    ASSERT_EQ(NWApiRegisterEvent(0, 1, 0x10, &Remover::Callback), 1);
    ASSERT_EQ(NWApiRegisterEvent(0, 2, 0x10, &EventLog::Record), 1);
    // The last entry shows that the record's delivery has ended.
    ASSERT_EQ(NWApiRegisterEvent(0, 3, 0x10, &EventLog::RecordToo), 1);
    push({pointerRecord(1, 0x10)});
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(calls, 1);
    QList<unsigned long> contexts;
    for (const EventLog::Entry &entry : EventLog::Entries())
        contexts << entry.context;
    // Context 2 was removed while the record was being delivered and is skipped, and the entry
    // after it is still served.
    EXPECT_EQ(contexts, QList<unsigned long>{3});
    // TearDown removes just the two EventLog callbacks, so this one has to go here or it would
    // stay in the table for later tests.
    NWApiUnregisterEvent(&Remover::Callback);
}
