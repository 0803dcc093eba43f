/*
 * Converts a DeviceSearchInfo record to and from a ProbeReply message. ToReply writes each fixed
 * char field up to its terminating zero or its full size, and each integer as a U32. FromReply
 * requires a valid MAC and IP and treats every other field as optional, leaving it zero. It
 * refuses any text too long for its field or any address that does not parse, and writes the
 * caller's record only after every check has passed.
 */
#include "lanprobe/wire/WireDeviceInfo.h"

#include "lanprobe/wire/WireProtocol.h"
#include "net/NetAddress.h"
#include "net/TextCopy.h"

#include <cctype>
#include <cstring>

namespace {

using P = WireProtocol;

template <std::size_t N> void AddField(WireMessage& message, std::uint8_t tag, const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its end without a terminating zero still yields at
    // most N bytes.
    message.AddText(tag, std::string(field, strnlen(field, N)));
}

// An optional text into a fixed field (room for the terminating zero).
template <std::size_t N> bool ReadField(const WireMessage& message, std::uint8_t tag, char (&field)[N])
{
    if (!message.Has(tag))
        return true;
    std::string text;
    // At most N-1 bytes are accepted, so CopyTextCut always has room for the terminating zero; a
    // 16-byte field, for example, takes texts of up to 15 characters.
    if (!message.Text(tag, N - 1, &text))
        return false;
    CopyTextCut(field, text);
    return true;
}

// An optional dotted address text: empty or a valid IPv4 address.
template <std::size_t N> bool ReadAddress(const WireMessage& message, std::uint8_t tag, char (&field)[N])
{
    if (!ReadField(message, tag, field))
        return false;
    std::uint32_t address = 0;
    // An empty field is allowed, whether it was sent empty or left out; otherwise the text must
    // parse as IPv4.
    return field[0] == '\0' || NetAddress::Parse(field, &address);
}

bool ReadInt(const WireMessage& message, std::uint8_t tag, std::int32_t* value)
{
    std::uint32_t raw = 0;
    if (!message.Has(tag))
        return true;
    if (!message.U32(tag, &raw))
        return false;
    *value = static_cast<std::int32_t>(raw);
    return true;
}

} // namespace

bool WireDeviceInfo::IsMacText(const std::string& text)
{
    // Six hex pairs and five colons make 17 characters.
    if (text.size() != 17)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Positions 2, 5, 8, 11 and 14 must be colons; every other position must be a hex digit,
        // in either case.
        const bool colon = i % 3 == 2;
        if (colon ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

WireMessage WireDeviceInfo::ToReply(const DeviceSearchInfo& info, std::uint32_t txid)
{
    WireMessage reply(P::ProbeReply, txid);
    AddField(reply, P::Ip, info.ip);
    AddField(reply, P::Mac, info.mac);
    AddField(reply, P::Mask, info.mask);
    AddField(reply, P::Gateway, info.gateway);
    AddField(reply, P::Dns, info.dns);
    reply.AddU32(P::Channels, static_cast<std::uint32_t>(info.channelCount));
    reply.AddU32(P::ServicePort, static_cast<std::uint32_t>(info.servicePort));
    reply.AddU32(P::ClientPort, static_cast<std::uint32_t>(info.clientPort));
    reply.AddU32(P::DeviceType, static_cast<std::uint32_t>(info.deviceType));
    reply.AddU32(P::HttpPort, static_cast<std::uint32_t>(info.httpPort));
    reply.AddU32(P::ProductCode, static_cast<std::uint32_t>(info.productCode));
    AddField(reply, P::FactoryId, info.factoryId);
    AddField(reply, P::KernelVersion, info.kernelVersion);
    AddField(reply, P::OcxVersion, info.ocxVersion);
    reply.AddU32(P::Runtime, static_cast<std::uint32_t>(info.runtime));
    return reply;
}

bool WireDeviceInfo::FromReply(const WireMessage& reply, DeviceSearchInfo* info)
{
    if (reply.Type() != P::ProbeReply)
        return false;
    // Decoding goes into a zeroed local record, so fields the reply omits stay zero and a failure
    // leaves the caller's record untouched.
    DeviceSearchInfo record{};
    std::string mac;
    std::uint32_t address = 0;
    if (!reply.Text(P::Mac, sizeof record.mac - 1, &mac) || !IsMacText(mac))
        return false;
    CopyTextCut(record.mac, mac);
    // Unlike the other addresses, the IP has no empty case: the text read must parse as an
    // address.
    if (!ReadField(reply, P::Ip, record.ip) || !NetAddress::Parse(record.ip, &address))
        return false;
    const bool ok =
        ReadAddress(reply, P::Mask, record.mask) && ReadAddress(reply, P::Gateway, record.gateway) &&
        ReadAddress(reply, P::Dns, record.dns) && ReadInt(reply, P::Channels, &record.channelCount) &&
        ReadInt(reply, P::ServicePort, &record.servicePort) && ReadInt(reply, P::ClientPort, &record.clientPort) &&
        ReadInt(reply, P::DeviceType, &record.deviceType) && ReadInt(reply, P::HttpPort, &record.httpPort) &&
        ReadInt(reply, P::ProductCode, &record.productCode) && ReadField(reply, P::FactoryId, record.factoryId) &&
        ReadField(reply, P::KernelVersion, record.kernelVersion) &&
        ReadField(reply, P::OcxVersion, record.ocxVersion) && ReadInt(reply, P::Runtime, &record.runtime);
    if (!ok)
        return false;
    *info = record;
    return true;
}
