// Builds a little-endian message payload.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Appends fields to a growing byte vector. Each call returns the writer, so fields chain in wire
// order. Raw copies a value's bytes in the host's own order. Bytes gives a view that later writes
// may invalidate, and Take moves the buffer out.
class ByteWriter {
public:
    ByteWriter& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(uint16_t v) { return Raw(&v, sizeof v); }
    ByteWriter& U32(uint32_t v) { return Raw(&v, sizeof v); }
    ByteWriter& I32(int32_t v) { return Raw(&v, sizeof v); }
    ByteWriter& Raw(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
        return *this;
    }
    // A text of at most 255 bytes, preceded by its length.
    ByteWriter& ShortText(std::string_view text)
    {
        U8(static_cast<uint8_t>(text.size()));
        return Raw(text.data(), text.size());
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};
