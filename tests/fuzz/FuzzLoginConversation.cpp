// libFuzzer target: the client's login against a device that sends arbitrary
// bytes. The bytes arrive in pieces of sizes the input chooses; the client
// waits for the answer to its hello (sequence number 1), then to its proof
// (2), as the session's connection does, skipping other frames. The login
// must never succeed: no input can carry the signature of a device that
// knows the password's verifier.
#include "devlink/client/LoginConversation.h"

#include <algorithm>
#include <cstdlib>

namespace {

class Device {
public:
    Device(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // The next answer to the request, reading more pieces as needed; none
    // when the bytes run out or the stream breaks.
    std::optional<SessionFrame> Answer(SessionProtocol::Msg type, uint32_t seq)
    {
        SessionFrame frame;
        for (;;) {
            switch (LoginConversation::NextAnswer(m_parser, type, seq, frame)) {
            case FrameParser::Result::Frame:
                return frame;
            case FrameParser::Result::Malformed:
                return std::nullopt;
            case FrameParser::Result::NeedMore:
                break;
            }
            if (m_size == 0)
                return std::nullopt;
            const size_t piece = std::min({m_size, size_t{1} + m_data[0], m_parser.Room()});
            if (piece == 0)
                return std::nullopt;
            m_parser.Feed(m_data, piece);
            m_data += piece, m_size -= piece;
        }
    }

private:
    FrameParser m_parser;
    const uint8_t* m_data;
    size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string password = "1234";
    LoginConversation login("Admin", password);
    if (!login.Hello())
        std::abort();
    Device device(data, size);
    const auto challenge = device.Answer(SessionProtocol::Msg::Hello, 1);
    if (!challenge)
        return 0;
    const auto proof = login.Proof(challenge->payload);
    if (!proof)
        return 0;
    const auto accepted = device.Answer(SessionProtocol::Msg::Proof, 2);
    if (accepted && login.Accept(accepted->payload))
        std::abort();
    return 0;
}
