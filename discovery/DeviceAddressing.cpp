/*
 * Parses, checks and formats IPv4 address texts and integer fields for the search page and the add
 * device dialog.
 */
#include "discovery/DeviceAddressing.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

bool DeviceAddressing::SplitOctets(const QString& text, Ipv4Octets& octets)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4)
        return false;
    // Parsing goes into a temporary so that a failed parse leaves the caller's octets untouched.
    // For example, "192.168.1" fails on three parts.
    Ipv4Octets parsed{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        parsed[static_cast<size_t>(i)] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    octets = parsed;
    return true;
}

QString DeviceAddressing::FormatIp(const Ipv4Octets& octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

bool DeviceAddressing::IsDottedIpv4(const QString& text)
{
    // No leading zeros: a browser would read 010 as octal, another host.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("0|[1-9][0-9]{0,2}")));
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts)
        if (!number.match(part).hasMatch() || part.toInt() > 255)
            return false;
    return true;
}

QString DeviceAddressing::WebPageUrl(const QString& ip)
{
    return IsDottedIpv4(ip) ? QStringLiteral("http://") + ip : QString();
}

int DeviceAddressing::ReadInteger(const QString& text)
{
    qsizetype i = 0;
    // Only space, tab, LF and CR are skipped as leading blanks.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The cap at INT_MAX + 1 keeps the long long from overflowing. A negated cap is exactly
        // INT_MIN, so "-99999999999" gives INT_MIN, while "+99999999999" is clamped to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

QStringList DeviceAddressing::AddedDeviceAddresses(const Ipv4Octets& begin, int count)
{
    QStringList addresses;
    // For example, with a last octet of 253 and count 4, the result holds .253 and .254 only. A
    // count of 0 or less gives an empty list.
    for (int i = 0; i < count; ++i)
        if (begin[3] + i < 255)
            addresses << FormatIp({begin[0], begin[1], begin[2], begin[3] + i});
    return addresses;
}

bool DeviceAddressing::MakeCrossSegmentRange(const Ipv4Octets& start, int endLast, CrossSegmentRange* range)
{
    // A null range or a bad end is rejected before *range is touched.
    if (!range || endLast <= start[3])
        return false;
    *range = CrossSegmentRange{};
    // Address a.b.c.d is stored as octet1 = a, octet2 = b, octet3 = c and firstValue = d.
    range->firstValue = start[3];
    range->octet3 = start[2];
    range->octet2 = start[1];
    range->octet1 = start[0];
    range->endValue = endLast;
    return true;
}
