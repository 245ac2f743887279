#ifndef CBLOWFISH_H
#define CBLOWFISH_H

#include <QtGlobal>
#include <cstddef>

// One 64-bit Blowfish block as its two big-endian halves.
struct SBlock
{
    SBlock(quint32 left = 0, quint32 right = 0) : m_uil(left), m_uir(right) {}
    quint32 m_uil;
    quint32 m_uir;
};

// The Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 56 bytes)
// with ECB, CBC and CFB (64-bit feedback) buffer modes. Encryption and
// decryption leave the object unchanged, so one keyed object can serve several
// threads. An empty key and a buffer length that is 0 or not a multiple of 8
// raise std::invalid_argument, "Incorrect key length" and "Incorrect buffer
// length", before any byte changes.
class CBlowFish
{
public:
    enum { ECB = 0, CBC = 1, CFB = 2 };

    CBlowFish(const unsigned char *key, size_t keyLength, const SBlock &chain = SBlock());

    void Encrypt(SBlock &block) const;
    void Decrypt(SBlock &block) const;

    void Encrypt(unsigned char *buffer, size_t length, int mode = ECB) const;
    void Decrypt(unsigned char *buffer, size_t length, int mode = ECB) const;
    void Encrypt(const unsigned char *in, unsigned char *out, size_t length, int mode = ECB) const;
    void Decrypt(const unsigned char *in, unsigned char *out, size_t length, int mode = ECB) const;

    static const quint32 scm_auiInitP[18];
    static const quint32 scm_auiInitS[4][256];

private:
    quint32 F(quint32 w) const;
    void EncryptHalves(quint32 &left, quint32 &right) const;
    void DecryptHalves(quint32 &left, quint32 &right) const;
    void EncryptBuffer(const unsigned char *in, unsigned char *out, size_t length, int mode) const;
    void DecryptBuffer(const unsigned char *in, unsigned char *out, size_t length, int mode) const;

    SBlock m_oChain0;
    SBlock m_oChain;
    quint32 m_auiP[18];
    quint32 m_auiS[4][256];
};

#endif // CBLOWFISH_H
