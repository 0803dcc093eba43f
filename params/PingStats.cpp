/*
 * Counts ping output line by line. A line without a sequence number is ignored, and only lines
 * with a time count as replies.
 */
#include "params/PingStats.h"

#include <QRegularExpression>

#include <algorithm>

void PingStats::AddLine(const QString& line)
{
    // Replies, "no answer yet" and unreachable reports all carry the sequence
    // number; only replies carry a time.
    static const QRegularExpression sequence(QStringLiteral(R"(icmp_seq=(\d+))"));
    static const QRegularExpression time(QStringLiteral(R"(time[=<]([0-9.]+) ms)"));
    const QRegularExpressionMatch seq = sequence.match(line);
    if (!seq.hasMatch())
        return;
    m_highestSequence = std::max(m_highestSequence, seq.captured(1).toInt());
    const QRegularExpressionMatch reply = time.match(line);
    if (!reply.hasMatch())
        return;
    const double ms = reply.captured(1).toDouble();
    // The first reply sets both the minimum and the maximum, so the 0.0 starting values never
    // count as times.
    m_minMs = m_received == 0 ? ms : std::min(m_minMs, ms);
    m_maxMs = m_received == 0 ? ms : std::max(m_maxMs, ms);
    m_totalMs += ms;
    ++m_received;
}

int PingStats::LossPercent() const
{
    if (m_highestSequence <= 0)
        return 0;
    const int lost = std::max(0, m_highestSequence - m_received);
    // Rounds to the nearest whole percent: 1 lost of 8 gives (100 + 4) / 8 = 13, and 1 of 3 gives
    // (100 + 1) / 3 = 33. The max keeps lost at 0 when replies outnumber the highest sequence.
    return (lost * 100 + m_highestSequence / 2) / m_highestSequence;
}
