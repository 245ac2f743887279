/*
 * Builds, searches, filters and serializes lists of "name=value" and "name:index=value" texts. The
 * makers append to the caller's list, lookups scan it from the front, and removal treats both
 * forms alike. For the wire, Layout encodes a list into pieces that Joined() concatenates, and
 * ForEachPayloadEntry walks such bytes back into texts for FromByteArray. MaskedEntry hides the
 * value of an entry with a secret name. No state is kept between calls.
 */
#include "kvfargs.h"

#include "kvflog.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

const QChar kEquals(QLatin1Char('='));
const QChar kColon(QLatin1Char(':'));

// Name of an entry as RemoveNamed reads it: up to a ":" that stands before
// the first "=", else up to the "=".
QString removalName(const QString &entry, int equals)
{
    // A colon after the "=" belongs to the value: "path=c:/x" has "=" at 4 and ":" at 6, so its
    // name is "path". A colon at 0 would leave an empty name, so there the text up to the "=" is
    // taken.
    const int colon = entry.indexOf(kColon);
    if (colon >= 1 && colon < equals)
        return entry.left(colon);
    return entry.left(equals);
}

} // namespace

void KVFArgs::MakeArg(std::vector<QString> &args, const QString &name, const QString &value)
{
    args.push_back(name + kEquals + value);
}

void KVFArgs::MakeArg(std::vector<QString> &args, const QString &name,
                      const std::vector<QString> &values)
{
    for (size_t i = 0; i < values.size(); ++i)
        MakeIndexedArg(args, name, i, values[i]);
}

void KVFArgs::MakeIndexedArg(std::vector<QString> &args, const QString &name,
                             std::uint64_t index, const QString &value)
{
    args.push_back(name + kColon + QString::number(index) + kEquals + value);
}

void KVFArgs::MakeIndexedArgs(std::vector<QString> &args, const QString &name,
                              const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i)
        MakeIndexedArg(args, name, std::uint64_t(i), values.at(i));
}

void KVFArgs::MakeBoolArg(std::vector<QString> &args, const QString &name, bool value)
{
    MakeArg(args, name, value ? QStringLiteral("y") : QStringLiteral("n"));
}

QString KVFArgs::NamedArg(const std::vector<QString> &args, const QString &name, bool quiet)
{
    for (const QString &entry : args) {
        // The first "=" must stand right after the name, so "ab=1" does not answer to "a", and
        // "a:0=x" answers only to "a:0". Later "=" signs stay in the value: "a=b=c" gives "b=c".
        const int equals = entry.indexOf(kEquals);
        if (equals < 0 || equals != name.size())
            continue;
        if (entry.startsWith(name))
            return entry.mid(equals + 1);
    }
    if (!quiet)
        KVFLog(0x60) << "KVFArgs::NamedArg missing expected: " << name;
    return QString();
}

// Collects the values of the indexed form in list order; the index itself is not read. Matches are
// appended, so earlier contents of values stay.
void KVFArgs::NamedArg(const std::vector<QString> &args, const QString &name,
                       std::vector<QString> &values)
{
    for (const QString &entry : args) {
        const int equals = entry.indexOf(kEquals);
        const int colon = entry.indexOf(kColon);
        if (equals < 0 || colon < 0 || colon != name.size())
            continue;
        if (entry.startsWith(name))
            values.push_back(entry.mid(equals + 1));
    }
}

QString KVFArgs::NamedScalarArgFromVector(const std::vector<QString> &args, const QString &name)
{
    std::vector<QString> values;
    NamedArg(args, name, values);
    return values.empty() ? QString() : values.front();
}

bool KVFArgs::NamedBoolArg(const std::vector<QString> &args, const QString &name)
{
    // "y" and "Y" count as true. Other values are false, and so is a missing name, which is also
    // logged because quiet is false here.
    return NamedArg(args, name, false).toLower() == QLatin1String("y");
}

bool KVFArgs::HasNamedArg(const std::vector<QString> &args, const QString &name)
{
    return std::any_of(args.begin(), args.end(), [&](const QString &entry) {
        const int equals = entry.indexOf(kEquals);
        return equals == name.size() && entry.startsWith(name);
    });
}

void KVFArgs::RemoveNamed(std::vector<QString> &args, const QString &name)
{
    RemoveNamed(args, std::set<QString>{name});
}

void KVFArgs::RemoveNamed(std::vector<QString> &args, const std::set<QString> &names)
{
    args.erase(std::remove_if(args.begin(), args.end(),
                              [&](const QString &entry) {
                                  // An entry without "=" goes whatever the names are. Since
                                  // removalName cuts off the index, the name "f" removes "f=1" as
                                  // well as "f:0=a".
                                  const int equals = entry.indexOf(kEquals);
                                  return equals < 0
                                      || names.count(removalName(entry, equals)) > 0;
                              }),
               args.end());
}

QString KVFArgs::AsString(const std::vector<QString> &args, QChar separator)
{
    QString text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text += separator;
        text += args[i];
    }
    return text;
}

void KVFArgs::FromString(std::vector<QString> &args, const QString &text, const QString &separator)
{
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts, Qt::CaseSensitive);
    args.insert(args.end(), parts.begin(), parts.end());
}

// theFields gets its full size here and must not grow later, because the pieces hold pointers into
// it. Two entries need 2 + 4 * 2 = 10 bytes and give 1 + 2 * 2 = 5 pieces.
KVFArgs::Layout::Layout(const std::vector<QString> &args)
    : theFields(2 + 4 * args.size())
{
    theEntries.reserve(args.size());
    thePieces.reserve(1 + 2 * args.size());
    // Only the low 16 bits of the count are kept, so 65537 entries write 1. ForEachPayloadEntry
    // skips the count and reads to the end of the bytes.
    qToLittleEndian<quint16>(quint16(args.size() & 0xFFFF), theFields.data());
    thePieces.emplace_back(theFields.data(), 2);
    for (size_t i = 0; i < args.size(); ++i) {
        // Zero bytes travel as they are: a peer may send them.
        theEntries.push_back(args[i].toUtf8());
        char *field = theFields.data() + 2 + 4 * i;
        qToLittleEndian<qint32>(theEntries.back().size(), field);
        thePieces.emplace_back(field, 4);
        thePieces.emplace_back(theEntries.back().constData(), theEntries.back().size());
    }
}

QByteArray KVFArgs::Layout::Joined() const
{
    qint64 size = 0;
    for (const Piece &piece : thePieces)
        size += piece.second;
    QByteArray bytes;
    bytes.reserve(int(size));
    for (const Piece &piece : thePieces)
        bytes.append(piece.first, int(piece.second));
    return bytes;
}

QByteArray KVFArgs::AsByteArray(const std::vector<QString> &args)
{
    return Layout(args).Joined();
}

void KVFArgs::FromByteArray(const QByteArray &payload, std::vector<QString> &args)
{
    if (payload.size() >= 2) {
        const quint16 count = qFromLittleEndian<quint16>(payload.constData());
        // The count only sizes the reservation, by at most 65535 entries; how many are added is
        // decided by the walk below.
        args.reserve(args.size() + count);
    }
    ForEachPayloadEntry(payload, ZeroBytes::Keep, [&](QString &entry) { args.push_back(std::move(entry)); });
}

void KVFArgs::ForEachPayloadEntry(const QByteArray &payload, ZeroBytes zeroBytes,
                                  const std::function<void(QString &)> &visit)
{
    const qsizetype size = payload.size();
    const char *bytes = payload.constData();
    // Starts behind the count. With the single entry "a=b", the length is read at 2, the text at
    // 6, and the walk ends at 9.
    qsizetype offset = 2;
    while (offset < size) {
        // A tail too short to hold a length ends the payload.
        if (size - offset < 4)
            return;
        const qint32 length = qFromLittleEndian<qint32>(bytes + offset);
        offset += 4;
        // A negative length cannot advance: the malformed rest is dropped.
        if (length < 0)
            return;
        const qsizetype available = size - offset;
        // A length past the end takes what is left.
        const qsizetype take = qMin<qsizetype>(length, available);
        qsizetype text = take;
        if (zeroBytes == ZeroBytes::EndEntry) {
            if (const auto *zero = static_cast<const char *>(std::memchr(bytes + offset, 0, size_t(take))))
                text = zero - (bytes + offset);
        }
        QString entry = QString::fromUtf8(bytes + offset, int(text));
        visit(entry);
        // Moves past the whole entry even when a zero byte ended its text early, so that the next
        // length is read at the right place.
        offset += take;
    }
}

bool KVFArgs::IsSecretName(const QString &name)
{
    // A match anywhere in the name is enough, whatever the case, so "DbPassword2" counts as well.
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("password")) || lower.contains(QLatin1String("digest"))
        || lower.contains(QLatin1String("secret"));
}

QString KVFArgs::MaskedEntry(const QString &entry)
{
    const int equals = entry.indexOf(kEquals);
    if (equals < 0)
        return entry;
    const int colon = entry.indexOf(kColon);
    // The index is cut off for the check but kept in the result: "password:0=x" becomes
    // "password:0=********". The mask has a fixed length, so it does not show how long the value
    // is.
    const QString name = (colon >= 0 && colon < equals) ? entry.left(colon) : entry.left(equals);
    return IsSecretName(name) ? entry.left(equals + 1) + QStringLiteral("********") : entry;
}
