/*
 * Tests for FrameParser, which buffers bytes passed to Feed and returns one result per Next call,
 * and for the SessionMessages decoders. Frames arrive split at every byte boundary, and each bad
 * header field (magic, version, kinds 0 and 4, nonzero flags, length over kMaxPayload) gives
 * Malformed. After Malformed the parser stays failed. Room reports free buffer space. Header
 * builds raw headers field by field so that one field at a time can be made bad, which EncodeFrame
 * cannot produce.
 */
#include "devlink/proto/ByteWriter.h"
#include "devlink/proto/FrameParser.h"
#include "devlink/proto/SessionMessages.h"

#include <gtest/gtest.h>

using namespace SessionProtocol;

namespace {

// Writes 16 header bytes and no payload. Only the arguments change between cases; the 0x0201 and 7
// fields are the same in every case.
std::vector<uint8_t> Header(uint8_t m0, uint8_t m1, uint8_t version, uint8_t kind, uint16_t flags, uint32_t length)
{
    ByteWriter w;
    w.U8(m0).U8(m1).U8(version).U8(kind).U16(0x0201).U16(flags).U32(7).U32(length);
    return w.Take();
}

// Uses a fresh parser on each call, because a Malformed result sticks to its parser and would leak
// into the next case.
FrameParser::Result ParseAll(const std::vector<uint8_t>& bytes, SessionFrame& frame)
{
    FrameParser parser;
    parser.Feed(bytes.data(), bytes.size());
    return parser.Next(frame);
}

} // namespace

// After every single byte, the inner loop takes all complete frames, so Next must give no Frame
// until a frame's last byte is in. The second frame has an empty payload, so it must complete
// right at the end of its header.
TEST(FrameParser, ReassemblesFramesFedByteByByte)
{
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
    auto bytes = EncodeFrame(Kind::Request, 0x0202, 9, payload);
    const auto second = EncodeFrame(Kind::Event, 0x0301, 10, {});
    bytes.insert(bytes.end(), second.begin(), second.end());
    FrameParser parser;
    std::vector<SessionFrame> frames;
    for (uint8_t b : bytes) {
        // b is the loop's own copy and changes on the next pass, so the frames only come out right
        // if Feed keeps the byte it is given.
        parser.Feed(&b, 1);
        SessionFrame frame;
        while (parser.Next(frame) == FrameParser::Result::Frame)
            frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, Kind::Request);
    EXPECT_EQ(frames[0].type, 0x0202);
    EXPECT_EQ(frames[0].seq, 9u);
    EXPECT_EQ(frames[0].payload, payload);
    EXPECT_EQ(frames[1].kind, Kind::Event);
    EXPECT_TRUE(frames[1].payload.empty());
}

TEST(FrameParser, RefusesMalformedHeaders)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"magic", Header('X', 'S', kVersion, 1, 0, 0)},
        {"version", Header(kMagic0, kMagic1, kVersion + 1, 1, 0, 0)},
        {"kind 0", Header(kMagic0, kMagic1, kVersion, 0, 0, 0)},
        {"kind 4", Header(kMagic0, kMagic1, kVersion, 4, 0, 0)},
        {"flags", Header(kMagic0, kMagic1, kVersion, 1, 1, 0)},
        {"length", Header(kMagic0, kMagic1, kVersion, 1, 0, kMaxPayload + 1)},
    };
    for (const Case& c : cases) {
        SessionFrame frame;
        EXPECT_EQ(ParseAll(c.bytes, frame), FrameParser::Result::Malformed) << c.what;
    }
}

// A well-formed frame fed after bad input still gives Malformed, so recovery needs a new parser.
TEST(FrameParser, StaysFailedAfterMalformedInput)
{
    FrameParser parser;
    const auto bad = Header('X', 'X', kVersion, 1, 0, 0);
    parser.Feed(bad.data(), bad.size());
    SessionFrame frame;
    EXPECT_EQ(parser.Next(frame), FrameParser::Result::Malformed);
    const auto good = EncodeFrame(Kind::Request, 1, 1, {});
    parser.Feed(good.data(), good.size());
    EXPECT_EQ(parser.Next(frame), FrameParser::Result::Malformed);
    EXPECT_TRUE(parser.Failed());
}

// Room starts at exactly one largest frame, falls to 0 once that frame is fed, and returns to full
// when Next hands the frame out.
TEST(FrameParser, AcceptsTheLargestPayloadAndBoundsItsBuffer)
{
    const std::vector<uint8_t> payload(kMaxPayload, 0xAB);
    const auto bytes = EncodeFrame(Kind::Response, 1, 1, payload);
    FrameParser parser;
    EXPECT_EQ(parser.Room(), kHeaderSize + kMaxPayload);
    parser.Feed(bytes.data(), bytes.size());
    EXPECT_EQ(parser.Room(), 0u);
    SessionFrame frame;
    ASSERT_EQ(parser.Next(frame), FrameParser::Result::Frame);
    EXPECT_EQ(frame.payload.size(), kMaxPayload);
    EXPECT_EQ(parser.Room(), kHeaderSize + kMaxPayload);
}

// Decoding needs the exact length. With n encoded bytes, n+1 fails, and after resize(-2) n-1 also
// fails. A user name one byte over kMaxUserName encodes but does not decode.
TEST(SessionMessages, DecodersRefuseShortAndSurplusBytes)
{
    ParamChangeEvent event{3, kChangeEncoding, {1, 0, 0, 0}};
    auto bytes = event.Encode();
    ASSERT_TRUE(ParamChangeEvent::Decode(bytes));
    EXPECT_EQ(ParamChangeEvent::Decode(bytes)->channel, 3);
    bytes.push_back(0);
    EXPECT_FALSE(ParamChangeEvent::Decode(bytes));
    bytes.resize(bytes.size() - 2);
    EXPECT_FALSE(ParamChangeEvent::Decode(bytes));

    HelloRequest hello;
    hello.user = std::string(kMaxUserName + 1, 'u');
    EXPECT_FALSE(HelloRequest::Decode(hello.Encode()));
    hello.user = "Admin";
    ASSERT_TRUE(HelloRequest::Decode(hello.Encode()));
    EXPECT_EQ(HelloRequest::Decode(hello.Encode())->user, "Admin");

    EXPECT_FALSE(TimeRequest::Decode({1, 2, 3}));
    EXPECT_FALSE(ParamRequest::Decode({1, 0, 1, 0})); // reserved word not zero, too short
}
