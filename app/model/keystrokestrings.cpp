/*
 * Converts keystroke texts in three directions: into a key code with modifiers, into the text
 * shown to the user, and from that shown text back into the stored form. The first two read
 * position keys as "[n]"; the third reads them as "[name]" and searches the current layout for the
 * code. The two display conversions share one pattern that splits an item into modifier words and
 * key. They work item by item, so an item without a position key passes through with only its
 * modifier words translated.
 */
#include "keystrokestrings.h"

#include "platform.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

int keycodeFromPositionKeyString(const QString &text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return -1;
    bool ok = false;
    // "[12]" has four characters, so the two after the bracket give 12. "[]" leaves nothing to
    // convert and ends in -1, just as "[a]" does.
    const int keyCode = text.midRef(1, text.size() - 2).toInt(&ok, 10);
    return ok ? keyCode : -1;
}

// The text is taken by value because each modifier word found is cut out of it. What remains is
// the key.
void keystrokeStringToKeycodeAndModifiers(int &keyCode, Qt::KeyboardModifiers &modifiers,
                                          QString keystroke)
{
    // Command maps to ControlModifier and control to MetaModifier, which is how Qt reports these
    // keys on macOS. Two spellings of one key set the same bit.
    static const struct { const char *word; Qt::KeyboardModifier modifier; } words[] = {
        {"shift+", Qt::ShiftModifier},     {"option+", Qt::AltModifier},
        {"alt+", Qt::AltModifier},         {"command+", Qt::ControlModifier},
        {"super+", Qt::ControlModifier},   {"control+", Qt::MetaModifier},
        {"ctrl+", Qt::MetaModifier},
    };

    modifiers = Qt::NoModifier;
    // "Shift+ctrl+[12]" loses "shift+" and then "ctrl+", leaving "[12]" with ShiftModifier and
    // MetaModifier set.
    for (const auto &w : words) {
        const QString word = QString::fromLatin1(w.word);
        if (keystroke.contains(word, Qt::CaseInsensitive)) {
            modifiers |= w.modifier;
            keystroke.remove(word, Qt::CaseInsensitive);
        }
    }

    keyCode = keycodeFromPositionKeyString(keystroke);
    if (keyCode < 0 && keystroke.isEmpty()) {
        // The layout's key map gives the empty text to a key that types
        // nothing; a keystroke without a key is not that key.
        qWarning() << "Warning: the keystroke names no key";
        return;
    }
    // The lookup reports its modifiers separately, and merging them with OR keeps those already
    // read from the words.
    if (keyCode < 0) {
        Qt::KeyboardModifiers typingModifiers;
        ::stringRepresentationToNativeKeyCode(keyCode, typingModifiers, keystroke);
        modifiers |= typingModifiers;
    }
}

namespace {

// Modifier words, then the key.
const QRegularExpression &keystrokePartPattern()
{
    // Compiled once, on first use. "Shift+alt+[12]" splits into "Shift+alt+" and "[12]"; a lone
    // "shift+" has no key after it, so the whole text lands in the second group.
    static const QRegularExpression pattern(
        QStringLiteral("((?:ctrl\\+|control\\+|shift\\+|option\\+|cmd\\+|command\\+|super\\+|alt\\+|meta\\+)*)(\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

QString convertKeystrokeToDisplayKeystroke(const QString &sequence)
{
    const QRegularExpression &pattern = keystrokePartPattern();

    QString display;
    const QStringList parts = sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QRegularExpressionMatch match = pattern.match(part);
        const int keyCode = match.hasMatch() ? keycodeFromPositionKeyString(match.captured(2)) : -1;
        if (keyCode >= 0) {
            // The brackets stay around the name so that the reverse conversion can tell a position
            // key from a plain key name.
            display += match.captured(1) + QLatin1Char('[')
                + ::nativeKeyCodeToStringRepresentation(unsigned(keyCode))
                + QLatin1String("] ");
        } else {
            display += part + QLatin1Char(' ');
        }
    }
    // Modifier words are translated last, because the pattern above knows only their stored forms.
    return ::keystrokeTextForDisplay(display);
}

QString convertDisplayKeystrokeToKeystroke(const QString &display)
{
    QString sequence;
    const QStringList parts = display.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &shownPart : parts) {
        // For the same reason the words go back to their stored form before the pattern is
        // applied.
        const QString part = ::keystrokeTextFromDisplay(shownPart);
        const QRegularExpressionMatch match = keystrokePartPattern().match(part);
        const QString key = match.captured(2);
        if (!match.hasMatch() || key.size() < 3 || !key.startsWith(QLatin1Char('[')) || !key.endsWith(QLatin1Char(']'))) {
            sequence += part + QLatin1Char(' ');
            continue;
        }
        const QString name = key.mid(1, key.size() - 2);
        int keyCode = 0;
        // Codes 0 to 127 are tried in ascending order, so the lowest wins when several keys share
        // a name. Reaching 128 means that no key matched.
        while (keyCode < 128 && ::nativeKeyCodeToStringRepresentation(unsigned(keyCode)) != name)
            ++keyCode;
        // One unresolved name discards the whole sequence, including the items already converted.
        if (keyCode == 128)
            return QString();
        sequence += match.captured(1) + QStringLiteral("[%1] ").arg(keyCode);
    }
    return sequence;
}
