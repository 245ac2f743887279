#pragma once

// Looking for newer versions in an appcast feed (RSS items with a version,
// release notes and an enclosure) over HTTPS. Nothing is downloaded but the
// feed, and nothing downloaded is run: a newer version is only told with
// its notes and links.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

struct UpdateCheckOutcome
{
    enum Kind { NoFeed, UpToDate, NewerVersion, NetworkError, ParseError };

    Kind kind = NoFeed;
    // Of the newest item, for NewerVersion and UpToDate (empty when the feed
    // lists none).
    QString version;
    QString notes;
    QUrl releaseNotesLink;
    QUrl downloadLink;
    // What went wrong, for NetworkError and ParseError.
    QString error;
};
Q_DECLARE_METATYPE(UpdateCheckOutcome)

// The newest item of an appcast compared with `currentVersion`; items whose
// version is not a dotted number are passed over.
UpdateCheckOutcome evaluateAppcast(const QByteArray &xml, const QString &currentVersion);

// Checks the feed named by the preference "updateFeedURL" (empty: no feed,
// and no request is made) every `updateCheckIntervalSeconds()` while
// automatic checks are on, and on request. A check on request tells every
// outcome in a box; an automatic one shows only a newer version and logs the
// rest.
class SoftwareUpdater : public QObject
{
    Q_OBJECT
public:
    explicit SoftwareUpdater(QObject *parent = nullptr);
    ~SoftwareUpdater() override;

    // The feed's address; empty when none is set.
    static QUrl feedUrl();
    // Feeds larger than this are refused.
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;

    void setAutomaticChecks(bool on);
    void checkInBackground();
    void checkOnRequest();

signals:
    void checkFinished(const UpdateCheckOutcome &outcome, bool requested);

private:
    void startCheck(bool requested);
    void finishCheck(QNetworkReply *reply);
    void report(const UpdateCheckOutcome &outcome, bool requested);

    QTimer *automaticTimer;
    QNetworkAccessManager *network = nullptr;
    QPointer<QNetworkReply> pending;
    bool pendingRequested = false;
};

// The updater while updates are initialised (between osxInitializeAutoUpdate
// and osxDeinitializeAutoUpdate), else null.
SoftwareUpdater *softwareUpdater();
