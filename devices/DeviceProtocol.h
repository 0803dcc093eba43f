#pragma once

#include "devices/DeviceEvents.h"
#include "devices/DeviceSettings.h"
#include "devices/SecretText.h"
#include "devices/TempletParam.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

enum class ProtocolKind { Ours, Onvif };

// Where and as whom a session logs on. For an ONVIF camera the port is its
// web port and servicePath the device service's path (empty: the standard
// one). The password is the credential store's own copy (held once, wiped
// when its last holder lets it go), never a plain string.
struct DeviceTarget {
    QString address;
    int port = 0;
    QString userName;
    SecretText password;
    ProtocolKind protocol = ProtocolKind::Ours;
    QString servicePath;
};

// What a session can do, as data: pages hide or disable what a session lacks
// before the user asks for it, whatever protocol the session speaks. The
// defaults are those of a device whose type is not known.
struct SessionFeatures {
    bool subStream = false;
    bool thirdStream = false;
    bool thirdStreamChoice = false; // the third stream may be chosen on the channel page
    bool recorder = false;          // a recorder: its settings are read per channel and stream
    bool recorderStreams = false;   // a recorder whose channels offer a camera's streams
    bool digitalChannels = false;   // channels may play from cameras of their own
    bool cameraImage = true;        // image settings of a camera (gain, exposure, colour)
    bool recordSwitches = true;     // manual, alarm and schedule switches of recording
    bool diskFormat = true;
    bool video = true;
    bool reboot = true;
    bool upgrade = true;
};

// What detection finds out about a session's device: its features, and the
// product type word and function list it reports (-1 and 0: unknown).
struct SessionDetails {
    SessionFeatures features;
    int productType = -1;
    int functionList = 0;
};

// Reports of a session arrive on library threads.
struct DeviceSinks {
    std::function<void(const DeviceEvents::Notice&)> notice;
    std::function<void(int sessionId, int channel, int changeType, void* data)> paramChanged;
};

// One device protocol. Sessions are the protocol's own ids (0 or more); every
// operation a protocol cannot do answers kNotSupported with errno ENOSYS.
// Section operations write or read the template records; failures are logged
// under the device's address and the operation goes on.
class DeviceProtocol {
public:
    static constexpr int kNotSupported = -1;
    // The upgrade's end report: session and the device's result.
    using UpgradeDone = void (*)(int sessionId, int result);

    virtual ~DeviceProtocol() = default;

    // Loads the protocol's library from the folder unless it is loaded, starts
    // it and listens; 0 when started.
    virtual int Start(const QString& libraryFolder, DeviceSinks sinks) = 0;
    // From now on the sinks receive every report (until Stop).
    virtual void Listen(DeviceSinks sinks) = 0;
    virtual void Stop() = 0;
    virtual bool Started() const = 0;

    // ---- Sessions -----------------------------------------------------------
    // Tells the library a series of logons follows.
    virtual int PrepareLogons() = 0;
    // The session id, or a negative result; the outcome arrives later as a
    // logon notice.
    virtual int Logon(const DeviceTarget& target) = 0;
    virtual int Logoff(int session) = 0;
    // A session state (DeviceEvents::SessionState) or a negative result.
    virtual int LogonStatus(int session) = 0;
    virtual SessionDetails Detect(int session) = 0;
    // The MAC address the device answering the session reports; nothing when
    // it does not tell.
    virtual std::optional<QString> ReadMac(int session) = 0;

    // ---- Sections -----------------------------------------------------------
    virtual int ApplyCommonSection(int session, const tComParam& section) = 0;
    virtual int ApplyCameraSection(int session, int channel, const tProParam& section) = 0;
    virtual int SetCameraImageParam(const QString& deviceName, int session, int channel, int type, int enable,
                                    int param1, int param2, int param3, int param4) = 0;
    virtual int ApplyRecordSection(int session, int channel, const tRecordParam& section) = 0;
    virtual int ApplyScheduleDay(int session, int channel, int day, const tRecordParam& section) = 0;
    virtual int ApplyOsdSection(int session, int channel, const tOSDParam& section) = 0;
    virtual int ApplyStream(int session, int channel, int stream, const tVideoParam& section) = 0;
    virtual int ReadOsdSection(int session, int channel, tOSDParam& section) = 0;
    virtual int ReadStream(int session, int channel, int stream, tVideoParam& section) = 0;
    virtual int ReadRecordSection(int session, int channel, tRecordParam& section, bool recorder) = 0;
    virtual int ReadScheduleDay(int session, int channel, int day, tRecordParam& section) = 0;
    // The video size codes the stream offers; empty when the device does not
    // tell.
    virtual std::vector<int> ReadResolutionCodes(int session, int channel, int stream) = 0;
    // The channel's name, empty when the device has none; nothing when the
    // query failed.
    virtual std::optional<QString> ReadChannelName(int session, int channel) = 0;

    // ---- Device -------------------------------------------------------------
    virtual int Reboot(int session) = 0;
    virtual int StartUpgrade(int session, const QString& path, int type, UpgradeDone done) = 0;
    // 0 to 100, or a negative result.
    virtual int UpgradePercent(int session) = 0;

    // ---- Optional entries ---------------------------------------------------
    // A protocol overrides what it can do; the rest answer "not supported".

    virtual DeviceIdentity ReadIdentity(int /*session*/) { return {}; }
    // Channels (an ONVIF camera's profiles); 0 when the protocol does not tell.
    virtual int ChannelCount(int /*session*/) { return 0; }
    virtual DeviceResult ReadSettings(int /*session*/, SettingsSection, int /*channel*/, Settings& /*out*/)
    {
        return {DeviceOutcome::NotSupported, {}};
    }
    // Checks every change against the device's ranges before it writes any;
    // waits for the device's answer.
    virtual DeviceResult ApplySettings(int /*session*/, SettingsSection, int /*channel*/,
                                       const std::vector<SettingChange>& /*changes*/)
    {
        return {DeviceOutcome::NotSupported, {}};
    }
    // Live video of a channel's stream into the sink; a video id (0 or more)
    // or kNotSupported.
    virtual int OpenVideo(int /*session*/, int /*channel*/, int /*stream*/, VideoSink /*sink*/)
    {
        return kNotSupported;
    }
    // Pictures are scaled down to fit width x height (0 x 0: their own size).
    virtual int ResizeVideo(int /*video*/, int /*width*/, int /*height*/) { return kNotSupported; }
    virtual int ShowBitrate(int /*video*/, bool /*show*/) { return kNotSupported; }
    virtual int CloseVideo(int /*video*/) { return kNotSupported; }
    // How the session's last upgrade ended, for a protocol whose upgrade
    // waits for the restart and checks the version itself.
    virtual UpgradeReport LastUpgrade(int /*session*/) { return {}; }
};
