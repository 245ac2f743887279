/*
 * Turns constant tables of key texts, or a JSON object, into layouts that answer what a key types
 * under given modifiers. Table rows and JSON entries both end in setKey, which stores six texts
 * per key code in a fixed order, and translate picks one of them through columnForState. That
 * order ties filling to reading, so the two must change together. No lock guards the key table: a
 * layout has to be filled before several threads use it, after which translate changes only an
 * atomic counter.
 */
#include "keyboardlayout.h"

#include <QJsonArray>

// The keycode translation caches its reverse maps under the layout's identifier, so layouts with
// different keys need different identifiers.
const QString KeyboardLayout::usIdentifier = QStringLiteral("com.apple.keylayout.US");
const QString KeyboardLayout::germanIdentifier = QStringLiteral("com.apple.keylayout.German");
const QString KeyboardLayout::x11GermanIdentifier = QStringLiteral("German");

namespace {

// A key's texts: plain, shifted, and then with Option and Shift+Option
// (a macOS layout) or with the level-three key and Shift with it (an X11
// layout).
struct KeyRow
{
    int keyCode;
    // The texts are UTF-8, decoded by addRows. An empty one types nothing, except in a third-level
    // column, where translate falls back to the text without that key.
    const char *plain;
    const char *shifted;
    const char *third;
    const char *shiftedThird;
};

// U.S. layout, by virtual key code.
const KeyRow usKeys[] = {
    {0, "a", "A", "å", "Å"},   {1, "s", "S", "ß", "Í"},   {2, "d", "D", "∂", "Î"},
    {3, "f", "F", "ƒ", "Ï"},   {4, "h", "H", "˙", "Ó"},   {5, "g", "G", "©", "˝"},
    {6, "z", "Z", "Ω", "¸"},   {7, "x", "X", "≈", "˛"},   {8, "c", "C", "ç", "Ç"},
    {9, "v", "V", "√", "◊"},   {10, "§", "±", "§", "±"},  {11, "b", "B", "∫", "ı"},
    {12, "q", "Q", "œ", "Œ"},  {13, "w", "W", "∑", "„"},  {14, "e", "E", "´", "´"},
    {15, "r", "R", "®", "‰"},  {16, "y", "Y", "¥", "Á"},  {17, "t", "T", "†", "ˇ"},
    {18, "1", "!", "¡", "⁄"},  {19, "2", "@", "™", "€"},  {20, "3", "#", "£", "‹"},
    {21, "4", "$", "¢", "›"},  {22, "6", "^", "§", "ﬂ"},  {23, "5", "%", "∞", "ﬁ"},
    {24, "=", "+", "≠", "±"},  {25, "9", "(", "ª", "·"},  {26, "7", "&", "¶", "‡"},
    {27, "-", "_", "–", "—"},  {28, "8", "*", "•", "°"},  {29, "0", ")", "º", "‚"},
    {30, "]", "}", "‘", "’"},  {31, "o", "O", "ø", "Ø"},  {32, "u", "U", "¨", "¨"},
    {33, "[", "{", "“", "”"},  {34, "i", "I", "ˆ", "ˆ"},  {35, "p", "P", "π", "∏"},
    {37, "l", "L", "¬", "Ò"},  {38, "j", "J", "∆", "Ô"},  {39, "'", "\"", "æ", "Æ"},
    {40, "k", "K", "˚", "\xef\xa3\xbf"}, {41, ";", ":", "…", "Ú"}, {42, "\\", "|", "«", "»"},
    {43, ",", "<", "≤", "¯"},  {44, "/", "?", "÷", "¿"},  {45, "n", "N", "˜", "˜"},
    {46, "m", "M", "µ", "Â"},  {47, ".", ">", "≥", "˘"},  {50, "`", "~", "`", "`"},
};

// German layout: letters swapped on Y/Z, umlauts, and its own symbol row.
const KeyRow germanKeys[] = {
    {0, "a", "A", "å", "Å"},   {1, "s", "S", "‚", "Í"},   {2, "d", "D", "∂", "™"},
    {3, "f", "F", "ƒ", "Ï"},   {4, "h", "H", "ª", "Ó"},   {5, "g", "G", "©", "Ì"},
    {6, "y", "Y", "¥", "‡"},   {7, "x", "X", "≈", "Ù"},   {8, "c", "C", "ç", "Ç"},
    {9, "v", "V", "√", "◊"},   {10, "^", "°", "„", "“"},  {11, "b", "B", "∫", "‹"},
    {12, "q", "Q", "«", "»"},  {13, "w", "W", "∑", "˝"},  {14, "e", "E", "€", "‰"},
    {15, "r", "R", "®", "¸"},  {16, "z", "Z", "Ω", "ˇ"},  {17, "t", "T", "†", "˝"},
    {18, "1", "!", "¡", "¬"},  {19, "2", "\"", "“", "”"}, {20, "3", "§", "¶", "#"},
    {21, "4", "$", "¢", "£"},  {22, "6", "&", "]", "ˆ"},  {23, "5", "%", "[", "ﬁ"},
    {24, "´", "`", "'", "˙"},  {25, "9", ")", "}", "˛"},  {26, "7", "/", "|", "\\"},
    {27, "ß", "?", "¿", "˙"},  {28, "8", "(", "{", "˜"},  {29, "0", "=", "≠", "¯"},
    {30, "+", "*", "±", ""},   {31, "o", "O", "ø", "Ø"},  {32, "u", "U", "¨", "Û"},
    {33, "ü", "Ü", "•", "°"},  {34, "i", "I", "⁄", "Û"},  {35, "p", "P", "π", "∏"},
    {37, "l", "L", "@", "ﬂ"},  {38, "j", "J", "º", "∆"},  {39, "ä", "Ä", "æ", "Æ"},
    {40, "k", "K", "∆", "\xef\xa3\xbf"}, {41, "ö", "Ö", "œ", "Œ"}, {42, "#", "'", "‘", "’"},
    {43, ",", ";", "∞", "˛"},  {44, "-", "_", "–", "—"},  {45, "n", "N", "~", "ˆ"},
    {46, "m", "M", "µ", "˘"},  {47, ".", ":", "…", "÷"},  {50, "<", ">", "≤", "≥"},
};

// X11's German layout, with its third level. Dead keys type nothing by
// themselves.
const KeyRow x11GermanKeys[] = {
    {50, "", "°", "′", "″"},   {18, "1", "!", "¹", "¡"},  {19, "2", "\"", "²", "⅛"},
    {20, "3", "§", "³", "£"},  {21, "4", "$", "¼", "¤"},  {23, "5", "%", "½", "⅜"},
    {22, "6", "&", "¬", "⅝"},  {26, "7", "/", "{", "⅞"},  {28, "8", "(", "[", "™"},
    {25, "9", ")", "]", "±"},  {29, "0", "=", "}", "°"},  {27, "ß", "?", "\\", "¿"},
    {12, "q", "Q", "@", "Ω"},  {13, "w", "W", "ł", "Ł"},
    {14, "e", "E", "€", "€"},  {15, "r", "R", "¶", "®"},  {17, "t", "T", "ŧ", "Ŧ"},
    {16, "z", "Z", "←", "¥"},  {32, "u", "U", "↓", "↑"},  {34, "i", "I", "→", "ı"},
    {31, "o", "O", "ø", "Ø"},  {35, "p", "P", "þ", "Þ"},  {33, "ü", "Ü", "", ""},
    {30, "+", "*", "~", "¯"},  {0, "a", "A", "æ", "Æ"},   {1, "s", "S", "ſ", "ẞ"},
    {2, "d", "D", "ð", "Ð"},   {3, "f", "F", "đ", "ª"},   {5, "g", "G", "ŋ", "Ŋ"},
    {4, "h", "H", "ħ", "Ħ"},   {38, "j", "J", "", ""},    {40, "k", "K", "ĸ", "&"},
    {37, "l", "L", "ł", "Ł"},  {41, "ö", "Ö", "", ""},    {39, "ä", "Ä", "", ""},
    {42, "#", "'", "’", ""},   {10, "<", ">", "|", ""},   {6, "y", "Y", "»", "›"},
    {7, "x", "X", "«", "‹"},   {8, "c", "C", "¢", "©"},   {9, "v", "V", "„", "‚"},
    {11, "b", "B", "“", "‘"},  {45, "n", "N", "”", "’"},  {46, "m", "M", "µ", "º"},
    {43, ",", ";", "·", "×"},  {47, ".", ":", "…", "÷"},  {44, "-", "_", "–", "—"},
};

// Keypad keys type the same character whatever modifier is held.
const KeyRow keypadKeys[] = {
    {0x41, ".", ".", ".", "."}, {0x43, "*", "*", "*", "*"}, {0x45, "+", "+", "+", "+"},
    {0x4B, "/", "/", "/", "/"}, {0x4E, "-", "-", "-", "-"}, {0x51, "=", "=", "=", "="},
    {0x52, "0", "0", "0", "0"}, {0x53, "1", "1", "1", "1"}, {0x54, "2", "2", "2", "2"},
    {0x55, "3", "3", "3", "3"}, {0x56, "4", "4", "4", "4"}, {0x57, "5", "5", "5", "5"},
    {0x58, "6", "6", "6", "6"}, {0x59, "7", "7", "7", "7"}, {0x5B, "8", "8", "8", "8"},
    {0x5C, "9", "9", "9", "9"},
};

// Says which columns a row's last two texts fill: 2 and 3 for Option, 4 and 5 for LevelThree.
enum class ThirdTexts { Option, LevelThree };

// N is deduced from the table, so rows can be added without keeping a count. The U.S. row for key
// 0 is stored as a, A, å, Å and two empty texts; the X11 row for key 12 as q, Q, q, Q, @, Ω.
template <size_t N>
void addRows(KeyboardLayout &layout, const KeyRow (&rows)[N], ThirdTexts third = ThirdTexts::Option)
{
    for (const KeyRow &r : rows) {
        const QString plain = QString::fromUtf8(r.plain);
        const QString shifted = QString::fromUtf8(r.shifted);
        if (third == ThirdTexts::Option) {
            // The level-three texts stay empty here, which makes translate ignore the level-three
            // key on such a layout.
            layout.setKey(r.keyCode, plain, shifted, QString::fromUtf8(r.third), QString::fromUtf8(r.shiftedThird));
        } else {
            // Alt changes nothing where the level-three key is.
            layout.setKey(r.keyCode, plain, shifted, plain, shifted, QString::fromUtf8(r.third),
                          QString::fromUtf8(r.shiftedThird));
        }
    }
}

// Gives the index, 0 to 5, into the six texts in setKey's order. Shift+Option is 0x0A and gives 3;
// Shift with level three is 0x42 and gives 5.
int columnForState(int modifierState)
{
    const int shift = (modifierState & KeyboardLayout::ShiftState) ? 1 : 0;
    // Tested before Option, so Option has no effect while the level-three key is held: 0x48 gives
    // column 4, just as 0x40 does.
    if (modifierState & KeyboardLayout::LevelThreeState)
        return 4 + shift;
    return shift | ((modifierState & KeyboardLayout::OptionState) ? 2 : 0);
}

} // namespace

KeyboardLayout::KeyboardLayout(const QString &identifier, bool hasUnicodeData)
    : m_identifier(identifier)
    , m_hasUnicodeData(hasUnicodeData)
{
}

bool KeyboardLayout::translate(int keyCode, int modifierState, QString &text) const
{
    // Counted before the range check, so refused calls are included. The counter is mutable and
    // atomic because this const method may run on several threads.
    ++m_translations;
    text.clear();
    // The text is already cleared, so a caller that ignores the result still gets an empty text
    // and no leftover.
    if (keyCode < 0 || keyCode > 127)
        return false;
    const auto it = m_keys.constFind(keyCode);
    // A code in range that has no entry is no failure: the key exists but types nothing.
    if (it == m_keys.constEnd())
        return true;
    // The X11 J key has no third level: with Shift and AltGr the state is 0x42, column 5 is empty,
    // and the second lookup with 0x02 finds "J" in column 1.
    text = (*it)[columnForState(modifierState)];
    // Without a third level the key types what it types without AltGr.
    if (text.isEmpty() && (modifierState & LevelThreeState))
        text = (*it)[columnForState(modifierState & ~LevelThreeState)];
    return true;
}

// Replaces the entry of a key code set before. The code is not checked here, but translate never
// reaches one outside 0 to 127.
void KeyboardLayout::setKey(int keyCode, const QString &plain, const QString &shifted,
                            const QString &option, const QString &shiftOption,
                            const QString &levelThree, const QString &shiftLevelThree)
{
    m_keys.insert(keyCode, {plain, shifted, option, shiftOption, levelThree, shiftLevelThree});
}

// Builds a new layout on every call, with its own translation count. The keypad codes start at
// 0x41, above the main table's highest code of 50, so neither table overwrites the other.
QSharedPointer<KeyboardLayout> KeyboardLayout::usLayout()
{
    auto layout = QSharedPointer<KeyboardLayout>::create(usIdentifier, true);
    addRows(*layout, usKeys);
    addRows(*layout, keypadKeys);
    return layout;
}

QSharedPointer<KeyboardLayout> KeyboardLayout::germanLayout()
{
    auto layout = QSharedPointer<KeyboardLayout>::create(germanIdentifier, true);
    addRows(*layout, germanKeys);
    addRows(*layout, keypadKeys);
    return layout;
}

QSharedPointer<KeyboardLayout> KeyboardLayout::x11GermanLayout()
{
    auto layout = QSharedPointer<KeyboardLayout>::create(x11GermanIdentifier, true);
    addRows(*layout, x11GermanKeys, ThirdTexts::LevelThree);
    // The keypad rows can keep the Option default: their level-three columns stay empty and
    // translate falls back to the same character.
    addRows(*layout, keypadKeys);
    return layout;
}

// Never returns null: a missing "keys" gives a layout without keys, a missing "unicode" counts as
// true, and a missing "id" leaves the identifier empty.
QSharedPointer<KeyboardLayout> KeyboardLayout::fromJson(const QJsonObject &object)
{
    auto layout = QSharedPointer<KeyboardLayout>::create(object.value("id").toString(),
                                                         object.value("unicode").toBool(true));
    const QJsonObject keys = object.value("keys").toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        bool ok = false;
        // Base 0 follows the C prefixes, so "65" and "0x41" name the same key. The ok flag is
        // needed because a failed conversion returns 0, which is itself a valid key code.
        const int keyCode = it.key().toInt(&ok, 0);
        if (!ok || keyCode < 0 || keyCode > 127)
            continue;
        const QJsonArray texts = it.value().toArray();
        // Reading past the end of a QJsonArray yields an undefined value, whose string is empty,
        // so an entry with only four texts simply has no third level.
        layout->setKey(keyCode, texts.at(0).toString(), texts.at(1).toString(), texts.at(2).toString(),
                       texts.at(3).toString(), texts.at(4).toString(), texts.at(5).toString());
    }
    return layout;
}
