/*
 * Holds a simulated device's identity, login verifier and settings, and decides each write's fate
 * from its configured faults. The verifier is rebuilt with a fresh salt only when the password
 * digest changes, and a decoy verifier answers for any other user name. Identity fields sit under
 * their own mutex, apart from the one guarding the verifier.
 */
#include "sim/session/SessionDevice.h"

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

// Maps each parameter to the fault section its writes fall under; every parameter not listed
// counts as Channel.
WriteSection SectionOfParam(SessionProtocol::Param param)
{
    using SessionProtocol::Param;
    switch (param) {
    case Param::ColorToGray:
    case Param::VideoPara:
    case Param::HDParam:
        return WriteSection::Camera;
    case Param::Ntp:
        return WriteSection::Common;
    case Param::HDTemplateIndex:
    case Param::NPMode:
    case Param::VideoSizeList:
    case Param::RecordState:
        return WriteSection::None; // read only
    default:
        return WriteSection::Channel;
    }
}

// An unknown name gives None, which no fault matches.
WriteSection SectionNamed(const std::string& name)
{
    if (name == "camera")
        return WriteSection::Camera;
    if (name == "common")
        return WriteSection::Common;
    if (name == "channel")
        return WriteSection::Channel;
    return WriteSection::None;
}

SessionIdentity SessionDevice::Identity() const
{
    std::lock_guard lock(m_identityMutex);
    return m_identity;
}

void SessionDevice::SetServicePort(int port)
{
    std::lock_guard lock(m_identityMutex);
    m_identity.servicePort = port;
}

void SessionDevice::SetAddress(const SessionIdentity& identity)
{
    std::lock_guard lock(m_identityMutex);
    m_identity = identity;
}

SessionDevice::SessionDevice(SessionIdentity identity, SessionProfile profile, std::string_view user,
                             std::string_view password, int sessionLimit, const std::string& savedSettings,
                             DeviceSettings::PersistFn persist)
    : m_identity(std::move(identity)), m_user(user), m_decoy(Decoy()),
      m_settings(std::move(profile), savedSettings, std::move(persist)), m_sessionLimit(sessionLimit)
{
    SetPassword(password);
}

SessionVerifier SessionDevice::VerifierFor(std::string_view user) const
{
    std::lock_guard lock(m_mutex);
    // Any other name gets the decoy, whose random keys no password fits.
    return user == m_user ? m_verifier : m_decoy;
}

void SessionDevice::SetPassword(std::string_view password)
{
    SessionKey digest{};
    // The digest is computed before the lock is taken.
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest.data());
    std::lock_guard lock(m_mutex);
    // Nonzero iterations mark a verifier already made; setting the same password again keeps the
    // old salt and verifier.
    if (m_verifier.iterations != 0 && SessionAuth::Equal(digest, m_passwordDigest))
        return;
    m_passwordDigest = digest;
    m_verifier = SessionAuth::MakeVerifier(password, RandomSalt());
}

DevLinkLanParam SessionDevice::LanParam() const
{
    // One copy taken under the identity lock, so all fields come from the same identity.
    const SessionIdentity id = Identity();
    DevLinkLanParam p{};
    p.size = sizeof p;
    CopyTextCut(p.ip, id.ip);
    CopyTextCut(p.mask, id.mask);
    CopyTextCut(p.gateway, id.gateway);
    CopyTextCut(p.dns, id.dns);
    CopyTextCut(p.mac, id.mac);
    p.servicePort = id.servicePort;
    p.clientPort = id.clientPort;
    p.httpPort = id.httpPort;
    return p;
}

void SessionDevice::SetWriteFaults(const SessionWriteFaults& faults)
{
    m_writeFaults = faults;
    // New faults restart the count of carried writes.
    m_acceptedWrites = 0;
}

SessionDevice::WriteFate SessionDevice::FateOfWrite(WriteSection section)
{
    // Drop comes first: with dropAfterWrites 3, three carried writes pass and the fourth drops the
    // device whatever its section; 0 turns this off.
    if (m_writeFaults.dropAfterWrites > 0 && m_acceptedWrites.load() >= m_writeFaults.dropAfterWrites)
        return WriteFate::Drop;
    if (section != WriteSection::None && section == m_writeFaults.refuse)
        return WriteFate::Refuse;
    if (section != WriteSection::None && section == m_writeFaults.ignore)
        return WriteFate::Ignore;
    // Only carried writes are counted; refused and ignored ones are not.
    ++m_acceptedWrites;
    return WriteFate::Carry;
}
