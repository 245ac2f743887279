// Keystroke texts as a Linux user reads and types them. Stored texts keep
// the modifier words of the project files: Qt's Control modifier (the Ctrl
// key here) is "Cmd+"/"Command+", its Meta modifier (the Super key)
// "Ctrl+"/"Control+", Alt is "Option+". Shown texts name the keys on the
// keyboard: Ctrl, Super, Alt, Shift.

#include "platform.h"

#include <QRegularExpression>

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

// Each blank-separated item's leading modifier words rewritten, everything
// else (the key, pauses, the blanks) left as it is. A word is taken only
// while a key follows it: "Cmd++" is Cmd with the key "+".
template <size_t N>
QString rewriteModifierWords(const QString &text, const ModifierWord (&words)[N],
                             QString (*rewritten)(Qt::KeyboardModifier))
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
        result += rest;
        copied = match.capturedEnd();
    }
    return result + text.midRef(copied);
}

} // namespace

QString modifierKeyName(Qt::KeyboardModifier modifier)
{
    switch (modifier) {
    case Qt::ControlModifier: return QStringLiteral("Ctrl");
    case Qt::MetaModifier: return QStringLiteral("Super");
    case Qt::AltModifier: return QStringLiteral("Alt");
    default: return QStringLiteral("Shift");
    }
}

QString keystrokeTextForDisplay(const QString &stored)
{
    return rewriteModifierWords(stored, storedWords, &shownWord);
}

QString keystrokeTextFromDisplay(const QString &shown)
{
    return rewriteModifierWords(shown, shownWords, &storedWord);
}
