/*
 * Fetches an appcast feed over HTTPS, compares its newest item with the running version and tells
 * the result by dialog, log and signal. The timer, the start of the program and the user's
 * requests all meet in startCheck(), which keeps at most one request under way. finishCheck()
 * passes the reply's bytes to evaluateAppcast(), and report() presents the outcome; a missing or
 * unacceptable address goes straight to report(). One updater exists between
 * osxInitializeAutoUpdate() and osxDeinitializeAutoUpdate(); outside that span, requests to check
 * do nothing.
 */
#include "softwareupdates.h"

#include "applicationmanager.h"
#include "apppreferences.h"
#include "platformstartup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextDocumentFragment>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace {

const char *const feedPreference = "updateFeedURL";
// An identifier compared as text and not fetched, so it must stay exactly as feeds write it.
const QLatin1String sparkleNamespace("http://www.andymatuschak.org/xml-namespaces/sparkle");
// Counts time without any transfer, so a slow feed that keeps arriving is not cut off.
const int transferTimeoutMs = 60000;
// Longer notes are cut: they are shown in a message box.
const int maximumNotesLength = 2000;

// One feed item as read. The versions are raw text, while the links have passed webLink() and are
// either http(s) or empty.
struct AppcastItem
{
    // The version that is compared; shortVersion is only shown.
    QString version;
    QString shortVersion;
    QString description;
    QUrl releaseNotesLink;
    QUrl enclosure;
    QUrl link;
};

QVersionNumber numericVersion(const QString &text)
{
    // Takes the leading dotted digits: "1.2b3" gives 1.2, and text without a leading number gives
    // a null version, which evaluateAppcast() passes over.
    return QVersionNumber::fromString(text.trimmed());
}

// Relative addresses and other schemes, such as file:, become an empty URL, so report() leaves out
// their line.
QUrl webLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
               ? url
               : QUrl();
}

// Compares the namespace rather than the prefix, since a feed may bind any prefix to it.
bool isSparkle(const QXmlStreamReader &reader, const char *name)
{
    return reader.namespaceUri() == sparkleNamespace && reader.name() == QLatin1String(name);
}

// Expects the reader on the item's start element and leaves it at its end. Every branch must
// consume its child element whole, or the loop would go on inside that child.
AppcastItem readItem(QXmlStreamReader &reader)
{
    AppcastItem item;
    while (reader.readNextStartElement()) {
        // Plain RSS elements have no namespace; without this test an atom:link, for example, would
        // replace the item's link.
        if (reader.namespaceUri().isEmpty() && reader.name() == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            item.enclosure = webLink(attributes.value(QLatin1String("url")).toString());
            // The attribute only fills a gap, while the version elements below assign outright, so
            // an element wins whichever comes first.
            if (item.version.isEmpty())
                item.version = attributes.value(sparkleNamespace, QLatin1String("version")).toString();
            if (item.shortVersion.isEmpty())
                item.shortVersion = attributes.value(sparkleNamespace, QLatin1String("shortVersionString")).toString();
            reader.skipCurrentElement();
        } else if (reader.namespaceUri().isEmpty() && reader.name() == QLatin1String("description")) {
            // Markup may stand unescaped in a description; without this option a child element
            // would be an error and fail the whole feed.
            item.description = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (reader.namespaceUri().isEmpty() && reader.name() == QLatin1String("link")) {
            item.link = webLink(reader.readElementText());
        } else if (isSparkle(reader, "version")) {
            item.version = reader.readElementText();
        } else if (isSparkle(reader, "shortVersionString")) {
            item.shortVersion = reader.readElementText();
        } else if (isSparkle(reader, "releaseNotesLink")) {
            item.releaseNotesLink = webLink(reader.readElementText());
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

QString plainNotes(const QString &description)
{
    // The notes are usually HTML, so they are reduced to the text a reader would see before their
    // length is measured.
    QString notes = QTextDocumentFragment::fromHtml(description).toPlainText().trimmed();
    if (notes.size() > maximumNotesLength)
        notes = notes.left(maximumNotesLength) + QChar(0x2026);
    return notes;
}

QString settingsFileName()
{
    return appPreferencesFile();
}

// Returns a reference to the pointer, so that initialising and deinitialising can assign it.
SoftwareUpdater *&currentUpdater()
{
    static SoftwareUpdater *updater = nullptr;
    return updater;
}

} // namespace

UpdateCheckOutcome evaluateAppcast(const QByteArray &xml, const QString &currentVersion)
{
    UpdateCheckOutcome outcome;
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    bool sawChannel = false;
    if (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("rss")) {
            // Raised on the reader, so this takes the same path as malformed XML and gets a line
            // and column too.
            reader.raiseError(QCoreApplication::translate("SoftwareUpdater", "the document is not an RSS feed"));
        } else {
            while (reader.readNextStartElement()) {
                if (reader.name() != QLatin1String("channel")) {
                    reader.skipCurrentElement();
                    continue;
                }
                sawChannel = true;
                while (reader.readNextStartElement()) {
                    if (reader.name() == QLatin1String("item"))
                        items.append(readItem(reader));
                    else
                        reader.skipCurrentElement();
                }
            }
        }
    }
    // An error already there comes first: empty input stays a premature end and is not reported as
    // a feed without a channel.
    if (!reader.hasError() && !sawChannel)
        reader.raiseError(QCoreApplication::translate("SoftwareUpdater", "the feed has no channel"));
    // Items read before the error are dropped, so a feed cut short does not name a version.
    if (reader.hasError()) {
        outcome.kind = UpdateCheckOutcome::ParseError;
        outcome.error = QCoreApplication::translate("SoftwareUpdater", "%1 (line %2, column %3)")
                            .arg(reader.errorString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber());
        return outcome;
    }

    // Points into `items`, which must not change from here on.
    const AppcastItem *newest = nullptr;
    for (const AppcastItem &item : qAsConst(items)) {
        const QVersionNumber version = numericVersion(item.version);
        // Versions compare number by number, so 1.10 beats 1.9; of equal versions the first in the
        // feed is kept.
        if (!version.isNull() && (!newest || version > numericVersion(newest->version)))
            newest = &item;
    }
    // A channel without items is no error and ends as UpToDate with empty fields; items of which
    // none has a usable version are one.
    if (!newest && !items.isEmpty()) {
        outcome.kind = UpdateCheckOutcome::ParseError;
        outcome.error = QCoreApplication::translate("SoftwareUpdater", "no item of the feed names its version");
        return outcome;
    }
    // `version` decides even where a shortVersion is shown: an item with 210 and "2.1" is compared
    // as 210.
    outcome.kind = newest && numericVersion(newest->version) > numericVersion(currentVersion)
                       ? UpdateCheckOutcome::NewerVersion
                       : UpdateCheckOutcome::UpToDate;
    if (newest) {
        outcome.version = newest->shortVersion.trimmed().isEmpty() ? newest->version.trimmed()
                                                                   : newest->shortVersion.trimmed();
        outcome.notes = plainNotes(newest->description);
        outcome.releaseNotesLink = newest->releaseNotesLink;
        // The enclosure is preferred; the item's page stands in when there is none or webLink()
        // refused it.
        outcome.downloadLink = newest->enclosure.isEmpty() ? newest->link : newest->enclosure;
    }
    return outcome;
}

SoftwareUpdater::SoftwareUpdater(QObject *parent)
    : QObject(parent)
    , automaticTimer(new QTimer(this))
{
    // Lets checkFinished() carry its outcome through queued connections.
    qRegisterMetaType<UpdateCheckOutcome>();
    automaticTimer->setObjectName(QStringLiteral("automaticUpdateCheckTimer"));
    automaticTimer->setInterval(updateCheckIntervalSeconds() * 1000);
    // The timer is only prepared here; setAutomaticChecks() starts it.
    connect(automaticTimer, &QTimer::timeout, this, &SoftwareUpdater::checkInBackground);
}

SoftwareUpdater::~SoftwareUpdater()
{
    // A check under way ends without an outcome.
    if (pending) {
        // Must come before abort(), which makes the reply emit finished() and would run
        // finishCheck() and its dialogs on an object being destroyed.
        pending->disconnect(this);
        pending->abort();
    }
}

QUrl SoftwareUpdater::feedUrl()
{
    // Read afresh at every check, so a changed preference counts from the next one without a
    // restart.
    const QString text = getAppPreference(QLatin1String(feedPreference)).toString().trimmed();
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

void SoftwareUpdater::setAutomaticChecks(bool on)
{
    // A running timer is left alone, since start() would begin its interval anew and put off the
    // next check.
    if (!on)
        automaticTimer->stop();
    else if (!automaticTimer->isActive())
        automaticTimer->start();
}

void SoftwareUpdater::checkInBackground()
{
    startCheck(false);
}

void SoftwareUpdater::checkOnRequest()
{
    startCheck(true);
}

void SoftwareUpdater::startCheck(bool requested)
{
    // One request at a time. The flag can only turn on here, so an automatic check that the user
    // joins shows its outcome in a box.
    if (pending) {
        // The check under way answers this request too.
        pendingRequested = pendingRequested || requested;
        return;
    }
    const QUrl url = feedUrl();
    // Its kind is NoFeed by default, which is what the empty address reports.
    UpdateCheckOutcome refused;
    if (url.isEmpty()) {
        report(refused, requested);
        return;
    }
    // Only a feed whose server proves who it is can name a version to
    // install.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        refused.kind = UpdateCheckOutcome::NetworkError;
        refused.error = tr("The update feed is not an https:// address: %1").arg(url.toString());
        report(refused, requested);
        return;
    }
    // Made at the first real request, so a program without a feed has no network manager.
    if (!network)
        network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http, which would undo the test above.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Quintaro/%1").arg(QCoreApplication::applicationVersion()));
    QNetworkReply *reply = network->get(request);
    pending = reply;
    pendingRequested = requested;
    // Both numbers are needed: `total` refuses an announced size early, while `received` catches a
    // feed whose size is unknown (-1). Exactly 1048576 bytes still pass. The property is set
    // before abort(), because finishCheck() must find it when finished() arrives.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maximumFeedBytes || total > maximumFeedBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
}

void SoftwareUpdater::finishCheck(QNetworkReply *reply)
{
    // Deleted later, because this runs within the reply's own signal.
    reply->deleteLater();
    // The flag is copied and the state cleared before report(), so that a check started from
    // there, by a slot of checkFinished() for example, is not taken for part of this one.
    const bool requested = pendingRequested;
    pending.clear();
    pendingRequested = false;
    UpdateCheckOutcome outcome;
    // Tested before error(), since the abort also leaves an error, whose text would not tell the
    // real reason.
    if (reply->property("tooLarge").toBool()) {
        outcome.kind = UpdateCheckOutcome::NetworkError;
        outcome.error = tr("The update feed is larger than %1 bytes").arg(maximumFeedBytes);
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome.kind = UpdateCheckOutcome::NetworkError;
        outcome.error = reply->errorString();
    } else {
        outcome = evaluateAppcast(reply->readAll(), QCoreApplication::applicationVersion());
    }
    report(outcome, requested);
}

void SoftwareUpdater::report(const UpdateCheckOutcome &outcome, bool requested)
{
    const QString current = QCoreApplication::applicationVersion();
    ApplicationManager *manager = ApplicationManager::get();
    switch (outcome.kind) {
    case UpdateCheckOutcome::NoFeed:
        // Without a request nothing is said, or each automatic check would complain about a
        // preference that may be left empty.
        if (requested)
            manager->displayInfoDialog(
                tr("No update feed is set"),
                tr("Quintaro looks for updates only in the appcast feed named by the preference \"%1\" "
                   "(an https:// address) in %2, and none is set.")
                    .arg(QLatin1String(feedPreference), settingsFileName()));
        break;
    case UpdateCheckOutcome::UpToDate:
        qDebug().noquote() << QStringLiteral("Note: Quintaro %1 is the newest version in the update feed").arg(current);
        if (requested)
            manager->displayInfoDialog(tr("You're up to date!"),
                                       tr("Quintaro %1 is currently the newest version available.").arg(current));
        break;
    case UpdateCheckOutcome::NewerVersion: {
        QStringList parts{tr("Quintaro %1 is now available; you have %2.").arg(outcome.version, current)};
        if (!outcome.notes.isEmpty())
            parts << outcome.notes;
        QStringList links;
        if (outcome.releaseNotesLink.isValid())
            links << tr("Release notes: %1").arg(outcome.releaseNotesLink.toString());
        if (outcome.downloadLink.isValid())
            links << tr("Download: %1").arg(outcome.downloadLink.toString());
        // The links share one paragraph, a line each; the blank lines below separate it from the
        // notes and the headline.
        if (!links.isEmpty())
            parts << links.join(QLatin1Char('\n'));
        manager->displayInfoDialog(tr("A new version of Quintaro is available!"), parts.join(QStringLiteral("\n\n")));
        break;
    }
    case UpdateCheckOutcome::NetworkError:
    case UpdateCheckOutcome::ParseError: {
        const QString reason = outcome.kind == UpdateCheckOutcome::ParseError
                                   ? tr("The update feed could not be read: %1").arg(outcome.error)
                                   : tr("The update feed could not be fetched: %1").arg(outcome.error);
        // Logged for both kinds of check; only the box depends on the request.
        qWarning().noquote() << QStringLiteral("Warning: ") + reason;
        if (requested)
            manager->displayErrorDialog(tr("Update Error!"), reason, QMessageBox::Warning);
        break;
    }
    }
    // Sent for every outcome, also those without a box; `requested` tells listeners which kind of
    // check it was.
    emit checkFinished(outcome, requested);
}

// ---- The platform layer's update functions ----

SoftwareUpdater *softwareUpdater()
{
    return currentUpdater();
}

void osxInitializeAutoUpdate(bool automatic)
{
    // A second call changes nothing, not even the automatic setting; setAutomaticUpdates() is
    // there for that.
    if (currentUpdater())
        return;
    currentUpdater() = new SoftwareUpdater;
    currentUpdater()->setAutomaticChecks(automatic);
    // The updater stays even without a feed, so a preference set later is found by the timer or a
    // request.
    if (SoftwareUpdater::feedUrl().isEmpty()) {
        qDebug().noquote()
            << QStringLiteral("Note: no update feed is set (preference \"%1\"): updates are not looked for")
                   .arg(QLatin1String(feedPreference));
        return;
    }
    // The timer first fires after a whole interval, so the check at the start is made here.
    if (automatic)
        currentUpdater()->checkInBackground();
}

void osxDeinitializeAutoUpdate()
{
    // Also ends a check under way. The pointer is then reset, so later calls find no updater and
    // initialising works again.
    delete currentUpdater();
    currentUpdater() = nullptr;
}

void checkForUpdates()
{
    osxCheckForUpdates();
}

void osxCheckForUpdates()
{
    if (SoftwareUpdater *updater = currentUpdater())
        updater->checkOnRequest();
}

void setAutomaticUpdates(bool on)
{
    osxSetAutomaticUpdates(on);
}

void osxSetAutomaticUpdates(bool on)
{
    // Before initialisation the setting is dropped, not remembered.
    if (SoftwareUpdater *updater = currentUpdater())
        updater->setAutomaticChecks(on);
}

int updateCheckIntervalSeconds()
{
    // Twelve hours (43200 / 3600). The constructor multiplies this by 1000 as an int, so it must
    // not exceed 2147483.
    return 43200;
}
