// The header of our firmware files: ".box" packages and ".bin" images. A file
// is this 128-byte header followed by the payload. The device checks the
// header and a SHA-256 digest over the header's first 96 bytes and the
// payload before it takes anything; docs/firmware-format.md has the layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FirmwareHeader {
    static constexpr size_t kSize = 128;
    static constexpr size_t kDigestOffset = 96; // the digest covers the bytes before it
    static constexpr size_t kFlagsOffset = 20;
    static constexpr size_t kMaxTypes = 16;
    static constexpr size_t kVersionSize = 32; // text with its terminator
    static constexpr uint64_t kMaxPayload = 1ull << 30;
    static constexpr uint16_t kFormatVersion = 1;
    // Bit 0 of the flags word: the device goes on without a restart.
    static constexpr uint32_t kFlagNoRestart = 0x0001;

    // Matches the upgrade type of the library call: 1 ".bin", 2 ".box".
    enum class Kind : uint16_t { Image = 1, Package = 2 };
    // What the file replaces: the system (kernel version) or the plug-in
    // that browsers load (plug-in version).
    enum class Target : uint16_t { System = 0, Plugin = 1 };

    enum class Error {
        None,
        TooShort,
        BadMagic,
        BadFormatVersion,
        BadKind,
        BadHeaderSize,
        PayloadTooLarge,
        UnknownFlags,
        BadTarget,
        BadTypeList,
        BadVersionText,
        NonZeroReserved,
    };

    Kind kind = Kind::Package;
    Target target = Target::System;
    uint64_t payloadSize = 0;
    uint32_t flags = 0;
    std::string version;
    std::vector<uint16_t> deviceTypes;
    std::array<uint8_t, 32> digest{};

    bool NeedsRestart() const { return !(flags & kFlagNoRestart); }
    bool Fits(uint16_t deviceType) const;

    // Strict: every field is checked, unknown flags and non-zero reserved
    // bytes are refused. The digest is only read here (FirmwareVerifier
    // checks it).
    static Error Parse(const uint8_t* data, size_t size, FirmwareHeader& out);
    // The 128 header bytes; the digest field is written as held. Returns
    // None, or the error Parse would report for these fields.
    Error Encode(std::array<uint8_t, kSize>& out) const;

    static const char* ErrorText(Error error);
};
