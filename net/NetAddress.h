#pragma once

#include <cstdint>
#include <string>

// IPv4 addresses in host byte order, and their dotted texts.
class NetAddress {
public:
    // Strict dotted quad "a.b.c.d" (no leading '+', no hex, nothing after).
    static bool Parse(const std::string& text, std::uint32_t* address);
    static std::string Format(std::uint32_t address);
    static bool IsMulticast(std::uint32_t address) { return (address >> 28) == 0xE; }
    static bool IsLoopback(std::uint32_t address) { return (address >> 24) == 127; }
    static constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
};
