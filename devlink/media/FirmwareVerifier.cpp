/*
 * Streams a firmware file through its states. Feed buffers bytes until the 128-byte header is
 * whole, parses it and hashes its first 96 bytes, then hashes and counts the payload bytes. Finish
 * checks the count and compares the SHA-256 result with the header's digest. Feed and Finish
 * return early in any other state, so a failure sticks.
 */
#include "devlink/media/FirmwareVerifier.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

FirmwareVerifier::FirmwareVerifier() : m_digest(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    // A context that cannot be made or initialised fails the verifier at once, so every later call
    // returns Failed.
    if (!m_digest || EVP_DigestInit_ex(m_digest.get(), EVP_sha256(), nullptr) != 1)
        Fail(Failure::Digest);
}

FirmwareVerifier::~FirmwareVerifier() = default;

FirmwareVerifier::State FirmwareVerifier::Fail(Failure failure)
{
    m_state = State::Failed;
    m_failure = failure;
    return m_state;
}

FirmwareVerifier::State FirmwareVerifier::Feed(const uint8_t* data, size_t size)
{
    if (m_state == State::Header && size > 0) {
        // One chunk may finish the header and start the payload. With 100 bytes buffered and a
        // 50-byte chunk, 28 bytes complete the header and the remaining 22 fall through to the
        // payload step.
        const size_t take = std::min(size, m_headerBytes.size() - m_headerFill);
        std::memcpy(m_headerBytes.data() + m_headerFill, data, take);
        m_headerFill += take;
        data += take;
        size -= take;
        if (m_headerFill < m_headerBytes.size())
            return m_state;
        m_headerError = FirmwareHeader::Parse(m_headerBytes.data(), m_headerBytes.size(), m_header);
        if (m_headerError != FirmwareHeader::Error::None)
            return Fail(Failure::Header);
        if (EVP_DigestUpdate(m_digest.get(), m_headerBytes.data(), FirmwareHeader::kDigestOffset) != 1)
            return Fail(Failure::Digest);
        m_state = State::Payload;
    }
    if (m_state != State::Payload || size == 0)
        return m_state;
    // m_received never exceeds payloadSize, so the subtraction cannot wrap.
    if (size > m_header.payloadSize - m_received)
        return Fail(Failure::TooLong);
    if (EVP_DigestUpdate(m_digest.get(), data, size) != 1)
        return Fail(Failure::Digest);
    m_received += size;
    return m_state;
}

FirmwareVerifier::State FirmwareVerifier::Finish()
{
    if (m_state == State::Header) {
        m_headerError = FirmwareHeader::Error::TooShort;
        return Fail(Failure::Header);
    }
    if (m_state == State::Payload && m_received != m_header.payloadSize)
        return Fail(Failure::Truncated);
    if (m_state != State::Payload)
        return m_state;
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_digest.get(), digest.data(), &length) != 1 || length != digest.size() ||
        CRYPTO_memcmp(digest.data(), m_header.digest.data(), digest.size()) != 0)
        return Fail(Failure::Digest);
    m_state = State::Complete;
    return m_state;
}
