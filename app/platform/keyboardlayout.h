#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

#include <array>
#include <atomic>

// Key layout data of one keyboard layout: for each virtual key code the text
// it types with no modifier, Shift, Option and Shift+Option held. This is the
// stand-in for the system's Unicode key layout table.
class KeyboardLayout
{
public:
    // Modifier key state bits as the key translation takes them.
    enum : int { ShiftState = 0x02, OptionState = 0x08 };

    KeyboardLayout(const QString &identifier, bool hasUnicodeData);

    QString identifier() const { return m_identifier; }
    bool hasUnicodeData() const { return m_hasUnicodeData; }

    // The text a key types with the given modifier key state; false when the
    // layout refuses the translation (unknown key code).
    bool translate(int keyCode, int modifierState, QString &text) const;

    void setKey(int keyCode, const QString &plain, const QString &shifted,
                const QString &option, const QString &shiftOption);

    // Number of translations asked of this layout so far.
    int translationCount() const { return m_translations.load(); }

    static QSharedPointer<KeyboardLayout> usLayout();
    static QSharedPointer<KeyboardLayout> germanLayout();
    // {"id": "...", "unicode": true, "keys": {"0": ["a","A","å","Å"], ...}}
    static QSharedPointer<KeyboardLayout> fromJson(const QJsonObject &object);

    static const QString usIdentifier;
    static const QString germanIdentifier;

private:
    QString m_identifier;
    bool m_hasUnicodeData;
    QHash<int, std::array<QString, 4>> m_keys;
    mutable std::atomic<int> m_translations{0};
};
