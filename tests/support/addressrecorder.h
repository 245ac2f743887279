#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the addresses of the given schemes that the program hands to the
// desktop (QDesktopServices::openUrl) while it lives, instead of the
// desktop's handler.
class AddressRecorder : public QObject
{
    Q_OBJECT
public:
    explicit AddressRecorder(const QStringList &schemes = {QStringLiteral("https")})
        : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~AddressRecorder() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QStringList addresses;

public slots:
    void open(const QUrl &url) { addresses.append(url.toString()); }

private:
    QStringList m_schemes;
};
