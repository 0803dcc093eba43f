#pragma once

#include <QString>

// A running summary of the output of the system's ping, fed line by line:
// how many requests went out (the highest sequence number reported), how
// many came back, and the round-trip times of the replies.
class PingStats {
public:
    void AddLine(const QString& line);

    int Sent() const { return m_highestSequence; }
    int Received() const { return m_received; }
    // Whole percent of the requests sent that got no reply; 0 before any.
    int LossPercent() const;
    bool HasTimes() const { return m_received > 0; }
    double MinMs() const { return m_minMs; }
    double MaxMs() const { return m_maxMs; }
    double AverageMs() const { return m_received ? m_totalMs / m_received : 0.0; }

private:
    int m_highestSequence = 0;
    int m_received = 0;
    double m_minMs = 0.0;
    double m_maxMs = 0.0;
    double m_totalMs = 0.0;
};
