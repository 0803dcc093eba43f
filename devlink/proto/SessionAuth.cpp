/*
 * Builds the SCRAM-style login from OpenSSL primitives: PBKDF2 for the salted password,
 * HMAC-SHA256 for the client and server keys, and SHA-256 for the stored key. The client derives
 * SaltedPassword, sends ClientProof over AuthMessage and checks the reply against
 * ExpectedDeviceSignature. The device keeps only MakeVerifier's result, checks the proof with
 * VerifyClientProof and answers with DeviceSignature. Both sides must build AuthMessage from
 * identical fields. Intermediate keys are wiped once used.
 */
#include "devlink/proto/SessionAuth.h"

#include "devlink/proto/ByteWriter.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

SessionKey Hmac(const SessionKey& key, const void* data, size_t size)
{
    SessionKey out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), static_cast<const unsigned char*>(data), size,
         out.data(), &length);
    return out;
}

SessionKey Hmac(const SessionKey& key, std::string_view text)
{
    return Hmac(key, text.data(), text.size());
}

SessionKey Sha256(const SessionKey& data)
{
    SessionKey out{};
    SHA256(data.data(), data.size(), out.data());
    return out;
}

SessionKey Xor(const SessionKey& a, const SessionKey& b)
{
    SessionKey out{};
    // The XOR runs byte by byte over the whole key, and a second XOR with the same signature
    // undoes it.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = a[i] ^ b[i];
    return out;
}

} // namespace

SessionKey SessionAuth::SaltedPassword(std::string_view password, const SessionSalt& salt, uint32_t iterations)
{
    SessionKey out{};
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                      static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()), out.data());
    return out;
}

SessionVerifier SessionAuth::MakeVerifier(std::string_view password, const SessionSalt& salt, uint32_t iterations)
{
    SessionKey salted = SaltedPassword(password, salt, iterations);
    SessionVerifier v;
    v.salt = salt;
    v.iterations = iterations;
    // The stored key is SHA-256 of HMAC(salted, "Client Key"), and the server key is HMAC(salted,
    // "Server Key"). Neither lets the password or the salted password be read back.
    v.storedKey = Sha256(Hmac(salted, "Client Key"));
    v.serverKey = Hmac(salted, "Server Key");
    Wipe(salted.data(), salted.size());
    return v;
}

std::vector<uint8_t> SessionAuth::AuthMessage(std::string_view user, const SessionNonce& clientNonce,
                                              const SessionNonce& deviceNonce, const SessionSalt& salt,
                                              uint32_t iterations)
{
    ByteWriter w;
    // The field order is part of the protocol: tag, length-prefixed user, client nonce, device
    // nonce, salt, iterations. Any difference between the sides makes every proof fail.
    w.Raw("QMSP1", 5).ShortText(user);
    w.Raw(clientNonce.data(), clientNonce.size()).Raw(deviceNonce.data(), deviceNonce.size());
    w.Raw(salt.data(), salt.size()).U32(iterations);
    return w.Take();
}

SessionKey SessionAuth::ClientProof(const SessionKey& saltedPassword, const std::vector<uint8_t>& authMessage)
{
    SessionKey clientKey = Hmac(saltedPassword, "Client Key");
    // The signature is keyed with SHA-256 of the client key, which equals the device's stored key.
    // The proof is the client key XOR that signature.
    const SessionKey signature = Hmac(Sha256(clientKey), authMessage.data(), authMessage.size());
    SessionKey proof = Xor(clientKey, signature);
    Wipe(clientKey.data(), clientKey.size());
    return proof;
}

bool SessionAuth::VerifyClientProof(const SessionVerifier& verifier, const std::vector<uint8_t>& authMessage,
                                    const SessionKey& proof)
{
    // The device recomputes the same signature from its stored key. XOR with the proof recovers
    // the client key, whose hash must match the stored key.
    const SessionKey signature = Hmac(verifier.storedKey, authMessage.data(), authMessage.size());
    SessionKey clientKey = Xor(proof, signature);
    const bool ok = Equal(Sha256(clientKey), verifier.storedKey);
    Wipe(clientKey.data(), clientKey.size());
    return ok;
}

SessionKey SessionAuth::DeviceSignature(const SessionKey& serverKey, const std::vector<uint8_t>& authMessage)
{
    return Hmac(serverKey, authMessage.data(), authMessage.size());
}

SessionKey SessionAuth::ExpectedDeviceSignature(const SessionKey& saltedPassword,
                                                const std::vector<uint8_t>& authMessage)
{
    SessionKey serverKey = Hmac(saltedPassword, "Server Key");
    // The server key is recomputed from the salted password, used once, and wiped.
    const SessionKey signature = DeviceSignature(serverKey, authMessage);
    Wipe(serverKey.data(), serverKey.size());
    return signature;
}

bool SessionAuth::Equal(const SessionKey& a, const SessionKey& b)
{
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
    // much of a proof matched.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool SessionAuth::Random(uint8_t* out, size_t size)
{
    // RAND_bytes returns 1 only when it filled the whole buffer.
    return RAND_bytes(out, static_cast<int>(size)) == 1;
}

void SessionAuth::Wipe(void* data, size_t size)
{
    OPENSSL_cleanse(data, size);
}
