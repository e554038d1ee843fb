#include "services/directory/page_lock.h"

#include "utils/crypto.h"
#include "utils/kinfolio_error.h"

#include <QList>

#include <algorithm>

namespace {

// Pieces of this many bytes are encrypted and encoded at a time; a multiple of three, so only the
// last piece needs padding.
constexpr qsizetype s_piece = 3 * 64 * 1024;

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    if (!Crypto::randomBytes(reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(size)))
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
    const bool ok = Crypto::pbkdf2Sha256(secret.constData(), std::size_t(secret.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), std::size_t(salt.size()), iterations,
        key.m_key.data(), keySize);
    Crypto::wipe(secret.data(), std::size_t(secret.size()));
    if (!ok)
        throw KinfolioError(QStringLiteral("Could not lock the page: the key could not be made."));
    return key;
}

PageKey::~PageKey()
{
    Crypto::wipe(m_key.data(), m_key.size());
}

PageEncryptor::PageEncryptor(const PageKey& key, std::function<void(const char*, qsizetype)> write)
    : m_write(std::move(write))
    , m_nonce(randomBytes(nonceSize))
{
    m_cipher = Crypto::AesGcm::create(Crypto::AesGcm::Direction::Encrypt, key.bytes(),
        reinterpret_cast<const unsigned char*>(m_nonce.constData()),
        [this](const unsigned char* data, std::size_t size) { encode(data, qsizetype(size), false); });
    if (!m_cipher)
        cipherFailed();
    m_text.reserve(s_piece / 3 * 4 + 8);
}

PageEncryptor::~PageEncryptor() = default;

void PageEncryptor::add(const char* data, qsizetype size)
{
    while (size > 0) {
        const qsizetype chunk = std::min(size, s_piece);
        if (!m_cipher->update(reinterpret_cast<const unsigned char*>(data), std::size_t(chunk)))
            cipherFailed();
        data += chunk;
        size -= chunk;
    }
}

void PageEncryptor::finish()
{
    unsigned char tag[tagSize];
    if (!m_cipher->finish(tag))
        cipherFailed();
    encode(tag, tagSize, true);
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
    QByteArray plain;
    plain.reserve(sealed.size() - tagSize);
    const auto cipher = Crypto::AesGcm::create(Crypto::AesGcm::Direction::Decrypt, key.bytes(),
        reinterpret_cast<const unsigned char*>(nonce.constData()),
        [&plain](const unsigned char* data, std::size_t size) {
            plain.append(reinterpret_cast<const char*>(data), qsizetype(size));
        });
    QByteArray tag = sealed.right(tagSize);
    if (!cipher
        || !cipher->update(
            reinterpret_cast<const unsigned char*>(sealed.constData()), std::size_t(sealed.size() - tagSize))
        || !cipher->finish(reinterpret_cast<unsigned char*>(tag.data())))
        return std::nullopt;
    return plain;
}

void Base64Text::append(QByteArray& out, const unsigned char* data, qsizetype size)
{
    // Qt's encoder: standard, padded Base64 with no line breaks, on every system.
    out.append(QByteArray::fromRawData(reinterpret_cast<const char*>(data), size).toBase64());
}
