// Challenge and response login of the session protocol. The password never
// travels: the device knows only a salted verifier (stored key and server
// key, as in SCRAM-SHA-256), the client proves knowledge of the password over
// both nonces, and the device proves knowledge of the verifier in return.
#pragma once

#include "devlink/proto/SessionProtocol.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using SessionKey = std::array<uint8_t, SessionProtocol::kKeySize>;
using SessionSalt = std::array<uint8_t, SessionProtocol::kSaltSize>;
using SessionNonce = std::array<uint8_t, SessionProtocol::kNonceSize>;

// What a device stores instead of the password.
struct SessionVerifier {
    SessionSalt salt{};
    uint32_t iterations = 0;
    SessionKey storedKey{};
    SessionKey serverKey{};
};

class SessionAuth {
public:
    static constexpr uint32_t kDefaultIterations = 4096;

    // PBKDF2-HMAC-SHA256 of the password.
    static SessionKey SaltedPassword(std::string_view password, const SessionSalt& salt, uint32_t iterations);
    static SessionVerifier MakeVerifier(std::string_view password, const SessionSalt& salt,
                                        uint32_t iterations = kDefaultIterations);
    // The bytes both sides sign: protocol tag, user name, both nonces, salt
    // and iteration count.
    static std::vector<uint8_t> AuthMessage(std::string_view user, const SessionNonce& clientNonce,
                                            const SessionNonce& deviceNonce, const SessionSalt& salt,
                                            uint32_t iterations);
    static SessionKey ClientProof(const SessionKey& saltedPassword, const std::vector<uint8_t>& authMessage);
    static bool VerifyClientProof(const SessionVerifier& verifier, const std::vector<uint8_t>& authMessage,
                                  const SessionKey& proof);
    static SessionKey DeviceSignature(const SessionKey& serverKey, const std::vector<uint8_t>& authMessage);
    // The device signature a client expects, from its salted password.
    static SessionKey ExpectedDeviceSignature(const SessionKey& saltedPassword,
                                              const std::vector<uint8_t>& authMessage);
    static bool Equal(const SessionKey& a, const SessionKey& b);
    // False when the system has no random bytes to give.
    static bool Random(uint8_t* out, size_t size);
    template <size_t N> static bool Random(std::array<uint8_t, N>& out) { return Random(out.data(), N); }
    static void Wipe(void* data, size_t size);
};
