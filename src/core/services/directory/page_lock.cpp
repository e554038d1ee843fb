#include "services/directory/page_lock.h"

#include "utils/kinfolio_error.h"

#include <QList>

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Pieces of this many bytes are encrypted and encoded at a time; a multiple of three, so only the
// last piece needs padding.
constexpr qsizetype s_piece = 3 * 64 * 1024;

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size) != 1)
        throw KinfolioError(QStringLiteral("Could not lock the page: the system gave no random numbers."));
    return bytes;
}

[[noreturn]] void cipherFailed()
{
    throw KinfolioError(QStringLiteral("Could not lock the page: the encryption failed."));
}

} // namespace

QString PageKey::passphraseProblem(const QString& passphrase)
{
    // Characters as a person counts them: an emoji or an accented letter typed as one is one.
    if (passphrase.toUcs4().size() < minimumPassphraseLength)
        return QStringLiteral("The passphrase must be at least %1 characters long.").arg(minimumPassphraseLength);
    return {};
}

PageKey PageKey::derive(const QString& passphrase)
{
    const QString problem = passphraseProblem(passphrase);
    if (!problem.isEmpty())
        throw KinfolioError(problem);
    return derive(passphrase, randomBytes(saltSize));
}

PageKey PageKey::derive(const QString& passphrase, const QByteArray& salt)
{
    PageKey key;
    key.m_salt = salt;
    // The page normalises what is typed the same way, so a letter typed as one character or as a
    // letter and an accent opens it alike.
    QByteArray secret = passphrase.normalized(QString::NormalizationForm_C).toUtf8();
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations, EVP_sha256(), keySize,
        key.m_key.data());
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    if (ok != 1)
        throw KinfolioError(QStringLiteral("Could not lock the page: the key could not be made."));
    return key;
}

PageKey::~PageKey()
{
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

PageEncryptor::PageEncryptor(const PageKey& key, std::function<void(const char*, qsizetype)> write)
    : m_context(EVP_CIPHER_CTX_new())
    , m_write(std::move(write))
    , m_nonce(randomBytes(nonceSize))
{
    if (!m_context)
        cipherFailed();
    if (EVP_EncryptInit_ex(m_context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(m_context.get(), nullptr, nullptr, key.bytes(),
               reinterpret_cast<const unsigned char*>(m_nonce.constData()))
            != 1)
        cipherFailed();
    m_cipher.reserve(s_piece + 16);
    m_text.reserve(s_piece / 3 * 4 + 8);
}

PageEncryptor::~PageEncryptor() = default;

void PageEncryptor::ContextFree::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

void PageEncryptor::add(const char* data, qsizetype size)
{
    while (size > 0) {
        const int chunk = int(std::min(size, s_piece));
        m_cipher.resize(chunk + 16);
        int written = 0;
        if (EVP_EncryptUpdate(m_context.get(), reinterpret_cast<unsigned char*>(m_cipher.data()), &written,
                reinterpret_cast<const unsigned char*>(data), chunk)
            != 1)
            cipherFailed();
        encode(reinterpret_cast<const unsigned char*>(m_cipher.constData()), written, false);
        data += chunk;
        size -= chunk;
    }
}

void PageEncryptor::finish()
{
    unsigned char tail[16 + tagSize];
    int written = 0;
    if (EVP_EncryptFinal_ex(m_context.get(), tail, &written) != 1)
        cipherFailed();
    if (EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tail + written) != 1)
        cipherFailed();
    encode(tail, written + tagSize, true);
}

void PageEncryptor::encode(const unsigned char* data, qsizetype size, bool last)
{
    // Base64 turns three bytes into four characters: bytes that do not fill a three wait for the next
    // piece, so the text is one unbroken encoding of the whole ciphertext.
    m_text.resize(0); // keeps its room for the next piece
    if (!m_carry.isEmpty()) {
        while (m_carry.size() < 3 && size > 0) {
            m_carry.append(char(*data++));
            --size;
        }
        if (m_carry.size() < 3 && !last)
            return;
        Base64Text::append(m_text, reinterpret_cast<const unsigned char*>(m_carry.constData()), m_carry.size());
        m_carry.clear();
    }
    const qsizetype whole = last ? size : size - size % 3;
    Base64Text::append(m_text, data, whole);
    m_carry.append(reinterpret_cast<const char*>(data + whole), size - whole);
    if (!m_text.isEmpty())
        m_write(m_text.constData(), m_text.size());
}

std::optional<QByteArray> PageEncryptor::open(const PageKey& key, const QByteArray& nonce, const QByteArray& sealed)
{
    if (sealed.size() < tagSize || nonce.size() != nonceSize)
        return std::nullopt;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return std::nullopt;
    const qsizetype cipherSize = sealed.size() - tagSize;
    QByteArray plain(cipherSize + 16, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    QByteArray tag = sealed.right(tagSize);
    const bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(
               context, nullptr, nullptr, key.bytes(), reinterpret_cast<const unsigned char*>(nonce.constData()))
            == 1
        && EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written,
               reinterpret_cast<const unsigned char*>(sealed.constData()), int(cipherSize))
            == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1
        && EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    plain.resize(written + tail);
    return plain;
}

void Base64Text::append(QByteArray& out, const unsigned char* data, qsizetype size)
{
    // OpenSSL's encoder writes whole blocks of standard, padded Base64 with no line breaks, plus a NUL
    // that the resize below drops. It takes an int count, so very large inputs go in parts of whole
    // threes.
    constexpr qsizetype part = 3 * (1 << 26);
    while (size > 0) {
        const qsizetype chunk = std::min(size, part);
        const qsizetype start = out.size();
        out.resize(start + (chunk + 2) / 3 * 4 + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start), data, int(chunk));
        out.resize(start + written);
        data += chunk;
        size -= chunk;
    }
}
