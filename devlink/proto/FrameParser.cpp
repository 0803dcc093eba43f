/*
 * Encodes session frames, and cuts a received byte stream back into them. Feed appends to
 * m_buffer, whose first m_start bytes are already consumed. Next validates the header at m_start,
 * waits until the whole payload has arrived, copies it out and advances. After the first malformed
 * header the parser drops its buffer and refuses all further input.
 */
#include "devlink/proto/FrameParser.h"

#include "devlink/proto/ByteReader.h"
#include "devlink/proto/ByteWriter.h"

using namespace SessionProtocol;

namespace {

// The largest frame the parser ever needs to hold.
constexpr size_t kMaxFrame = kHeaderSize + kMaxPayload;

bool ValidKind(uint8_t kind)
{
    // Valid kinds are the contiguous range from Request to Event.
    return kind >= static_cast<uint8_t>(Kind::Request) && kind <= static_cast<uint8_t>(Kind::Event);
}

} // namespace

std::vector<uint8_t> EncodeFrame(Kind kind, uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload)
{
    ByteWriter w;
    w.U8(kMagic0).U8(kMagic1).U8(kVersion).U8(static_cast<uint8_t>(kind));
    // The flags field is always written as 0, the only value CheckHeader accepts.
    w.U16(type).U16(0).U32(seq).U32(static_cast<uint32_t>(payload.size()));
    w.Raw(payload.data(), payload.size());
    return w.Take();
}

void FrameParser::Feed(const uint8_t* data, size_t size)
{
    if (m_failed)
        return;
    // The consumed prefix is compacted only once it is at least half the buffer. For example, with
    // 100 bytes held and m_start at 60, the 60 bytes go, so each byte is moved a bounded number of
    // times.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

size_t FrameParser::Room() const
{
    const size_t held = m_buffer.size() - m_start;
    return held >= kMaxFrame ? 0 : kMaxFrame - held;
}

bool FrameParser::CheckHeader()
{
    const uint8_t* h = m_buffer.data() + m_start;
    ByteReader r(h, kHeaderSize);
    const uint8_t m0 = r.U8(), m1 = r.U8(), version = r.U8(), kind = r.U8();
    r.U16(); // type: any value; unknown types are answered, not dropped
    const uint16_t flags = r.U16();
    r.U32(); // sequence number: checked by the session, which knows the direction
    const uint32_t length = r.U32();
    // The length limit is checked before the payload is waited for, so an oversized length fails
    // at once instead of buffering.
    return m0 == kMagic0 && m1 == kMagic1 && version == kVersion && ValidKind(kind) && flags == 0 &&
           length <= kMaxPayload;
}

FrameParser::Result FrameParser::Next(SessionFrame& frame)
{
    if (m_failed)
        return Result::Malformed;
    const size_t held = m_buffer.size() - m_start;
    if (held < kHeaderSize)
        return Result::NeedMore;
    if (!CheckHeader()) {
        m_failed = true;
        m_buffer.clear();
        m_start = 0;
        return Result::Malformed;
    }
    // The header is read again after validation, skipping the two magic bytes and the version.
    ByteReader r(m_buffer.data() + m_start, kHeaderSize);
    r.U16();
    r.U8();
    const auto kind = static_cast<Kind>(r.U8());
    const uint16_t type = r.U16();
    r.U16();
    const uint32_t seq = r.U32();
    const uint32_t length = r.U32();
    // Length was already bounded by kMaxPayload, so this sum cannot overflow.
    if (held < kHeaderSize + length)
        return Result::NeedMore;
    const uint8_t* payload = m_buffer.data() + m_start + kHeaderSize;
    frame.kind = kind;
    frame.type = type;
    frame.seq = seq;
    frame.payload.assign(payload, payload + length);
    m_start += kHeaderSize + length;
    // When everything is consumed, the buffer is reset so that it does not grow.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return Result::Frame;
}
