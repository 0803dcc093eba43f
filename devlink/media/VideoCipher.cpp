/*
 * Seals and opens frames with AES-128-GCM through one reused OpenSSL EVP context, using a 16-byte
 * key derived by PBKDF2-HMAC-SHA256 from key text and salt. Seal and both Open overloads all go
 * through Run, which sets the context up afresh on each call with a nonce built from the sequence
 * number. The tag travels as the last kTagSize bytes of the buffer.
 */
#include "devlink/media/VideoCipher.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

bool VideoCipher::DeriveKey(std::string_view keyText, const CipherSalt& salt, Key& key)
{
    // Derives exactly key.size() bytes with kIterations rounds of HMAC-SHA256. OpenSSL reports
    // success as 1, so any other value means key holds no usable result.
    return PKCS5_PBKDF2_HMAC(keyText.data(), static_cast<int>(keyText.size()), salt.data(),
                             static_cast<int>(salt.size()), kIterations, EVP_sha256(), static_cast<int>(key.size()),
                             key.data()) == 1;
}

bool VideoCipher::RandomSalt(CipherSalt& salt)
{
    // Fills the whole salt from OpenSSL's random generator, and returns false when the generator
    // cannot supply bytes.
    return RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1;
}

VideoCipher::VideoCipher(const Key& key) : m_key(key), m_context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free)
{
}

VideoCipher::~VideoCipher()
{
    // Overwrites the key copy before its memory is released; the context itself is freed by the
    // unique_ptr's deleter.
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool VideoCipher::Run(bool seal, uint32_t sequence, const uint8_t* aad, size_t aadSize, const uint8_t* in, size_t size,
                      uint8_t* out, uint8_t* tag)
{
    // The EVP calls take int lengths, so larger buffers are refused rather than truncated. A null
    // context means allocation failed at construction.
    if (!m_context || size > INT_MAX || aadSize > INT_MAX)
        return false;
    // The 12-byte nonce holds the 4 sequence bytes in host byte order followed by 8 zero bytes.
    std::array<uint8_t, 12> nonce{};
    std::memcpy(nonce.data(), &sequence, sizeof sequence);
    EVP_CIPHER_CTX* c = m_context.get();
    int length = 0;
    // Initialising on every call resets the context, so one context can serve sealing and opening
    // alternately. The AAD pass with a null output only feeds the authenticated header, and an
    // empty frame skips the data update.
    if (EVP_CipherInit_ex(c, EVP_aes_128_gcm(), nullptr, m_key.data(), nonce.data(), seal ? 1 : 0) != 1 ||
        EVP_CipherUpdate(c, nullptr, &length, aad, static_cast<int>(aadSize)) != 1 ||
        (size > 0 && EVP_CipherUpdate(c, out, &length, in, static_cast<int>(size)) != 1))
        return false;
    // When opening, the expected tag must be set before the final step, because that is where GCM
    // compares it; a mismatch makes Final fail.
    if (!seal && EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1)
        return false;
    if (EVP_CipherFinal_ex(c, out + (size > 0 ? length : 0), &length) != 1)
        return false;
    // The computed tag can only be read out after Final.
    return !seal || EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

bool VideoCipher::Seal(uint32_t sequence, const uint8_t* aad, size_t aadSize, std::vector<uint8_t>& data)
{
    const size_t size = data.size();
    // Growing the buffer first lets encryption run in place over the first size bytes, with the
    // tag landing right behind them; for example, a 1000-byte frame becomes 1016 bytes.
    data.resize(size + kTagSize);
    if (!Run(true, sequence, aad, aadSize, data.data(), size, data.data(), data.data() + size)) {
        // On failure the buffer is emptied, so a half-encrypted frame is not left behind.
        data.clear();
        return false;
    }
    return true;
}

bool VideoCipher::Open(uint32_t sequence, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size,
                       std::vector<uint8_t>& plain)
{
    // Anything shorter than a tag cannot be a sealed frame; exactly 16 bytes opens as an empty
    // frame.
    if (size < kTagSize)
        return false;
    const size_t textSize = size - kTagSize;
    std::array<uint8_t, kTagSize> tag{};
    // Run takes a writable tag pointer, so the trailing tag is copied out of the const input.
    std::memcpy(tag.data(), data + textSize, kTagSize);
    plain.resize(textSize);
    if (!Run(false, sequence, aad, aadSize, data, textSize, plain.data(), tag.data())) {
        // Plaintext from a frame that failed its tag is wiped before the vector is cleared.
        OPENSSL_cleanse(plain.data(), plain.size());
        plain.clear();
        return false;
    }
    return true;
}

bool VideoCipher::Open(uint32_t sequence, const uint8_t* aad, size_t aadSize, std::vector<uint8_t>& data)
{
    // Decrypting into a separate vector and moving it in only on success leaves data unchanged
    // when the tag check fails.
    std::vector<uint8_t> plain;
    if (!Open(sequence, aad, aadSize, data.data(), data.size(), plain))
        return false;
    data = std::move(plain);
    return true;
}
