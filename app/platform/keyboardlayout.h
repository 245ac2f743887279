#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

#include <array>
#include <atomic>

// Key layout data of one keyboard layout: for each virtual key code the text
// it types with no modifier, Shift, Option and Shift+Option held, and on a
// layout with a third level (X11's, reached with AltGr) with the level-three
// key and with Shift and the level-three key. This is the stand-in for the
// system's Unicode key layout table.
class KeyboardLayout
{
public:
    // Modifier key state bits as the key translation takes them.
    enum : int { ShiftState = 0x02, OptionState = 0x08, LevelThreeState = 0x40 };

    KeyboardLayout(const QString &identifier, bool hasUnicodeData);

    QString identifier() const { return m_identifier; }
    bool hasUnicodeData() const { return m_hasUnicodeData; }

    // The text a key types with the given modifier key state; false when the
    // layout refuses the translation (unknown key code). With the level-three
    // key Option changes nothing; a key without a third level types what it
    // types without that key, as X11 keys do.
    bool translate(int keyCode, int modifierState, QString &text) const;

    void setKey(int keyCode, const QString &plain, const QString &shifted,
                const QString &option, const QString &shiftOption,
                const QString &levelThree = QString(), const QString &shiftLevelThree = QString());

    // Number of translations asked of this layout so far.
    int translationCount() const { return m_translations.load(); }

    static QSharedPointer<KeyboardLayout> usLayout();
    static QSharedPointer<KeyboardLayout> germanLayout();
    // The German layout as X11 has it: Alt changes no character, AltGr
    // gives the third level (@ on Q, € on E, { on 7...).
    static QSharedPointer<KeyboardLayout> x11GermanLayout();
    // {"id": "...", "unicode": true, "keys": {"0": ["a","A","å","Å"], ...}};
    // a key's fifth and sixth texts are its third level, plain and shifted.
    static QSharedPointer<KeyboardLayout> fromJson(const QJsonObject &object);

    static const QString usIdentifier;
    static const QString germanIdentifier;
    static const QString x11GermanIdentifier;

private:
    QString m_identifier;
    bool m_hasUnicodeData;
    QHash<int, std::array<QString, 6>> m_keys;
    mutable std::atomic<int> m_translations{0};
};
