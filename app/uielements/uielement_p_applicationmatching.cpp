// Levels found by a method made for one application: the track selected in
// Pro Tools, the empty audio plug-in slot of Logic Pro.

#include "uielement_p.h"

#include <QDebug>
#include <QMap>
#include <QRegularExpression>

namespace {

// The accessibility identifier arrives as the decimal form of a four-character code. C, H, d and r
// are the bytes 43, 48, 64 and 72 in hexadecimal, and 0x43486472 is 1128817778.
constexpr qint64 trackGroupHeaderIdentifier = 1128817778;      // CHdr
constexpr qint64 lowerTrackGroupHeaderIdentifier = 1279812722; // LHdr
constexpr qint64 trackTableIdentifier = 1399343204;            // ShHd

const QRegularExpression &groupTitlePattern()
{
    // The last part may not contain a hyphen, so the split falls at the final separator: "Bass -
    // DI - Audio Track" captures "Bass - DI". A title such as "Bass - Multi-Out" does not match.
    static const QRegularExpression pattern(QStringLiteral("^(.+) - [^-]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &visibilityButtonPattern()
{
    // Skips one word, one other character and one space, then captures the rest: "Selected. Kick
    // 2" gives "Kick 2". The Unicode option lets \w accept accented and non-Latin letters, so the
    // leading word may be in another language.
    static const QRegularExpression pattern(QStringLiteral("^\\w+\\W\\s(.+)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QSet<QString> &emptyPluginSlotDescriptions()
{
    // The look-up is exact and case-sensitive, which is why "Audio-Plug-In" and "Audio-Plug-in"
    // both have to be listed.
    static const QSet<QString> descriptions{
        QStringLiteral("audio plug-in"), QStringLiteral("Audio-Plug-In"), QStringLiteral("module audio"),
        QString::fromUtf8("módulo de audio"), QString::fromUtf8("オーディオプラグイン"), QString::fromUtf8("音频插件"),
        QStringLiteral("Audio-Plug-in"),
    };
    return descriptions;
}

qint64 identifierNumber(AXUIElementRef element)
{
    // Text that is not entirely a number converts to 0, which equals none of the constants above;
    // "1399343204:CELL:0:1" is therefore not taken for the table.
    return UIElementAttributeValue(element, QStringLiteral("AXIdentifier"), true).toLongLong();
}

// The selected row of the track table with the smallest index.
UIElementRef firstSelectedRow(AXUIElementRef table, bool &readable)
{
    QVariant raw;
    // A successful read with no rows still counts as readable, so the caller can tell an empty
    // selection from a failed read.
    readable = axCopyAttributeValue(table, QStringLiteral("AXSelectedRows"), raw) == kAXErrorSuccess
        && raw.userType() == qMetaTypeId<PlatformElementRefList>();
    UIElementArray rows;
    if (readable) {
        for (const PlatformElementRef &row : raw.value<PlatformElementRefList>())
            rows << UIElementRef::adopt(row.element);
    } else {
        // The copied value may hold element references even when its type is not the expected
        // list. Here nothing adopts them, so they have to be released by hand.
        axReleaseElementsIn(raw);
    }
    UIElementRef first;
    qint64 smallest = 0;
    for (const UIElementRef &row : qAsConst(rows)) {
        const qint64 index = UIElementAttributeValue(row.get(), QStringLiteral("AXIndex"), true).toLongLong();
        // The test for an empty `first` accepts the first row whatever its index, as `smallest`
        // starts at 0 and would otherwise win. Rows 7, 3 and 5 end with 3; on a tie the earlier
        // row stays.
        if (!first || index < smallest) {
            first = row;
            smallest = index;
        }
    }
    return first;
}

// The button of the row's visibility cell.
AXUIElementRef copyVisibilityButton(AXUIElementRef row)
{
    // Starts with the number of trackTableIdentifier. The closing colon makes the 0 a complete
    // field, so "CELL:01:" does not fit.
    const QString cellPrefix = QStringLiteral("1399343204:CELL:0:");
    for (const UIElementRef &cell : copyUIElementChildren(row)) {
        if (!UIElementAttributeValue(cell.get(), QStringLiteral("AXIdentifier"), true).toString().startsWith(cellPrefix))
            continue;
        const UIElementArray contents = copyUIElementChildren(cell.get());
        if (contents.isEmpty()) {
            qDebug() << "Error: table row for selected pro tools track has no cells";
            continue;
        }
        AXUIElementRef button = findNthElementWithRole(contents, QStringLiteral("AXButton"), 0);
        // `contents` releases its elements when it goes out of scope, so the button needs a
        // reference of its own, which the caller adopts.
        axRetain(button);
        return button;
    }
    return nullptr;
}

} // namespace

// Joins two parts of the window by track name: the candidates supply the track groups and the
// track table, the table's first selected row supplies a name through its visibility button, and
// the group with that name goes to the continuation.
UIElementRef UIElement_p::selectProToolsSelectedInstrumentGroup(const UIElementContinuation &continuation,
                                                                const UIElementArray &candidates,
                                                                bool *abort) const
{
    QMap<QString, UIElementRef> groups;
    UIElementRef table;
    for (const UIElementRef &candidate : candidates) {
        const qint64 identifier = identifierNumber(candidate.get());
        if (identifier == trackGroupHeaderIdentifier || identifier == lowerTrackGroupHeaderIdentifier) {
            const QString title = UIElementTitle(candidate.get());
            const QRegularExpressionMatch match = groupTitlePattern().match(title);
            if (!match.hasMatch()) {
                qDebug().noquote() << "Error: track group title does not contains unexpected pattern:" << title;
                continue;
            }
            // Keyed by the bare track name; if two groups share a name, the later candidate
            // replaces the earlier one.
            groups.insert(match.captured(1), candidate);
        } else if (identifier == trackTableIdentifier) {
            table = candidate;
        }
    }
    if (groups.isEmpty() || !table || searchAbortRequested(abort))
        return {};

    bool readable = false;
    const UIElementRef row = firstSelectedRow(table.get(), readable);
    if (!readable) {
        qWarning() << "Error: unable to read selected rows attribute from track table";
        return {};
    }
    if (!row)
        return {};
    const UIElementRef button = UIElementRef::adopt(copyVisibilityButton(row.get()));
    if (!button) {
        qDebug() << "Error: table row for selected pro tools track has no button in its visibility cell";
        return {};
    }
    const QString text = UIElementAttributeValue(button.get(), QStringLiteral("AXValue"), true).toString();
    const QRegularExpressionMatch match = visibilityButtonPattern().match(text);
    if (!match.hasMatch()) {
        qDebug().noquote() << "Error: table row for selected Pro Tools track has unexpected text in its visibility button:"
                           << text;
        return {};
    }
    const QString trackName = match.captured(1);
    // The two captures must be equal to the letter: a group titled "Kick - Audio Track" is stored
    // under "Kick" and is found by the button text "Selected. Kick".
    const UIElementRef group = groups.value(trackName);
    if (!group) {
        qWarning().noquote() << "Error: no matching track group for track name:" << trackName;
        return {};
    }
    return continuation(group.get());
}

UIElementRef UIElement_p::selectLogicProNextEmptyPluginSlot(const UIElementContinuation &continuation,
                                                            const UIElementArray &candidates, bool *abort) const
{
    // Runs from the last candidate to the first, so with empty slots at positions 1 and 2 the one
    // at 2 is taken. The continuation's answer is final: if it gives null, the slot at 1 is not
    // tried.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        if (searchAbortRequested(abort))
            return {};
        const QString description = UIElementGetStringAttribute(it->get(), QStringLiteral("AXDescription"));
        if (!description.isNull() && emptyPluginSlotDescriptions().contains(description))
            return continuation(it->get());
    }
    return {};
}
