// Reads a little-endian message payload. A read past the end sets the failed
// flag and yields zeros; callers check Ok() (and AtEnd()) once at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t U8()
    {
        uint8_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    uint16_t U16()
    {
        uint16_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    int32_t I32()
    {
        int32_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    bool Raw(void* out, size_t size)
    {
        if (m_failed || size > m_size - m_pos) {
            m_failed = true;
            std::memset(out, 0, size);
            return false;
        }
        std::memcpy(out, m_data + m_pos, size);
        m_pos += size;
        return true;
    }
    // A text preceded by its length byte; fails when longer than maxLength.
    std::string ShortText(size_t maxLength)
    {
        const size_t length = U8();
        if (length > maxLength || length > m_size - m_pos) {
            m_failed = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return text;
    }
    const uint8_t* Rest() const { return m_data + m_pos; }
    size_t Remaining() const { return m_failed ? 0 : m_size - m_pos; }
    bool Ok() const { return !m_failed; }
    bool AtEnd() const { return !m_failed && m_pos == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};
