// Payloads of the media requests and of the records on a media connection,
// with strict decoders: a payload with bytes missing or left over does not
// decode. Integers are little-endian.
#pragma once

#include "devlink/media/MediaProtocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using MediaTicketBytes = std::array<uint8_t, MediaProtocol::kTicketSize>;
using CipherSalt = std::array<uint8_t, 16>;

// The body of the answers to VideoOpen, UpgradeOpen and DiskFormat: where
// to open the media connection and with which ticket.
struct MediaTicket {
    MediaTicketBytes ticket{};
    uint16_t port = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<MediaTicket> Decode(const uint8_t* data, size_t size);
};

struct VideoOpenRequest {
    int32_t channel = 0;
    int32_t stream = 0;
    int32_t streamFlags = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<VideoOpenRequest> Decode(const std::vector<uint8_t>& payload);
};

struct UpgradeOpenRequest {
    int32_t type = 0; // 1 ".bin", 2 ".box"
    uint64_t size = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<UpgradeOpenRequest> Decode(const std::vector<uint8_t>& payload);
};

struct DiskFormatRequest {
    int32_t disk = 0;
    int32_t partitions = 0;
    int32_t fileSystem = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<DiskFormatRequest> Decode(const std::vector<uint8_t>& payload);
};

struct ChannelRequest {
    int32_t channel = 0;
    int32_t property = 0; // ChannelProperty only
    std::vector<uint8_t> Encode() const;
    static std::optional<ChannelRequest> Decode(const std::vector<uint8_t>& payload);
};

struct MediaAttach {
    MediaProtocol::Purpose purpose = MediaProtocol::Purpose::Video;
    MediaTicketBytes ticket{};
    std::vector<uint8_t> Encode() const;
    static std::optional<MediaAttach> Decode(const uint8_t* data, size_t size);
};

struct StreamInfoRecord {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t frameRate = 0;
    bool encrypted = false;
    CipherSalt salt{};
    std::vector<uint8_t> Encode() const;
    static std::optional<StreamInfoRecord> Decode(const std::vector<uint8_t>& payload);
};

// A video frame record: this header, then the coded frame (encrypted
// frames: ciphertext and tag). The header bytes are the cipher's associated
// data, so a changed header fails decryption like a changed frame.
struct VideoFrameHeader {
    static constexpr size_t kSize = 20;
    uint32_t sequence = 0;
    int64_t captureUs = 0;
    uint16_t flags = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t frameRate = 0;
    std::array<uint8_t, kSize> Encode() const;
    // Reads the header at the front of a record; the data follows it.
    static std::optional<VideoFrameHeader> Decode(const std::vector<uint8_t>& payload);
};

// One 32-bit integer pair: VideoState (code, 0), UpgradeResult (reason, 0),
// FormatProgress (code, value).
struct CodeRecord {
    int32_t code = 0;
    int32_t value = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<CodeRecord> Decode(const std::vector<uint8_t>& payload);
};

struct ProgressRecord {
    uint64_t bytes = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<ProgressRecord> Decode(const std::vector<uint8_t>& payload);
};
