/*
 * Runs the update check against small local servers and looks at the boxes, log lines and requests
 * that result. The suite makes a certificate once and adds it to the default TLS configuration, so
 * that a FeedServer using it is trusted while one with another certificate is not. A test puts the
 * feed's address into the preferences, starts the updater and triggers a check by request or by
 * its timer; a responder takes the boxes in place of a user. Teardown ends the updater and resets
 * proxy and preferences. The reading of a feed is also checked directly, without network.
 */
#include "logcapture.h"
#include "platformstartup.h"
#include "preferencesreset.h"
#include "scripteddialogresponder.h"
#include "softwareupdates.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A certificate for 127.0.0.1 made with openssl for this run.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    // Lets openssl write both files into the folder and reads them back. If it cannot be started,
    // takes over 30 seconds or fails, certificate and key stay null, so the caller has to check
    // before relying on them.
    static TestCertificate make(const QString &folder)
    {
        const QString certPath = folder + "/cert.pem", keyPath = folder + "/key.pem";
        QProcess openssl;
        // The feed's address uses an IP number, which clients match against the certificate's
        // alternative name, hence the IP entry. "-nodes" leaves the key unencrypted, so that it
        // can be read without a passphrase. The key type must agree with QSsl::Ec below.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1", "-keyout", keyPath, "-out", certPath});
        TestCertificate made;
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return made;
        QFile cert(certPath), key(keyPath);
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            made.certificate = QSslCertificate(&cert, QSsl::Pem);
            made.key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
        }
        return made;
    }
};

// Serves one answer over TLS to every request and counts the connections.
class FeedServer : public QTcpServer
{
public:
    explicit FeedServer(const TestCertificate &identity)
        : identity(identity)
    {
        // Without a port given, the system picks a free one; url() is right only once this has
        // succeeded.
        listen(QHostAddress::LocalHost);
    }

    QString url() const { return QStringLiteral("https://127.0.0.1:%1/appcast.xml").arg(serverPort()); }
    // Holds for every request answered from now on, so one server can go through several cases.
    void answer(int status, const QByteArray &body)
    {
        answerStatus = status;
        answerBody = body;
    }

    // Counted on arrival, before the TLS handshake; requests counts only those whose header came
    // in full. A client that rejects the certificate thus raises the first and not the second.
    int connections = 0;
    int requests = 0;

protected:
    // Takes over the raw descriptor, because the default implementation would create a plain
    // QTcpSocket without TLS.
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Certificate and key have to be in place before startServerEncryption() begins the
        // handshake.
        socket->setLocalCertificate(identity.certificate);
        socket->setPrivateKey(identity.key);
        // A request may come in several pieces. They are gathered here until the blank line that
        // ends the header; the buffer lives as long as the connected lambda that holds it.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            if (!received->contains("\r\n\r\n"))
                return;
            ++requests;
            // Every status other than 200 is given the same reason text.
            const QByteArray reason = answerStatus == 200 ? "OK" : "Not Found";
            socket->write("HTTP/1.1 " + QByteArray::number(answerStatus) + ' ' + reason
                          + "\r\nContent-Type: application/rss+xml\r\nContent-Length: "
                          + QByteArray::number(answerBody.size()) + "\r\nConnection: close\r\n\r\n" + answerBody);
            // Closes only after the pending answer has been written, and so leaves one request for
            // each connection.
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    TestCertificate identity;
    int answerStatus = 200;
    QByteArray answerBody;
};

// An HTTP proxy that counts who comes and refuses them: every request of
// the program passes through it while it is the application's proxy.
class CountingProxy : public QTcpServer
{
public:
    CountingProxy()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Counts the connection itself, whatever is or is not sent over it afterwards.
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int connections = 0;
};

// The items are inserted as they are, without escaping, so a test can also build a feed with odd
// content.
QByteArray appcast(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>Quintaro</title>\n"
           + items + "</channel></rss>\n";
}

// The version appears in the title, the download address and the sparkle:version attribute;
// item("2.0.1") offers quintaro-2.0.1.tar.gz. Further elements can be passed in as inner and come
// before the enclosure.
QByteArray item(const QByteArray &version, const QByteArray &inner = {})
{
    return "<item><title>Version " + version + "</title>" + inner
           + "<enclosure url=\"https://downloads.example.com/quintaro-" + version + ".tar.gz\" sparkle:version=\""
           + version + "\" length=\"100\" type=\"application/octet-stream\"/></item>\n";
}

class SoftwareUpdateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(certificates.isValid());
        trusted = TestCertificate::make(certificates.path());
        ASSERT_FALSE(trusted.certificate.isNull()) << "openssl could not make a certificate";
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(trusted.certificate);
        // The default applies to the whole process and to connections configured after this point,
        // so it has to be set before a test makes a check.
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    void SetUp() override
    {
        resetAppPreferences();
        // The installed version that the feeds' items are compared with.
        QCoreApplication::setApplicationVersion("1.9.1");
    }
    void TearDown() override
    {
        osxDeinitializeAutoUpdate();
        // The application's proxy is global too. Left in place, it would send later requests to a
        // port whose server is gone.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        resetAppPreferences();
    }

    static void setFeed(const QString &url) { setAppPreference("updateFeedURL", url); }

    // A check on request, until its box shows.
    DialogRequest checkOnRequest()
    {
        // The responder collects boxes throughout a test, so a new one is recognised by the count
        // going up.
        const int before = responder.count();
        checkForUpdates();
        EXPECT_TRUE(QTest::qWaitFor([&] { return responder.count() > before; }, 30000));
        // After a timeout this gives an empty request, so that an earlier box is not mistaken for
        // the answer.
        return responder.count() > before ? responder.last() : DialogRequest();
    }

    static QTemporaryDir certificates;
    static TestCertificate trusted;
    ScriptedDialogResponder responder;
};

QTemporaryDir SoftwareUpdateTest::certificates;
TestCertificate SoftwareUpdateTest::trusted;

TEST_F(SoftwareUpdateTest, CheckOnRequestTellsEachOutcome)
{
    const QByteArray newerItem = item("2.0.1",
        "<description><![CDATA[<ul><li>Menus open faster</li></ul>]]></description>"
        "<sparkle:releaseNotesLink>https://www.example.com/notes/2.0.1.html</sparkle:releaseNotesLink>");
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        QMessageBox::Icon icon;
        const char *title;
        QStringList textParts;
    };
    // In "newer" the highest version stands in the middle, so position does not decide; 1.10 also
    // exceeds 1.9.1 when compared by number, but 2.0.1 exceeds both. In "up to date" the newest
    // item equals the installed version, which is not an update. Chopping 30 bytes removes the
    // closing tags and cuts into the enclosure's type attribute. An empty feed is no error, but a
    // feed whose items name no version is.
    const Case cases[] = {
        {"newer", 200, appcast(item("1.9.0") + newerItem + item("1.10")), QMessageBox::Information,
         "A new version of Quintaro is available!",
         {"Quintaro 2.0.1 is now available; you have 1.9.1.", "Menus open faster",
          "Release notes: https://www.example.com/notes/2.0.1.html",
          "Download: https://downloads.example.com/quintaro-2.0.1.tar.gz"}},
        {"up to date", 200, appcast(item("1.2") + item("1.9.1")), QMessageBox::Information, "You're up to date!",
         {"Quintaro 1.9.1 is currently the newest version available."}},
        {"empty feed", 200, appcast(""), QMessageBox::Information, "You're up to date!", {"1.9.1"}},
        {"broken XML", 200, appcast(item("2.0")).chopped(30), QMessageBox::Warning, "Update Error!",
         {"The update feed could not be read:", "line"}},
        {"not a feed", 200, "<html><body>Moved</body></html>", QMessageBox::Warning, "Update Error!",
         {"The update feed could not be read: the document is not an RSS feed"}},
        {"no versions", 200, appcast("<item><title>Soon</title></item>"), QMessageBox::Warning, "Update Error!",
         {"no item of the feed names its version"}},
        {"missing", 404, "gone", QMessageBox::Warning, "Update Error!", {"The update feed could not be fetched:"}},
    };
    FeedServer server(trusted);
    setFeed(server.url());
    osxInitializeAutoUpdate(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.status, c.body);
        const int before = server.requests;
        const DialogRequest box = checkOnRequest();
        // One check sends exactly one request, also when the answer is an error.
        EXPECT_EQ(server.requests, before + 1);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.title, c.title);
        for (const QString &part : c.textParts)
            EXPECT_TRUE(box.text.contains(part)) << box.text.toStdString();
    }
}

TEST_F(SoftwareUpdateTest, UnreachableOrUntrustedFeedsAreNetworkErrors)
{
    QTemporaryDir folder;
    // A second certificate for the same address that was not added to the trusted ones. The feed
    // offers 9.0, so a check that ignored the certificate would report a new version.
    FeedServer stranger(TestCertificate::make(folder.path()));
    stranger.answer(200, appcast(item("9.0")));
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // Listening for a moment yields a port number that was free; once closed again, nobody answers
    // there.
    const QString closedUrl = QStringLiteral("https://127.0.0.1:%1/appcast.xml").arg(closed.serverPort());
    closed.close();
    FeedServer plain(trusted);

    struct Case
    {
        const char *name;
        QString url;
        const char *reason;
    };
    const Case cases[] = {
        {"certificate not trusted", stranger.url(), "The update feed could not be fetched:"},
        {"nobody listening", closedUrl, "The update feed could not be fetched:"},
        {"not https", QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(plain.serverPort()),
         "The update feed is not an https:// address: http://127.0.0.1"},
    };
    osxInitializeAutoUpdate(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setFeed(c.url);
        const DialogRequest box = checkOnRequest();
        EXPECT_EQ(box.title, "Update Error!");
        EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
    }
    // The connection itself has to be made, since the certificate is only seen in the handshake;
    // what must not follow is a request.
    EXPECT_EQ(stranger.requests, 0) << "a request went to a server that did not prove who it is";
    EXPECT_EQ(plain.connections, 0) << "an http:// feed was fetched";
}

TEST_F(SoftwareUpdateTest, NoRequestLeavesWithoutAFeed)
{
    CountingProxy proxy;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.serverPort()));
    // Automatic checks are on, so both the start and the check on request get their chance to send
    // something.
    setAppPreference("automaticUpdates", true);
    LogCapture log;
    platformInitializeAfterBecomingBackgroundOnly();
    const DialogRequest box = checkOnRequest();
    EXPECT_EQ(box.title, "No update feed is set");
    EXPECT_TRUE(box.text.contains("\"updateFeedURL\"")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("nordwell/quintaro.conf")) << box.text.toStdString();
    // Runs the event loop a little longer, so that a request sent late would still reach the
    // counter.
    QTest::qWait(200);
    EXPECT_EQ(proxy.connections, 0);
    EXPECT_TRUE(log.messages().filter(QRegularExpression("^Error")).isEmpty()) << log.messages().join('\n').toStdString();

    // The proxy does see a request once a feed is set.
    setFeed("https://updates.example.invalid/appcast.xml");
    checkOnRequest();
    EXPECT_GE(proxy.connections, 1);
}

TEST_F(SoftwareUpdateTest, AutomaticChecksFollowThePreference)
{
    setAppPreference("automaticUpdates", false);
    platformInitializeAfterBecomingBackgroundOnly();
    ASSERT_NE(softwareUpdater(), nullptr);
    // The timer is reached by its object name, so renaming it makes this lookup give null.
    auto *timer = softwareUpdater()->findChild<QTimer *>("automaticUpdateCheckTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // 43200 seconds are twelve hours; the interval is in milliseconds and is set even while the
    // timer is stopped.
    EXPECT_EQ(timer->interval(), 43200 * 1000);

    setAutomaticUpdates(true);
    EXPECT_TRUE(timer->isActive());
    setAutomaticUpdates(false);
    EXPECT_FALSE(timer->isActive());

    osxDeinitializeAutoUpdate();
    EXPECT_EQ(softwareUpdater(), nullptr);
    setAppPreference("automaticUpdates", true);
    platformInitializeAfterBecomingBackgroundOnly();
    // The earlier pointer belonged to the updater that was taken down, so the timer has to be
    // looked up again.
    timer = softwareUpdater()->findChild<QTimer *>("automaticUpdateCheckTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 43200 * 1000);
}

TEST_F(SoftwareUpdateTest, AutomaticChecksShowOnlyANewerVersion)
{
    FeedServer server(trusted);
    setFeed(server.url());
    setAppPreference("automaticUpdates", true);

    // At start, with automatic checks on: at once.
    server.answer(200, appcast(item("1.9.1")));
    platformInitializeAfterBecomingBackgroundOnly();
    // Created after the check has begun, yet in time: the answer comes in through the event loop,
    // which runs only in wait().
    QSignalSpy finished(softwareUpdater(), &SoftwareUpdater::checkFinished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.last().at(0).value<UpdateCheckOutcome>().kind, UpdateCheckOutcome::UpToDate);
    EXPECT_EQ(responder.count(), 0);

    // Then whenever the timer fires.
    auto *timer = softwareUpdater()->findChild<QTimer *>("automaticUpdateCheckTimer");
    LogCapture log;
    server.answer(404, "gone");
    // start(1) also replaces the twelve-hour interval by one millisecond, so the timer is stopped
    // again as soon as the check has finished.
    timer->start(1);
    ASSERT_TRUE(finished.wait(30000));
    timer->stop();
    EXPECT_EQ(responder.count(), 0);
    // A failed automatic check leaves a warning in the log and shows no box, unlike one on
    // request.
    EXPECT_EQ(log.messages().filter("Warning: The update feed could not be fetched:").size(), 1);

    server.answer(200, appcast(item("3.0")));
    timer->start(1);
    ASSERT_TRUE(finished.wait(30000));
    timer->stop();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().title, "A new version of Quintaro is available!");
    EXPECT_TRUE(responder.last().text.contains("Quintaro 3.0 is now available"));
    // Three checks, three requests: the short interval must not lead to additional ones.
    EXPECT_EQ(server.requests, 3);
}

TEST(Appcast, NewestItemByVersionNumber)
{
    // Items are compared by sparkle:version: 10 is above 9 and above the installed 9.5, while
    // "beta" is no number and does not win. What is shown is the short version string, 2.10, which
    // would itself be lower than 9.5. The winning item has no enclosure, so its link element gives
    // the download address.
    const QByteArray feed = appcast(
        "<item><sparkle:version>10</sparkle:version><sparkle:shortVersionString>2.10</sparkle:shortVersionString>"
        "<link>https://www.example.com/2.10</link></item>"
        "<item><enclosure url=\"https://x.example.com/a\" sparkle:version=\"9\"/></item>"
        "<item><enclosure url=\"javascript:alert(1)\" sparkle:version=\"beta\"/></item>");
    const UpdateCheckOutcome outcome = evaluateAppcast(feed, "9.5");
    EXPECT_EQ(outcome.kind, UpdateCheckOutcome::NewerVersion);
    EXPECT_EQ(outcome.version, "2.10");
    EXPECT_EQ(outcome.downloadLink, QUrl("https://www.example.com/2.10"));

    // The version is still evaluated, but a javascript: address is not passed on as a download
    // link.
    const QByteArray script = appcast(item("5.0").replace("https://downloads.example.com/quintaro-5.0.tar.gz",
                                                          "javascript:alert(1)"));
    EXPECT_TRUE(evaluateAppcast(script, "1.0").downloadLink.isEmpty());
}

} // namespace
