// Checks a firmware file as it streams in, in chunks of any size: the header
// as soon as its 128 bytes are there, then the SHA-256 digest over the
// header's first 96 bytes and the payload once the last byte arrived. Keeps
// no payload, so a device can check a file of any size in constant memory.
#pragma once

#include "devlink/media/FirmwareHeader.h"

#include <openssl/evp.h>

#include <memory>

class FirmwareVerifier {
public:
    enum class State { Header, Payload, Complete, Failed };
    enum class Failure { None, Header, TooLong, Truncated, Digest };

    FirmwareVerifier();
    ~FirmwareVerifier();
    FirmwareVerifier(const FirmwareVerifier&) = delete;
    FirmwareVerifier& operator=(const FirmwareVerifier&) = delete;

    // Takes the next bytes of the file. Returns the state after them; once
    // Failed it stays failed.
    State Feed(const uint8_t* data, size_t size);
    // Ends the file: Complete when the payload had its announced size and
    // the digest matches, else Failed.
    State Finish();

    State GetState() const { return m_state; }
    Failure GetFailure() const { return m_failure; }
    FirmwareHeader::Error HeaderError() const { return m_headerError; }
    // Valid from state Payload on.
    const FirmwareHeader& Header() const { return m_header; }
    uint64_t PayloadReceived() const { return m_received; }

private:
    State Fail(Failure failure);

    State m_state = State::Header;
    Failure m_failure = Failure::None;
    FirmwareHeader::Error m_headerError = FirmwareHeader::Error::None;
    FirmwareHeader m_header;
    std::array<uint8_t, FirmwareHeader::kSize> m_headerBytes{};
    size_t m_headerFill = 0;
    uint64_t m_received = 0;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_digest;
};
