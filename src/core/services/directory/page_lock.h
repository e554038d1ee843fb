#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace Crypto {
class AesGcm;
}

/// A key that locks a page, derived from a passphrase with PBKDF2-HMAC-SHA256 (600,000 iterations,
/// 16-byte random salt). Only the derived key is kept, never the passphrase; the key is wiped when the
/// object goes.
class PageKey
{
public:
    static constexpr int iterations = 600000;
    static constexpr int saltSize = 16;
    static constexpr int keySize = 32;
    static constexpr int minimumPassphraseLength = 10;

    /// Why `passphrase` cannot lock a page, or an empty text when it can. Counted in characters.
    static QString passphraseProblem(const QString& passphrase);

    /// Derives a key under a fresh random salt. Throws KinfolioError for a passphrase that
    /// passphraseProblem() refuses or when the system has no random numbers to give.
    static PageKey derive(const QString& passphrase);
    /// Derives the key of `passphrase` under a known salt (to open a locked page again).
    static PageKey derive(const QString& passphrase, const QByteArray& salt);

    PageKey(const PageKey& other) = default;
    PageKey& operator=(const PageKey& other) = default;
    ~PageKey();

    const QByteArray& salt() const { return m_salt; }
    const unsigned char* bytes() const { return m_key.data(); }

private:
    PageKey() = default;

    QByteArray m_salt;
    std::array<unsigned char, keySize> m_key{};
};

/// Encrypts a stream with AES-256-GCM under a PageKey and a fresh random 12-byte nonce, and hands on
/// the ciphertext followed by the 16-byte tag as standard Base64 without line breaks: decoded, it is
/// the form Web Crypto's AES-GCM decrypt takes. Memory stays the size of one piece where the system's
/// cipher streams (Linux); on Windows it takes the whole content at the end.
class PageEncryptor
{
public:
    static constexpr int nonceSize = 12;
    static constexpr int tagSize = 16;

    /// `write` receives the Base64 text piece by piece, in order.
    PageEncryptor(const PageKey& key, std::function<void(const char* text, qsizetype size)> write);
    ~PageEncryptor();
    PageEncryptor(const PageEncryptor&) = delete;
    PageEncryptor& operator=(const PageEncryptor&) = delete;

    const QByteArray& nonce() const { return m_nonce; }
    /// Encrypts the next piece of the content.
    void add(const char* data, qsizetype size);
    /// Ends the content: writes the last of the ciphertext and the tag. Call once.
    void finish();

    /// Decrypts what an encryptor wrote, after Base64 decoding (ciphertext followed by the tag);
    /// nothing when the key, the nonce or any byte is wrong.
    static std::optional<QByteArray> open(const PageKey& key, const QByteArray& nonce, const QByteArray& sealed);

private:
    void encode(const unsigned char* data, qsizetype size, bool last);

    std::unique_ptr<Crypto::AesGcm> m_cipher;
    std::function<void(const char*, qsizetype)> m_write;
    QByteArray m_nonce;
    QByteArray m_carry; ///< up to two bytes not yet encoded (Base64 works in threes)
    QByteArray m_text; ///< Base64 of the current piece
};

namespace Base64Text {
/// Appends the standard, padded Base64 of `size` bytes at `data` to `out`.
void append(QByteArray& out, const unsigned char* data, qsizetype size);
} // namespace Base64Text
