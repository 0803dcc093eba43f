#pragma once

#include "devices/DeviceProtocol.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class OnvifLiveVideo;

// The device protocol of ONVIF cameras, over the ONVIF client library
// (onvif/). A session is one OnvifDevice; its logon (clock, services,
// profiles) runs on a thread of its own and ends in a logon notice, as our
// own library reports one. Channels are the camera's media profiles.
// Settings use the shared keys (docs/device-settings.md) with the device's
// own ranges; the template record entries answer "not supported".
//
// Thread safety: any thread may call any entry at any time; calls on one
// session are served one after another (the device object is not shared
// between threads), calls on different sessions run in parallel. The
// password stays in the session (wiped when the last holder lets it go) and
// is never logged.
class OnvifProtocol : public DeviceProtocol {
public:
    OnvifProtocol();
    ~OnvifProtocol() override;

    // Connect and request timeouts of later logons, in milliseconds.
    void SetTimeouts(long connectMs, long requestMs);
    // How long an upgraded camera may take beyond the down time it announced
    // before the upgrade counts as failed.
    void SetRestartGrace(int milliseconds);

    int Start(const QString& libraryFolder, DeviceSinks sinks) override;
    void Listen(DeviceSinks sinks) override;
    void Stop() override;
    bool Started() const override;

    int PrepareLogons() override;
    int Logon(const DeviceTarget& target) override;
    int Logoff(int session) override;
    int LogonStatus(int session) override;
    SessionDetails Detect(int session) override;
    std::optional<QString> ReadMac(int session) override;

    int ApplyCommonSection(int session, const tComParam& section) override;
    int ApplyCameraSection(int session, int channel, const tProParam& section) override;
    int SetCameraImageParam(const QString& deviceName, int session, int channel, int type, int enable, int param1,
                            int param2, int param3, int param4) override;
    int ApplyRecordSection(int session, int channel, const tRecordParam& section) override;
    int ApplyScheduleDay(int session, int channel, int day, const tRecordParam& section) override;
    int ApplyOsdSection(int session, int channel, const tOSDParam& section) override;
    int ApplyStream(int session, int channel, int stream, const tVideoParam& section) override;
    int ReadOsdSection(int session, int channel, tOSDParam& section) override;
    int ReadStream(int session, int channel, int stream, tVideoParam& section) override;
    int ReadRecordSection(int session, int channel, tRecordParam& section, bool recorder) override;
    int ReadScheduleDay(int session, int channel, int day, tRecordParam& section) override;
    std::vector<int> ReadResolutionCodes(int session, int channel, int stream) override;
    std::optional<QString> ReadChannelName(int session, int channel) override;

    int Reboot(int session) override;
    // Uploads the image with StartFirmwareUpgrade, waits for the restart and
    // checks that the version changed; `done` gets 0 then, else -1 (the
    // reason in LastUpgrade). The type is ignored: a camera takes one image.
    int StartUpgrade(int session, const QString& path, int type, UpgradeDone done) override;
    int UpgradePercent(int session) override;

    DeviceIdentity ReadIdentity(int session) override;
    int ChannelCount(int session) override;
    DeviceResult ReadSettings(int session, SettingsSection section, int channel, Settings& out) override;
    DeviceResult ApplySettings(int session, SettingsSection section, int channel,
                               const std::vector<SettingChange>& changes) override;
    int OpenVideo(int session, int channel, int stream, VideoSink sink) override;
    int ResizeVideo(int video, int width, int height) override;
    int CloseVideo(int video) override;

    UpgradeReport LastUpgrade(int session) override;

private:
    struct Session;
    struct Video;

    std::shared_ptr<Session> Find(int session) const;
    std::shared_ptr<Session> LoggedIn(int session) const;
    void RunLogon(Session& session);
    void RunUpgrade(Session& session, QString path, UpgradeDone done);
    void Report(int session, int state, int param);
    void CloseVideosOf(int session);
    void JoinFinished(std::vector<std::shared_ptr<Session>>& retired);

    mutable std::mutex m_mutex;
    DeviceSinks m_sinks;
    bool m_started = false;
    long m_connectMs;
    long m_requestMs;
    int m_restartGraceMs;
    int m_nextSession;
    int m_nextVideo = 0;
    std::map<int, std::shared_ptr<Session>> m_sessions;
    // Logged off, but a logon or upgrade thread of theirs may still run.
    std::vector<std::shared_ptr<Session>> m_retired;
    std::map<int, std::shared_ptr<Video>> m_videos;
};
