/*
 * Implements the primitives on Windows CNG, with AES-GCM done in a single call. update() only
 * gathers input in m_stream; finish() encrypts or decrypts all of it and then calls the sink at
 * most once. Memory use therefore grows with the stream, about twice its size during finish().
 * Set-up failures in the constructors are kept as a null handle or a false m_ready, which the
 * callers test.
 */
#include "utils/crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <climits>
#include <cstring>
#include <vector>

namespace Crypto {

namespace {

// Owns one CNG provider handle, null if opening failed. Copying is deleted because two owners
// would close the same handle.
class Algorithm
{
public:
    Algorithm(LPCWSTR name, ULONG flags)
    {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_handle, name, nullptr, flags)))
            m_handle = nullptr;
    }
    ~Algorithm()
    {
        if (m_handle)
            BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    BCRYPT_ALG_HANDLE handle() const { return m_handle; }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

// Windows chains GCM calls over whole blocks, but Wine (where the Windows build is tested) starts
// every call afresh: the stream is gathered and passed in one call at its end, so both give the same.
class CngAesGcm : public AesGcm
{
public:
    CngAesGcm(Direction direction, const unsigned char* key, const unsigned char* nonce, Sink sink)
        : m_encrypt(direction == Direction::Encrypt)
        , m_algorithm(BCRYPT_AES_ALGORITHM, 0)
        , m_sink(std::move(sink))
    {
        // Copied because the nonce is first used in finish(), when the caller's buffer may be
        // gone.
        std::memcpy(m_nonce, nonce, nonceSize);
        static const wchar_t gcm[] = BCRYPT_CHAIN_MODE_GCM;
        // The chaining mode is set before the key is generated, since the key takes it from the
        // provider. A failed step skips the later ones and leaves m_key null.
        m_ready = m_algorithm.handle()
            && BCRYPT_SUCCESS(BCryptSetProperty(m_algorithm.handle(), BCRYPT_CHAINING_MODE,
                reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(gcm)), sizeof gcm, 0))
            && BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(
                m_algorithm.handle(), &m_key, nullptr, 0, const_cast<PUCHAR>(key), ULONG(keySize), 0));
    }
    ~CngAesGcm() override
    {
        // The key goes before its provider: m_algorithm is closed only after this body has run.
        if (m_key)
            BCryptDestroyKey(m_key);
        if (!m_stream.empty())
            wipe(m_stream.data(), m_stream.size());
    }

    bool ready() const { return m_ready; }

    bool update(const unsigned char* in, std::size_t size) override
    {
        // The limit is on the sum, not on this piece, because finish() passes the whole length as
        // one ULONG. A refused piece leaves the gathered bytes as they were.
        if (m_stream.size() + size > ULONG_MAX)
            return false;
        m_stream.insert(m_stream.end(), in, in + size);
        return true;
    }

    bool finish(unsigned char* tag) override
    {
        if (!m_ready)
            return false;
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
        BCRYPT_INIT_AUTH_MODE_INFO(info);
        info.pbNonce = m_nonce;
        info.cbNonce = ULONG(nonceSize);
        // One field serves both directions: encrypting writes the tag here, decrypting reads the
        // expected tag from it.
        info.pbTag = tag;
        info.cbTag = ULONG(tagSize);
        std::vector<unsigned char> out(m_stream.size());
        ULONG written = 0;
        const auto size = ULONG(m_stream.size());
        const NTSTATUS status = m_encrypt
            ? BCryptEncrypt(m_key, m_stream.data(), size, &info, nullptr, 0, out.data(), size, &written, 0)
            : BCryptDecrypt(m_key, m_stream.data(), size, &info, nullptr, 0, out.data(), size, &written, 0);
        const bool ok = BCRYPT_SUCCESS(status) && written == size;
        // The sink is called only after success, so a wrong tag delivers no decrypted bytes at
        // all.
        if (ok && written > 0)
            m_sink(out.data(), written);
        wipe(out.data(), out.size());
        return ok;
    }

private:
    bool m_encrypt;
    bool m_ready = false;
    Algorithm m_algorithm;
    Sink m_sink;
    BCRYPT_KEY_HANDLE m_key = nullptr;
    unsigned char m_nonce[nonceSize];
    std::vector<unsigned char> m_stream;
};

} // namespace

bool randomBytes(unsigned char* out, std::size_t size)
{
    // With the system-preferred flag the algorithm handle has to be null.
    return size <= ULONG_MAX
        && BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, ULONG(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool pbkdf2Sha256(const char* secret, std::size_t secretSize, const unsigned char* salt, std::size_t saltSize,
    int iterations, unsigned char* key, std::size_t keySize)
{
    const Algorithm hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    // Iterations are checked while still signed: cast to ULONGLONG, -1 would become an enormous
    // count.
    if (!hmac.handle() || secretSize > ULONG_MAX || saltSize > ULONG_MAX || keySize > ULONG_MAX || iterations < 1)
        return false;
    return BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(hmac.handle(), reinterpret_cast<PUCHAR>(const_cast<char*>(secret)),
        ULONG(secretSize), const_cast<PUCHAR>(salt), ULONG(saltSize), ULONGLONG(iterations), key, ULONG(keySize), 0));
}

void wipe(void* data, std::size_t size)
{
    SecureZeroMemory(data, size);
}

std::unique_ptr<AesGcm> AesGcm::create(
    Direction direction, const unsigned char* key, const unsigned char* nonce, Sink sink)
{
    auto cipher = std::make_unique<CngAesGcm>(direction, key, nonce, std::move(sink));
    // A constructor cannot return a failure, so ready() carries it; dropping the cipher here
    // releases whatever was opened.
    if (!cipher->ready())
        return nullptr;
    return cipher;
}

} // namespace Crypto
