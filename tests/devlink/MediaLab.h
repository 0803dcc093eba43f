// Shared by the media end-to-end tests: simulated devices with their media
// side (sessions on their service ports, media connections on their client
// ports, all on loopback), a recorder of upgrade completions and the one
// fixture the tests start from.
#pragma once

#include "DevLinkLab.h"
#include "sim/media/MediaServer.h"
#include "VideoScreen.h"
#include "sim/media/VideoSettingsReader.h"

#include <atomic>
#include <list>
#include <thread>

namespace MediaLab {

using namespace DevLinkLab;

// Upgrade completions; the callback carries no user value.
class Completions {
public:
    static Completions& Instance()
    {
        static Completions completions;
        return completions;
    }
    static void Done(int logonId, int result)
    {
        Completions& self = Instance();
        std::lock_guard lock(self.m_mutex);
        self.m_results.emplace_back(logonId, result);
        self.m_cv.notify_all();
    }
    std::vector<int> For(int logonId)
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> out;
        for (const auto& [id, result] : m_results)
            if (id == logonId)
                out.push_back(result);
        return out;
    }
    bool WaitCount(int logonId, size_t count, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] {
            return static_cast<size_t>(std::count_if(m_results.begin(), m_results.end(),
                                                     [&](const auto& r) { return r.first == logonId; })) >= count;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<int, int>> m_results;
};

struct LabDevice {
    // Where to log in, kept here: the server writes the device's identity
    // again when it listens after a restart.
    std::string ip;
    int port = 0;
    std::shared_ptr<SessionDevice> session;
    std::shared_ptr<MediaDevice> media;
    std::atomic<int> restarts{0};
    std::atomic<bool> away{false};
};

// Devices on 127.0.0.100 and up, each with its session and media side.
class MediaFleet {
public:
    MediaFleet()
    {
        SessionServer::Options options;
        options.rebootDelay = 300ms;
        m_server = std::make_unique<SessionServer>(options);
        EXPECT_TRUE(m_server->Start());
        EXPECT_TRUE(m_media.Start());
    }
    ~MediaFleet()
    {
        m_closing = true;
        m_media.Stop(); // no restart begins after this
        for (std::thread& t : m_restarts)
            t.join();
        m_server->Stop();
    }

    LabDevice& Add(const char* model, MediaDeviceConfig config = {})
    {
        m_devices.push_back(std::make_unique<LabDevice>());
        LabDevice& d = *m_devices.back();
        SessionIdentity id;
        id.ip = "127.0.0." + std::to_string(100 + m_devices.size() % 150);
        id.servicePort = 0;
        id.mac = "02:00:00:00:01:01";
        const SessionProfile profile = *SessionProfile::Find(model);
        d.session = std::make_shared<SessionDevice>(id, profile, "Admin", kPassword);
        // Quick formats and restarts unless a test wants them slow.
        if (config.formatStep == MediaDeviceConfig{}.formatStep)
            config.formatStep = 5ms;
        if (config.restartSilence == MediaDeviceConfig{}.restartSilence)
            config.restartSilence = 300ms;
        d.media = std::make_shared<MediaDevice>(
            profile.typeCode, FirmwareVersions{"V1.0.0", "P1.0.0"},
            DiskModel::ForModel(profile.typeCode, profile.functionList & SessionProfile::kFunctionDisks),
            DigitalChannels::ForModel(profile.typeCode, profile.channels), config, Hooks(d));
        d.session->SetExtension(d.media);
        EXPECT_TRUE(m_server->AddDevice(d.session));
        EXPECT_TRUE(m_media.AddDevice(d.media, id.ip, 0));
        d.ip = id.ip;
        d.port = d.session->Identity().servicePort;
        return d;
    }
    SessionServer& Server() { return *m_server; }

private:
    MediaDevice::Hooks Hooks(LabDevice& d)
    {
        MediaDevice::Hooks hooks;
        hooks.videoSettings = [&d](int channel, int stream, VideoSettings& s) {
            return VideoSettingsReader::Read(d.session->Settings(), channel, stream, s);
        };
        hooks.dropSessions = [this, &d] { m_server->DropConnections(*d.session); };
        hooks.restart = [this, &d](MediaDevice::Ms silence) { Restart(d, silence); };
        return hooks;
    }
    // Away for the silence (for good with kNever), then back on the same ports.
    void Restart(LabDevice& d, MediaDevice::Ms silence)
    {
        ++d.restarts;
        d.away = true;
        m_server->SetFault(*d.session, SessionServer::Fault::Offline);
        const int port = d.media->ClientPort();
        m_media.RemoveDevice(*d.media);
        if (silence == MediaDevice::kNever)
            return;
        std::lock_guard lock(m_mutex);
        m_restarts.emplace_back([this, &d, silence, port] {
            std::this_thread::sleep_for(silence);
            if (m_closing)
                return;
            m_server->SetFault(*d.session, SessionServer::Fault::None);
            EXPECT_TRUE(m_media.AddDevice(d.media, d.ip, port));
            d.away = false;
        });
    }

    std::unique_ptr<SessionServer> m_server;
    MediaServer m_media;
    std::list<std::unique_ptr<LabDevice>> m_devices;
    std::mutex m_mutex;
    std::vector<std::thread> m_restarts;
    std::atomic<bool> m_closing{false};
};

inline DevLinkVideoClientInfo ClientInfo(int logonId, int channel, int stream = 0)
{
    DevLinkVideoClientInfo info{};
    info.logonId = logonId;
    info.channel = channel;
    info.mode = 1;
    info.bufferMs = 2000;
    info.bufferCount = 8;
    info.frameLimit = 20;
    info.autoReconnect = 1;
    info.stream = stream == 4 ? 254 : stream;
    info.streamFlags = stream == 4 ? 256 : 0;
    return info;
}

inline int Logon(const LabDevice& d)
{
    return DevLink().Logon("", d.ip.c_str(), "Admin", kPassword, "", d.port);
}

// Logs in and waits for "logged in"; -1 when that did not come.
inline int LogonTo(const LabDevice& d)
{
    const int id = Logon(d);
    if (id < 0 || !Recorder::Instance().WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s))
        return -1;
    return id;
}

// What every media end-to-end test starts from: the library loaded and a
// fleet of its own; its streams stopped and its logins ended afterwards.
class MediaE2E : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrary(); }
    void TearDown() override
    {
        for (int connection : connections)
            DevLink().StopRecv(connection);
        for (int id : logons)
            DevLink().Logoff(id);
    }
    // Logs in and keeps the login for TearDown.
    int Login(const LabDevice& device)
    {
        const int id = LogonTo(device);
        EXPECT_GE(id, 1);
        logons.push_back(id);
        return id;
    }
    // StartRecv and StartPlay as the camera page does; -1 when refused.
    int Play(int logonId, int channel, VideoScreen& screen, int stream = 0)
    {
        DevLinkVideoClientInfo info = ClientInfo(logonId, channel, stream);
        int connection = -1;
        if (DevLink().StartRecv(&connection, &info, 0) != 1)
            return -1;
        connections.push_back(connection);
        DevLinkVideoWindow window = screen.Window();
        EXPECT_EQ(DevLink().StartPlay(connection, &window, DevLinkRect{0, 0, 0, 0}, 0), 0);
        return connection;
    }
    // Windows outlive the streams that present into them (TearDown stops those).
    VideoScreen& NewScreen() { return screens.emplace_back(); }

    MediaFleet fleet;
    Recorder& recorder = Recorder::Instance();
    std::list<VideoScreen> screens;
    std::vector<int> logons;
    std::vector<int> connections;
};

} // namespace MediaLab
