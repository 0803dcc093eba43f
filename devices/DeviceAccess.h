#pragma once

#include "devices/TempletParam.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceLogonRecord.h"

#include <QString>

#include <functional>
#include <mutex>

// The process-wide gateway to one logged-in device at a time: login and
// logoff, the capabilities of the device handled last, and the operations
// that write a template section to a device or read it back.
//
// Used from the GUI thread and from the device library's notification
// threads: the current record, logon ID and capabilities are read and
// written under one lock, so they always describe the device handled last.
// No lock is held while the library is called.
class DeviceAccess {
public:
    static DeviceAccess& Instance();

    DeviceAccess(const DeviceAccess&) = delete;
    DeviceAccess& operator=(const DeviceAccess&) = delete;

    // ---- Sessions ---------------------------------------------------------

    // Starts a login with the record's address and port and the given
    // credentials (the record's own user name and password fields are not
    // read); the logon ID (0 or more) or the library's negative result. The
    // outcome arrives later as notification code 7. Credentials longer than
    // the protocol carries are refused whole: -1 with errno EMSGSIZE, and
    // nothing is sent.
    int LogonDevice(const DeviceLogonRecord& record, const DeviceCredential& credential);
    // Forgets the current logon ID (whichever it was), then logs the given
    // one off; the library's result.
    int LogoffDevice(int logonId);
    // Reads the device's function list and product type; 1, or -1 for a
    // negative logon ID (nothing changes then).
    int DetectCapabilities(int logonId);

    // Capability tests for the device of the last detection. The logon ID
    // some callers pass is not used.
    bool HasSubStream(int logonId = -1) const;
    bool HasThirdStream(int logonId = -1) const;
    bool IsType208Or209(int logonId = -1) const;
    bool IsRecorderFamily(int logonId = -1) const;
    bool IsType336(int logonId = -1) const;
    bool IsType378Or379Or388(int logonId = -1) const;
    bool IsType90Or382Or383(int logonId = -1) const;

    int CurrentLogonId() const;
    DeviceLogonRecord CurrentRecord() const;
    // -1 when the last query failed.
    int ProductType() const;
    // 0 when the last query failed.
    int FunctionList() const;
    // Low 16 bits of the product type word; 65535 when it is unknown.
    unsigned TypeCode() const;

    // Notification words: low 16 bits the code, high 16 bits the detail.
    static int NotificationCode(unsigned message);
    static int NotificationDetail(unsigned message);
    // The UI text number that names a logon state; otherTextId for states
    // without a name of their own (pages differ there).
    static unsigned LogonStateTextId(int state, unsigned otherTextId);
    // The UI text number that says why a device refused a login (the
    // parameter of code 7 with state 4): "wrong user name or password" and
    // the like, "Login Failed" when the device gave no reason.
    static unsigned LoginRefusalTextId(int reason);
    static bool IsWrongCredentials(int state, int reason);

    // ---- Parameter operations -----------------------------------------------
    // Each makes its logon ID the current one. Writes are followed by the
    // device's settle pauses, during which the GUI keeps running. Failures are
    // logged under the device's address and the operation goes on.

    // Device clock from this PC's local time, then the NTP settings; 1.
    int ApplyCommonSection(int logonId, const tComParam& section);
    // 0 when the section is not to be applied or a PTZ image setting failed,
    // else 1.
    int ApplyCameraSection(int logonId, int channel, const tProParam& section);
    // One image parameter in the device's image template; the library's
    // result, or -1 when the template index cannot be read or the type has no
    // slot in the record. A parameter value of -1 is not sent.
    int SetCameraImageParam(const QString& deviceName, int logonId, int channel, int type, int enable, int param1,
                            int param2, int param3, int param4);
    // Recording, on-screen display and the five streams; 1.
    int ApplyChannelSection(int logonId, int channel, const tChannelParam& section);
    int ApplyRecordSection(int logonId, int channel, const tRecordParam& section);
    // 1, or 0 for a day outside 0 (Sunday) to 6 or a failed call.
    int ApplyScheduleDay(int logonId, int channel, int day, const tRecordParam& section);
    int ApplyOsdSection(int logonId, int channel, const tOSDParam& section);
    // 1, or 0 for a stream outside 0 to 4. Stream 4 takes only resolution,
    // frame rate and bit rate.
    int ApplyStream(int logonId, int channel, int stream, const tVideoParam& section);

    // Reads leave a field unchanged when the library does not fill it.
    int ReadChannelSection(int logonId, int channel, tChannelParam& section);
    int ReadOsdSection(int logonId, int channel, tOSDParam& section);
    int ReadStream(int logonId, int channel, int stream, tVideoParam& section);
    int ReadRecordSection(int logonId, int channel, tRecordParam& section);
    int ReadScheduleDay(int logonId, int channel, int day, tRecordParam& section);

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
    DeviceAccess() = default;

    void MakeCurrent(int logonId);
    static void Pause(int milliseconds);
    bool ProductTypeKnownWithFeature(unsigned featureBit) const;
    bool TypeCodeIsOneOf(std::initializer_list<unsigned> codes) const;

    mutable std::mutex m_mutex;
    DeviceLogonRecord m_current{};
    int m_logonId = 0;
    int m_productType = 0;
    int m_functionList = 0;
    unsigned m_typeCode = 0;
};
