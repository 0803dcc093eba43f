/*
 * Declares DevLinkProtocol, the DeviceProtocol built on the device client library. Callers log on
 * to get a session and pass that session to the read, apply, video, disk and upgrade operations.
 * Each operation also takes a channel, and some take a stream or day. The library reports events
 * and parameter changes through two static callbacks. Per-session addresses and per-video windows
 * sit in two maps beside a mutex.
 */
#pragma once

#include "DevLinkSDK.h"

#include "devices/DeviceProtocol.h"

#include <map>
#include <mutex>

// The device protocol of the device client library (libDevLinkSDK.so): each
// operation is a library call or a series of them. Sessions are the library's
// logon ids.
class DevLinkProtocol : public DeviceProtocol {
public:
    // A pause length in milliseconds (200). How it is applied is defined in the implementation.
    static constexpr int kWritePauseMs = 200;
    // A second, longer pause of 500 milliseconds, kept separate from kWritePauseMs.
    static constexpr int kClockAndGainPauseMs = 500;

    // Takes the folder that holds the library, and the sinks that later events are delivered to.
    int Start(const QString& libraryFolder, DeviceSinks sinks) override;
    void Listen(DeviceSinks sinks) override;
    void Stop() override;
    bool Started() const override;

    // Returns an int status, like most operations here.
    int PrepareLogons() override;
    // Returns the session that the other operations are keyed by.
    int Logon(const DeviceTarget& target) override;
    int Logoff(int session) override;
    int LogonStatus(int session) override;
    SessionDetails Detect(int session) override;
    std::optional<QString> ReadMac(int session) override;

    int ApplyCommonSection(int session, const tComParam& section) override;
    int ApplyCameraSection(int session, int channel, const tProParam& section) override;
    // Unlike the other setters, this one also takes the device name along with the session.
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

    // Returns an int video handle. ResizeVideo, ShowBitrate, CloseVideo and RestartVideo take that
    // handle rather than a session.
    int OpenVideo(int session, int channel, int stream, VideoSink sink) override;
    int OpenFittedVideo(int session, int channel, int stream, VideoSink sink, int width, int height) override;
    int ResizeVideo(int video, int width, int height) override;
    int ShowBitrate(int video, bool show) override;
    int CloseVideo(int video) override;
    int RestartVideo(int video) override;
    std::optional<VideoFormat> ReadVideoFormat(int session, int channel, int stream) override;
    int SetVideoKey(int session, int channel, const QByteArray& key) override;

    CameraImageRead ReadCameraImage(int session, int channel, tProParam& out) override;
    int SetCameraImageLive(int session, int channel, int type, int enable, int param1, int param2) override;
    int ImageTemplateIndex(int session, int channel) override;
    int SetCameraPicture(int session, int channel, const tCameraVideoParam& picture) override;
    int SetColorToGray(int session, int channel, const tProParam& camera) override;
    int ReadNtp(int session, int channel, NtpSettings& out) override;
    int ReadDisks(int session, std::vector<DeviceDisk>& out) override;
    int FormatDisk(int session, DiskType kind, int index) override;
    std::optional<ChannelSource> ReadDigitalChannel(int session, int channel) override;

    int Reboot(int session) override;
    int StartUpgrade(int session, const QString& path, int type, UpgradeDone done) override;
    int UpgradePercent(int session) override;

    // The features a product type word stands for (-1: unknown).
    static SessionFeatures FeaturesOfProductType(int productType);

private:
    // Static, so it fits a plain function-pointer callback. The user pointer carries whatever
    // context was registered with the callback.
    static void OnMessage(int logonId, unsigned message, int param, void* user);
    // Same callback shape as OnMessage. The changed parameter arrives as an untyped data pointer,
    // tagged by paramType.
    static void OnParamChange(int logonId, int channel, int paramType, void* data, void* user);

    // The address a session logged on to, which its video requests name.
    QString AddressOf(int session) const;

    DeviceSinks m_sinks;
    // Mutable, so const members can lock it too.
    mutable std::mutex m_mutex;
    // The values are what AddressOf returns for a session.
    std::map<int, QString> m_addresses; // by session
    // The window each video presents into (map nodes stay where they are).
    std::map<int, DevLinkVideoWindow> m_videos;
};
