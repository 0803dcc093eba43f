/*
 * Reads and writes the fixed 128-byte firmware header. Parse first checks the framing (magic,
 * format version at offset 4, header size) and then copies each field into a local FirmwareHeader.
 * It requires the unused type slots, the reserved word and the bytes after the version text to be
 * zero, then runs the same CheckFields that Encode runs, so Parse accepts any header that Encode
 * accepts. The output object is written only after every check has passed. Integers are copied
 * with memcpy in host byte order, so the buffer needs no alignment.
 */
#include "devlink/media/FirmwareHeader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'M', 'F', 'W'};
constexpr size_t kKindOffset = 6;
constexpr size_t kHeaderSizeOffset = 8;
constexpr size_t kPayloadSizeOffset = 12;
constexpr size_t kTargetOffset = 24;
constexpr size_t kTypeCountOffset = 26;
constexpr size_t kReservedOffset = 28;
constexpr size_t kVersionOffset = 32;
// The type list fills bytes 64 to 95: kMaxTypes (16) two-byte slots end exactly at kDigestOffset
// (96).
constexpr size_t kTypesOffset = 64;

template <class T> T Load(const uint8_t* data, size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

template <class T> void Store(uint8_t* data, size_t offset, T value)
{
    std::memcpy(data + offset, &value, sizeof value);
}

// Accepts 1 to 31 characters, each printable ASCII (0x20 to 0x7e). The 31-character limit leaves
// the field's 32nd byte for the terminator, which Encode's zero fill supplies.
bool ValidVersionText(const std::string& text)
{
    return !text.empty() && text.size() < FirmwareHeader::kVersionSize &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

FirmwareHeader::Error CheckFields(const FirmwareHeader& h)
{
    using E = FirmwareHeader::Error;
    if (h.kind != FirmwareHeader::Kind::Image && h.kind != FirmwareHeader::Kind::Package)
        return E::BadKind;
    if (h.payloadSize > FirmwareHeader::kMaxPayload)
        return E::PayloadTooLarge;
    // Only bit 0 may be set: flags 0x1 pass, 0x3 fail.
    if (h.flags & ~FirmwareHeader::kFlagNoRestart)
        return E::UnknownFlags;
    if (h.target != FirmwareHeader::Target::System && h.target != FirmwareHeader::Target::Plugin)
        return E::BadTarget;
    if (h.deviceTypes.empty() || h.deviceTypes.size() > FirmwareHeader::kMaxTypes)
        return E::BadTypeList;
    if (!ValidVersionText(h.version))
        return E::BadVersionText;
    return E::None;
}

} // namespace

bool FirmwareHeader::Fits(uint16_t deviceType) const
{
    return std::find(deviceTypes.begin(), deviceTypes.end(), deviceType) != deviceTypes.end();
}

FirmwareHeader::Error FirmwareHeader::Parse(const uint8_t* data, size_t size, FirmwareHeader& out)
{
    if (!data || size < kSize)
        return Error::TooShort;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return Error::BadMagic;
    if (Load<uint16_t>(data, 4) != kFormatVersion)
        return Error::BadFormatVersion;
    if (Load<uint32_t>(data, kHeaderSizeOffset) != kSize)
        return Error::BadHeaderSize;

    FirmwareHeader h;
    h.kind = static_cast<Kind>(Load<uint16_t>(data, kKindOffset));
    h.payloadSize = Load<uint64_t>(data, kPayloadSizeOffset);
    h.flags = Load<uint32_t>(data, kFlagsOffset);
    h.target = static_cast<Target>(Load<uint16_t>(data, kTargetOffset));
    const uint16_t typeCount = Load<uint16_t>(data, kTypeCountOffset);
    // Bounding the count before the loops keeps every read below offset 96. A count of 0 passes
    // here and fails later in CheckFields as BadTypeList.
    if (typeCount > kMaxTypes)
        return Error::BadTypeList;
    for (size_t i = 0; i < typeCount; ++i)
        h.deviceTypes.push_back(Load<uint16_t>(data, kTypesOffset + 2 * i));
    // Slots past the count must be zero: with typeCount 3 the types sit at 64, 66 and 68, and the
    // words at 70 through 94 are checked.
    for (size_t i = typeCount; i < kMaxTypes; ++i)
        if (Load<uint16_t>(data, kTypesOffset + 2 * i) != 0)
            return Error::NonZeroReserved;
    if (Load<uint32_t>(data, kReservedOffset) != 0)
        return Error::NonZeroReserved;

    const char* text = reinterpret_cast<const char*>(data + kVersionOffset);
    // strnlen stops at 32, so a field with no terminator gives 32 and is refused. A 3-character
    // version gives 3, and bytes 35 to 63 must then be zero.
    const size_t length = strnlen(text, kVersionSize);
    if (length == kVersionSize)
        return Error::BadVersionText;
    if (std::any_of(text + length, text + kVersionSize, [](char c) { return c != 0; }))
        return Error::NonZeroReserved;
    h.version.assign(text, length);

    // Field rules run after the zero checks, so a bad kind together with non-zero reserved bytes
    // reports NonZeroReserved.
    if (const Error error = CheckFields(h); error != Error::None)
        return error;
    std::memcpy(h.digest.data(), data + kDigestOffset, h.digest.size());
    out = std::move(h);
    return Error::None;
}

FirmwareHeader::Error FirmwareHeader::Encode(std::array<uint8_t, kSize>& out) const
{
    if (const Error error = CheckFields(*this); error != Error::None)
        return error;
    // Zeroing first gives the reserved word, the unused type slots and the bytes after the version
    // text the zeros that Parse demands.
    out.fill(0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    Store<uint16_t>(out.data(), 4, kFormatVersion);
    Store<uint16_t>(out.data(), kKindOffset, static_cast<uint16_t>(kind));
    Store<uint32_t>(out.data(), kHeaderSizeOffset, kSize);
    Store<uint64_t>(out.data(), kPayloadSizeOffset, payloadSize);
    Store<uint32_t>(out.data(), kFlagsOffset, flags);
    Store<uint16_t>(out.data(), kTargetOffset, static_cast<uint16_t>(target));
    Store<uint16_t>(out.data(), kTypeCountOffset, static_cast<uint16_t>(deviceTypes.size()));
    // CheckFields has bounded the version to 31 bytes, so the copy stays inside bytes 32 to 63 and
    // its terminator comes from the fill.
    std::memcpy(out.data() + kVersionOffset, version.data(), version.size());
    for (size_t i = 0; i < deviceTypes.size(); ++i)
        Store<uint16_t>(out.data(), kTypesOffset + 2 * i, deviceTypes[i]);
    std::memcpy(out.data() + kDigestOffset, digest.data(), digest.size());
    return Error::None;
}

// Maps each Error to a fixed message; a value outside the enum falls through to "unknown error".
const char* FirmwareHeader::ErrorText(Error error)
{
    switch (error) {
    case Error::None:
        return "ok";
    case Error::TooShort:
        return "shorter than a firmware header";
    case Error::BadMagic:
        return "not a firmware file (magic)";
    case Error::BadFormatVersion:
        return "unknown header format version";
    case Error::BadKind:
        return "unknown file kind";
    case Error::BadHeaderSize:
        return "unexpected header size";
    case Error::PayloadTooLarge:
        return "payload too large";
    case Error::UnknownFlags:
        return "unknown flag bits";
    case Error::BadTarget:
        return "unknown target";
    case Error::BadTypeList:
        return "device type list empty or too long";
    case Error::BadVersionText:
        return "version text empty, too long or not printable";
    case Error::NonZeroReserved:
        return "reserved bytes not zero";
    }
    return "unknown error";
}
