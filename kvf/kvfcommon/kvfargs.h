#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

// Argument lists: ordered vectors of "name=value" and "name:index=value"
// texts, and their wire payload (16-bit count, then a 32-bit length and the
// UTF-8 bytes of each entry, little-endian).
class KVFArgs
{
public:
    KVFArgs() = delete;

    static void MakeArg(std::vector<QString> &args, const QString &name, const QString &value);
    static void MakeArg(std::vector<QString> &args, const QString &name,
                        const std::vector<QString> &values);
    static void MakeIndexedArg(std::vector<QString> &args, const QString &name,
                               std::uint64_t index, const QString &value);
    static void MakeIndexedArgs(std::vector<QString> &args, const QString &name,
                                const QStringList &values);
    static void MakeBoolArg(std::vector<QString> &args, const QString &name, bool value);

    static QString NamedArg(const std::vector<QString> &args, const QString &name,
                            bool quiet = false);
    static void NamedArg(const std::vector<QString> &args, const QString &name,
                         std::vector<QString> &values);
    static QString NamedScalarArgFromVector(const std::vector<QString> &args, const QString &name);
    static bool NamedBoolArg(const std::vector<QString> &args, const QString &name);
    static bool HasNamedArg(const std::vector<QString> &args, const QString &name);

    static void RemoveNamed(std::vector<QString> &args, const QString &name);
    static void RemoveNamed(std::vector<QString> &args, const std::set<QString> &names);

    static QString AsString(const std::vector<QString> &args, QChar separator);
    static void FromString(std::vector<QString> &args, const QString &text,
                           const QString &separator);

    // An argument list in its wire form, as pieces in order: the entry
    // count (2 bytes), then each entry's length (4 bytes) and bytes. The
    // pieces point into the layout.
    class Layout
    {
    public:
        using Piece = std::pair<const char *, qint64>;

        explicit Layout(const std::vector<QString> &args);
        Layout(const Layout &) = delete;
        Layout &operator=(const Layout &) = delete;

        const std::vector<Piece> &Pieces() const { return thePieces; }
        QByteArray Joined() const;

    private:
        std::vector<char> theFields;
        std::vector<QByteArray> theEntries;
        std::vector<Piece> thePieces;
    };

    static QByteArray AsByteArray(const std::vector<QString> &args);
    static void FromByteArray(const QByteArray &payload, std::vector<QString> &args);

    // How a decoder reads an entry's bytes: all of them (an argument list),
    // or those before its first zero byte (parsed arguments).
    enum class ZeroBytes { Keep, EndEntry };

    // Calls visit() with the text of each entry of a payload, never reading
    // past its end; visit() may take the text. Every decoder of the payload
    // goes through here.
    static void ForEachPayloadEntry(const QByteArray &payload, ZeroBytes zeroBytes,
                                    const std::function<void(QString &)> &visit);

    // Entry names that carry secrets; their values never reach the log.
    static bool IsSecretName(const QString &name);
    // The entry with the value of a secret name masked, for logging.
    static QString MaskedEntry(const QString &entry);
};

