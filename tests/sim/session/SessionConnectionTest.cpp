/*
 * Drives SessionConnection with encoded request frames and checks the responses it writes and the
 * callbacks it makes on a FakeHost that records them. Call feeds one request frame to a
 * connection, parses the connection's buffered output back into one response frame and clears that
 * output. Login runs the two-step handshake: a Hello with a client nonce, then a Proof derived
 * from the salted password and the returned challenge. It also checks the device's signature that
 * comes back. Connections built directly in Ready skip the handshake. All connections in one test
 * share the fixture's device and host, so places taken and failed logins carry from one connection
 * to the next.
 */
#include "sim/session/SessionConnection.h"

#include "devlink/proto/ByteWriter.h"

#include <gtest/gtest.h>

using namespace SessionProtocol;

namespace {

// Counts every host callback so the tests can see what a connection asked for; places starts at
// one, so only one reservation succeeds until it is released.
struct FakeHost : SessionConnection::Host {
    bool refusing = false;
    int places = 1;
    std::vector<ParamChangeEvent> broadcasts;
    int reboots = 0;
    bool RefusingLogins(const SessionDevice&) override { return refusing; }
    bool ReserveSession(const SessionDevice&) override { return places-- > 0; }
    void ReleaseSession(const SessionDevice&) override { ++places; }
    void Broadcast(const SessionDevice&, const ParamChangeEvent& event) override { broadcasts.push_back(event); }
    void RequestReboot(const SessionDevice&) override { ++reboots; }
    void RequestDrop(const SessionDevice&) override { ++drops; }
    int drops = 0;
};

class SessionConnectionTest : public ::testing::Test {
protected:
    // The credentials Admin and 1234 given here are the ones the tests log in with successfully;
    // any other user or password is denied.
    SessionDevice device{SessionIdentity{"127.0.0.1"}, *SessionProfile::Find("IPC-208"), "Admin", "1234"};
    FakeHost host;
    // Pre-incremented for each frame, so every request carries a new sequence number unless a test
    // winds it back.
    uint32_t seq = 0;

    // Sends one request; returns the response frame.
    SessionFrame Call(SessionConnection& c, Msg type, const std::vector<uint8_t>& payload, bool* alive = nullptr)
    {
        const auto bytes = EncodeFrame(Kind::Request, static_cast<uint16_t>(type), ++seq, payload);
        // The return value is false when the connection wants to be dropped; any response it wrote
        // is still parsed below.
        const bool ok = c.OnBytes(bytes.data(), bytes.size());
        if (alive)
            *alive = ok;
        FrameParser parser;
        parser.Feed(c.Output().data(), c.Output().size());
        // Clearing the output keeps the next Call from parsing this response a second time.
        c.Output().clear();
        SessionFrame frame;
        // Only the first frame is returned; if nothing was written, the default frame comes back.
        parser.Next(frame);
        return frame;
    }

    static Status StatusOf(const SessionFrame& frame)
    {
        // Internal is what is returned if DecodeResponse never assigns status.
        Status status = Status::Internal;
        const uint8_t* body = nullptr;
        size_t size = 0;
        DecodeResponse(frame.payload, status, body, size);
        return status;
    }

    Status Login(SessionConnection& c, const char* user, const char* password)
    {
        HelloRequest hello;
        hello.user = user;
        SessionAuth::Random(hello.clientNonce);
        const SessionFrame challengeFrame = Call(c, Msg::Hello, hello.Encode());
        // A hello that is turned away returns its status at once, and no proof is sent.
        if (StatusOf(challengeFrame) != Status::Ok)
            return StatusOf(challengeFrame);
        // Skips the payload's first four bytes and decodes the rest as the challenge body.
        const auto challenge =
            HelloReply::DecodeBody(challengeFrame.payload.data() + 4, challengeFrame.payload.size() - 4);
        EXPECT_TRUE(challenge);
        // The key comes from the password, the salt and the iteration count, so a wrong password
        // gives a proof the device rejects.
        const SessionKey salted = SessionAuth::SaltedPassword(password, challenge->salt, challenge->iterations);
        const auto message = SessionAuth::AuthMessage(user, hello.clientNonce, challenge->deviceNonce, challenge->salt,
                                                      challenge->iterations);
        const SessionFrame reply =
            Call(c, Msg::Proof, ProofRequest{SessionAuth::ClientProof(salted, message)}.Encode());
        if (StatusOf(reply) == Status::Ok) {
            const auto accepted = ProofReply::DecodeBody(reply.payload.data() + 4, reply.payload.size() - 4);
            EXPECT_TRUE(accepted);
            // The login is checked both ways: the device must sign the same message with the same
            // salted key.
            EXPECT_TRUE(SessionAuth::Equal(accepted->signature, SessionAuth::ExpectedDeviceSignature(salted, message)));
            EXPECT_EQ(accepted->device.productType, (0x18u << 16) | 208u);
        }
        return StatusOf(reply);
    }
};

} // namespace

TEST_F(SessionConnectionTest, LogsInWithTheRightPasswordOnly)
{
    SessionConnection right(device, host);
    EXPECT_EQ(Login(right, "Admin", "1234"), Status::Ok);
    EXPECT_EQ(right.GetState(), SessionConnection::State::Ready);
    // The successful login holds the host's only place.
    EXPECT_EQ(host.places, 0);

    SessionConnection wrong(device, host);
    EXPECT_EQ(Login(wrong, "Admin", "4321"), Status::Denied);
    EXPECT_TRUE(wrong.Closing());
    SessionConnection stranger(device, host);
    // An unknown user gets the same Denied as a wrong password.
    EXPECT_EQ(Login(stranger, "Guest", "1234"), Status::Denied);
}

TEST_F(SessionConnectionTest, SessionLimitAndRefusalEndTheLogin)
{
    SessionConnection first(device, host);
    ASSERT_EQ(Login(first, "Admin", "1234"), Status::Ok);
    SessionConnection second(device, host);
    // The first connection still holds the one place, so the second is answered Busy.
    EXPECT_EQ(Login(second, "Admin", "1234"), Status::Busy);
    host.refusing = true;
    SessionConnection third(device, host);
    EXPECT_EQ(Login(third, "Admin", "1234"), Status::Refused);
    EXPECT_TRUE(third.Closing());
}

TEST_F(SessionConnectionTest, NothingButTheLoginBeforeIt)
{
    SessionConnection c(device, host);
    // A parameter read before any hello is answered NotLoggedIn, and the connection stays waiting
    // for the hello.
    EXPECT_EQ(StatusOf(Call(c, Msg::GetParam, ParamRequest{Param::FrameRate, 0, 0, {}}.Encode())), Status::NotLoggedIn);
    EXPECT_EQ(c.GetState(), SessionConnection::State::AwaitHello);
}

TEST_F(SessionConnectionTest, WriteIsAnsweredThenAnnounced)
{
    SessionConnection c(device, host, SessionConnection::State::Ready);
    ByteWriter value;
    value.I32(20);
    EXPECT_EQ(StatusOf(Call(c, Msg::SetParam, ParamRequest{Param::FrameRate, 0, 1, value.Take()}.Encode())),
              Status::Ok);
    ASSERT_EQ(host.broadcasts.size(), 1u);
    // An accepted frame-rate write is announced to the host as an encoding change.
    EXPECT_EQ(host.broadcasts[0].type, kChangeEncoding);
    ByteWriter bad;
    bad.I32(99);
    EXPECT_EQ(StatusOf(Call(c, Msg::SetParam, ParamRequest{Param::FrameRate, 0, 1, bad.Take()}.Encode())),
              Status::OutOfRange);
    EXPECT_EQ(host.broadcasts.size(), 1u);
    // A message type with no handler is answered Unsupported, and the connection stays open.
    EXPECT_EQ(StatusOf(Call(c, Msg(0x0599), {})), Status::Unsupported);
    EXPECT_EQ(StatusOf(Call(c, Msg::Reboot, {})), Status::Ok);
    EXPECT_EQ(host.reboots, 1);
}

TEST_F(SessionConnectionTest, WriteFaultsRefuseOrIgnoreASectionAndDropTheDevice)
{
    // The checks below trace these arguments: Channel writes are refused, Common writes are
    // answered Ok without effect, and the 2 matches the two camera writes that pass before the
    // third is left unanswered.
    device.SetWriteFaults({WriteSection::Channel, WriteSection::Common, 2});
    SessionConnection c(device, host, SessionConnection::State::Ready);
    const auto frameRate = [](int rate) {
        ByteWriter value;
        value.I32(rate);
        return ParamRequest{Param::FrameRate, 0, 1, value.Take()}.Encode();
    };
    // Channel writes are refused, the clock is taken without effect, and
    // neither is announced.
    EXPECT_EQ(StatusOf(Call(c, Msg::SetParam, frameRate(20))), Status::OutOfRange);
    EXPECT_EQ(StatusOf(Call(c, Msg::SetTime, TimeRequest{2030, 1, 2, 3, 4, 5}.Encode())), Status::Ok);
    EXPECT_TRUE(host.broadcasts.empty());
    // Camera writes go through until the second accepted one; the next write
    // goes unanswered and the device drops off.
    ByteWriter picture;
    DevLinkVideoParam video{100, 100, 100, 100, 0, 0, 0, 0, 0};
    // The block is written as raw bytes, so the payload follows the struct's memory layout.
    picture.Raw(&video, sizeof video);
    const auto videoWrite = ParamRequest{Param::VideoPara, 0, 0, picture.Take()}.Encode();
    EXPECT_EQ(StatusOf(Call(c, Msg::SetParam, videoWrite)), Status::Ok);
    EXPECT_EQ(StatusOf(Call(c, Msg::SetParam, videoWrite)), Status::Ok);
    EXPECT_EQ(host.broadcasts.size(), 2u);
    const auto bytes = EncodeFrame(Kind::Request, static_cast<uint16_t>(Msg::SetParam), ++seq, videoWrite);
    // OnBytes still returns true: the drop shows only as no response, Closing and one RequestDrop
    // on the host.
    EXPECT_TRUE(c.OnBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(c.Output().empty());
    EXPECT_TRUE(c.Closing());
    EXPECT_EQ(host.drops, 1);
    EXPECT_EQ(SectionNamed("camera"), WriteSection::Camera);
    EXPECT_EQ(SectionNamed("lens"), WriteSection::None);
    EXPECT_EQ(SectionOfParam(Param::Ntp), WriteSection::Common);
    EXPECT_EQ(SectionOfParam(Param::HDParam), WriteSection::Camera);
    EXPECT_EQ(SectionOfParam(Param::Schedule), WriteSection::Channel);
}

TEST_F(SessionConnectionTest, MalformedInputDropsTheConnection)
{
    bool alive = true;
    {
        SessionConnection c(device, host, SessionConnection::State::Ready);
        Call(c, Msg::SetParam, {1, 2, 3}, &alive); // too short for a parameter request
        EXPECT_FALSE(alive);
    }
    {
        SessionConnection c(device, host, SessionConnection::State::Ready);
        Call(c, Msg::Ping, {}, &alive);
        --seq; // the same sequence number again
        Call(c, Msg::Ping, {}, &alive);
        EXPECT_FALSE(alive);
    }
    {
        SessionConnection c(device, host, SessionConnection::State::Ready);
        // A client may not send an Event frame, and OnBytes rejects it.
        const auto event = EncodeFrame(Kind::Event, 1, ++seq, {});
        EXPECT_FALSE(c.OnBytes(event.data(), event.size()));
    }
    {
        SessionConnection c(device, host, SessionConnection::State::Ready);
        const uint8_t garbage[16] = {'G', 'E', 'T', ' ', '/'};
        // The start of an HTTP request, padded with zeros, is not a frame, so the connection is
        // dropped.
        EXPECT_FALSE(c.OnBytes(garbage, sizeof garbage));
    }
}

// One rule for every message type, in every state: a payload with a byte
// left over or missing ends the connection; the exact payload is answered.
// A written value is sized by its parameter: another size is status 9.
TEST_F(SessionConnectionTest, EveryMessageTypeDropsOnBytesLeftOverOrMissing)
{
    using State = SessionConnection::State;
    HelloRequest hello;
    hello.user = "Admin";
    ByteWriter rate;
    rate.I32(20);
    const std::vector<uint8_t> setParam = ParamRequest{Param::FrameRate, 0, 0, rate.Take()}.Encode();
    // The length of a parameter request that carries no value. SetParam's payload is longer than
    // this because it carries the value.
    const size_t paramHeader = 12;
    const struct {
        Msg type;
        State state;
        std::vector<uint8_t> payload;
        size_t fixed; // bytes whose size the type fixes
    } cases[] = {
        {Msg::Hello, State::AwaitHello, hello.Encode(), hello.Encode().size()},
        {Msg::Proof, State::AwaitHello, ProofRequest{}.Encode(), kKeySize}, // answered "not logged in"
        {Msg::Ping, State::AwaitHello, {}, 0},
        {Msg::Ping, State::Ready, {}, 0},
        {Msg::Logout, State::Ready, {}, 0},
        {Msg::GetLan, State::Ready, {}, 0},
        {Msg::SetTime, State::Ready, TimeRequest{2030, 1, 2, 3, 4, 5}.Encode(), 24},
        {Msg::Reboot, State::Ready, {}, 0},
        {Msg::GetParam, State::Ready, ParamRequest{Param::FrameRate, 0, 0, {}}.Encode(), paramHeader},
        {Msg::SetParam, State::Ready, setParam, paramHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        bool alive = false;
        {
            SessionConnection exact(device, host, c.state);
            // The exact payload is answered with a frame of the request's own type, and the
            // connection stays open.
            EXPECT_EQ(Call(exact, c.type, c.payload, &alive).type, static_cast<uint16_t>(c.type));
            EXPECT_TRUE(alive);
        }
        auto longer = c.payload;
        longer.push_back(0);
        SessionConnection surplus(device, host, c.state);
        const SessionFrame answer = Call(surplus, c.type, longer, &alive);
        // Worked case: SetParam has a value beyond its 12 fixed bytes, so one extra byte is
        // answered BadLength and the connection stays open. Ping's payload is all fixed (0 bytes),
        // so an extra byte drops it.
        if (c.payload.size() > c.fixed) {
            EXPECT_TRUE(alive);
            EXPECT_EQ(StatusOf(answer), Status::BadLength);
        } else {
            EXPECT_FALSE(alive);
        }
        // With nothing fixed there is nothing to shorten.
        if (c.fixed == 0)
            continue;
        SessionConnection shortened(device, host, c.state);
        // Cutting one byte from the fixed part drops the connection, even for types whose surplus
        // only drew BadLength.
        Call(shortened, c.type, {c.payload.begin(), c.payload.begin() + std::ptrdiff_t(c.fixed) - 1}, &alive);
        EXPECT_FALSE(alive);
    }
}

TEST_F(SessionConnectionTest, WrongPasswordsAreThrottled)
{
    // The device is shared, so each denied proof counts toward the same limit across these
    // connections.
    for (int i = 0; i < SessionDevice::kMaxFailedLogins; ++i) {
        SessionConnection wrong(device, host);
        EXPECT_EQ(Login(wrong, "Admin", "4321"), Status::Denied) << i;
    }
    // Past the limit even the right password is turned away at the hello,
    // before any proof is checked.
    SessionConnection right(device, host);
    EXPECT_EQ(Login(right, "Admin", "1234"), Status::Refused);
    // The refusal at the hello also closes the connection.
    EXPECT_EQ(right.GetState(), SessionConnection::State::Closing);
}
