#pragma once

// The library opened in this process against the stand-in daemon, whose
// loopback port the library's settings file names.

#include "qtprinters.h"
#include "standincontroller.h"
#include "standindaemon.h"
#include "tactrelapiqt.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

inline void PrintTo(const QList<QStringList> &aValue, std::ostream *anOut)
{
    for (const QStringList &entries : aValue) {
        PrintTo(entries, anOut);
        *anOut << '\n';
    }
}

// The library's settings folder for this process.
QString apiSettingsFolder();
// Points the library at the port (the settings file is read at each try).
void setDaemonPort(quint16 aPort);
// A loopback port on which nothing listens.
quint16 closedPort();

QString lastError();
// Makes a known text the last error and returns it, so that a test sees
// whether a call stored one.
QString markLastError();
// The entries of a request without the standard ones.
QStringList requestEntries(const DaemonMessage &aMessage);

class ApiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the library and waits until it is connected.
    void openConnected();
    static bool waitConnected(bool aConnected = true);
    // The driver requests (message 6145) the daemon received, their
    // entries without the standard ones.
    QList<QStringList> requests() const;
    // The latest of them; none fails the test, which reads on in an empty
    // request.
    QStringList lastRequest() const;

    StandInDaemon theDaemon;
    bool theOpen = false;
};

// The library connected to a daemon whose settings the test sees, whose
// answers it may script by mode, and whose devices may have controllers.
class DriverTest : public ApiTest
{
protected:
    using Replier = std::function<DaemonReply(const DaemonMessage &)>;

    void SetUp() override;
    // Stops the daemon, whose thread answers from this class's members.
    void TearDown() override;

    void setSetting(quint8 aDevice, const QString &aName, const QString &aValue);
    // Every setting as "device/name" = value.
    std::map<QString, QString> settings() const;
    void reply(const QString &aMode, const DaemonReply &aReply);
    void reply(const QString &aMode, const Replier &aReplier);
    // A controller of that kind on the device, whose "eeprom.protocol" is
    // the given name.
    std::shared_ptr<StandInController> attach(quint8 aDevice, StandInController::Kind aKind,
                                              const QString &aProtocol, int anEepromBytes = 512);
    // The requests of one mode, entries without the standard ones.
    QList<QStringList> requests(const QString &aMode) const;
    using ApiTest::requests;

private:
    DaemonReply _Answer(const DaemonMessage &aCommand);

    mutable std::mutex theMutex;
    std::map<QString, QString> theSettings;
    std::map<QString, Replier> theReplies;
};

// A callback that records what it receives.
struct EventLog
{
    static void Record(unsigned long aContext, _PointerEvent *anEvent);
    static void RecordToo(unsigned long aContext, _PointerEvent *anEvent);
    struct Entry
    {
        unsigned long context;
        QByteArray record;
    };
    static QList<Entry> Entries();
    static void Clear();
};

// A record of the given device and type, with its first data bytes.
QByteArray pointerRecord(quint8 aDevice, quint64 aType, const QByteArray &aData = QByteArray());
