#pragma once

#include <cstddef>
#include <functional>
#include <memory>

/// The few cryptographic primitives a locked page needs, from the system's own library: OpenSSL's
/// libcrypto on Linux (crypto_posix.cpp), CNG on Windows (crypto_windows.cpp). Both give the same
/// bytes for the same input.
namespace Crypto {

/// Fills `out` with `size` bytes from the system's random generator; false when it gives none.
bool randomBytes(unsigned char* out, std::size_t size);

/// PBKDF2 with HMAC-SHA256: `keySize` bytes of key from a secret and a salt.
bool pbkdf2Sha256(const char* secret, std::size_t secretSize, const unsigned char* salt, std::size_t saltSize,
    int iterations, unsigned char* key, std::size_t keySize);

/// Overwrites memory that held a secret, in a way the compiler does not leave out.
void wipe(void* data, std::size_t size);

/// AES-256-GCM over a stream of pieces of any size, with a 12-byte nonce and a 16-byte tag. The
/// output goes to a sink, in order; how much of it comes before the end of the stream depends on the
/// system (CNG takes the whole stream at the end: Wine's does not chain calls).
class AesGcm
{
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;

    enum class Direction { Encrypt, Decrypt };
    using Sink = std::function<void(const unsigned char* data, std::size_t size)>;

    /// Null when the system's library cannot set up the cipher.
    static std::unique_ptr<AesGcm> create(
        Direction direction, const unsigned char* key, const unsigned char* nonce, Sink sink);
    virtual ~AesGcm() = default;

    /// Passes the next `size` bytes through; false on failure.
    virtual bool update(const unsigned char* in, std::size_t size) = 0;
    /// Ends the stream. Encrypting, it writes the tag to `tag`; decrypting, it checks the tag in `tag`
    /// and fails when the key, the nonce or any byte was wrong (what the sink received is then void).
    virtual bool finish(unsigned char* tag) = 0;
};

} // namespace Crypto
