#pragma once

#include "devices/CredentialStore.h"
#include "devices/DeviceLogonRecord.h"
#include "devices/DeviceProtocol.h"
#include "devices/TempletParam.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>
#include <map>
#include <memory>
#include <mutex>

// The one door the pages have to the devices. It starts the device libraries
// and takes their reports, mints the session ids the pages keep, and routes
// each call to the protocol of that session. What a session can do is data
// (SessionFeatures), kept per session: pages ask it before they offer an
// operation, whatever protocol the session speaks.
//
// Used from the GUI thread, page workers and the libraries' notification
// threads: the session table is read and written under one lock; no lock is
// held while a protocol is called.
class DeviceAccess {
public:
    static DeviceAccess& Instance();

    DeviceAccess(const DeviceAccess&) = delete;
    DeviceAccess& operator=(const DeviceAccess&) = delete;

    // ---- Libraries ----------------------------------------------------------

    // Loads and starts the device libraries from the folder (empty: the
    // program's private library folder); 0, or non-zero when the client
    // library cannot be loaded. Reports reach the sinks from then on.
    int Start(const QString& libraryFolder, DeviceSinks sinks);
    // Reports reach the sinks from now on (the libraries started already).
    void Listen(DeviceSinks sinks);
    bool Started() const;
    void Stop();
    // The protocol of ONVIF cameras; its session ids are kOnvifSessionBase or
    // more, so every call finds its protocol by the id alone. Without it, an
    // ONVIF target is not supported.
    void SetOnvifProtocol(std::unique_ptr<DeviceProtocol> protocol);
    static constexpr int kOnvifSessionBase = 1 << 20;

    // ---- Sessions ---------------------------------------------------------

    // Tells the libraries a series of logons follows.
    int PrepareLogons();
    // Starts a login; the session id (0 or more) or a negative result. The
    // outcome arrives later as a logon notice. Credentials longer than the
    // protocols carry are refused whole: -1 with errno EMSGSIZE, and nothing
    // is sent.
    int Logon(const DeviceTarget& target);
    // The same with a page's login record's address and port and the given
    // credentials (the record's own user name and password fields are not
    // read).
    int LogonDevice(const DeviceLogonRecord& record, const DeviceCredential& credential);
    int LogoffDevice(int sessionId);
    // A session state, or a negative result.
    int LogonStatus(int sessionId);
    // Reads what the session's device can do and keeps it with the session;
    // 1, or -1 for a negative session id (nothing changes then).
    int DetectCapabilities(int sessionId);
    // What the session can do; nothing before its detection.
    SessionFeatures Features(int sessionId) const;
    // False when the device answering the session reports another MAC than
    // the listed one. A device listed without a MAC (added by hand) or one
    // that does not tell its MAC cannot be checked and passes. May block.
    bool AnswersAs(int sessionId, const QString& listedMac);
    // -1 and 0 when the query failed.
    int ProductType(int sessionId) const;
    int FunctionList(int sessionId) const;

    // ---- Parameter operations -----------------------------------------------
    // Writes are followed by the device's settle pauses, during which the GUI
    // keeps running. Failures are logged under the device's address and the
    // operation goes on.

    // Device clock from this PC's local time, then the NTP settings; 1.
    int ApplyCommonSection(int sessionId, const tComParam& section);
    // 0 when the section is not to be applied or a PTZ image setting failed,
    // else 1.
    int ApplyCameraSection(int sessionId, int channel, const tProParam& section);
    // One image parameter in the device's image template; the library's
    // result, or -1 when the template index cannot be read or the type has no
    // slot in the record. A parameter value of -1 is not sent.
    int SetCameraImageParam(const QString& deviceName, int sessionId, int channel, int type, int enable, int param1,
                            int param2, int param3, int param4);
    // Recording, on-screen display and the five streams; 1.
    int ApplyChannelSection(int sessionId, int channel, const tChannelParam& section);
    int ApplyRecordSection(int sessionId, int channel, const tRecordParam& section);
    // 1, or 0 for a day outside 0 (Sunday) to 6 or a failed call.
    int ApplyScheduleDay(int sessionId, int channel, int day, const tRecordParam& section);
    int ApplyOsdSection(int sessionId, int channel, const tOSDParam& section);
    // 1, or 0 for a stream outside 0 to 4. Stream 4 takes only resolution,
    // frame rate and bit rate.
    int ApplyStream(int sessionId, int channel, int stream, const tVideoParam& section);

    // Reads leave a field unchanged when the device does not fill it.
    int ReadChannelSection(int sessionId, int channel, tChannelParam& section);
    int ReadOsdSection(int sessionId, int channel, tOSDParam& section);
    int ReadStream(int sessionId, int channel, int stream, tVideoParam& section);
    int ReadRecordSection(int sessionId, int channel, tRecordParam& section);
    int ReadScheduleDay(int sessionId, int channel, int day, tRecordParam& section);
    // Empty when the device does not tell.
    std::vector<int> ReadResolutionCodes(int sessionId, int channel, int stream);
    // The channel's name, empty when the device has none; nothing when the
    // query failed.
    std::optional<QString> ReadChannelName(int sessionId, int channel);

    // ---- Settings, identity and video (optional entries of a protocol) -------
    DeviceIdentity ReadIdentity(int sessionId);
    int ChannelCount(int sessionId);
    DeviceResult ReadSettings(int sessionId, SettingsSection section, int channel, Settings& out);
    DeviceResult ApplySettings(int sessionId, SettingsSection section, int channel,
                               const std::vector<SettingChange>& changes);
    // A video id of the session (0 or more), or a negative result.
    int OpenVideo(int sessionId, int channel, int stream, VideoSink sink);
    int ResizeVideo(int sessionId, int video, int width, int height);
    int ShowBitrate(int sessionId, int video, bool show);
    int CloseVideo(int sessionId, int video);

    // ---- Device -------------------------------------------------------------
    int Reboot(int sessionId);
    int StartUpgrade(int sessionId, const QString& path, int type, DeviceProtocol::UpgradeDone done);
    int UpgradePercent(int sessionId);
    UpgradeReport LastUpgrade(int sessionId);

    // The resolution list index of a library video size code: codes 0 to 99
    // are their own index, 256, 512, 768, 1024, 1040 and 1056 are 14 to 19,
    // anything else is 0.
    static int ResolutionCodeToIndex(int code);

    static constexpr int kWritePauseMs = 200;
    static constexpr int kClockAndGainPauseMs = 500;

    // Tests replace the settle pause (a plain responsive wait) with their own
    // recorder; an empty function restores the wait.
    static void SetPauseFunctionForTest(std::function<void(int milliseconds)> pause);
    void ResetForTest();

private:
    DeviceAccess();

    // The protocol that serves the session. Sessions of the client library
    // keep its logon ids; a second protocol's ids will take a range of their
    // own.
    DeviceProtocol& ProtocolOf(int sessionId);

    std::unique_ptr<DeviceProtocol> m_devLink;
    std::unique_ptr<DeviceProtocol> m_onvif;
    mutable std::mutex m_mutex;
    std::map<int, SessionDetails> m_sessions;
};
