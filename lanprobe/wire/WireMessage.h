#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One datagram of the discovery protocol: a fixed header (magic, version,
// type, transaction ID, payload length) and a list of tag-length-value
// fields. Decode refuses anything malformed: wrong magic or version, a
// length that disagrees with the datagram, an oversized or repeated field,
// too many fields. Nothing of a refused datagram is used.
class WireMessage {
public:
    WireMessage() = default;
    WireMessage(std::uint8_t type, std::uint32_t txid) : m_type(type), m_txid(txid) {}

    std::uint8_t Type() const { return m_type; }
    std::uint32_t Txid() const { return m_txid; }

    void AddText(std::uint8_t tag, const std::string& text);
    void AddU32(std::uint8_t tag, std::uint32_t value);
    void AddBytes(std::uint8_t tag, const void* data, std::size_t size);

    bool Has(std::uint8_t tag) const { return Find(tag) != nullptr; }
    // A text of at most maxLength bytes without NUL; false otherwise.
    bool Text(std::uint8_t tag, std::size_t maxLength, std::string* out) const;
    // Exactly four bytes, big-endian.
    bool U32(std::uint8_t tag, std::uint32_t* out) const;
    // Exactly size bytes.
    bool Bytes(std::uint8_t tag, std::size_t size, void* out) const;

    // The encoded datagram; empty when it would exceed the protocol's
    // bounds. skipTag leaves one field out (what an authenticator covers).
    std::vector<std::uint8_t> Encode(int skipTag = -1) const;
    static bool Decode(const std::uint8_t* data, std::size_t size, WireMessage* out);

private:
    const std::string* Find(std::uint8_t tag) const;

    std::uint8_t m_type = 0;
    std::uint32_t m_txid = 0;
    std::vector<std::pair<std::uint8_t, std::string>> m_fields;
};
