#pragma once

#include "lanprobe/wire/WireCommand.h"
#include "lanprobe/wire/WireMessage.h"

#include <cstdint>
#include <string>

// The small answers of the protocol as the library and the ARP probe read
// them; each parse checks type, presence and bounds of every field.
struct WireReply {
    std::string mac;
    std::string ip;
    std::uint32_t status = 0;
    WireCommand::Nonce nonce{};

    // Result: MAC, status, optional device IP.
    static bool Result(const WireMessage& message, WireReply* out);
    // NonceReply: MAC, nonce.
    static bool Nonce(const WireMessage& message, WireReply* out);
    // IsAt: IP, MAC.
    static bool IsAt(const WireMessage& message, WireReply* out);
};
