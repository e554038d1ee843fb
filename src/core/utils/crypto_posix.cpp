/*
 * Implements the primitives on OpenSSL's libcrypto, with AES-GCM as a running stream. create()
 * prepares a cipher context and hands it to an OpenSslAesGcm, which frees it in its destructor.
 * Each update() passes its output to the sink at once, so a decrypting caller receives bytes
 * before finish() has checked them. finish() ends the context's stream and comes once, after the
 * last update().
 */
#include "utils/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace Crypto {

bool randomBytes(unsigned char* out, std::size_t size)
{
    // RAND_bytes takes an int length, so the size is checked before the cast; it reports failure
    // as 0 or -1, hence the comparison with 1.
    return size <= INT_MAX && RAND_bytes(out, int(size)) == 1;
}

bool pbkdf2Sha256(const char* secret, std::size_t secretSize, const unsigned char* salt, std::size_t saltSize,
    int iterations, unsigned char* key, std::size_t keySize)
{
    if (secretSize > INT_MAX || saltSize > INT_MAX || keySize > INT_MAX)
        return false;
    return PKCS5_PBKDF2_HMAC(secret, int(secretSize), salt, int(saltSize), iterations, EVP_sha256(), int(keySize), key)
        == 1;
}

void wipe(void* data, std::size_t size)
{
    OPENSSL_cleanse(data, size);
}

namespace {

class OpenSslAesGcm : public AesGcm
{
public:
    OpenSslAesGcm(Direction direction, EVP_CIPHER_CTX* context, Sink sink)
        : m_encrypt(direction == Direction::Encrypt)
        , m_context(context)
        , m_sink(std::move(sink))
    {
    }
    ~OpenSslAesGcm() override { EVP_CIPHER_CTX_free(m_context); }

    bool update(const unsigned char* in, std::size_t size) override
    {
        while (size > 0) {
            // Keeps the length within an int and the output within m_out: 150,000 bytes go through
            // as 65,536, 65,536 and 18,928.
            const int piece = int(std::min<std::size_t>(size, s_piece));
            int written = 0;
            const int ok = m_encrypt ? EVP_EncryptUpdate(m_context, m_out, &written, in, piece)
                                     : EVP_DecryptUpdate(m_context, m_out, &written, in, piece);
            if (ok != 1)
                return false;
            if (written > 0)
                m_sink(m_out, std::size_t(written));
            in += piece;
            size -= std::size_t(piece);
        }
        return true;
    }

    bool finish(unsigned char* tag) override
    {
        int written = 0;
        // The order differs by direction: the tag exists only after the final encrypting step, but
        // must be set before the final decrypting step, which compares it.
        const bool ok = m_encrypt ? EVP_EncryptFinal_ex(m_context, m_out, &written) == 1
                && EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_GCM_GET_TAG, int(tagSize), tag) == 1
                                  : EVP_CIPHER_CTX_ctrl(m_context, EVP_CTRL_GCM_SET_TAG, int(tagSize), tag) == 1
                && EVP_DecryptFinal_ex(m_context, m_out, &written) == 1;
        if (ok && written > 0)
            m_sink(m_out, std::size_t(written));
        return ok;
    }

private:
    static constexpr std::size_t s_piece = 64 * 1024;

    bool m_encrypt;
    EVP_CIPHER_CTX* m_context;
    Sink m_sink;
    unsigned char m_out[s_piece + 32];
};

} // namespace

std::unique_ptr<AesGcm> AesGcm::create(
    Direction direction, const unsigned char* key, const unsigned char* nonce, Sink sink)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return nullptr;
    const auto init = direction == Direction::Encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // The cipher is chosen first and the key and nonce are given last, because the nonce length
    // must be set before the nonce is read.
    if (init(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || init(context, nullptr, nullptr, key, nonce) != 1) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    return std::make_unique<OpenSslAesGcm>(direction, context, std::move(sink));
}

} // namespace Crypto
