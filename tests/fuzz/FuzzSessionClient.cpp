// libFuzzer target: what the client library parses from a device: frames,
// responses and their login bodies, and parameter-change events.
#include "devlink/proto/FrameParser.h"
#include "devlink/proto/SessionMessages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FrameParser parser;
    // Feed in two parts so that reassembly across reads is covered too.
    const size_t half = size / 2;
    SessionFrame frame;
    for (const auto& [from, length] : {std::pair{data, half}, std::pair{data + half, size - half}}) {
        parser.Feed(from, length);
        while (parser.Next(frame) == FrameParser::Result::Frame) {
            SessionProtocol::Status status;
            const uint8_t* body = nullptr;
            size_t bodySize = 0;
            if (DecodeResponse(frame.payload, status, body, bodySize)) {
                (void)HelloReply::DecodeBody(body, bodySize);
                (void)ProofReply::DecodeBody(body, bodySize);
            }
            (void)ParamChangeEvent::Decode(frame.payload);
        }
    }
    return 0;
}
