#pragma once

#include <QString>

// Password digests of the framework's users. New digests come from a slow
// key-derivation function with a salt of their own (PBKDF2-HMAC-SHA512),
// stored as "pbkdf2-sha512$iterations$salt$digest" (salt and digest in
// base64). The older form, 40 hexadecimal digits of SHA-1 over the password
// and the framework's salt, is still recognised so that it can be replaced.

QString KVFPasswordDigest(const QString &password);

// Whether the password matches the stored digest of either form; an empty
// stored digest matches nothing. `legacy` tells whether the stored digest is
// of the older form and should be replaced.
bool KVFPasswordMatches(const QString &stored, const QString &password, bool *legacy = nullptr);

// The older form: SHA-1 over the bytes of the password and the salt of the
// setting "kvf"/"passwordsalt".
QString KVFLegacyPasswordDigest(const QByteArray &passwordBytes);
