/*
 * Keeps a message's fields as tag/byte-string pairs in insertion order and converts them to and
 * from the wire format, with integers written big-endian. Encode writes the 12-byte header with a
 * zero length, appends each field as tag, 16-bit length and value, then patches the length once
 * the size is known. Decode checks the header against the datagram size and walks the fields one
 * by one, refusing at the first broken bound. The typed getters then look fields up by tag and
 * check their size.
 */
#include "lanprobe/wire/WireMessage.h"

#include "lanprobe/wire/WireProtocol.h"

#include <cstring>

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    PutU16(out, static_cast<std::uint16_t>(value >> 16));
    PutU16(out, static_cast<std::uint16_t>(value));
}

std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    return (std::uint32_t(GetU16(p)) << 16) | GetU16(p + 2);
}

} // namespace

void WireMessage::AddText(std::uint8_t tag, const std::string& text)
{
    m_fields.emplace_back(tag, text);
}

void WireMessage::AddU32(std::uint8_t tag, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes;
    PutU32(bytes, value);
    AddBytes(tag, bytes.data(), bytes.size());
}

void WireMessage::AddBytes(std::uint8_t tag, const void* data, std::size_t size)
{
    m_fields.emplace_back(tag, std::string(static_cast<const char*>(data), size));
}

const std::string* WireMessage::Find(std::uint8_t tag) const
{
    // Returns the first field with the tag; a decoded message has at most one per tag.
    for (const auto& [fieldTag, value] : m_fields) {
        if (fieldTag == tag)
            return &value;
    }
    return nullptr;
}

bool WireMessage::Text(std::uint8_t tag, std::size_t maxLength, std::string* out) const
{
    const std::string* value = Find(tag);
    // Refusing an embedded NUL keeps the text usable as a C string by callers that copy it into
    // fixed char fields.
    if (!value || value->size() > maxLength || value->find('\0') != std::string::npos)
        return false;
    *out = *value;
    return true;
}

bool WireMessage::U32(std::uint8_t tag, std::uint32_t* out) const
{
    const std::string* value = Find(tag);
    if (!value || value->size() != 4)
        return false;
    *out = GetU32(reinterpret_cast<const std::uint8_t*>(value->data()));
    return true;
}

bool WireMessage::Bytes(std::uint8_t tag, std::size_t size, void* out) const
{
    const std::string* value = Find(tag);
    if (!value || value->size() != size)
        return false;
    std::memcpy(out, value->data(), size);
    return true;
}

std::vector<std::uint8_t> WireMessage::Encode(int skipTag) const
{
    std::vector<std::uint8_t> out(WireProtocol::kMagic, WireProtocol::kMagic + 4);
    out.push_back(WireProtocol::kVersion);
    out.push_back(m_type);
    PutU32(out, m_txid);
    PutU16(out, 0); // payload length, filled below
    // The count includes a skipped field, so a message over kMaxFields fails even when encoded
    // without Auth.
    if (m_fields.size() > WireProtocol::kMaxFields)
        return {};
    for (const auto& [tag, value] : m_fields) {
        if (tag == skipTag)
            continue;
        if (value.size() > WireProtocol::kMaxFieldSize)
            return {};
        out.push_back(tag);
        PutU16(out, static_cast<std::uint16_t>(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    }
    if (out.size() > WireProtocol::kMaxDatagram)
        return {};
    const std::size_t payload = out.size() - WireProtocol::kHeaderSize;
    out[10] = static_cast<std::uint8_t>(payload >> 8);
    out[11] = static_cast<std::uint8_t>(payload);
    return out;
}

bool WireMessage::Decode(const std::uint8_t* data, std::size_t size, WireMessage* out)
{
    if (!data || size < WireProtocol::kHeaderSize || size > WireProtocol::kMaxDatagram)
        return false;
    if (std::memcmp(data, WireProtocol::kMagic, 4) != 0 || data[4] != WireProtocol::kVersion)
        return false;
    // The length field must equal exactly what follows the header, so extra or missing bytes cause
    // the datagram to be rejected.
    if (GetU16(data + 10) != size - WireProtocol::kHeaderSize)
        return false;
    // The type byte is taken as it stands; callers check Type() themselves.
    WireMessage message(data[5], GetU32(data + 6));
    std::size_t at = WireProtocol::kHeaderSize;
    while (at < size) {
        // Each field needs at least its 3-byte head of tag and length.
        if (size - at < 3 || message.m_fields.size() >= WireProtocol::kMaxFields)
            return false;
        const std::uint8_t tag = data[at];
        const std::size_t length = GetU16(data + at + 1);
        at += 3;
        // A repeated tag is refused, so each tag has one value for Find.
        if (length > WireProtocol::kMaxFieldSize || length > size - at || message.Find(tag))
            return false;
        message.AddBytes(tag, data + at, length);
        at += length;
    }
    *out = std::move(message);
    return true;
}
