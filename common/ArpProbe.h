#pragma once

#include <QString>

// Asks the local link whether a host holds an IPv4 address (ARP), on the
// interface whose subnet holds the address. Sends nothing beyond the link.
class ArpProbe {
public:
    static bool IsInUse(const QString& address, int timeoutMs = 1000);
};
