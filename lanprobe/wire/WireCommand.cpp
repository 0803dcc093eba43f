/*
 * Builds, parses and authenticates Command messages. Encode writes the operation and MAC, then the
 * address or port fields the operation needs, then the device's nonce, and last an HMAC-SHA256 tag
 * over the encoding of everything else. Decode checks the same fields per operation; Verify
 * recomputes the tag with the receiver's secret over the received fields, with Auth left out.
 * Because the tag covers the nonce, the nonce must be added before Auth.
 */
#include "lanprobe/wire/WireCommand.h"

#include "LanProbe.h"
#include "lanprobe/wire/WireDeviceInfo.h"
#include "lanprobe/wire/WireProtocol.h"
#include "net/NetAddress.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

using P = WireProtocol;

bool Authenticator(const WireMessage& message, const std::string& secret, unsigned char* out)
{
    // Encodes with the Auth field left out, so the sender (before Auth exists) and the receiver
    // (with Auth present) hash the same bytes. An empty encoding means the message broke the
    // protocol bounds, and then no tag is produced.
    const std::vector<std::uint8_t> covered = message.Encode(P::Auth);
    unsigned int length = 0;
    return !covered.empty() &&
           HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), covered.data(), covered.size(), out,
                &length) != nullptr &&
           length == P::kAuthSize;
}

bool ReadAddress(const WireMessage& message, std::uint8_t tag, bool required, std::string* out)
{
    std::uint32_t address = 0;
    if (!message.Has(tag))
        return !required;
    return message.Text(tag, 15, out) && (out->empty() ? !required : NetAddress::Parse(*out, &address));
}

bool ReadPort(const WireMessage& message, std::uint8_t tag, std::uint32_t* port)
{
    // A port must lie in 1..65535, so 0 or 65536 fail.
    return message.U32(tag, port) && *port >= 1 && *port <= 65535;
}

} // namespace

WireMessage WireCommand::Encode(std::uint32_t txid, const std::string* secret) const
{
    WireMessage message(P::Command, txid);
    message.AddU32(P::Operation, operation);
    message.AddText(P::Mac, mac);
    if (operation == LANPROBE_OP_CHANGE_IP || operation == LANPROBE_OP_SET_CONFIG) {
        message.AddText(P::Ip, ip);
        message.AddText(P::Mask, mask);
        message.AddText(P::Gateway, gateway);
        message.AddText(P::Dns, dns);
    }
    if (operation == LANPROBE_OP_CHANGE_PORT) {
        message.AddU32(P::ServicePort, servicePort);
        message.AddU32(P::ClientPort, clientPort);
        message.AddU32(P::HttpPort, httpPort);
    }
    if (hasNonce)
        message.AddBytes(P::Nonce, nonce.data(), nonce.size());
    // When the tag cannot be computed, the message is returned without Auth, and Decode then marks
    // it as carrying no proof.
    if (secret) {
        unsigned char tag[EVP_MAX_MD_SIZE];
        if (Authenticator(message, *secret, tag))
            message.AddBytes(P::Auth, tag, P::kAuthSize);
    }
    return message;
}

bool WireCommand::Decode(const WireMessage& message, WireCommand* out)
{
    WireCommand command;
    if (message.Type() != P::Command || !message.U32(P::Operation, &command.operation) ||
        !message.Text(P::Mac, 17, &command.mac) || !WireDeviceInfo::IsMacText(command.mac))
        return false;
    switch (command.operation) {
    case LANPROBE_OP_CHANGE_IP:
    case LANPROBE_OP_SET_CONFIG:
        if (!ReadAddress(message, P::Ip, true, &command.ip) || !ReadAddress(message, P::Mask, true, &command.mask) ||
            !ReadAddress(message, P::Gateway, false, &command.gateway) ||
            !ReadAddress(message, P::Dns, false, &command.dns))
            return false;
        break;
    case LANPROBE_OP_CHANGE_PORT:
        if (!ReadPort(message, P::ServicePort, &command.servicePort) ||
            !ReadPort(message, P::ClientPort, &command.clientPort) ||
            !ReadPort(message, P::HttpPort, &command.httpPort))
            return false;
        break;
    case LANPROBE_OP_REBOOT:
    case LANPROBE_OP_RESET_PASSWORD:
        break;
    default:
        return false;
    }
    // The nonce counts only at exactly 16 bytes; carriesProof needs both that nonce and an Auth
    // field, whatever Auth's length.
    command.hasNonce = message.Bytes(P::Nonce, command.nonce.size(), command.nonce.data());
    command.carriesProof = command.hasNonce && message.Has(P::Auth);
    *out = command;
    return true;
}

bool WireCommand::Verify(const WireMessage& message, const std::string& secret)
{
    unsigned char received[P::kAuthSize];
    unsigned char expected[EVP_MAX_MD_SIZE];
    // Auth must be exactly 32 bytes; CRYPTO_memcmp takes the same time wherever the bytes differ.
    return message.Bytes(P::Auth, sizeof received, received) && Authenticator(message, secret, expected) &&
           CRYPTO_memcmp(received, expected, sizeof received) == 0;
}
