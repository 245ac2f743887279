#pragma once

#include "qsettingsserializer.h"

class QColor;
class QPixmap;

// The INI store of the application's files: colours as "r,g,b,a", menu
// colours as "r,g,b,a,defined" and pixmaps as base64 PNG text. Such a value
// held in a variant also gets a "<key>__type" entry naming its type, so that
// it reads back as that type.
class QuintaroQSettingsSerializer : public QSettingsSerializer
{
public:
    QuintaroQSettingsSerializer(const QString &fileName, Options options);
    QuintaroQSettingsSerializer(const QSharedPointer<QSettings> &settings, Options options);
    // A store of INI text in memory (see QSettingsSerializer).
    explicit QuintaroQSettingsSerializer(Options options);

    void writeValue(const QStringList &path, const QVariant &value, int declaredType) override;
    QVariant readValue(const QStringList &path, int declaredType) override;
    bool readEmbeddedImage(const QStringList &path, NWEmbeddedImage &image) override;
    bool writeEmbeddedImage(const QStringList &path, const NWEmbeddedImage &image) override;

    void writeColor(const QString &key, const QColor &color);
    void writeRadialMenuColor(const QString &key, const QVariant &menuColor);
    void writePixmap(const QString &key, const QPixmap &pixmap);
    QVariant readColor(const QString &key, const QVariant &stored);
    QVariant readRadialMenuColor(const QString &key, const QVariant &stored);
    QVariant readPixmap(const QString &key, const QVariant &stored);

private:
    enum class Encoding { None, Color, MenuColor, Pixmap };
    static Encoding encodingOfType(int typeId);
    QVariant readEncoded(Encoding encoding, const QString &key, const QVariant &stored);
};

// The meta type of menu colours (registered by the model under "NWMenuColor"),
// 0 while it is unknown.
int menuColorTypeId();

// How the store builds and reads menu colour values, whose class belongs to
// the model; the model registers it with the type.
struct MenuColorAccess
{
    QVariant (*make)(const QColor &color, bool defined) = nullptr;
    QColor (*color)(const QVariant &value) = nullptr;
    bool (*defined)(const QVariant &value) = nullptr;
};
void registerMenuColorAccess(const MenuColorAccess &access);
