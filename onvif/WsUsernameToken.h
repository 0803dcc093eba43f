#pragma once

#include <chrono>
#include <string>
#include <string_view>

// A WS-Security UsernameToken with PasswordDigest:
// Base64(SHA-1(nonce + created + password)). The password itself never
// leaves this call; the token holds only its digest.
struct WsUsernameToken {
    std::string username;
    std::string passwordDigest; // Base64
    std::string nonce;          // Base64 of the raw nonce
    std::string created;        // UTC, "2024-05-01T12:00:00.000Z"

    // A token signed at `deviceNow` (our clock plus the device's offset)
    // with a fresh random nonce.
    static WsUsernameToken Make(std::string_view username, std::string_view password,
                                std::chrono::system_clock::time_point deviceNow);
    // The same with a given nonce (raw bytes) and creation text, for tests.
    static WsUsernameToken Make(std::string_view username, std::string_view password, std::string_view rawNonce,
                                std::string_view created);

    static std::string FormatTime(std::chrono::system_clock::time_point when);
};

// Base64 of bytes (no line breaks).
std::string Base64Encode(std::string_view bytes);
