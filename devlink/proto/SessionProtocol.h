// Constants of the device session protocol, shared by the client library and
// the simulator. docs/session-protocol.md describes the protocol in full.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "records travel in their in-memory layout, which is little-endian");

namespace SessionProtocol {

inline constexpr uint8_t kMagic0 = 'Q';
inline constexpr uint8_t kMagic1 = 'S';
inline constexpr uint8_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 16;
// No payload may be longer; a frame announcing more drops the connection.
inline constexpr uint32_t kMaxPayload = 64 * 1024;

enum class Kind : uint8_t { Request = 1, Response = 2, Event = 3 };

// Message types. Ranges 0x04xx (live video), 0x05xx (firmware upgrade),
// 0x06xx (disks) and 0x07xx (digital channels) are reserved for those calls.
enum class Msg : uint16_t {
    Hello = 0x0001,  // login step 1: user name and client nonce -> salt, iterations, device nonce
    Proof = 0x0002,  // login step 2: client proof -> device signature and device description
    Ping = 0x0003,   // keep-alive
    Logout = 0x0004, // polite end of a session
    GetLan = 0x0101,
    SetTime = 0x0102,
    Reboot = 0x0103,
    GetParam = 0x0201,
    SetParam = 0x0202,
    ParamChanged = 0x0301, // event
};

// First integer of every response payload.
enum class Status : int32_t {
    Ok = 0,
    Unsupported = 1, // unknown message type or parameter, or not on this model
    BadChannel = 2,  // channel, stream, item, day or template index does not exist
    OutOfRange = 3,  // a value was refused; nothing stored
    ReadOnly = 4,    // the parameter cannot be written
    Denied = 5,      // wrong user name or password
    Busy = 6,        // the device's session limit is reached
    Refused = 7,     // the device refuses logins now
    NotLoggedIn = 8, // request before a completed login
    BadLength = 9,   // the value has the wrong size for its parameter
    Internal = 10,   // the device could not do it (e.g. could not store)
};

// Parameters of GetParam/SetParam: (parameter, channel, index, value). The
// index is the stream, OSD item, day or image template, as each one says.
enum class Param : uint16_t {
    DateFormat = 1,      // DevLinkDateTimeFormat (20)
    ColorToGray = 2,     // DevLinkColorToGray (32)
    ChannelName = 3,     // DevLinkChannelNameConfig (76)
    Ntp = 4,             // DevLinkNtpBlock (48); device-wide
    VideoPara = 5,       // DevLinkVideoParam (18)
    HDTemplateIndex = 6, // int32, read only
    HDParam = 7,         // DevLinkHDParam (864), index = image template (255: live)
    OsdText = 8,         // int32 extra + 64 bytes text
    OsdType = 9,         // int32 x, y, enable; index = OSD item (1 date, 2 name)
    VideoSize = 10,      // int32; index = stream
    NPMode = 11,         // int32 (0 PAL, 1 NTSC), read only
    VideoSizeList = 12,  // int32 count + count int32 codes, read only; index = stream
    FrameRate = 13,      // int32; index = stream
    IFrameRate = 14,     // int32; index = stream
    MaxKByteRate = 15,   // int32; index = stream
    StreamType = 16,     // int32; index = stream
    VideoQuality = 17,   // int32; index = stream
    PreferMode = 18,     // int32; index = stream
    ManualRecord = 19,   // int32 0/1
    TaskState = 20,      // int32 0/1 (scheduled recording)
    AlarmState = 21,     // int32 0/1 (alarm recording)
    RecordState = 22,    // int32 (0 stopped, 1 manual, 2 schedule, 3 alarm), read only
    Schedule = 23,       // four DevLinkScheduleSegment (96); index = day 0 Sunday .. 6
};

// Parameter-change types that a device reports after it accepted a write.
// The pages wait for these to end their saves.
enum ChangeType : int32_t {
    kChangeOsdText = 25,        // OSD text, channel name; data: channel
    kChangeOsdLayout = 32,      // OSD items, date/time format; data: OSD item (0 for the format)
    kChangeEncoding = 44,       // one setting of a stream; data: stream
    kChangeRecordSwitch = 55,   // manual, alarm or scheduled recording switch; data: new state
    kChangeSchedule = 154,      // a day's recording schedule; data: day
    kChangeClock = 269,         // clock or NTP settings; data: 0 clock, 1 NTP
    kChangeImageTemplate = 116, // image setting of a stored template; data: template index
    kChangeImageLive = 169,     // live image setting, brightness/contrast; data: active template index
    kChangeDayNight = 251,      // colour-to-black switching; data: active template index
};

// Limits of the login messages.
inline constexpr uint32_t kNonceSize = 24;
inline constexpr uint32_t kSaltSize = 16;
inline constexpr uint32_t kKeySize = 32;
inline constexpr uint32_t kMaxUserName = 31;
inline constexpr uint32_t kMinIterations = 1000;
inline constexpr uint32_t kMaxIterations = 100000;
// The GetLan answer: a DevLinkLanParam record.
inline constexpr uint32_t kLanParamSize = 156;
// Parameter-change data carried by an event, at most.
inline constexpr uint32_t kMaxChangeData = 64;
// Size codes a VideoSizeList may carry, at most.
inline constexpr uint32_t kMaxSizeCodes = 64;

} // namespace SessionProtocol
