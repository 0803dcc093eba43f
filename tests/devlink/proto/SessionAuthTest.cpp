/*
 * Checks SessionAuth's salted login. The device keeps a verifier made from the password, a random
 * salt and the count 1000. The client proves the salted password over an auth message built from
 * the user name, both nonces, the salt and the count, and the device's signature over the same
 * message lets the client check the device.
 */
#include "devlink/proto/SessionAuth.h"

#include <gtest/gtest.h>

namespace {

// The salt is not kept here; later steps read it back from verifier.salt.
struct Login {
    SessionNonce client{}, device{};
    SessionVerifier verifier;
    std::vector<uint8_t> message;
};

// Every call draws new nonces and salt, so two calls give different auth messages.
Login Prepare(const char* devicePassword)
{
    Login l;
    SessionSalt salt{};
    EXPECT_TRUE(SessionAuth::Random(salt));
    EXPECT_TRUE(SessionAuth::Random(l.client));
    EXPECT_TRUE(SessionAuth::Random(l.device));
    l.verifier = SessionAuth::MakeVerifier(devicePassword, salt, 1000);
    l.message = SessionAuth::AuthMessage("Admin", l.client, l.device, salt, 1000);
    return l;
}

} // namespace

TEST(SessionAuth, RightPasswordProvesBothWays)
{
    const Login l = Prepare("1234");
    const SessionKey salted = SessionAuth::SaltedPassword("1234", l.verifier.salt, 1000);
    // The proof from the right salted password passes, and the device's serverKey signature
    // matches what the client computes on its own.
    EXPECT_TRUE(SessionAuth::VerifyClientProof(l.verifier, l.message, SessionAuth::ClientProof(salted, l.message)));
    EXPECT_TRUE(SessionAuth::Equal(SessionAuth::DeviceSignature(l.verifier.serverKey, l.message),
                                   SessionAuth::ExpectedDeviceSignature(salted, l.message)));
}

TEST(SessionAuth, WrongPasswordOrReplayedProofFails)
{
    const Login l = Prepare("1234");
    const SessionKey wrong = SessionAuth::SaltedPassword("4321", l.verifier.salt, 1000);
    EXPECT_FALSE(SessionAuth::VerifyClientProof(l.verifier, l.message, SessionAuth::ClientProof(wrong, l.message)));
    // A proof made for other nonces does not pass again.
    const SessionKey right = SessionAuth::SaltedPassword("1234", l.verifier.salt, 1000);
    // other has fresh nonces, so a proof over its message does not fit l.message even with the
    // right password.
    const Login other = Prepare("1234");
    const auto replayedMessage = SessionAuth::AuthMessage("Admin", other.client, other.device, l.verifier.salt, 1000);
    EXPECT_FALSE(
        SessionAuth::VerifyClientProof(l.verifier, l.message, SessionAuth::ClientProof(right, replayedMessage)));
}

TEST(SessionAuth, VerifierHoldsNoPassword)
{
    const Login l = Prepare("1234");
    const SessionKey salted = SessionAuth::SaltedPassword("1234", l.verifier.salt, 1000);
    // Neither stored key equals the salted password, so the verifier does not carry it directly.
    EXPECT_FALSE(SessionAuth::Equal(l.verifier.storedKey, salted));
    EXPECT_FALSE(SessionAuth::Equal(l.verifier.serverKey, salted));
}
