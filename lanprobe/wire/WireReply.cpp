/*
 * Parses the three device answers, Result, NonceReply and IsAt, into a WireReply. Each one checks
 * the message type and the fields it needs, and writes the caller's reply only when every check
 * passes. MAC texts must be in the colon form, and IP texts must parse as IPv4.
 */
#include "lanprobe/wire/WireReply.h"

#include "lanprobe/wire/WireDeviceInfo.h"
#include "lanprobe/wire/WireProtocol.h"
#include "net/NetAddress.h"

namespace {

using P = WireProtocol;

bool Mac(const WireMessage& message, std::string* mac)
{
    return message.Text(P::Mac, 17, mac) && WireDeviceInfo::IsMacText(*mac);
}

bool Address(const WireMessage& message, std::string* ip)
{
    std::uint32_t address = 0;
    return message.Text(P::Ip, 15, ip) && NetAddress::Parse(*ip, &address);
}

} // namespace

bool WireReply::Result(const WireMessage& message, WireReply* out)
{
    WireReply reply;
    // The IP is optional in a Result, but if present it must be a valid address.
    if (message.Type() != P::Result || !Mac(message, &reply.mac) || !message.U32(P::Status, &reply.status) ||
        (message.Has(P::Ip) && !Address(message, &reply.ip)))
        return false;
    *out = reply;
    return true;
}

bool WireReply::Nonce(const WireMessage& message, WireReply* out)
{
    WireReply reply;
    if (message.Type() != P::NonceReply || !Mac(message, &reply.mac) ||
        !message.Bytes(P::Nonce, reply.nonce.size(), reply.nonce.data()))
        return false;
    *out = reply;
    return true;
}

bool WireReply::IsAt(const WireMessage& message, WireReply* out)
{
    WireReply reply;
    if (message.Type() != P::IsAt || !Address(message, &reply.ip) || !Mac(message, &reply.mac))
        return false;
    *out = reply;
    return true;
}
