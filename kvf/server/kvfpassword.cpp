/*
 * Creates password digests and checks passwords against stored ones. A new digest carries its
 * scheme, round count and salt with it, so the check repeats the derivation with the stored
 * figures and compares the bytes. A stored text of 40 lowercase hexadecimal digits takes the older
 * SHA-1 path instead.
 */
#include "kvfpassword.h"

#include "kvfsettings.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha512");
constexpr int Iterations = 210000;
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 64;
// Digests of more rounds than this are refused rather than computed.
constexpr int MostIterations = 10000000;

// Returns an empty array when the derivation fails; sameBytes refuses empty arrays, so a failure
// cannot pass as a match.
QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(), reinterpret_cast<const unsigned char *>(salt.constData()),
                          salt.size(), iterations, EVP_sha512(), length, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        return QByteArray();
    return key;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both;
    // its running time does not depend on where they differ.
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool isLegacyForm(const QString &stored)
{
    if (stored.size() != 40)
        return false;
    for (const QChar c : stored) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    }
    return true;
}

} // namespace

QString KVFLegacyPasswordDigest(const QByteArray &passwordBytes)
{
    const QString salt = KVFSettings::GetSetting(QStringLiteral("kvf"), QStringLiteral("passwordsalt"),
                                                 QStringLiteral("9b1e07c4ad3f5e62b8d0417a9ce3f6025d8b4a17"));
    return QString::fromLatin1(
        QCryptographicHash::hash(passwordBytes + salt.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString KVFPasswordDigest(const QString &password)
{
    QByteArray salt(SaltBytes, '\0');
    // Without random bytes there is no digest: the result is empty, and callers must test for that
    // before they store it.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        return QString();
    const QByteArray key = derive(password.toUtf8(), salt, Iterations, DigestBytes);
    if (key.isEmpty())
        return QString();
    // Base64 contains no "$", so splitting the text later gives exactly four parts. The 16 salt
    // bytes take 24 characters and the 64 digest bytes 88.
    return Scheme + QLatin1Char('$') + QString::number(Iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool KVFPasswordMatches(const QString &stored, const QString &password, bool *legacy)
{
    if (legacy)
        *legacy = false;
    if (isLegacyForm(stored)) {
        // Older digests were taken over UTF-8 or over Latin-1 bytes.
        const QByteArray expected = stored.toLatin1();
        const bool match = sameBytes(KVFLegacyPasswordDigest(password.toUtf8()).toLatin1(), expected)
            || sameBytes(KVFLegacyPasswordDigest(password.toLatin1()).toLatin1(), expected);
        // Set only on a match, when the password at hand is known to be right and can be used for
        // a new digest.
        if (legacy)
            *legacy = match;
        return match;
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (!ok || iterations < 1 || iterations > MostIterations || salt.isEmpty() || expected.size() < 16
        || expected.size() > 256)
        return false;
    // Round count and length come from the stored text, so digests made with other values still
    // match after the constants change.
    return sameBytes(derive(password.toUtf8(), salt, iterations, expected.size()), expected);
}
