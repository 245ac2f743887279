// Keystroke texts as a Linux user reads and types them. Stored texts keep
// the modifier words of the project files: Qt's Control modifier (the Ctrl
// key here) is "Cmd+"/"Command+", its Meta modifier (the Super key)
// "Ctrl+"/"Control+", Alt is "Option+". Shown texts name the keys on the
// keyboard: Ctrl, Super, Alt, Shift.

#include "platform.h"

#include <QRegularExpression>
#include <QTranslator>

namespace {

struct ModifierWord
{
    const char *word;   // lower case, with its "+"
    Qt::KeyboardModifier modifier;
};

// The words a stored keystroke text carries (any case).
const ModifierWord storedWords[] = {
    {"command+", Qt::ControlModifier}, {"cmd+", Qt::ControlModifier}, {"super+", Qt::ControlModifier},
    {"control+", Qt::MetaModifier},    {"ctrl+", Qt::MetaModifier},   {"option+", Qt::AltModifier},
    {"alt+", Qt::AltModifier},         {"shift+", Qt::ShiftModifier},
};

// The words a user may type where shown texts are edited (any case).
const ModifierWord shownWords[] = {
    {"control+", Qt::ControlModifier}, {"ctrl+", Qt::ControlModifier}, {"command+", Qt::ControlModifier},
    {"cmd+", Qt::ControlModifier},     {"super+", Qt::MetaModifier},   {"meta+", Qt::MetaModifier},
    {"option+", Qt::AltModifier},      {"alt+", Qt::AltModifier},      {"shift+", Qt::ShiftModifier},
};

QString shownWord(Qt::KeyboardModifier modifier)
{
    return modifierKeyName(modifier) + QLatin1Char('+');
}

// The words the keystroke editor writes into sequences.
QString storedWord(Qt::KeyboardModifier modifier)
{
    switch (modifier) {
    case Qt::ControlModifier: return QStringLiteral("Command+");
    case Qt::MetaModifier: return QStringLiteral("Control+");
    case Qt::AltModifier: return QStringLiteral("Option+");
    default: return QStringLiteral("Shift+");
    }
}

// Named keys whose stored names are the other system's, with the names a
// PC keyboard's keys have here (those Qt gives them, as beside "Del").
struct KeyName
{
    const char *stored;
    const char *shown;
};
const KeyName renamedKeys[] = {
    {"Help", "Ins"},
    {"Clear", "NumLock"},
};

// A key as it is written in an item, bare or as a position key "[name]",
// with its name looked up in one column of the table.
QString renamedKey(QStringRef key, const char *KeyName::*from, const char *KeyName::*to)
{
    const bool bracketed = key.size() > 2 && key.startsWith(QLatin1Char('[')) && key.endsWith(QLatin1Char(']'));
    const QStringRef name = bracketed ? key.mid(1, key.size() - 2) : key;
    for (const KeyName &renamed : renamedKeys) {
        if (name == QLatin1String(renamed.*from)) {
            const QString other = QLatin1String(renamed.*to);
            return bracketed ? QLatin1Char('[') + other + QLatin1Char(']') : other;
        }
    }
    return key.toString();
}

QString shownKey(QStringRef key)
{
    return renamedKey(key, &KeyName::stored, &KeyName::shown);
}

QString storedKey(QStringRef key)
{
    return renamedKey(key, &KeyName::shown, &KeyName::stored);
}

// Each blank-separated item's leading modifier words rewritten, and its key
// renamed; pauses and the blanks are left as they are. A word is taken only
// while a key follows it: "Cmd++" is Cmd with the key "+".
template <size_t N>
QString rewriteModifierWords(const QString &text, const ModifierWord (&words)[N],
                             QString (*rewritten)(Qt::KeyboardModifier), QString (*renamed)(QStringRef))
{
    static const QRegularExpression item(QStringLiteral("\\S+"));
    QString result;
    int copied = 0;
    QRegularExpressionMatchIterator items = item.globalMatch(text);
    while (items.hasNext()) {
        const QRegularExpressionMatch match = items.next();
        result += text.midRef(copied, match.capturedStart() - copied);
        QStringRef rest = match.capturedRef();
        bool found = true;
        while (found) {
            found = false;
            for (const ModifierWord &word : words) {
                const QLatin1String candidate(word.word);
                if (rest.size() > candidate.size() && rest.startsWith(candidate, Qt::CaseInsensitive)) {
                    result += rewritten(word.modifier);
                    rest = rest.mid(candidate.size());
                    found = true;
                    break;
                }
            }
        }
        result += renamed(rest);
        copied = match.capturedEnd();
    }
    return result + text.midRef(copied);
}

// Qt's names of the modifier keys in the shortcut texts it shows, as this
// program names them; every other text is left to other translators.
class ModifierKeyNamesTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const struct
        {
            const char *qtName;
            Qt::KeyboardModifier modifier;
        } names[] = {{"Meta", Qt::MetaModifier},
                     {"Ctrl", Qt::ControlModifier},
                     {"Alt", Qt::AltModifier},
                     {"Shift", Qt::ShiftModifier}};
        if (qstrcmp(context, "QShortcut") != 0)
            return QString();
        for (const auto &name : names) {
            if (qstrcmp(sourceText, name.qtName) == 0)
                return modifierKeyName(name.modifier);
        }
        return QString();
    }
};

} // namespace

QTranslator *createModifierKeyNamesTranslator(QObject *parent)
{
    return new ModifierKeyNamesTranslator(parent);
}

QString modifierKeyName(Qt::KeyboardModifier modifier)
{
    switch (modifier) {
    case Qt::ControlModifier: return QStringLiteral("Ctrl");
    case Qt::MetaModifier: return QStringLiteral("Super");
    case Qt::AltModifier: return QStringLiteral("Alt");
    case Qt::GroupSwitchModifier: return QStringLiteral("AltGr");
    default: return QStringLiteral("Shift");
    }
}

QString keystrokeTextForDisplay(const QString &stored)
{
    return rewriteModifierWords(stored, storedWords, &shownWord, &shownKey);
}

QString keystrokeTextFromDisplay(const QString &shown)
{
    return rewriteModifierWords(shown, shownWords, &storedWord, &storedKey);
}

namespace {

// Where the key of a canonical text begins: after its last "+", unless that
// "+" is the key itself.
int keyPosition(const QString &keystroke)
{
    return keystroke.endsWith(QLatin1Char('+')) ? keystroke.size() - 1 : keystroke.lastIndexOf(QLatin1Char('+')) + 1;
}

} // namespace

QString singleKeystrokeTextForDisplay(const QString &stored)
{
    QString shown = keystrokeTextForDisplay(stored);
    const int plus = keyPosition(shown);
    const QString key = shown.mid(plus);
    const QString upper = key.toUpper();
    // A letter as printed on its key; a character that upper case would
    // make into two ("ß") stays as it is.
    if (key.size() == 1 && upper.size() == 1)
        shown.replace(plus, 1, upper);
    return shown;
}

QString pressedKeystrokeTextForDisplay(unsigned keyCode, Qt::KeyboardModifiers modifiers)
{
    QString shown = singleKeystrokeTextForDisplay(
        nativeKeyCodeAndModifiersToCanonicalRepresentation(keyCode, modifiers & ~Qt::GroupSwitchModifier));
    if (modifiers & Qt::GroupSwitchModifier)
        shown.insert(keyPosition(shown), modifierKeyName(Qt::GroupSwitchModifier) + QLatin1Char('+'));
    return shown;
}
