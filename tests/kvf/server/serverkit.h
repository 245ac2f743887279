#pragma once

// A framework server for the tests: its database made from the framework's
// schema scripts and the tests' own, a dispatcher that serves database
// objects, and either direct calls of the handlers or a loopback server with
// a client connection on a thread of its own.

#include "clientsocket.h"
#include "kvfclientonthread.h"
#include "kvfparsedargs.h"
#include "messagedispatcher.h"
#include "qtprinters.h"
#include "serversocket.h"

#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// Message type of the tests' download command: the server pushes a file.
constexpr int DownloadType = 3000;

// The outcome of one command.
struct Outcome
{
    bool ok = false;
    QString error;
    KVFParsedArgs reply;
    // The reply's entries as they came, those without "=" included.
    std::vector<QString> entries;

    QString Scalar(const QString &aName) const { return reply.NamedScalar(aName, true); }
    QStringList Vector(const QString &aName) const;
};

// Users of the test database: ann (4) administers, bob (5) does not and may
// not run reports, carl (6) still has a digest of the older form.
struct TestUser
{
    QString id;
    QString name;
    QString password;
};
extern const TestUser Ann;
extern const TestUser Bob;
extern const TestUser Carl;

// The database, fresh for every test.
class ServerDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one command through a dispatcher of the tests, as a peer node of
    // this program's server (or as the server this program is a client of).
    Outcome Direct(int aType, const std::vector<QString> &anArgs, const QString &aPeer = QStringLiteral("127.0.0.1"),
                   bool aServerSide = true);
    // Logs the node of Direct() in as the user.
    Outcome LogIn(const TestUser &aUser, const QString &aPassword = QString());
    // Runs a query on the database and answers one column.
    QStringList Column(const QString &aQuery, const QString &aName);
    QString Value(const QString &aQuery, const QString &aName) { return Column(aQuery, aName).value(0); }

    static KVFNODE DirectNode() { return KVFNODE(77, QStringLiteral("direct-peer")); }
    QString Path(const QString &aRelative) const { return theDir.filePath(aRelative); }

    QTemporaryDir theDir;
};

// The database behind a loopback server, and a client connected to it.
class ServerTest : public ServerDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends a command from the client and waits for its reply while this
    // thread serves the server.
    Outcome Call(int aType, std::vector<QString> anArgs, const QString &aFile = QString());
    // Logs the client in as the user; later calls carry the user's id.
    Outcome ClientLogIn(const TestUser &aUser, const QString &aPassword = QString());
    // Runs a blocking call on a thread of its own while this thread serves.
    static bool Served(const std::function<void()> &aCall);

    static KVFNODE ClientNode();

    QObject theMainObject;
    std::unique_ptr<ServerSocket> theServer;
    std::unique_ptr<ClientOnThread> theClient;
    QString theUserId;
};

// A setting of the group "kvf" for as long as the object lives.
class ScopedKvfSetting
{
public:
    ScopedKvfSetting(const QString &aKey, const QString &aValue);
    ~ScopedKvfSetting();
    ScopedKvfSetting(const ScopedKvfSetting &) = delete;
    ScopedKvfSetting &operator=(const ScopedKvfSetting &) = delete;

private:
    QString theKey;
};

// The login arguments of a user, with the given password.
std::vector<QString> LoginArgs(const QString &aName, const QString &aPassword);
