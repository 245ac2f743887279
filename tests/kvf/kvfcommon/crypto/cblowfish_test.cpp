/*
 * Checks a Blowfish cipher class against published vectors, against the openssl command line and
 * against its own other call forms. The local encrypt and decrypt helpers build a new cipher from
 * key and starting chain on every call, so tests that go through them share no cipher state.
 * encrypt uses the form with separate input and output buffers and decrypt the in-place form, so a
 * round trip touches both. Tests that need one object across several calls, such as those on
 * chaining and refused lengths, build it themselves.
 */
#include "cblowfish.h"
#include "externaltool.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <stdexcept>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

// data() on a non-const array detaches it from any copy that shares its storage. That is why a
// test can write QByteArray whole = data, let the cipher overwrite whole, and still compare with
// an unchanged data.
unsigned char *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

// Reads the bytes most significant first: 01 23 45 67 89 AB CD EF becomes the halves 0x01234567
// and 0x89ABCDEF. The array must hold at least eight bytes, since no length is checked. The casts
// to quint32 come before the shifts because a byte such as 0xFE shifted left by 24 does not fit a
// signed int.
SBlock blockOf(const QByteArray &eight)
{
    const auto *p = bytes(eight);
    return SBlock((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3],
                  (quint32(p[4]) << 24) | (quint32(p[5]) << 16) | (quint32(p[6]) << 8) | p[7]);
}

// The result is as long as the data because nothing is padded, so callers must pass whole
// eight-byte blocks. The chain matters only for the chained modes.
QByteArray encrypt(const QByteArray &key, const QByteArray &data, int mode, const SBlock &chain = SBlock())
{
    CBlowFish cipher(bytes(key), size_t(key.size()), chain);
    QByteArray out(data.size(), '\0');
    cipher.Encrypt(bytes(data), bytes(out), size_t(data.size()), mode);
    return out;
}

QByteArray decrypt(const QByteArray &key, const QByteArray &data, int mode, const SBlock &chain = SBlock())
{
    CBlowFish cipher(bytes(key), size_t(key.size()), chain);
    // The cipher overwrites this copy, which leaves the caller's ciphertext intact.
    QByteArray out = data;
    cipher.Decrypt(bytes(out), size_t(out.size()), mode);
    return out;
}

} // namespace

// The classic published table of key, plaintext and ciphertext blocks.
TEST(CBlowFish, MatchesPublishedEcbVectors)
{
    struct Case { const char *key, *plain, *cipher; };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QByteArray key = hex(c.key);
        // toHex gives lower-case digits while the table is in upper case, hence toUpper.
        EXPECT_EQ(encrypt(key, hex(c.plain), CBlowFish::ECB).toHex().toUpper(), QByteArray(c.cipher));
        EXPECT_EQ(decrypt(key, hex(c.cipher), CBlowFish::ECB), hex(c.plain));

        // The block form agrees with the buffer form.
        CBlowFish cipher(bytes(key), size_t(key.size()));
        SBlock block = blockOf(hex(c.plain));
        cipher.Encrypt(block);
        EXPECT_EQ(block.m_uil, blockOf(hex(c.cipher)).m_uil);
        EXPECT_EQ(block.m_uir, blockOf(hex(c.cipher)).m_uir);
        // Decrypts the block that was just encrypted in place, so it must come back to the
        // plaintext halves.
        cipher.Decrypt(block);
        EXPECT_EQ(block.m_uil, blockOf(hex(c.plain)).m_uil);
    }
}

// The published CBC and CFB64 examples ("7654321 Now is the time for ").
TEST(CBlowFish, MatchesPublishedChainedVectors)
{
    const QByteArray key = hex("0123456789ABCDEFF0E1D2C3B4A59687");
    const SBlock iv(0xFEDCBA98, 0x76543210);
    // The text has 28 characters, and the four zero bytes appended next bring it to 32, which is
    // four whole blocks.
    QByteArray plain("7654321 Now is the time for ");
    plain.append(4, '\0');

    const QByteArray cbc = hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    EXPECT_EQ(encrypt(key, plain, CBlowFish::CBC, iv), cbc);
    EXPECT_EQ(decrypt(key, cbc, CBlowFish::CBC, iv), plain);

    const QByteArray cfb = hex("E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200");
    // Only the first 24 bytes, three whole blocks, go through CFB, because this class refuses a
    // length that is not a multiple of eight even in that mode.
    EXPECT_EQ(encrypt(key, plain.left(24), CBlowFish::CFB, iv), cfb);
    EXPECT_EQ(decrypt(key, cfb, CBlowFish::CFB, iv), plain.left(24));
}

TEST(CBlowFish, AgreesWithOpenSslOnRandomData)
{
    // OpenSSL 3 keeps Blowfish in its legacy provider. The default provider has to be named too,
    // because it is no longer loaded by itself once another one is requested.
    const QStringList providers{"-provider", "legacy", "-provider", "default"};
    // A trial run on one block, so that a missing tool or provider stops the test with a clear
    // message instead of showing up as cipher mismatches.
    ASSERT_TRUE(runTool("openssl", QStringList{"enc", "-bf-ecb", "-K", "00112233445566778899aabbccddeeff", "-nopad"}
                                       + providers,
                        QByteArray(8, 'x')))
        << "the openssl command line (Debian package openssl) cannot run Blowfish";

    struct Case { const char *cipher; int mode; };
    const Case cases[] = {{"-bf-ecb", CBlowFish::ECB}, {"-bf-cbc", CBlowFish::CBC}, {"-bf-cfb", CBlowFish::CFB}};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // openssl keys Blowfish with 16 bytes.
        const QByteArray key = randomBytes(16, seed);
        // The offsets 100 and 200 give key, chain and data different generator seeds, for example
        // 1, 101 and 201 in the first round.
        const QByteArray iv = randomBytes(8, seed + 100);
        // The factor 8 keeps the data in whole blocks, as -nopad requires: seed 1 gives 8 * 537 =
        // 4296 bytes and seed 3 gives 8 * 611 = 4888.
        const QByteArray data = randomBytes(8 * int(500 + seed * 37), seed + 200);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.cipher) + " seed " + std::to_string(seed));
            QStringList args{"enc", c.cipher, "-K", QString::fromLatin1(key.toHex()), "-nopad"};
            if (c.mode != CBlowFish::ECB)
                args << "-iv" << QString::fromLatin1(iv.toHex());
            const auto expected = runTool("openssl", args + providers, data);
            ASSERT_TRUE(expected.has_value());
            // The chain is passed for ECB as well, although openssl got no -iv there; the match
            // shows that ECB ignores it.
            EXPECT_EQ(encrypt(key, data, c.mode, blockOf(iv)), *expected);
            EXPECT_EQ(decrypt(key, *expected, c.mode, blockOf(iv)), data);
        }
    }
}

TEST(CBlowFish, UsesOnlyTheFirst56KeyBytes)
{
    const QByteArray key56 = randomBytes(56, 7);
    const QByteArray key60 = key56 + QByteArray("tail");
    const QByteArray data = randomBytes(64, 8);
    EXPECT_EQ(encrypt(key56, data, CBlowFish::ECB), encrypt(key60, data, CBlowFish::ECB));
    // Shows that byte 56 still counts. Without this check, a cipher that cut the key even shorter
    // would pass the comparison above.
    EXPECT_NE(encrypt(key56.left(55), data, CBlowFish::ECB), encrypt(key56, data, CBlowFish::ECB));
}

TEST(CBlowFish, EveryBufferCallStartsFromTheStoredChain)
{
    const QByteArray key("secret");
    const SBlock chain(0x01020304, 0x05060708);
    const QByteArray data = randomBytes(16, 9);
    CBlowFish cipher(bytes(key), size_t(key.size()), chain);

    for (int mode : {int(CBlowFish::CBC), int(CBlowFish::CFB)}) {
        SCOPED_TRACE(mode);
        QByteArray whole = data;
        cipher.Encrypt(bytes(whole), 16, mode);
        QByteArray pieces = data;
        cipher.Encrypt(bytes(pieces), 8, mode);
        // This call starts again from the stored chain and not from the ciphertext of the first
        // piece. The first eight bytes therefore match the single call and the last eight differ,
        // so a chained message must be encrypted in one call.
        cipher.Encrypt(bytes(pieces) + 8, 8, mode);
        EXPECT_EQ(whole.left(8), pieces.left(8));
        EXPECT_NE(whole.mid(8), pieces.mid(8));
        // Repeating the call gives the same bytes: the chain is not advanced.
        QByteArray again = data;
        cipher.Encrypt(bytes(again), 16, mode);
        EXPECT_EQ(again, whole);
    }

    // ECB has no chain, so cutting the data at a block boundary changes nothing.
    QByteArray whole = data;
    cipher.Encrypt(bytes(whole), 16, CBlowFish::ECB);
    QByteArray pieces = data;
    cipher.Encrypt(bytes(pieces), 8, CBlowFish::ECB);
    cipher.Encrypt(bytes(pieces) + 8, 8, CBlowFish::ECB);
    EXPECT_EQ(whole, pieces);
}

// CBC XORs the first plaintext block with the chain before encrypting it, and a zero chain leaves
// that block as it is. It holds for one block only, as the second would be mixed with the first
// ciphertext block. The test also depends on a default SBlock being zero.
TEST(CBlowFish, CbcWithZeroChainOnOneBlockIsEcb)
{
    const QByteArray key("k");
    const QByteArray block = randomBytes(8, 10);
    EXPECT_EQ(encrypt(key, block, CBlowFish::CBC), encrypt(key, block, CBlowFish::ECB));
}

TEST(CBlowFish, InPlaceAndTwoBufferFormsAgree)
{
    const QByteArray key("another key");
    const QByteArray data = randomBytes(40, 11);
    CBlowFish cipher(bytes(key), size_t(key.size()), SBlock(5, 6));
    // The casts give the list a single element type, which it needs because the plain 7 stands
    // beside the enumerators.
    for (int mode : {int(CBlowFish::ECB), int(CBlowFish::CBC), int(CBlowFish::CFB), 7}) {
        SCOPED_TRACE(mode);
        QByteArray inPlace = data;
        cipher.Encrypt(bytes(inPlace), size_t(inPlace.size()), mode);
        QByteArray out(data.size(), '\0');
        cipher.Encrypt(bytes(data), bytes(out), size_t(data.size()), mode);
        EXPECT_EQ(inPlace, out);
        // inPlace still holds ciphertext here, so the next check passes only if the two-buffer
        // Decrypt really replaced it.
        cipher.Decrypt(bytes(out), bytes(inPlace), size_t(out.size()), mode);
        EXPECT_EQ(inPlace, data);
    }
    // An unknown mode acts as ECB.
    EXPECT_EQ(encrypt(key, data, 7), encrypt(key, data, CBlowFish::ECB));
}

TEST(CBlowFish, RefusesBadLengthsWithAPlainTextError)
{
    try {
        // The pointer is valid and only the length is zero, so the refusal must come from the
        // length check.
        CBlowFish cipher(reinterpret_cast<const unsigned char *>(""), 0);
        FAIL() << "an empty key was accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Incorrect key length");
    }

    const QByteArray key("key");
    CBlowFish cipher(bytes(key), size_t(key.size()));
    // Zero is a multiple of eight and is refused all the same; 7 is less than one block, and 12 is
    // one and a half.
    for (size_t length : {size_t(0), size_t(7), size_t(12)}) {
        SCOPED_TRACE(length);
        QByteArray buffer = randomBytes(16, 12);
        const QByteArray before = buffer;
        for (int mode : {int(CBlowFish::ECB), int(CBlowFish::CBC), int(CBlowFish::CFB)}) {
            try {
                cipher.Encrypt(bytes(buffer), length, mode);
                FAIL() << "length accepted";
            } catch (const std::invalid_argument &e) {
                EXPECT_STREQ(e.what(), "Incorrect buffer length");
            }
            EXPECT_THROW(cipher.Decrypt(bytes(buffer), length, mode), std::invalid_argument);
            // The length has to be checked before any block is processed: with 12, a late check
            // would already have changed the first eight bytes.
            EXPECT_EQ(buffer, before);
        }
    }
}
