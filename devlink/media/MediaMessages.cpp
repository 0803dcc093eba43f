/*
 * Encodes and decodes the media request payloads and connection records. Each encoder chains the
 * fields through a ByteWriter in declaration order. Each decoder reads the same fields through a
 * ByteReader without stopping early, applies any value rules, and hands the result to Finished.
 * VideoFrameHeader is the one decoder that accepts trailing bytes, which are its frame. 64-bit
 * fields travel as raw 8-byte copies in host byte order.
 */
#include "devlink/media/MediaMessages.h"

#include "devlink/proto/ByteReader.h"
#include "devlink/proto/ByteWriter.h"

#include <cstring>

namespace {

uint64_t U64(ByteReader& r)
{
    uint64_t v = 0;
    r.Raw(&v, sizeof v);
    return v;
}

int64_t I64(ByteReader& r)
{
    int64_t v = 0;
    r.Raw(&v, sizeof v);
    return v;
}

// Decodes when every byte was read and none is left.
template <class T> std::optional<T> Finished(const ByteReader& r, T value)
{
    return r.AtEnd() ? std::optional<T>(std::move(value)) : std::nullopt;
}

} // namespace

std::vector<uint8_t> MediaTicket::Encode() const
{
    // 32 ticket bytes followed by the two-byte port: 34 bytes in all.
    return ByteWriter().Raw(ticket.data(), ticket.size()).U16(port).Take();
}

std::optional<MediaTicket> MediaTicket::Decode(const uint8_t* data, size_t size)
{
    ByteReader r(data, size);
    MediaTicket t;
    r.Raw(t.ticket.data(), t.ticket.size());
    t.port = r.U16();
    return Finished(r, t);
}

std::vector<uint8_t> VideoOpenRequest::Encode() const
{
    return ByteWriter().I32(channel).I32(stream).I32(streamFlags).Take();
}

std::optional<VideoOpenRequest> VideoOpenRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    VideoOpenRequest v;
    v.channel = r.I32();
    v.stream = r.I32();
    v.streamFlags = r.I32();
    return Finished(r, v);
}

std::vector<uint8_t> UpgradeOpenRequest::Encode() const
{
    // The size goes out as its raw eight bytes after the four-byte type, 12 bytes in all, and U64
    // reads it back the same way.
    return ByteWriter().I32(type).Raw(&size, sizeof size).Take();
}

std::optional<UpgradeOpenRequest> UpgradeOpenRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    UpgradeOpenRequest u;
    u.type = r.I32();
    u.size = U64(r);
    return Finished(r, u);
}

std::vector<uint8_t> DiskFormatRequest::Encode() const
{
    return ByteWriter().I32(disk).I32(partitions).I32(fileSystem).Take();
}

std::optional<DiskFormatRequest> DiskFormatRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    DiskFormatRequest d;
    d.disk = r.I32();
    d.partitions = r.I32();
    d.fileSystem = r.I32();
    return Finished(r, d);
}

std::vector<uint8_t> ChannelRequest::Encode() const
{
    return ByteWriter().I32(channel).I32(property).Take();
}

std::optional<ChannelRequest> ChannelRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    ChannelRequest c;
    c.channel = r.I32();
    c.property = r.I32();
    return Finished(r, c);
}

std::vector<uint8_t> MediaAttach::Encode() const
{
    // 4 magic + 2 version + 2 purpose + 32 ticket = 40 bytes, which matches kAttachSize.
    return ByteWriter()
        .Raw(MediaProtocol::kAttachMagic, sizeof MediaProtocol::kAttachMagic)
        .U16(MediaProtocol::kAttachVersion)
        .U16(static_cast<uint16_t>(purpose))
        .Raw(ticket.data(), ticket.size())
        .Take();
}

std::optional<MediaAttach> MediaAttach::Decode(const uint8_t* data, size_t size)
{
    ByteReader r(data, size);
    uint8_t magic[4] = {};
    r.Raw(magic, sizeof magic);
    const uint16_t version = r.U16();
    MediaAttach a;
    const uint16_t purpose = r.U16();
    r.Raw(a.ticket.data(), a.ticket.size());
    // Magic, version and purpose are judged only after the whole block has been read. Purpose must
    // be 1 to 3, the values of Purpose, so the cast below always names a member.
    if (std::memcmp(magic, MediaProtocol::kAttachMagic, sizeof magic) != 0 ||
        version != MediaProtocol::kAttachVersion || purpose < 1 || purpose > 3)
        return std::nullopt;
    a.purpose = static_cast<MediaProtocol::Purpose>(purpose);
    return Finished(r, a);
}

std::vector<uint8_t> StreamInfoRecord::Encode() const
{
    return ByteWriter()
        .U16(width)
        .U16(height)
        .U16(frameRate)
        .U8(encrypted ? 1 : 0)
        .Raw(salt.data(), salt.size())
        .Take();
}

std::optional<StreamInfoRecord> StreamInfoRecord::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    StreamInfoRecord s;
    s.width = r.U16();
    s.height = r.U16();
    s.frameRate = r.U16();
    const uint8_t encrypted = r.U8();
    r.Raw(s.salt.data(), s.salt.size());
    // Only 0 and 1 are accepted for the flag byte; 2 or more refuses the record instead of reading
    // as true.
    if (encrypted > 1)
        return std::nullopt;
    s.encrypted = encrypted == 1;
    return Finished(r, s);
}

std::array<uint8_t, VideoFrameHeader::kSize> VideoFrameHeader::Encode() const
{
    // 4 sequence + 8 capture time + four 2-byte fields = 20 bytes; the static_assert ties this sum
    // to kSize before the copy into the fixed array.
    const auto bytes =
        ByteWriter().U32(sequence).Raw(&captureUs, sizeof captureUs).U16(flags).U16(width).U16(height).U16(frameRate);
    std::array<uint8_t, kSize> out{};
    static_assert(sizeof(sequence) + sizeof(captureUs) + 4 * sizeof(uint16_t) == kSize);
    std::memcpy(out.data(), bytes.Bytes().data(), out.size());
    return out;
}

std::optional<VideoFrameHeader> VideoFrameHeader::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    VideoFrameHeader h;
    h.sequence = r.U32();
    h.captureUs = I64(r);
    h.flags = r.U16();
    h.width = r.U16();
    h.height = r.U16();
    h.frameRate = r.U16();
    // The frame follows these 20 bytes in the same payload, so only the reader's Ok state decides
    // here, not Finished.
    return r.Ok() ? std::optional<VideoFrameHeader>(h) : std::nullopt;
}

std::vector<uint8_t> CodeRecord::Encode() const
{
    return ByteWriter().I32(code).I32(value).Take();
}

std::optional<CodeRecord> CodeRecord::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    CodeRecord c;
    c.code = r.I32();
    c.value = r.I32();
    return Finished(r, c);
}

std::vector<uint8_t> ProgressRecord::Encode() const
{
    return ByteWriter().Raw(&bytes, sizeof bytes).Take();
}

std::optional<ProgressRecord> ProgressRecord::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    ProgressRecord p;
    p.bytes = U64(r);
    return Finished(r, p);
}
