// Constants of the media side of the device protocol, shared by the client
// library and the simulator: the session requests of live video, firmware
// upgrade, disks and digital channels, and the media connection that
// carries bulk data (video frames, firmware bytes, format progress) beside
// the session. docs/media-protocol.md describes both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MediaProtocol {

// Session requests (answered on the session connection).
enum class Msg : uint16_t {
    VideoOpen = 0x0401,       // channel, stream, stream flags -> ticket
    UpgradeOpen = 0x0501,     // upgrade type, file size -> ticket
    DiskInfo = 0x0601,        // -> DevLinkDiskInfoSet (752 bytes)
    DiskFormat = 0x0602,      // disk number, partitions, file system -> ticket
    ChannelProperty = 0x0701, // channel, property -> int32 value
    DigitalChannel = 0x0702,  // channel -> DevLinkDigitalChannelConfig (512 bytes)
};

// Channel property 1: the kind of the channel.
inline constexpr int32_t kPropertyChannelKind = 1;
inline constexpr int32_t kChannelAnalog = 1;
inline constexpr int32_t kChannelDigital = 2;

// A media connection goes to the device's client port and opens with an
// attach block: magic, version, purpose and the ticket that a session
// request handed out (single use, valid for kTicketLifetimeMs).
inline constexpr uint8_t kAttachMagic[4] = {'Q', 'M', 'M', 'C'};
inline constexpr uint16_t kAttachVersion = 1;
inline constexpr size_t kTicketSize = 32;
inline constexpr size_t kAttachSize = 8 + kTicketSize;
inline constexpr int kTicketLifetimeMs = 10000;
enum class Purpose : uint16_t { Video = 1, Upgrade = 2, Format = 3 };

// Records on a media connection: type (u16), flags (u16, 0), payload length
// (u32), payload. A record longer than kMaxRecord ends the connection.
inline constexpr size_t kRecordHeaderSize = 8;
inline constexpr uint32_t kMaxRecord = 8u << 20;
enum class Record : uint16_t {
    StreamInfo = 1,      // device: stream opened (size, rate, encryption)
    VideoFrame = 2,      // device: one coded frame
    VideoState = 3,      // device: the channel's camera state (0 fine, 39 disabled, 40 disconnected)
    KeyframeRequest = 4, // client: send a key frame now
    UpgradeProgress = 5, // device: firmware bytes taken so far
    UpgradeResult = 6,   // device: the file's outcome (0 taken, else a reason)
    FormatProgress = 7,  // device: notification code (24, 25, 26) and value
};

// Flags of a video frame.
inline constexpr uint16_t kFrameKey = 0x0001;
inline constexpr uint16_t kFrameNewFormat = 0x0002; // first frame after a size, rate or bit-rate change
inline constexpr uint16_t kFrameEncrypted = 0x0004;

// Why a device refused a firmware file (UpgradeResult).
enum class UpgradeReason : int32_t {
    Taken = 0,
    BadHeader = 1, // not a firmware file, or a damaged header
    WrongKind = 2, // ".box" sent as ".bin" or the other way round
    Foreign = 3,   // made for other device types
    BadDigest = 4, // damaged payload
    Truncated = 5, // fewer bytes than announced (the client stopped or went quiet) or than the header gives
    Busy = 6,      // another upgrade is running on the device
};

// Disk formatting values (detail of notification codes 24, 25, 26).
inline constexpr int32_t kFormatDone = 101;
inline constexpr int32_t kFormatInvalidDisk = 110;
inline constexpr int32_t kFormatReadOnly = 104;
inline constexpr int32_t kFormatOtherUser = 150;
inline constexpr int32_t kFormatFailed = 147;
inline constexpr int32_t kFormatLost = 199; // the job's connection broke without a result

} // namespace MediaProtocol
