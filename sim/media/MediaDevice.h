// The media side of one simulated device: the session requests of live
// video, firmware upgrade, disks and digital channels, the tickets they
// hand out, and the media connections that redeem them (a live stream, a
// firmware upload, a disk format's progress). A media connection ends with
// the session that asked for it, and all of them end when the device
// restarts or goes away.
#pragma once

#include "sim/media/DigitalChannels.h"
#include "sim/media/DiskModel.h"
#include "sim/media/FirmwareStore.h"
#include "sim/session/SessionExtension.h"
#include "sim/media/VideoSource.h"
#include "devlink/media/MediaMessages.h"
#include "devlink/media/MediaSocket.h"
#include "devlink/proto/SessionProtocol.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct MediaDeviceConfig {
    std::string videoKey; // video is encrypted with this key; empty: plain
    std::chrono::milliseconds restartSilence{3000};
    bool neverReturns = false;                 // after a restart the device stays away for good
    int dropUploadAtPercent = -1;              // an upload reaching this drops every connection of the device
    std::chrono::milliseconds formatStep{100}; // between two format progress reports
    // An upload that brings no byte for this long has stopped: reason 5.
    std::chrono::milliseconds uploadIdle{10000};
};

class MediaDevice : public SessionExtension {
public:
    using Status = SessionProtocol::Status;
    using Ms = std::chrono::milliseconds;
    static constexpr Ms kNever = Ms::max();

    // How the media side reaches the rest of the simulated device.
    struct Hooks {
        // The current video settings of a channel's stream; false: no such stream.
        std::function<bool(int channel, int stream, VideoSettings& settings)> videoSettings;
        // Closes every session connection of the device now (a pulled cable).
        std::function<void()> dropSessions;
        // The device restarts: sessions drop, it is silent for the time
        // given (kNever: it never comes back), then it answers again.
        std::function<void(Ms silence)> restart;
        // New firmware versions, to persist and to show in discovery answers.
        std::function<void(const FirmwareVersions& versions)> versionsChanged;
    };

    // What media requests of one session are tied to.
    struct SessionTag {};

    MediaDevice(uint16_t typeCode, FirmwareVersions versions, std::vector<SimDisk> disks,
                std::vector<DigitalChannel> channels, MediaDeviceConfig config, Hooks hooks);
    ~MediaDevice() override;
    MediaDevice(const MediaDevice&) = delete;
    MediaDevice& operator=(const MediaDevice&) = delete;

    FirmwareStore& Firmware() { return m_firmware; }
    DiskModel& Disks() { return m_disks; }
    DigitalChannels& Channels() { return m_channels; }
    MediaDeviceConfig Config() const;
    void SetConfig(const MediaDeviceConfig& config);
    // The port media connections go to (the device's client port).
    void SetClientPort(int port);
    int ClientPort() const;

    // SessionExtension: the session requests of the media ranges. A
    // session's context ends its media connections when it closes.
    bool Handles(uint16_t type) const override { return type >= 0x0400 && type < 0x0800; }
    std::unique_ptr<Context> OpenContext() override;
    std::optional<Status> Handle(Context& context, uint16_t type, const std::vector<uint8_t>& payload,
                                 std::vector<uint8_t>& body) override;
    // Ends the media connections of a session that is gone.
    void EndSession(const SessionTag* session);

    // Runs one media connection to its end, on the caller's thread.
    void Serve(MediaSocket socket);
    // Closes every media connection now.
    void DropAll();

private:
    struct Job {
        MediaProtocol::Purpose purpose = MediaProtocol::Purpose::Video;
        std::weak_ptr<SessionTag> session;
        int channel = 0;
        int stream = 0;
        int upgradeType = 0;
        uint64_t size = 0;
        int disk = 0;
    };
    struct Ticket {
        MediaTicketBytes bytes{};
        std::chrono::steady_clock::time_point expiry;
        Job job;
    };
    class Active;
    class SessionContext;

    Status IssueTicket(Job job, std::vector<uint8_t>& body);
    std::optional<Job> Redeem(const MediaAttach& attach);
    std::optional<Status> OpenVideo(const std::shared_ptr<SessionTag>& session, const std::vector<uint8_t>& payload,
                                    std::vector<uint8_t>& body);
    std::optional<Status> OpenUpgrade(const std::shared_ptr<SessionTag>& session, const std::vector<uint8_t>& payload,
                                      std::vector<uint8_t>& body);
    std::optional<Status> OpenFormat(const std::shared_ptr<SessionTag>& session, const std::vector<uint8_t>& payload,
                                     std::vector<uint8_t>& body);
    std::optional<Status> ChannelProperty(const std::vector<uint8_t>& payload, std::vector<uint8_t>& body);
    std::optional<Status> DigitalConfig(const std::vector<uint8_t>& payload, std::vector<uint8_t>& body);

    void ServeVideo(MediaSocket& socket, const Job& job);
    void ServeUpgrade(MediaSocket& socket, const Job& job);
    void ServeFormat(MediaSocket& socket, const Job& job);

    FirmwareStore m_firmware;
    DiskModel m_disks;
    DigitalChannels m_channels;
    Hooks m_hooks;

    mutable std::mutex m_mutex; // config, port, tickets, active connections
    MediaDeviceConfig m_config;
    int m_clientPort = 0;
    std::vector<Ticket> m_tickets;
    std::map<MediaSocket*, std::weak_ptr<SessionTag>> m_active;
};
