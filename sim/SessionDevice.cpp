#include "SessionDevice.h"

#include <openssl/sha.h>

#include <cstdio>

namespace {

void CopyText(char* out, size_t size, const std::string& text)
{
    std::snprintf(out, size, "%s", text.c_str());
}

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
    return user == m_user ? m_verifier : m_decoy;
}

void SessionDevice::SetPassword(std::string_view password)
{
    SessionKey digest{};
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest.data());
    std::lock_guard lock(m_mutex);
    if (m_verifier.iterations != 0 && SessionAuth::Equal(digest, m_passwordDigest))
        return;
    m_passwordDigest = digest;
    m_verifier = SessionAuth::MakeVerifier(password, RandomSalt());
}

DevLinkLanParam SessionDevice::LanParam() const
{
    DevLinkLanParam p{};
    p.size = sizeof p;
    CopyText(p.ip, sizeof p.ip, m_identity.ip);
    CopyText(p.mask, sizeof p.mask, m_identity.mask);
    CopyText(p.gateway, sizeof p.gateway, m_identity.gateway);
    CopyText(p.dns, sizeof p.dns, m_identity.dns);
    CopyText(p.mac, sizeof p.mac, m_identity.mac);
    p.servicePort = m_identity.servicePort;
    p.clientPort = m_identity.clientPort;
    p.httpPort = m_identity.httpPort;
    return p;
}

void SessionDevice::SetWriteFaults(const SessionWriteFaults& faults)
{
    m_writeFaults = faults;
    m_acceptedWrites = 0;
}

SessionDevice::WriteFate SessionDevice::FateOfWrite(WriteSection section)
{
    if (m_writeFaults.dropAfterWrites > 0 && m_acceptedWrites.load() >= m_writeFaults.dropAfterWrites)
        return WriteFate::Drop;
    if (section != WriteSection::None && section == m_writeFaults.refuse)
        return WriteFate::Refuse;
    if (section != WriteSection::None && section == m_writeFaults.ignore)
        return WriteFate::Ignore;
    ++m_acceptedWrites;
    return WriteFate::Carry;
}
