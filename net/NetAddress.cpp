/*
 * Converts between dotted IPv4 text and host-order integers using inet_pton and inet_ntop. Parse
 * rejects empty text and anything over fifteen characters before calling inet_pton.
 */
#include "net/NetAddress.h"

#include <arpa/inet.h>

bool NetAddress::Parse(const std::string& text, std::uint32_t* address)
{
    in_addr parsed{};
    if (text.empty() || text.size() > 15 || inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

std::string NetAddress::Format(std::uint32_t address)
{
    in_addr value{};
    value.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}
