/*
 * Implements DeviceProtocol for ONVIF cameras by driving one OnvifDevice client per session. Logon
 * registers a Session, connects on a thread of its own and reports the outcome as a logon notice
 * through the sinks. Later calls look the session up under m_mutex, need the logged-in state and
 * then serialise on the session's deviceMutex. The template-record entries answer not supported,
 * while identity, settings, live video, reboot and firmware upgrade go through the ONVIF client.
 * Sessions are held by shared_ptr, so a call in progress keeps its session after Logoff; busy
 * sessions wait in m_retired until Logon or Stop destroys them.
 */
#include "devices/OnvifProtocol.h"

#include "common/OperationLog.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifSettingsMap.h"
#include "devices/SettingsCheck.h"
#include "onvif/OnvifDevice.h"
#include "onvif/OnvifFirmware.h"
#include "onvif/OnvifLiveVideo.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// Default connect and request timeouts; SetTimeouts replaces them for later logons and upgrades.
constexpr long kConnectMs = 5000;
constexpr long kRequestMs = 15000;
// How long an upgrade waits for the camera to come back after its restart, unless SetRestartGrace
// sets another value.
constexpr int kRestartGraceMs = 120000;
constexpr const char* kStandardServicePath = "/onvif/device_service";
constexpr int kFullPercent = 100;
// Each 256 bytes of image add one millisecond to the upload's request timeout; an image of 8388608
// bytes adds 32768 ms.
constexpr std::size_t kSlowestUploadBytesPerMs = 256; // 256 kB/s

std::string DeviceUrl(const DeviceTarget& target)
{
    std::string url = "http://" + target.address.toStdString();
    if (target.port > 0)
        url += ":" + std::to_string(target.port);
    return url + (target.servicePath.isEmpty() ? std::string(kStandardServicePath) : target.servicePath.toStdString());
}

// Maps the client's error kinds onto DeviceOutcome: a timeout counts as unreachable, a wrong login
// as LoginRefused, and each one carries the client's own wording.
DeviceResult ResultOf(const OnvifStatus& status)
{
    switch (status.error) {
    case OnvifError::None:
        return {};
    case OnvifError::WrongLogin:
        return {DeviceOutcome::LoginRefused, QString::fromStdString(status.Words())};
    case OnvifError::Unreachable:
    case OnvifError::TimedOut:
        return {DeviceOutcome::Unreachable, QString::fromStdString(status.Words())};
    case OnvifError::NotSupported:
        return {DeviceOutcome::NotSupported, QString::fromStdString(status.Words())};
    case OnvifError::Refused:
        // The device's own words when it gave them.
        return {DeviceOutcome::Refused, QString::fromStdString(status.reason.empty() ? status.Words() : status.reason)};
    case OnvifError::NotUnderstood:
        break;
    }
    // Reached for NotUnderstood and for any error value the switch does not list.
    return {DeviceOutcome::Refused, QString::fromStdString(status.Words())};
}

// Sets errno to ENOSYS, as DeviceProtocol asks of every operation a protocol cannot do.
int NotSupported()
{
    errno = ENOSYS;
    return DeviceProtocol::kNotSupported;
}

// A failed call answers -1, and errno tells the cause apart (EINVAL, EIO, EBUSY, EACCES).
int Failed(int error)
{
    errno = error;
    return -1;
}

} // namespace

// One logon: its client, the profiles read at logon (one per channel), the logon and upgrade
// threads and their running flags. Callers read the atomics while those threads write them;
// deviceMutex serialises every use of device and profiles.
struct OnvifProtocol::Session {
    int id = -1;
    QString address;
    std::string url, user;
    SecretText password;
    std::unique_ptr<OnvifDevice> device;
    std::mutex deviceMutex; // the device object serves one thread at a time
    std::vector<OnvifProfile> profiles;
    std::atomic<int> state{DeviceEvents::kLoggingIn};
    std::atomic<bool> closed{false};
    std::thread logon;
    std::thread upgrade;
    std::vector<std::thread> endedUpgrades; // threads of earlier upgrades, ending or ended
    std::atomic<bool> logonRunning{false};
    std::atomic<bool> upgradeRunning{false};
    std::atomic<int> upgradePercent{-1};
    std::mutex reportMutex;
    UpgradeReport lastUpgrade;

    // Gathers the logon and upgrade threads with the earlier ones and joins each joinable one, so
    // letting go of the last shared_ptr waits for the session's threads.
    ~Session()
    {
        endedUpgrades.push_back(std::move(logon));
        endedUpgrades.push_back(std::move(upgrade));
        for (std::thread& thread : endedUpgrades) {
            if (!thread.joinable())
                continue;
            // The last owner may let go on the session's own thread (a
            // completion callback that logs off): it cannot wait for itself.
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
    // Logoff and JoinFinished use this to decide whether destroying the session now would have to
    // wait for a thread.
    bool Busy() const { return logonRunning || upgradeRunning; }
    // Channels index the profiles from 0; a channel outside 0 to size-1 gives null.
    const OnvifProfile* Profile(int channel) const
    {
        if (channel < 0 || channel >= static_cast<int>(profiles.size()))
            return nullptr;
        return &profiles[static_cast<std::size_t>(channel)];
    }
};

// One live stream, tagged with its session so that CloseVideosOf can find it.
struct OnvifProtocol::Video {
    int session = -1;
    std::unique_ptr<OnvifLiveVideo> live;
};

// Session ids count up from kOnvifSessionBase and are never reused within one protocol object.
OnvifProtocol::OnvifProtocol()
    : m_connectMs(kConnectMs), m_requestMs(kRequestMs), m_restartGraceMs(kRestartGraceMs),
      m_nextSession(DeviceAccess::kOnvifSessionBase)
{
}

OnvifProtocol::~OnvifProtocol()
{
    Stop();
}

// Only clients built afterwards are affected: Logon and each upgrade read these under m_mutex when
// they build their client.
void OnvifProtocol::SetTimeouts(long connectMs, long requestMs)
{
    std::lock_guard lock(m_mutex);
    m_connectMs = connectMs;
    m_requestMs = requestMs;
}

void OnvifProtocol::SetRestartGrace(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_restartGraceMs = milliseconds;
}

// ---- Start and stop -----------------------------------------------------------

int OnvifProtocol::Start(const QString& /*libraryFolder*/, DeviceSinks sinks)
{
    // No library to load: starting only keeps the sinks and marks the protocol started.
    std::lock_guard lock(m_mutex);
    m_sinks = std::move(sinks);
    m_started = true;
    return 0;
}

void OnvifProtocol::Listen(DeviceSinks sinks)
{
    std::lock_guard lock(m_mutex);
    m_sinks = std::move(sinks);
}

bool OnvifProtocol::Started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

void OnvifProtocol::Stop()
{
    // Videos and sessions are taken out under the lock and destroyed after it. Joining a logon
    // thread while holding m_mutex would deadlock, because that thread's Report takes m_mutex.
    std::map<int, std::shared_ptr<Video>> videos;
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(m_mutex);
        videos.swap(m_videos);
        sessions.swap(m_retired);
        for (auto& [id, session] : m_sessions) {
            // Closed sessions do not report; a logon that ends after Stop stays silent.
            session->closed = true;
            sessions.push_back(session);
        }
        m_sessions.clear();
        m_started = false;
    }
    videos.clear();   // each stops its stream
    sessions.clear(); // each joins its threads
}

// ---- Sessions -----------------------------------------------------------------

int OnvifProtocol::PrepareLogons()
{
    // ONVIF needs no preparation; this always succeeds.
    return 0;
}

// Returns a shared_ptr copy, so the session outlives a concurrent Logoff while the caller still
// uses it.
std::shared_ptr<OnvifProtocol::Session> OnvifProtocol::Find(int session) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(session);
    return found == m_sessions.end() ? nullptr : found->second;
}

// A session whose logon is still running or has failed is treated like an unknown one.
std::shared_ptr<OnvifProtocol::Session> OnvifProtocol::LoggedIn(int session) const
{
    std::shared_ptr<Session> found = Find(session);
    if (found && found->state == DeviceEvents::kLoggedIn)
        return found;
    return nullptr;
}

// Moves retired sessions whose threads have finished into the caller's vector; their destruction,
// which joins, comes after the lock is released.
void OnvifProtocol::JoinFinished(std::vector<std::shared_ptr<Session>>& retired)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->Busy()) {
            ++it;
            continue;
        }
        retired.push_back(*it);
        it = m_retired.erase(it);
    }
}

int OnvifProtocol::Logon(const DeviceTarget& target)
{
    std::vector<std::shared_ptr<Session>> finished;
    JoinFinished(finished); // joined when `finished` goes, outside the lock
    auto session = std::make_shared<Session>();
    session->address = target.address;
    session->url = DeviceUrl(target);
    session->user = target.userName.toStdString();
    session->password = target.password;
    // The client is built outside m_mutex; only its timeouts and the session id need the lock.
    session->device = std::make_unique<OnvifDevice>(session->url, session->user, std::string(session->password.Utf8()));
    {
        std::lock_guard lock(m_mutex);
        session->device->SetTimeouts(m_connectMs, m_requestMs);
        session->id = m_nextSession++;
        m_sessions[session->id] = session;
    }
    // Set before the thread starts; RunLogon clears it as its very last step.
    session->logonRunning = true;
    // The thread gets a raw pointer: the session's destructor joins this thread. Stop, run by the
    // protocol's destructor, destroys every session, so `this` outlives the thread too.
    session->logon = std::thread([this, raw = session.get()] { RunLogon(*raw); });
    return session->id;
}

// Connects and reads the profiles under deviceMutex, maps the error onto a session state and a
// refusal reason, stores the state, then reports it unless the session was closed.
void OnvifProtocol::RunLogon(Session& session)
{
    int state = DeviceEvents::kLoggedIn;
    int why = DeviceEvents::kRefusedOther;
    {
        std::lock_guard lock(session.deviceMutex);
        OnvifStatus status = session.device->Connect();
        if (status.Ok()) {
            status = session.device->GetProfiles(&session.profiles);
            // A camera without profile support still logs on, with no profiles and so zero
            // channels.
            if (status.error == OnvifError::NotSupported)
                status = {};
        }
        switch (status.error) {
        case OnvifError::None:
            break;
        case OnvifError::WrongLogin:
            state = DeviceEvents::kLoginFailed;
            why = DeviceEvents::kRefusedCredentials;
            break;
        case OnvifError::TimedOut:
            state = DeviceEvents::kLoginTimeout;
            break;
        case OnvifError::Unreachable:
            state = DeviceEvents::kOffline;
            break;
        default:
            state = DeviceEvents::kLoginFailed;
            break;
        }
        if (!status.Ok())
            WriteLogEntry(kLogFail, session.address, QString::fromStdString(status.Words()), 0);
    }
    // Stored before the notice, so a LogonStatus call from the notice handler already sees the
    // outcome.
    session.state = state;
    if (!session.closed)
        Report(session.id, state, why);
    // Cleared after the report, so JoinFinished does not take a session whose notice is still
    // being delivered.
    session.logonRunning = false;
}

// Copies the sinks under m_mutex and calls them outside it, so a handler may call back into the
// protocol.
void OnvifProtocol::Report(int session, int state, int param)
{
    DeviceSinks sinks;
    {
        std::lock_guard lock(m_mutex);
        sinks = m_sinks;
    }
    if (sinks.notice)
        sinks.notice(DeviceEvents::Notice{session, DeviceEvents::kNoticeLogonState, state, param});
}

int OnvifProtocol::Logoff(int session)
{
    // Videos go first, even for an unknown session id, which then gets EINVAL.
    CloseVideosOf(session);
    std::shared_ptr<Session> gone;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_sessions.find(session);
        if (found == m_sessions.end())
            return Failed(EINVAL);
        gone = found->second;
        m_sessions.erase(found);
        gone->closed = true;
        // Its threads may still run: joined later, never on the caller's thread.
        if (gone->Busy()) {
            m_retired.push_back(gone);
            // A session that is not busy is destroyed when gone leaves scope, after the lock is
            // released.
            gone.reset();
        }
    }
    return 0;
}

int OnvifProtocol::LogonStatus(int session)
{
    const std::shared_ptr<Session> found = Find(session);
    return found ? found->state.load() : Failed(EINVAL);
}

// Every ONVIF session gets the same features: one stream per channel, no recorder, disks or record
// switches. Only the image settings depend on the camera. An unknown or not logged-in session
// still gets these answers, with cameraImage false.
SessionDetails OnvifProtocol::Detect(int session)
{
    SessionDetails details;
    SessionFeatures& features = details.features;
    features.subStream = false;
    features.thirdStream = false;
    features.recorder = false;
    features.digitalChannels = false;
    features.recordSwitches = false;
    features.diskFormat = false;
    features.video = true;
    features.reboot = true;
    features.upgrade = true;
    const std::shared_ptr<Session> found = LoggedIn(session);
    // Locked only when a session was found; an empty unique_lock holds no mutex.
    std::unique_lock lock = found ? std::unique_lock(found->deviceMutex) : std::unique_lock<std::mutex>();
    features.cameraImage = found && found->device->HasImaging();
    return details;
}

std::optional<QString> OnvifProtocol::ReadMac(int session)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return std::nullopt;
    std::lock_guard lock(found->deviceMutex);
    std::vector<OnvifNetworkInterface> interfaces;
    // The MAC of the first interface the camera lists; a failed query or an empty list gives
    // nothing.
    if (!found->device->GetNetworkInterfaces(&interfaces).Ok() || interfaces.empty())
        return std::nullopt;
    return QString::fromStdString(interfaces.front().hwAddress);
}

// ---- Template records: not an ONVIF camera's ------------------------------------

int OnvifProtocol::ApplyCommonSection(int, const tComParam&)
{
    // Template records belong to the other protocol; each of these entries answers not supported
    // with ENOSYS.
    return NotSupported();
}

int OnvifProtocol::ApplyCameraSection(int, int, const tProParam&)
{
    return NotSupported();
}

int OnvifProtocol::SetCameraImageParam(const QString&, int, int, int, int, int, int, int, int)
{
    return NotSupported();
}

int OnvifProtocol::ApplyRecordSection(int, int, const tRecordParam&)
{
    return NotSupported();
}

int OnvifProtocol::ApplyScheduleDay(int, int, int, const tRecordParam&)
{
    return NotSupported();
}

int OnvifProtocol::ApplyOsdSection(int, int, const tOSDParam&)
{
    return NotSupported();
}

int OnvifProtocol::ApplyStream(int, int, int, const tVideoParam&)
{
    return NotSupported();
}

int OnvifProtocol::ReadOsdSection(int, int, tOSDParam&)
{
    return NotSupported();
}

int OnvifProtocol::ReadStream(int, int, int, tVideoParam&)
{
    return NotSupported();
}

int OnvifProtocol::ReadRecordSection(int, int, tRecordParam&, bool)
{
    return NotSupported();
}

int OnvifProtocol::ReadScheduleDay(int, int, int, tRecordParam&)
{
    return NotSupported();
}

std::vector<int> OnvifProtocol::ReadResolutionCodes(int, int, int)
{
    // No size codes: this protocol does not tell them.
    return {};
}

std::optional<QString> OnvifProtocol::ReadChannelName(int session, int channel)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return std::nullopt;
    std::lock_guard lock(found->deviceMutex);
    // The profile's name is the channel name; an unknown channel gives nothing.
    const OnvifProfile* profile = found->Profile(channel);
    if (!profile)
        return std::nullopt;
    return QString::fromStdString(profile->name);
}

// ---- Identity and settings ------------------------------------------------------

DeviceIdentity OnvifProtocol::ReadIdentity(int session)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return {};
    DeviceIdentity identity;
    {
        std::lock_guard lock(found->deviceMutex);
        // Starts from what the client kept at connect; the query below refreshes it.
        OnvifDeviceInformation information = found->device->Information();
        found->device->GetDeviceInformation(&information); // the firmware may have changed since the logon
        identity.manufacturer = QString::fromStdString(information.manufacturer);
        identity.model = QString::fromStdString(information.model);
        identity.firmware = QString::fromStdString(information.firmwareVersion);
        identity.serial = QString::fromStdString(information.serialNumber);
        identity.hardware = QString::fromStdString(information.hardwareId);
    }
    // ReadMac takes deviceMutex itself, so it runs after the block above has released it;
    // std::mutex cannot be locked twice by one thread.
    identity.mac = ReadMac(session).value_or(QString());
    identity.address = found->address;
    identity.protocol = QStringLiteral("onvif");
    return identity;
}

int OnvifProtocol::ChannelCount(int session)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return 0;
    std::lock_guard lock(found->deviceMutex);
    // One channel per profile read at logon.
    return static_cast<int>(found->profiles.size());
}

DeviceResult OnvifProtocol::ReadSettings(int session, SettingsSection section, int channel, Settings& out)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    // A session that is not logged in counts as unreachable.
    if (!found)
        return {DeviceOutcome::Unreachable, QStringLiteral("not logged in")};
    std::lock_guard lock(found->deviceMutex);
    return ResultOf(OnvifSettingsMap(*found->device, found->Profile(channel)).Read(section, out));
}

DeviceResult OnvifProtocol::ApplySettings(int session, SettingsSection section, int channel,
                                          const std::vector<SettingChange>& changes)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return {DeviceOutcome::Unreachable, QStringLiteral("not logged in")};
    // The form of each change is checked before the device is asked anything.
    DeviceResult result = OnvifSettingsMap::CheckForms(changes);
    if (result.Ok()) {
        std::lock_guard lock(found->deviceMutex);
        OnvifSettingsMap map(*found->device, found->Profile(channel));
        // The ranges of the codec the changes ask for, so that a codec and
        // one of its own resolutions can change together.
        QString codec;
        for (const SettingChange& change : changes) {
            if (section == SettingsSection::Encoder && change.key == QLatin1String("codec"))
                codec = change.value;
        }
        Settings known;
        // Reads the current settings with their ranges, for the requested codec when one is given,
        // to check the changes against.
        result = ResultOf(map.Read(section, known, codec));
        // Keys the device accepts but does not report are added, so that changes to them pass the
        // check.
        const Settings writeOnly = OnvifSettingsMap::WriteOnly(section);
        known.insert(known.end(), writeOnly.begin(), writeOnly.end());
        if (result.Ok())
            result = SettingsCheck::Check(known, changes);
        if (result.Ok())
            result = ResultOf(map.Write(section, changes));
    }
    // Each failure, form and range errors included, is logged under the camera's address.
    if (!result.Ok())
        WriteLogEntry(kLogFail, found->address, result.reason, 0);
    return result;
}

// ---- Video ----------------------------------------------------------------------

int OnvifProtocol::OpenVideo(int session, int channel, int stream, VideoSink sink)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found || !sink.present)
        return Failed(EINVAL);
    if (stream != 0)
        return NotSupported(); // a profile is one stream; the camera's other streams are channels of their own
    std::string uri;
    {
        std::lock_guard lock(found->deviceMutex);
        const OnvifProfile* profile = found->Profile(channel);
        if (!profile)
            return Failed(EINVAL);
        if (!found->device->GetStreamUri(profile->token, &uri).Ok())
            return Failed(EIO);
    }
    auto video = std::make_shared<Video>();
    video->session = session;
    // The stream has a client of its own with the session's credentials, built outside
    // deviceMutex.
    video->live = std::make_unique<OnvifLiveVideo>(uri, found->user, std::string(found->password.Utf8()),
                                                   OnvifLiveVideo::Options{});
    // A stream that fails to start is dropped and gets no id.
    if (!video->live->Start(DevLinkVideoWindow{sink.context, sink.present}))
        return Failed(EACCES);
    std::lock_guard lock(m_mutex);
    // Video ids count up across all sessions.
    const int id = m_nextVideo++;
    m_videos[id] = std::move(video);
    return id;
}

int OnvifProtocol::ResizeVideo(int video, int width, int height)
{
    std::shared_ptr<Video> found;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_videos.find(video);
        if (it == m_videos.end())
            return Failed(EINVAL);
        found = it->second;
    }
    // Runs outside m_mutex on the shared copy, so a concurrent CloseVideo cannot destroy the
    // stream during the call.
    found->live->SetPresentSize(width, height);
    return 0;
}

int OnvifProtocol::CloseVideo(int video)
{
    std::shared_ptr<Video> gone;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_videos.find(video);
        if (it == m_videos.end())
            return Failed(EINVAL);
        gone = std::move(it->second);
        m_videos.erase(it);
    }
    gone.reset(); // stops the stream outside the lock
    return 0;
}

// Collects the session's videos under the lock; they stop when gone is destroyed at return, after
// the lock is released.
void OnvifProtocol::CloseVideosOf(int session)
{
    std::vector<std::shared_ptr<Video>> gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_videos.begin(); it != m_videos.end();) {
            if (it->second->session == session) {
                gone.push_back(std::move(it->second));
                it = m_videos.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// ---- Device -----------------------------------------------------------------------

int OnvifProtocol::Reboot(int session)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return Failed(EINVAL);
    // The reboot waits for any other call on this session that holds deviceMutex.
    std::lock_guard lock(found->deviceMutex);
    const OnvifStatus status = found->device->SystemReboot();
    if (!status.Ok()) {
        WriteLogEntry(kLogFail, found->address, QString::fromStdString(status.Words()), 0);
        return Failed(EIO);
    }
    return 0;
}

int OnvifProtocol::StartUpgrade(int session, const QString& path, int /*type*/, UpgradeDone done)
{
    const std::shared_ptr<Session> found = LoggedIn(session);
    if (!found)
        return Failed(EINVAL);
    // exchange sets the flag and reads its old value in one step, so of two concurrent starts only
    // one passes; the other gets EBUSY.
    if (found->upgradeRunning.exchange(true))
        return Failed(EBUSY);
    // The last upgrade's thread may still be handing over its result; it is
    // joined when the session goes, never waited for here.
    if (found->upgrade.joinable())
        found->endedUpgrades.push_back(std::move(found->upgrade));
    // From the start the percentage reads 0, not the -1 of a session that has never upgraded.
    found->upgradePercent = 0;
    // path and done are copied into the thread; the raw pointer stays valid because the session's
    // destructor joins this thread.
    found->upgrade = std::thread([this, raw = found.get(), path, done] { RunUpgrade(*raw, path, done); });
    return 0;
}

// Maps the image, uploads it with a client of its own and records the report under reportMutex. It
// then clears upgradeRunning and calls done last.
void OnvifProtocol::RunUpgrade(Session& session, QString path, UpgradeDone done)
{
    UpgradeReport report;
    QFile file(path);
    std::string newVersion;
    // Mapped, not read: a batch of cameras shares the one image in the page
    // cache instead of holding a copy each.
    const uchar* mapped = file.open(QIODevice::ReadOnly) && file.size() > 0 ? file.map(0, file.size()) : nullptr;
    // A missing, empty or unreadable file ends as BadValue without any contact with the camera.
    if (!mapped) {
        report.result = {DeviceOutcome::BadValue, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    } else {
        const std::string_view image(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(file.size()));
        // A device object of its own: the upload takes minutes, and the
        // session's other calls must not wait for it.
        OnvifDevice device(session.url, session.user, std::string(session.password.Utf8()));
        int graceMs = kRestartGraceMs;
        {
            std::lock_guard lock(m_mutex);
            // The client's request timeout covers the whole upload: it grows
            // with the image so that a camera on a slow link gets all of it.
            device.SetTimeouts(m_connectMs, m_requestMs + static_cast<long>(image.size() / kSlowestUploadBytesPerMs));
            graceMs = m_restartGraceMs;
        }
        OnvifStatus status = device.Connect();
        // Taken even when Connect failed; it is whatever the client holds then.
        report.oldVersion = QString::fromStdString(device.Information().firmwareVersion);
        if (status.Ok()) {
            OnvifFirmware firmware(device);
            firmware.SetRestartGrace(std::chrono::milliseconds(graceMs));
            status = firmware.Upgrade(
                image,
                [&session](OnvifFirmware::Stage stage, std::size_t sent, std::size_t total) {
                    // Upload progress is scaled to 0-100 with the multiplication first: 3 of 12 MB
                    // sent gives 3*100/12 = 25. Each stage other than Uploading and Starting shows
                    // 100.
                    if (stage == OnvifFirmware::Stage::Uploading && total > 0)
                        session.upgradePercent = static_cast<int>(sent * kFullPercent / total);
                    else if (stage != OnvifFirmware::Stage::Starting)
                        session.upgradePercent = kFullPercent;
                },
                &newVersion);
        }
        report.result = ResultOf(status);
        report.newVersion = QString::fromStdString(newVersion);
    }
    if (!report.result.Ok())
        WriteLogEntry(kLogFail, session.address, report.result.reason, 0);
    {
        std::lock_guard lock(session.reportMutex);
        session.lastUpgrade = report;
    }
    // The next upgrade may start as soon as the completion is reported.
    const bool tell = done && !session.closed;
    // done gets only 0 or -1; the full report, with reason and versions, stays for LastUpgrade.
    const int result = report.result.Ok() ? 0 : -1;
    session.upgradeRunning = false;
    if (tell)
        done(session.id, result);
}

int OnvifProtocol::UpgradePercent(int session)
{
    const std::shared_ptr<Session> found = Find(session);
    // Works for any known session, logged in or not; -1 until its first upgrade starts.
    return found ? found->upgradePercent.load() : Failed(EINVAL);
}

UpgradeReport OnvifProtocol::LastUpgrade(int session)
{
    // A session that never upgraded gives the default report, whose result is NotSupported.
    const std::shared_ptr<Session> found = Find(session);
    if (!found)
        return {};
    std::lock_guard lock(found->reportMutex);
    return found->lastUpgrade;
}
