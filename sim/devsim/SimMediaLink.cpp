/*
 * Connects one simulated device to the shared media server. The constructor parses the device's
 * media JSON against its session profile and retries with empty text when that fails. It builds
 * the MediaDevice with hooks that call back into this link, and attaches it to the session. Up and
 * Down add it to and remove it from the media server as the device's network comes and goes, and
 * the destructor removes it too.
 */
#include "sim/devsim/SimMediaLink.h"

#include "sim/media/MediaConfig.h"
#include "sim/media/MediaServer.h"
#include "sim/session/SessionServer.h"
#include "sim/devsim/SimFleet.h"
#include "sim/media/VideoSettingsReader.h"

#include <sys/socket.h>

#include <cstdio>

SimMediaLink::SimMediaLink(SimDevice& device, SimFleet& fleet, SessionDevice& session, SessionServer& sessions,
                           MediaServer& media)
    : m_device(device), m_fleet(fleet), m_session(session), m_sessions(sessions), m_media(media)
{
    const SessionProfile& profile = session.Settings().Profile();
    MediaConfig config;
    std::string error;
    // Disk support follows the profile's function list. On a parse error the message goes to
    // stderr and parsing runs again with empty media text; the result of that second parse is used
    // as it comes.
    if (!MediaConfig::Parse(device.Identity().media, profile.typeCode, profile.channels,
                            profile.functionList & SessionProfile::kFunctionDisks, config, &error)) {
        std::fprintf(stderr, "devsim: %s: media: %s; using the model's defaults\n", device.Identity().mac.c_str(),
                     error.c_str());
        MediaConfig::Parse({}, profile.typeCode, profile.channels,
                           profile.functionList & SessionProfile::kFunctionDisks, config, &error);
    }
    m_mediaDevice = std::make_shared<MediaDevice>(
        profile.typeCode, FirmwareVersions{device.KernelVersion(), device.OcxVersion()}, std::move(config.disks),
        std::move(config.channels), std::move(config.device), Hooks());
    session.SetExtension(m_mediaDevice);
}

SimMediaLink::~SimMediaLink()
{
    Down();
}

MediaDevice::Hooks SimMediaLink::Hooks()
{
    MediaDevice::Hooks hooks;
    hooks.videoSettings = [this](int channel, int stream, VideoSettings& settings) {
        return VideoSettingsReader::Read(m_session.Settings(), channel, stream, settings);
    };
    hooks.dropSessions = [this] { m_sessions.DropConnections(m_session); };
    // Called on a media connection's thread; the fleet acts on its loop.
    hooks.restart = [this](MediaDevice::Ms silence) {
        // The reboot is posted rather than run here, and it keeps the silence chosen by the media
        // side.
        m_fleet.Loop().Post([this, silence] { m_fleet.Reboot(m_device, silence); });
    };
    hooks.versionsChanged = [this](const FirmwareVersions& versions) {
        m_device.SetVersions(versions.kernel, versions.plugin);
    };
    return hooks;
}

void SimMediaLink::Up()
{
    const SimNetConfig net = m_device.Net();
    SimDevice& device = m_device;
    // The socket factory captures the device by reference, so each media socket comes from the
    // device's own CreateSocket. A failed AddDevice is only reported through perror, and the
    // device serves no media until the next Up.
    if (!m_media.AddDevice(m_mediaDevice, net.ip, net.clientPort,
                           [&device] { return device.CreateSocket(SOCK_STREAM); }))
        std::perror(("devsim: media service " + net.ip + ":" + std::to_string(net.clientPort)).c_str());
}

void SimMediaLink::Down()
{
    m_media.RemoveDevice(*m_mediaDevice);
}
