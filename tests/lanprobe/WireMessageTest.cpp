/*
 * Tests the datagram codec: a message's type, transaction id and tagged fields must survive an
 * encode and decode unchanged. The decoder must refuse any datagram whose header, length or fields
 * do not fit exactly, and the encoder must enforce limits on field size, field count and total
 * length. Sample builds the valid datagram that each refusal case spoils. The offsets used below
 * follow its layout: magic from byte 0, version at byte 4, and the payload length big-endian in
 * bytes 10-11 of the 12-byte header. Each field that follows is a tag byte, a two-byte length and
 * the value.
 */
#include "lanprobe/wire/WireMessage.h"
#include "lanprobe/wire/WireProtocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Ip is added first, so its field (3 + 8 bytes) starts at offset 12, right after the header, where
// the spoiling cases expect it.
Bytes Sample()
{
    WireMessage message(WireProtocol::Probe, 0x01020304);
    message.AddText(WireProtocol::Ip, "10.0.0.1");
    message.AddU32(WireProtocol::Channels, 16);
    return message.Encode();
}

} // namespace

TEST(WireMessage, RoundTripKeepsTypeTxidAndFields)
{
    const Bytes bytes = Sample();
    WireMessage decoded;
    ASSERT_TRUE(WireMessage::Decode(bytes.data(), bytes.size(), &decoded));
    EXPECT_EQ(decoded.Type(), WireProtocol::Probe);
    EXPECT_EQ(decoded.Txid(), 0x01020304u);
    std::string ip;
    std::uint32_t channels = 0;
    EXPECT_TRUE(decoded.Text(WireProtocol::Ip, 15, &ip));
    EXPECT_EQ(ip, "10.0.0.1");
    EXPECT_TRUE(decoded.U32(WireProtocol::Channels, &channels));
    EXPECT_EQ(channels, 16u);
    EXPECT_FALSE(decoded.Text(WireProtocol::Ip, 7, &ip)) << "longer than allowed";
    // U32 needs a four-byte value, so the eight-byte Ip field is refused.
    EXPECT_FALSE(decoded.U32(WireProtocol::Ip, &channels)) << "not four bytes";
    EXPECT_FALSE(decoded.Has(WireProtocol::Mac));
}

TEST(WireMessage, MalformedDatagramsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // Each case changes one thing in an otherwise valid datagram. The ±1 length cases make the
    // header disagree with the bytes actually present.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"header cut", [](Bytes& b) { b.resize(11); }},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }},
        {"other version", [](Bytes& b) { b[4] = 2; }},
        {"length says more", [](Bytes& b) { b[11] = static_cast<std::uint8_t>(b[11] + 1); }},
        {"length says less", [](Bytes& b) { b[11] = static_cast<std::uint8_t>(b[11] - 1); }},
        {"field runs past the end",
         [](Bytes& b) {
             b[14] = 0x40; // the first field claims 64 bytes
         }},
        {"trailing byte",
         [](Bytes& b) {
             b.push_back(0);
             // The length is raised together with the extra byte, so the only fault left is a
             // single byte too short to be a field.
             b[11] = static_cast<std::uint8_t>(b[11] + 1);
         }},
        {"repeated field",
         [](Bytes& b) {
             // Copies the whole Ip field (tag, length, 8 value bytes) and appends it with the
             // length updated. The repeated tag is then the only fault. Sample's payload is small
             // enough that raising only the low byte cannot carry.
             const Bytes field(b.begin() + 12, b.begin() + 12 + 3 + 8);
             b.insert(b.end(), field.begin(), field.end());
             b[11] = static_cast<std::uint8_t>(b[11] + field.size());
         }},
    };
    for (const Case& c : cases) {
        Bytes bytes = Sample();
        c.spoil(bytes);
        WireMessage decoded;
        EXPECT_FALSE(WireMessage::Decode(bytes.data(), bytes.size(), &decoded)) << c.what;
    }
    WireMessage decoded;
    // A null buffer is refused even when a nonzero size is given.
    EXPECT_FALSE(WireMessage::Decode(nullptr, 20, &decoded));
}

TEST(WireMessage, BoundsHoldWhenEncoding)
{
    WireMessage oversizedField(WireProtocol::Probe, 1);
    // One byte over kMaxFieldSize makes Encode return an empty vector instead of a datagram.
    oversizedField.AddText(WireProtocol::FactoryId, std::string(WireProtocol::kMaxFieldSize + 1, 'x'));
    EXPECT_TRUE(oversizedField.Encode().empty());

    WireMessage tooMany(WireProtocol::Probe, 1);
    // Adds kMaxFields + 1 distinct tags, each holding a four-byte value.
    for (std::size_t i = 0; i <= WireProtocol::kMaxFields; ++i)
        tooMany.AddU32(static_cast<std::uint8_t>(i + 1), 0);
    EXPECT_TRUE(tooMany.Encode().empty());

    WireMessage tooLong(WireProtocol::Probe, 1);
    // Every field here is within the size limit, so an empty result points to the datagram's
    // length limit.
    for (std::uint8_t tag = 1; tag <= 8; ++tag)
        tooLong.AddText(tag, std::string(WireProtocol::kMaxFieldSize, 'y'));
    EXPECT_TRUE(tooLong.Encode().empty());
}

TEST(WireMessage, DecoderRefusesTooManyFields)
{
    Bytes bytes = WireMessage(WireProtocol::Probe, 1).Encode();
    // Each appended field is empty (a tag and a zero length), so only the field count exceeds its
    // limit.
    for (std::size_t i = 0; i <= WireProtocol::kMaxFields; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i + 1));
        bytes.push_back(0);
        bytes.push_back(0);
    }
    const std::size_t payload = bytes.size() - WireProtocol::kHeaderSize;
    // The header's payload length is rewritten big-endian to match, so nothing but the field count
    // is wrong.
    bytes[10] = static_cast<std::uint8_t>(payload >> 8);
    bytes[11] = static_cast<std::uint8_t>(payload);
    WireMessage decoded;
    EXPECT_FALSE(WireMessage::Decode(bytes.data(), bytes.size(), &decoded));
}
