/*
 * Keeps one simulated device's session login state: a salted verifier for its single user, a
 * random decoy verifier given for any other name, and its settings, with a mutex guarding the
 * verifier and password digest. LanParam fills the device's network record from its identity.
 */
#include "SessionDevice.h"

#include "net/TextCopy.h"

#include <openssl/sha.h>

namespace {

SessionSalt RandomSalt()
{
    SessionSalt salt{};
    SessionAuth::Random(salt);
    return salt;
}

// A verifier no password matches: random keys.
SessionVerifier Decoy()
{
    SessionVerifier v;
    SessionAuth::Random(v.salt);
    SessionAuth::Random(v.storedKey);
    SessionAuth::Random(v.serverKey);
    v.iterations = SessionAuth::kDefaultIterations;
    return v;
}

} // namespace

SessionDevice::SessionDevice(SessionIdentity identity, SessionProfile profile, std::string_view user,
                             std::string_view password, int sessionLimit, const std::string& savedSettings,
                             DeviceSettings::PersistFn persist)
    : m_identity(std::move(identity)), m_user(user), m_decoy(Decoy()),
      m_settings(std::move(profile), savedSettings, std::move(persist)), m_sessionLimit(sessionLimit)
{
    SetPassword(password);
}

// Any name but the device's user gets the decoy, a verifier of the same form that no password
// matches.
SessionVerifier SessionDevice::VerifierFor(std::string_view user) const
{
    std::lock_guard lock(m_mutex);
    return user == m_user ? m_verifier : m_decoy;
}

void SessionDevice::SetPassword(std::string_view password)
{
    SessionKey digest{};
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest.data());
    std::lock_guard lock(m_mutex);
    // The same password again keeps the current verifier and salt; an iteration count of zero is
    // taken as no verifier yet, as on the constructor's call.
    if (m_verifier.iterations != 0 && SessionAuth::Equal(digest, m_passwordDigest))
        return;
    m_passwordDigest = digest;
    m_verifier = SessionAuth::MakeVerifier(password, RandomSalt());
}

DevLinkLanParam SessionDevice::LanParam() const
{
    DevLinkLanParam p{};
    p.size = sizeof p;
    CopyTextCut(p.ip, m_identity.ip);
    CopyTextCut(p.mask, m_identity.mask);
    CopyTextCut(p.gateway, m_identity.gateway);
    CopyTextCut(p.dns, m_identity.dns);
    CopyTextCut(p.mac, m_identity.mac);
    p.servicePort = m_identity.servicePort;
    p.clientPort = m_identity.clientPort;
    p.httpPort = m_identity.httpPort;
    return p;
}
