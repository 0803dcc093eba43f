// Framing of the device session protocol: a 16-byte header (magic, version,
// kind, type, sequence number, payload length) and a bounded payload.
// Both ends parse with FrameParser; any malformed header is fatal for the
// connection.
#pragma once

#include "devlink/proto/SessionProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SessionFrame {
    SessionProtocol::Kind kind = SessionProtocol::Kind::Request;
    uint16_t type = 0;
    uint32_t seq = 0;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeFrame(SessionProtocol::Kind kind, uint16_t type, uint32_t seq,
                                 const std::vector<uint8_t>& payload);

class FrameParser {
public:
    enum class Result { NeedMore, Frame, Malformed };

    // Appends received bytes. Never holds more than one header and one
    // maximal payload beyond what Next() has consumed.
    void Feed(const uint8_t* data, size_t size);
    // Takes the next complete frame out of the buffer. After Malformed the
    // parser stays failed: the connection must be dropped.
    Result Next(SessionFrame& frame);
    // Bytes the parser would accept now without exceeding its bound.
    size_t Room() const;
    bool Failed() const { return m_failed; }

private:
    bool CheckHeader();

    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    bool m_failed = false;
};
