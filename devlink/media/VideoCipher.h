// Encryption of live video frames: AES-128-GCM through OpenSSL EVP. The key
// comes from the device's video key text and a random per-stream salt
// (PBKDF2-HMAC-SHA256), so no two streams share a key; the nonce is the
// frame's sequence number within its stream. The tag authenticates the
// frame and its header: a wrong key or a damaged frame fails to open, and
// nothing undecryptable ever reaches the decoder.
#pragma once

#include "devlink/media/MediaMessages.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string_view>

class VideoCipher {
public:
    static constexpr size_t kKeySize = 16;
    static constexpr size_t kTagSize = 16;
    static constexpr int kIterations = 10000;
    // The key text as the video decryption record carries it, at most 16 characters.
    static constexpr size_t kMaxKeyText = 16;
    using Key = std::array<uint8_t, kKeySize>;

    static bool DeriveKey(std::string_view keyText, const CipherSalt& salt, Key& key);
    static bool RandomSalt(CipherSalt& salt);

    explicit VideoCipher(const Key& key);
    ~VideoCipher();
    VideoCipher(const VideoCipher&) = delete;
    VideoCipher& operator=(const VideoCipher&) = delete;

    // Encrypts data in place and appends the tag.
    bool Seal(uint32_t sequence, const uint8_t* aad, size_t aadSize, std::vector<uint8_t>& data);
    // Checks the tag and decrypts data in place (tag removed). False, data
    // untouched, when the key is wrong or anything was changed.
    bool Open(uint32_t sequence, const uint8_t* aad, size_t aadSize, std::vector<uint8_t>& data);
    // The same from a buffer (ciphertext and tag) into plain.
    bool Open(uint32_t sequence, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size,
              std::vector<uint8_t>& plain);

private:
    bool Run(bool seal, uint32_t sequence, const uint8_t* aad, size_t aadSize, const uint8_t* in, size_t size,
             uint8_t* out, uint8_t* tag);

    Key m_key;
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> m_context;
};
