/*
 * Sorts the name=value entries of a payload into scalars and vectors and answers lookups by name.
 * An object built from bytes holds them unparsed until Parse() is called, while the list
 * constructor and FromRaw() parse at once; the lookups do not parse by themselves. They return
 * references into the object, which must outlive their use.
 */
#include "kvfparsedargs.h"

#include "kvfargs.h"
#include "kvflog.h"
#include "kvfutil.h"

namespace {

const QString kMasked = QStringLiteral("********");

const QString &shownValue(const QString &name, const QString &value)
{
    return KVFArgs::IsSecretName(name) ? kMasked : value;
}

} // namespace

KVFParsedArgs::KVFParsedArgs(const QByteArray &payload)
    : thePayload(payload)
    , theHasPayload(true)
{
}

// The list is packed into a payload and parsed back, so it follows the same rules as received
// bytes.
KVFParsedArgs::KVFParsedArgs(const std::vector<QString> &args)
    : thePayload(KVFArgs::AsByteArray(args))
    , theHasPayload(true)
{
    Parse();
}

void KVFParsedArgs::FromRaw(const QByteArray &payload)
{
    thePayload = payload;
    theHasPayload = true;
    // Cleared because parsing appends to the vectors; old values would otherwise mix with the new
    // ones. For the same reason a repeated Parse() doubles them.
    theScalars.clear();
    theVectors.clear();
    theParsed = false;
    Parse();
}

void KVFParsedArgs::Parse()
{
    theParsed = true;
    if (!theHasPayload)
        return;
    KVFArgs::ForEachPayloadEntry(thePayload, KVFArgs::ZeroBytes::EndEntry,
                                 [this](QString &entry) { ParseLine(std::move(entry)); });
}

void KVFParsedArgs::ParseLine(QString entry)
{
    // Only the first equals sign splits, so "a=b=c" gives a the value "b=c". An entry without one
    // is ignored.
    const int equals = entry.indexOf(QLatin1Char('='));
    if (equals < 0)
        return;
    // Only a colon before the equals sign marks a vector: "item:3=blue" appends blue to item and
    // drops the 3, while "time=10:30" is a scalar.
    const int colon = QStringRef(&entry, 0, equals).indexOf(QLatin1Char(':'));
    const QString name = entry.left(colon >= 0 ? colon : equals);
    // The value stays in the entry's own buffer: a large one is not copied.
    entry.remove(0, equals + 1);
    if (colon >= 0)
        theVectors[name].push_back(std::move(entry));
    else
        theScalars[name] = std::move(entry);
}

bool KVFParsedArgs::HasNamedArg(const QString &name) const
{
    return theScalars.count(name) > 0;
}

const QString &KVFParsedArgs::NamedScalar(const QString &name, bool optional) const
{
    const auto it = theScalars.find(name);
    if (it != theScalars.end())
        return it->second;
    if (!optional)
        KVFThrow(QStringLiteral("Internal error missing scalar ") + name);
    return theEmptyText;
}

// True for "y", "Y" and "1" only; "yes" and a missing optional value are false.
bool KVFParsedArgs::NamedBool(const QString &name, bool optional) const
{
    const QString &value = NamedScalar(name, optional);
    return value.toLower() == QLatin1String("y") || value == QLatin1String("1");
}

const std::vector<QString> &KVFParsedArgs::NamedVector(const QString &name) const
{
    const auto it = theVectors.find(name);
    return it == theVectors.end() ? theEmptyVector : it->second;
}

// Here optional allows several values, of which the first is returned. A missing name gives empty
// text either way, unlike NamedScalar().
const QString &KVFParsedArgs::NamedScalarFromVector(const QString &name, bool optional) const
{
    const std::vector<QString> &values = NamedVector(name);
    if (values.empty())
        return theEmptyText;
    if (values.size() > 1 && !optional)
        KVFThrow(QStringLiteral("Internal error"));
    return values.front();
}

void KVFParsedArgs::Log(const KVFMessageType &type) const
{
    KVFLog(KVFLog::Commands) << type;
    for (const auto &scalar : theScalars)
        KVFLog(KVFLog::Commands | KVFLog::Indent)
            << scalar.first << ": " << shownValue(scalar.first, scalar.second);
    for (const auto &vector : theVectors) {
        for (size_t i = 0; i < vector.second.size(); ++i)
            KVFLog(KVFLog::Commands | KVFLog::Indent) << vector.first << "[" << i << "]: "
                                                      << shownValue(vector.first, vector.second[i]);
    }
}
