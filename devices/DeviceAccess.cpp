/*
 * Implements DeviceAccess as a router: almost every call picks a protocol from the session id with
 * ProtocolOf and passes straight through. The client-library protocol is always present, and the
 * ONVIF one exists only after SetOnvifProtocol, which then takes ids of kOnvifSessionBase or more.
 * Per-session SessionDetails live in m_sessions: created empty at logon, filled by
 * DetectCapabilities and dropped at logoff, all under m_mutex, which is released before any
 * protocol call. ApplyChannelSection and ReadChannelSection combine several section calls in a
 * fixed order.
 */
#include "devices/DeviceAccess.h"

#include "net/TextCopy.h"
#include "devices/DevLinkProtocol.h"
#include "devices/SettlePause.h"

#include <cerrno>
#include <iterator>

namespace {

// Library size codes above 99 that have a list index; an entry's position here plus
// kFirstHighResolutionIndex is that index.
constexpr int kHighResolutionCodes[] = {256, 512, 768, 1024, 1040, 1056};
constexpr int kFirstHighResolutionIndex = 14;
constexpr int kLastPlainResolutionCode = 99;

// A text field of a login record, which may lack its terminator.
QString FieldText(const char* field, std::size_t size)
{
    return QString::fromUtf8(field, static_cast<qsizetype>(BoundedLength(field, size)));
}

} // namespace

DeviceAccess& DeviceAccess::Instance()
{
    static DeviceAccess access;
    return access;
}

// Only the client-library protocol is built here; m_onvif stays empty until SetOnvifProtocol.
DeviceAccess::DeviceAccess() : m_devLink(std::make_unique<DevLinkProtocol>())
{
}

DeviceProtocol& DeviceAccess::ProtocolOf(int sessionId)
{
    // With no ONVIF protocol set, even a high id falls back to the client library.
    if (sessionId >= kOnvifSessionBase && m_onvif)
        return *m_onvif;
    return *m_devLink;
}

void DeviceAccess::SetOnvifProtocol(std::unique_ptr<DeviceProtocol> protocol)
{
    m_onvif = std::move(protocol);
}

// ---- Libraries --------------------------------------------------------------

int DeviceAccess::Start(const QString& libraryFolder, DeviceSinks sinks)
{
    // ONVIF gets a copy of the sinks before they are moved into the client library's Start, so
    // this order matters; the ONVIF result is dropped and only the client library's is returned.
    if (m_onvif)
        m_onvif->Start(libraryFolder, sinks);
    return m_devLink->Start(libraryFolder, std::move(sinks));
}

void DeviceAccess::Listen(DeviceSinks sinks)
{
    if (m_onvif)
        m_onvif->Listen(sinks);
    m_devLink->Listen(std::move(sinks));
}

// Reflects only the client library; the ONVIF protocol is not asked.
bool DeviceAccess::Started() const
{
    return m_devLink->Started();
}

void DeviceAccess::Stop()
{
    if (m_onvif)
        m_onvif->Stop();
    m_devLink->Stop();
}

// ---- Sessions ---------------------------------------------------------------

int DeviceAccess::PrepareLogons()
{
    return m_devLink->PrepareLogons();
}

int DeviceAccess::Logon(const DeviceTarget& target)
{
    // Checked before any protocol is chosen, so an oversized credential is refused the same way
    // for both protocols.
    if (!DeviceCredential{target.userName, target.password}.Fits()) {
        errno = EMSGSIZE;
        return -1;
    }
    DeviceProtocol* protocol = m_devLink.get();
    if (target.protocol == ProtocolKind::Onvif) {
        if (!m_onvif) {
            errno = ENOSYS;
            // ONVIF was asked for but no ONVIF protocol is set: kNotSupported with ENOSYS, and no
            // session entry is made.
            return DeviceProtocol::kNotSupported;
        }
        protocol = m_onvif.get();
    }
    const int sessionId = protocol->Logon(target);
    if (sessionId >= 0) {
        std::lock_guard lock(m_mutex);
        // A fresh entry replaces any details left under a reused id, so Features gives defaults
        // until DetectCapabilities runs.
        m_sessions[sessionId] = SessionDetails{};
    }
    return sessionId;
}

int DeviceAccess::LogonDevice(const DeviceLogonRecord& record, const DeviceCredential& credential)
{
    // FieldText bounds the read by the field's size, since the record's address may fill the field
    // without a terminator.
    return Logon({FieldText(record.ip, sizeof record.ip), record.port, credential.userName, credential.password});
}

int DeviceAccess::LogoffDevice(int sessionId)
{
    {
        // The entry goes before the logoff is sent, and the lock is released first so the protocol
        // call runs unlocked.
        std::lock_guard lock(m_mutex);
        m_sessions.erase(sessionId);
    }
    return ProtocolOf(sessionId).Logoff(sessionId);
}

int DeviceAccess::LogonStatus(int sessionId)
{
    return ProtocolOf(sessionId).LogonStatus(sessionId);
}

int DeviceAccess::DetectCapabilities(int sessionId)
{
    if (sessionId < 0)
        return -1;
    // Detection runs without the lock; only storing its result takes the lock, and it overwrites
    // whatever the session held.
    const SessionDetails details = ProtocolOf(sessionId).Detect(sessionId);
    std::lock_guard lock(m_mutex);
    m_sessions[sessionId] = details;
    return 1;
}

bool DeviceAccess::AnswersAs(int sessionId, const QString& listedMac)
{
    // Makes dash and colon forms compare equal: " aa-bb-cc-dd-ee-ff " becomes "AA:BB:CC:DD:EE:FF".
    const auto normalised = [](const QString& mac) { return mac.trimmed().toUpper().replace(u'-', u':'); };
    // Checked before the device is asked, so an unlisted MAC costs no query.
    if (listedMac.trimmed().isEmpty())
        return true;
    const std::optional<QString> reported = ProtocolOf(sessionId).ReadMac(sessionId);
    if (!reported || reported->trimmed().isEmpty())
        return true;
    return normalised(*reported) == normalised(listedMac);
}

SessionFeatures DeviceAccess::Features(int sessionId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(sessionId);
    // An id never logged on, or already logged off, gives default features.
    return found == m_sessions.end() ? SessionFeatures{} : found->second.features;
}

int DeviceAccess::ProductType(int sessionId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(sessionId);
    return found == m_sessions.end() ? -1 : found->second.productType;
}

int DeviceAccess::FunctionList(int sessionId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(sessionId);
    return found == m_sessions.end() ? 0 : found->second.functionList;
}

void DeviceAccess::SetPauseFunctionForTest(std::function<void(int)> pause)
{
    // Forwards to the SettlePause module, which ApplyChannelSection's pauses go through.
    SetSettlePauseForTest(std::move(pause));
}

// ---- Settings, identity and video -------------------------------------------

DeviceIdentity DeviceAccess::ReadIdentity(int sessionId)
{
    return ProtocolOf(sessionId).ReadIdentity(sessionId);
}

int DeviceAccess::ChannelCount(int sessionId)
{
    return ProtocolOf(sessionId).ChannelCount(sessionId);
}

DeviceResult DeviceAccess::ReadSettings(int sessionId, SettingsSection section, int channel, Settings& out)
{
    return ProtocolOf(sessionId).ReadSettings(sessionId, section, channel, out);
}

DeviceResult DeviceAccess::ApplySettings(int sessionId, SettingsSection section, int channel,
                                         const std::vector<SettingChange>& changes)
{
    return ProtocolOf(sessionId).ApplySettings(sessionId, section, channel, changes);
}

int DeviceAccess::OpenVideo(int sessionId, int channel, int stream, VideoSink sink)
{
    return ProtocolOf(sessionId).OpenVideo(sessionId, channel, stream, sink);
}

int DeviceAccess::ResizeVideo(int sessionId, int video, int width, int height)
{
    // The session id only picks the protocol; the protocol itself is given just the video id.
    return ProtocolOf(sessionId).ResizeVideo(video, width, height);
}

int DeviceAccess::ShowBitrate(int sessionId, int video, bool show)
{
    return ProtocolOf(sessionId).ShowBitrate(video, show);
}

int DeviceAccess::CloseVideo(int sessionId, int video)
{
    return ProtocolOf(sessionId).CloseVideo(video);
}

void DeviceAccess::ResetForTest()
{
    std::lock_guard lock(m_mutex);
    m_sessions.clear();
}

// ---- Parameter operations ---------------------------------------------------

int DeviceAccess::ApplyCommonSection(int sessionId, const tComParam& section)
{
    return ProtocolOf(sessionId).ApplyCommonSection(sessionId, section);
}

int DeviceAccess::ApplyCameraSection(int sessionId, int channel, const tProParam& section)
{
    return ProtocolOf(sessionId).ApplyCameraSection(sessionId, channel, section);
}

int DeviceAccess::SetCameraImageParam(const QString& deviceName, int sessionId, int channel, int type, int enable,
                                      int param1, int param2, int param3, int param4)
{
    return ProtocolOf(sessionId).SetCameraImageParam(deviceName, sessionId, channel, type, enable, param1, param2,
                                                     param3, param4);
}

int DeviceAccess::ApplyChannelSection(int sessionId, int channel, const tChannelParam& section)
{
    // Record, then OSD, then all kStreamCount streams, each group followed by a kWritePauseMs
    // settle pause. The sections' own results are ignored, so the result is 1 whatever they did.
    ApplyRecordSection(sessionId, channel, section.tRecordParam);
    SettlePause(kWritePauseMs);
    ApplyOsdSection(sessionId, channel, section.tOSDParam);
    SettlePause(kWritePauseMs);
    for (int stream = 0; stream < kStreamCount; ++stream)
        ApplyStream(sessionId, channel, stream, section.tVideoParam);
    SettlePause(kWritePauseMs);
    return 1;
}

int DeviceAccess::ApplyRecordSection(int sessionId, int channel, const tRecordParam& section)
{
    return ProtocolOf(sessionId).ApplyRecordSection(sessionId, channel, section);
}

int DeviceAccess::ApplyScheduleDay(int sessionId, int channel, int day, const tRecordParam& section)
{
    return ProtocolOf(sessionId).ApplyScheduleDay(sessionId, channel, day, section);
}

int DeviceAccess::ApplyOsdSection(int sessionId, int channel, const tOSDParam& section)
{
    return ProtocolOf(sessionId).ApplyOsdSection(sessionId, channel, section);
}

int DeviceAccess::ApplyStream(int sessionId, int channel, int stream, const tVideoParam& section)
{
    return ProtocolOf(sessionId).ApplyStream(sessionId, channel, stream, section);
}

int DeviceAccess::ReadChannelSection(int sessionId, int channel, tChannelParam& section)
{
    // Reads run in a different order from the writes and without pauses. Each stream is read into
    // the same tVideoParam, and the result is 1 regardless of the reads.
    ReadOsdSection(sessionId, channel, section.tOSDParam);
    for (int stream = 0; stream < kStreamCount; ++stream)
        ReadStream(sessionId, channel, stream, section.tVideoParam);
    ReadRecordSection(sessionId, channel, section.tRecordParam);
    return 1;
}

int DeviceAccess::ReadOsdSection(int sessionId, int channel, tOSDParam& section)
{
    return ProtocolOf(sessionId).ReadOsdSection(sessionId, channel, section);
}

int DeviceAccess::ReadStream(int sessionId, int channel, int stream, tVideoParam& section)
{
    return ProtocolOf(sessionId).ReadStream(sessionId, channel, stream, section);
}

int DeviceAccess::ReadRecordSection(int sessionId, int channel, tRecordParam& section)
{
    // The recorder feature comes from the stored details, so before DetectCapabilities it is the
    // SessionFeatures default.
    return ProtocolOf(sessionId).ReadRecordSection(sessionId, channel, section, Features(sessionId).recorder);
}

int DeviceAccess::ReadScheduleDay(int sessionId, int channel, int day, tRecordParam& section)
{
    return ProtocolOf(sessionId).ReadScheduleDay(sessionId, channel, day, section);
}

std::vector<int> DeviceAccess::ReadResolutionCodes(int sessionId, int channel, int stream)
{
    return ProtocolOf(sessionId).ReadResolutionCodes(sessionId, channel, stream);
}

std::optional<QString> DeviceAccess::ReadChannelName(int sessionId, int channel)
{
    return ProtocolOf(sessionId).ReadChannelName(sessionId, channel);
}

// ---- Device -----------------------------------------------------------------

int DeviceAccess::Reboot(int sessionId)
{
    return ProtocolOf(sessionId).Reboot(sessionId);
}

int DeviceAccess::StartUpgrade(int sessionId, const QString& path, int type, DeviceProtocol::UpgradeDone done)
{
    return ProtocolOf(sessionId).StartUpgrade(sessionId, path, type, done);
}

int DeviceAccess::UpgradePercent(int sessionId)
{
    return ProtocolOf(sessionId).UpgradePercent(sessionId);
}

UpgradeReport DeviceAccess::LastUpgrade(int sessionId)
{
    return ProtocolOf(sessionId).LastUpgrade(sessionId);
}

// ---- Resolutions ------------------------------------------------------------

int DeviceAccess::ResolutionCodeToIndex(int code)
{
    // Worked cases: -5 gives 0, 42 gives 42, 1040 is entry 4 and gives 14 + 4 = 18, and 150 gives
    // 0. Code 0 and an unknown code both give 0.
    if (code < 0)
        return 0;
    if (code <= kLastPlainResolutionCode)
        return code;
    for (int i = 0; i < static_cast<int>(std::size(kHighResolutionCodes)); ++i) {
        if (kHighResolutionCodes[i] == code)
            return kFirstHighResolutionIndex + i;
    }
    return 0;
}
