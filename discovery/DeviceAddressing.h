#pragma once

#include "discovery/DiscoveryEngine.h"

#include <QString>
#include <QStringList>

#include <array>

using Ipv4Octets = std::array<int, 4>;

// Address texts of the search page and the add device dialog.
class DeviceAddressing {
public:
    // Four decimal numbers separated by points ("%d.%d.%d.%d"); false when
    // the text does not hold four. The numbers are not range-checked.
    static bool SplitOctets(const QString& text, Ipv4Octets& octets);
    static QString FormatIp(const Ipv4Octets& octets);
    // Strictly four decimal numbers 0..255 without leading zeros, separated
    // by points, nothing else: the only form a URL or a command may carry.
    static bool IsDottedIpv4(const QString& text);
    // "http://" and the address, or empty when the text is not a dotted IPv4 address.
    static QString WebPageUrl(const QString& ip);
    // Leading blanks, an optional sign and the decimal digits that follow, as
    // the C library reads an integer; 0 when there are none. Saturates at the
    // int range.
    static int ReadInteger(const QString& text);

    // The addresses the add device dialog hands over: count consecutive last
    // octets from the beginning, skipping every one that would reach 255.
    static QStringList AddedDeviceAddresses(const Ipv4Octets& begin, int count);
    // The range searched one address at a time: from start (a.b.c.d) up to
    // a.b.c.(endLast - 1). False when endLast is not above d.
    static bool MakeCrossSegmentRange(const Ipv4Octets& start, int endLast, CrossSegmentRange* range);
};
