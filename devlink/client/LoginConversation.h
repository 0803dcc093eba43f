// The client's side of the login conversation without the connection: the
// hello it sends, what it makes of the device's challenge, and whether the
// device's answer to its proof shows the device knows the verifier.
// ClientSession carries the bytes; a device's answers are judged here only.
#pragma once

#include "devlink/proto/FrameParser.h"
#include "devlink/proto/SessionMessages.h"

#include <optional>
#include <string>
#include <vector>

class LoginConversation {
public:
    // The password is only read, while the conversation runs.
    LoginConversation(std::string user, const std::string& password);
    ~LoginConversation();
    LoginConversation(const LoginConversation&) = delete;
    LoginConversation& operator=(const LoginConversation&) = delete;

    // The hello request; none when the user name is too long or the system
    // has no random bytes for the nonce.
    std::optional<std::vector<uint8_t>> Hello();
    // The proof request for the device's answer to the hello; none when the
    // answer refuses, is out of form or asks for an iteration count outside
    // the protocol's bounds.
    std::optional<std::vector<uint8_t>> Proof(const std::vector<uint8_t>& helloAnswer);
    // What the device tells about itself, when its answer to the proof
    // accepts and carries the signature only the real device can make.
    std::optional<DeviceDescription> Accept(const std::vector<uint8_t>& proofAnswer);
    // The status with which the device refused the hello or the proof; Ok
    // when it refused nothing.
    SessionProtocol::Status Refusal() const { return m_refusal; }

    // Takes frames out of the parser until the response to the request of
    // that type and sequence number: Frame, or NeedMore, or Malformed for a
    // broken stream. Nothing else is expected before the login completes, so
    // other frames are skipped.
    static FrameParser::Result NextAnswer(FrameParser& parser, SessionProtocol::Msg type, uint32_t seq,
                                          SessionFrame& frame);

private:
    const std::string& m_password;
    HelloRequest m_hello;
    std::optional<SessionKey> m_expected; // once the proof is made
    SessionProtocol::Status m_refusal = SessionProtocol::Status::Ok;
};
