#pragma once

#include "lanprobe/wire/WireMessage.h"

#include <array>
#include <cstdint>
#include <string>

// A command addressed to a device by MAC (ChangePort, ChangeIP, reboot,
// password reset, network configuration). Every one changes the device, so
// every one proves a secret (the admin password; the recovery code for a
// password reset) without sending it: it carries the device's fresh nonce
// and an HMAC-SHA256 over the whole command keyed with the secret, which
// the device recomputes with its own copy.
struct WireCommand {
    using Nonce = std::array<std::uint8_t, 16>;

    std::uint32_t operation = 0; // LANPROBE_OP_*
    std::string mac;
    std::string ip, mask, gateway, dns;
    std::uint32_t servicePort = 0, clientPort = 0, httpPort = 0;
    Nonce nonce{};
    bool hasNonce = false;
    bool carriesProof = false; // decoded: a nonce and an authenticator came with it

    // secret null: no authenticator (a command the device will refuse).
    WireMessage Encode(std::uint32_t txid, const std::string* secret) const;
    // False when the operation is unknown or its arguments are missing or
    // malformed. A command without proof decodes: the device answers it
    // with its own status.
    static bool Decode(const WireMessage& message, WireCommand* out);
    // True when the message's authenticator matches the secret.
    static bool Verify(const WireMessage& message, const std::string& secret);
};
