/*
 * Tests how device records and commands cross the wire. A record sent as a probe reply must come
 * back byte for byte. A reply with any missing or ill-formed field must be refused without
 * touching the output. Commands are checked for every operation and for refusal of bad ports,
 * addresses, MACs and unknown operations. The authenticator must be an HMAC-SHA256, keyed with the
 * secret, over the whole datagram minus the authenticator field. FullRecord fills every field and
 * ReplyWith alters one field of its reply, so each case changes a single thing. Command builds a
 * complete command with a fixed nonce.
 */
#include "lanprobe/wire/WireCommand.h"
#include "lanprobe/wire/WireDeviceInfo.h"
#include "lanprobe/wire/WireProtocol.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using P = WireProtocol;

// factoryId gets 63 bytes, one fewer than the length a refusal case below calls too long.
// ocxVersion carries CR LF, so the round trip must keep control characters.
DeviceSearchInfo FullRecord()
{
    DeviceSearchInfo info{};
    std::strcpy(info.ip, "192.168.1.20");
    std::strcpy(info.mac, "00:1A:2B:3C:4D:5E");
    std::strcpy(info.mask, "255.255.255.0");
    std::strcpy(info.gateway, "192.168.1.1");
    std::strcpy(info.dns, "8.8.8.8");
    info.channelCount = 32;
    info.servicePort = 3000;
    info.clientPort = 6000;
    info.deviceType = 5;
    info.httpPort = 80;
    info.productCode = 0x12345;
    std::memset(info.factoryId, 'F', 63);
    std::strcpy(info.kernelVersion, "Linux 4.9");
    std::strcpy(info.ocxVersion, "3,0,1,8\r\n");
    info.runtime = 86400;
    return info;
}

// Rebuilds the full reply tag by tag, from 1 through Runtime. Each field is copied as text when
// Text reads it within 255 bytes, otherwise as a 32-bit number. The chosen tag gets the given text
// instead, or is left out when that text is empty.
WireMessage ReplyWith(std::uint8_t tag, const std::string& value)
{
    const WireMessage full = WireDeviceInfo::ToReply(FullRecord(), 9);
    WireMessage out(P::ProbeReply, 9);
    for (std::uint8_t t = 1; t <= P::Runtime; ++t) {
        if (t == tag) {
            if (!value.empty())
                out.AddText(t, value);
            continue;
        }
        std::string text;
        std::uint32_t number = 0;
        if (full.Text(t, 255, &text))
            out.AddText(t, text);
        else if (full.U32(t, &number))
            out.AddU32(t, number);
    }
    return out;
}

WireCommand Command(std::uint32_t operation)
{
    WireCommand command;
    command.operation = operation;
    command.mac = "00:1A:2B:3C:4D:5E";
    command.ip = "10.0.0.9";
    command.mask = "255.255.255.0";
    command.gateway = "10.0.0.1";
    command.servicePort = 3001;
    command.clientPort = 6001;
    command.httpPort = 81;
    command.hasNonce = true;
    // Every nonce byte is 7, so repeated encodings of a command are identical.
    command.nonce.fill(7);
    return command;
}

} // namespace

TEST(WireDeviceInfo, RecordSurvivesTheWireByteForByte)
{
    const DeviceSearchInfo sent = FullRecord();
    const auto bytes = WireDeviceInfo::ToReply(sent, 9).Encode();
    WireMessage message;
    ASSERT_TRUE(WireMessage::Decode(bytes.data(), bytes.size(), &message));
    DeviceSearchInfo received{};
    ASSERT_TRUE(WireDeviceInfo::FromReply(message, &received));
    // Both records start from {}, so comparing the whole struct also covers unused bytes.
    EXPECT_EQ(std::memcmp(&sent, &received, sizeof sent), 0);
    EXPECT_STREQ(received.ocxVersion, "3,0,1,8\r\n");
}

TEST(WireDeviceInfo, AnswersThatDoNotFitAreRefused)
{
    struct Case {
        std::uint8_t tag;
        std::string value;
    };
    // Each case breaks one field of an otherwise full reply, as its comment says.
    const Case cases[] = {
        {P::Mac, ""},                               // missing
        {P::Mac, "00:1A:2B:3C:4D"},                 // short
        {P::Mac, "00-1A-2B-3C-4D-5E"},              // other separator
        {P::Ip, ""},                                // missing
        {P::Ip, "192.168.1.300"},                   // not an address
        {P::Mask, "255.255.255"},                   // not an address
        {P::FactoryId, std::string(64, 'x')},       // one byte too long
        {P::KernelVersion, std::string("a\0b", 3)}, // embedded NUL
        {P::Channels, "abc"},                       // not four bytes
    };
    for (const Case& c : cases) {
        DeviceSearchInfo info{};
        // The sentinel in ip shows that a refused reply leaves the output as it was.
        std::strcpy(info.ip, "untouched");
        EXPECT_FALSE(WireDeviceInfo::FromReply(ReplyWith(c.tag, c.value), &info)) << int(c.tag);
        EXPECT_STREQ(info.ip, "untouched");
    }
    DeviceSearchInfo info{};
    // A Probe message with no fields is refused as well.
    EXPECT_FALSE(WireDeviceInfo::FromReply(WireMessage(P::Probe, 1), &info));
}

TEST(WireCommand, EveryOperationRoundTrips)
{
    // Only the fields each operation uses are compared: ip for CHANGE_IP and SET_CONFIG, httpPort
    // for CHANGE_PORT.
    for (std::uint32_t op : {LANPROBE_OP_CHANGE_PORT, LANPROBE_OP_CHANGE_IP, LANPROBE_OP_REBOOT,
                             LANPROBE_OP_RESET_PASSWORD, LANPROBE_OP_SET_CONFIG}) {
        const std::string secret = "pw";
        const WireCommand sent = Command(op);
        const WireMessage message = sent.Encode(5, &secret);
        WireCommand received;
        ASSERT_TRUE(WireCommand::Decode(message, &received)) << op;
        // Command sets a nonce and a secret is given, so the message holds both parts of the
        // proof.
        EXPECT_TRUE(received.carriesProof);
        EXPECT_EQ(received.operation, op);
        EXPECT_EQ(received.mac, sent.mac);
        if (op == LANPROBE_OP_CHANGE_IP || op == LANPROBE_OP_SET_CONFIG) {
            EXPECT_EQ(received.ip, "10.0.0.9");
        }
        if (op == LANPROBE_OP_CHANGE_PORT) {
            EXPECT_EQ(received.httpPort, 81u);
        }
    }
}

TEST(WireCommand, AuthenticatorProvesTheSecretAndCoversEveryField)
{
    const std::string secret = "admin-password";
    const WireMessage message = Command(LANPROBE_OP_SET_CONFIG).Encode(5, &secret);
    EXPECT_TRUE(WireCommand::Verify(message, secret));
    // A secret differing only in its last character fails, and so does the empty secret.
    EXPECT_FALSE(WireCommand::Verify(message, "admin-passwore"));
    EXPECT_FALSE(WireCommand::Verify(message, ""));

    // Changes only the address and encodes without a secret, so no authenticator is added.
    WireCommand tampered = Command(LANPROBE_OP_SET_CONFIG);
    tampered.ip = "10.0.0.10";
    WireMessage forged = tampered.Encode(5, nullptr);
    std::uint8_t tag[P::kAuthSize];
    ASSERT_TRUE(message.Bytes(P::Auth, sizeof tag, tag));
    // Attaches the authenticator taken from the genuine message, which was computed over the
    // original address.
    forged.AddBytes(P::Auth, tag, sizeof tag);
    EXPECT_FALSE(WireCommand::Verify(forged, secret)) << "the address is covered";
    EXPECT_FALSE(WireCommand::Verify(Command(LANPROBE_OP_SET_CONFIG).Encode(6, &secret), "x"));
    // Without a secret no tag is written, so Verify fails even with the right secret.
    EXPECT_FALSE(WireCommand::Verify(Command(LANPROBE_OP_SET_CONFIG).Encode(6, nullptr), secret)) << "no tag";
}

// A command without its nonce or its authenticator still decodes: the
// device answers it with the status that asks for a proof.
TEST(WireCommand, CommandsWithoutProofDecodeAsSuch)
{
    WireCommand noNonce = Command(LANPROBE_OP_SET_CONFIG);
    noNonce.hasNonce = false;
    const std::string secret = "pw";
    WireCommand out;
    // Decode still succeeds; only carriesProof reports the missing part.
    ASSERT_TRUE(WireCommand::Decode(noNonce.Encode(1, &secret), &out));
    EXPECT_FALSE(out.carriesProof) << "authenticator without nonce";
    ASSERT_TRUE(WireCommand::Decode(Command(LANPROBE_OP_REBOOT).Encode(1, nullptr), &out));
    EXPECT_FALSE(out.carriesProof) << "nonce without authenticator";
}

// The authenticator covers the datagram as it would be without the
// authenticator field: header included, its payload length 35 bytes (tag,
// length, 32-byte value) shorter than the one sent.
TEST(WireCommand, AuthenticatorCoversTheDatagramWithoutItself)
{
    const std::string secret = "pw";
    const WireMessage message = Command(LANPROBE_OP_CHANGE_IP).Encode(5, &secret);
    const std::vector<std::uint8_t> sent = message.Encode();
    // The same command encoded without a secret gives exactly the bytes that the authenticator
    // should cover.
    const std::vector<std::uint8_t> covered = Command(LANPROBE_OP_CHANGE_IP).Encode(5, nullptr).Encode();
    ASSERT_EQ(sent.size(), covered.size() + 3 + P::kAuthSize);
    // Encode with a tag leaves that field out, which reproduces the covered datagram from the full
    // message.
    EXPECT_EQ(message.Encode(P::Auth), covered);
    EXPECT_EQ(((covered[10] << 8) | covered[11]) + 3 + P::kAuthSize, std::size_t((sent[10] << 8) | sent[11]));
    std::uint8_t expected[P::kAuthSize];
    unsigned int length = 0;
    // Recomputes the tag independently with OpenSSL's HMAC-SHA256 over the covered bytes.
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), covered.data(), covered.size(), expected,
         &length);
    ASSERT_EQ(length, P::kAuthSize);
    // The authenticator value fills the last kAuthSize bytes, so its field is encoded after every
    // other field.
    EXPECT_TRUE(std::equal(expected, expected + P::kAuthSize, sent.end() - P::kAuthSize)) << "sent last";
}

TEST(WireCommand, MalformedCommandsAreRefused)
{
    WireCommand out;
    WireCommand badPort = Command(LANPROBE_OP_CHANGE_PORT);
    // 70000 is above 65535, so no valid port can hold it.
    badPort.servicePort = 70000;
    EXPECT_FALSE(WireCommand::Decode(badPort.Encode(1, nullptr), &out));
    WireCommand badIp = Command(LANPROBE_OP_CHANGE_IP);
    badIp.ip = "1.2.3";
    EXPECT_FALSE(WireCommand::Decode(badIp.Encode(1, nullptr), &out));
    // 99 is none of the known operations.
    WireCommand unknown = Command(99);
    EXPECT_FALSE(WireCommand::Decode(unknown.Encode(1, nullptr), &out));
    WireCommand badMac = Command(LANPROBE_OP_REBOOT);
    // "zz" is not a hex byte, so the MAC is refused.
    badMac.mac = "zz:1A:2B:3C:4D:5E";
    EXPECT_FALSE(WireCommand::Decode(badMac.Encode(1, nullptr), &out));
}
