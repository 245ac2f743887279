#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

class KVFMessageType;

// The receiving side's view of an argument payload: scalars by name (the
// last occurrence wins) and indexed values collected per name in arrival order.
class KVFParsedArgs
{
public:
    KVFParsedArgs() = default;
    explicit KVFParsedArgs(const QByteArray &payload);
    explicit KVFParsedArgs(const std::vector<QString> &args);

    void FromRaw(const QByteArray &payload);
    void Parse();
    void ParseLine(QString entry);

    bool HasNamedArg(const QString &name) const;
    const QString &NamedScalar(const QString &name, bool optional = false) const;
    bool NamedBool(const QString &name, bool optional = false) const;
    const std::vector<QString> &NamedVector(const QString &name) const;
    const QString &NamedScalarFromVector(const QString &name, bool optional = false) const;
    const std::map<QString, std::vector<QString>> &Vectors() const { return theVectors; }
    const std::map<QString, QString> &Scalars() const { return theScalars; }
    const QByteArray &Payload() const { return thePayload; }
    bool IsParsed() const { return theParsed; }

    // Writes the set to the log; values of secret names are masked.
    void Log(const KVFMessageType &type) const;

private:
    QByteArray thePayload;
    bool theHasPayload = false;
    std::map<QString, QString> theScalars;
    std::map<QString, std::vector<QString>> theVectors;
    QString theEmptyText;
    std::vector<QString> theEmptyVector;
    bool theParsed = false;
};
