/*
 * Runs the client's half of a challenge-response login without touching the socket. Hello picks a
 * fresh client nonce and encodes the hello; Proof reads the device's challenge, derives the salted
 * password, builds the client proof and keeps the signature the device must send back; Accept
 * compares that signature before handing out the device description. The calls must come in that
 * order, since Accept fails until Proof has succeeded, and a refusing status is kept for Refusal.
 */
#include "devlink/client/LoginConversation.h"

using namespace SessionProtocol;

// Only a reference to the password is kept, so the caller's string must outlive the conversation.
LoginConversation::LoginConversation(std::string user, const std::string& password) : m_password(password)
{
    m_hello.user = std::move(user);
}

LoginConversation::~LoginConversation()
{
    if (m_expected)
        SessionAuth::Wipe(m_expected->data(), m_expected->size());
}

std::optional<std::vector<uint8_t>> LoginConversation::Hello()
{
    if (m_hello.user.size() > kMaxUserName || !SessionAuth::Random(m_hello.clientNonce))
        return std::nullopt;
    return m_hello.Encode();
}

std::optional<std::vector<uint8_t>> LoginConversation::Proof(const std::vector<uint8_t>& helloAnswer)
{
    Status status;
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    if (!DecodeResponse(helloAnswer, status, body, bodySize))
        return std::nullopt;
    if (status != Status::Ok) {
        m_refusal = status;
        return std::nullopt;
    }
    const auto challenge = HelloReply::DecodeBody(body, bodySize);
    // An iteration count outside the protocol's bounds ends the attempt without setting a refusal
    // status.
    if (!challenge || challenge->iterations < kMinIterations || challenge->iterations > kMaxIterations)
        return std::nullopt;
    SessionKey salted = SessionAuth::SaltedPassword(m_password, challenge->salt, challenge->iterations);
    const auto message = SessionAuth::AuthMessage(m_hello.user, m_hello.clientNonce, challenge->deviceNonce,
                                                  challenge->salt, challenge->iterations);
    const ProofRequest proof{SessionAuth::ClientProof(salted, message)};
    m_expected = SessionAuth::ExpectedDeviceSignature(salted, message);
    // The salted password is wiped at once; only the expected signature stays, and the destructor
    // wipes it.
    SessionAuth::Wipe(salted.data(), salted.size());
    return proof.Encode();
}

std::optional<DeviceDescription> LoginConversation::Accept(const std::vector<uint8_t>& proofAnswer)
{
    Status status;
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    if (!m_expected || !DecodeResponse(proofAnswer, status, body, bodySize))
        return std::nullopt;
    if (status != Status::Ok) {
        m_refusal = status;
        return std::nullopt;
    }
    const auto accepted = ProofReply::DecodeBody(body, bodySize);
    // A device that cannot prove it knows the verifier is not the device.
    if (!accepted || !SessionAuth::Equal(accepted->signature, *m_expected))
        return std::nullopt;
    return accepted->device;
}

FrameParser::Result LoginConversation::NextAnswer(FrameParser& parser, Msg type, uint32_t seq, SessionFrame& frame)
{
    for (;;) {
        const auto result = parser.Next(frame);
        // Frames that are not the awaited response are dropped; NeedMore or Malformed goes back to
        // the caller unchanged.
        if (result != FrameParser::Result::Frame ||
            (frame.kind == Kind::Response && frame.seq == seq && frame.type == static_cast<uint16_t>(type)))
            return result;
    }
}
