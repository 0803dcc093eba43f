/*
 * Drives the device library, reached through DevLink()'s table of exports. Start loads and starts
 * the library, and Listen routes its message and parameter callbacks to the sinks. Sessions are
 * logged on and off, detected, written section by section from templates and read back, and video
 * is received and played into stored windows. Every library call goes through Call, which turns a
 * missing export into an ENOSYS failure and captures errno. Writes go through Write, which logs
 * failures under the device's reported address, and most are followed by a SettlePause. Session
 * addresses and video windows live in two maps under m_mutex.
 */
#include "devices/DevLinkProtocol.h"

#include "net/TextCopy.h"
#include "common/CommonFun.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "devices/DevLinkRecords.h"
#include "devices/DevLinkSdk.h"
#include "devices/SettlePause.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// The library's refusal reasons reach the pages unchanged as a logon notice's
// param; the names the pages use must keep its numbers.
static_assert(static_cast<int>(DeviceEvents::kRefusedOther) == static_cast<int>(DEVLINK_REFUSED_OTHER));
static_assert(static_cast<int>(DeviceEvents::kRefusedCredentials) == static_cast<int>(DEVLINK_REFUSED_CREDENTIALS));
static_assert(static_cast<int>(DeviceEvents::kRefusedSessionLimit) == static_cast<int>(DEVLINK_REFUSED_SESSION_LIMIT));
static_assert(static_cast<int>(DeviceEvents::kRefusedNow) == static_cast<int>(DEVLINK_REFUSED_NOW));

// UI texts of the log entries.
enum : unsigned {
    kTextGain = 112,
    kTextPtzDayNight = 108,
    kTextExposure = 109,
    kTextTargetBrightness = 150,
    kTextTemplateIndexFailed = 151,
    kTextChannelName = 177,
    kTextDayNightSetup = 196,
    kTextSaveOsd = 198,
    kTextSaveStream = 199,
    kTextSaveRecord = 200,
    kTextParameterSetup = 253,
    kTextDisplayWeek = 1016,
    kTextDateTime = 1018,
    kTextDateFormat = 1019,
    kTextTimeFormat = 1020,
    kTextStreamType = 1023,
    kTextFrameRate = 1024,
    kTextResolution = 1026,
    kTextIFrameRate = 1029,
    kTextBitRate = 1030,
    kTextPriorityMode = 1031,
    kTextVideoQuality = 1032,
    kTextSubstream = 1058,
    kTextMainstream = 1059,
    kTextThirdStream = 1060,
    kTextSetupVideoParameter = 1065,
    kTextEnableChannelName = 40076,
    kTextManualRecord = 40078,
    kTextScheduleRecord = 40079,
    kTextAlarmRecord = 40080,
    kTextTimePeriod = 40081,
    kTextSave = 40082,
};

constexpr int kLiveTemplateIndex = 255; // image changes that apply at once
constexpr int kOsdItemDateTime = 1;
constexpr int kOsdItemChannelName = 2;
constexpr int kThirdStream = 4;
constexpr int kImageTypeGain = 5;
constexpr int kImageTypeTargetBrightness = 12;
constexpr int kImageTypeExposure = 18;
constexpr int kImageTypePtzDayNight = 22;
constexpr int kExposureModeAuto = 3;

// OnMessage ignores its user pointer and reaches the sinks through this pointer instead. Listen
// sets it, so the last protocol to listen gets the messages.
DevLinkProtocol* g_started = nullptr; // the protocol the library reports to

// A library call's result and the last error code right after it. A missing
// export counts as a failed call rather than a crash.
struct Outcome {
    int result;
    int error;
};

// errno is cleared first, so the captured error belongs to this call alone. A null function
// pointer gives {-1, ENOSYS} without any call.
template <class Fn, class... Args> Outcome Call(Fn fn, Args... args)
{
    if (!fn)
        return {-1, ENOSYS};
    errno = 0;
    const int result = fn(args...);
    return {result, errno};
}

void LogFailure(const QString& device, const QString& message, int error)
{
    WriteLogEntry(kLogFail, device, message, error);
}

// A write whose negative result is logged as a failure; its result.
template <class Fn, class... Args> int Write(const QString& device, const QString& failure, Fn fn, Args... args)
{
    // Only a negative result counts as a failure here, and the log entry carries the errno that
    // Call captured.
    const Outcome outcome = Call(fn, args...);
    if (outcome.result < 0)
        LogFailure(device, failure, outcome.error);
    return outcome.result;
}

// The texts joined without blanks, each pair by a comma.
QString Joined(std::initializer_list<unsigned> textIds)
{
    // Two ids give "first,second", each looked up with GetText.
    QStringList parts;
    for (unsigned id : textIds)
        parts << GetText(id);
    return parts.join(u',');
}

// The device's address as the library reports it: the name of every log
// entry that a write operation makes.
QString ReadDeviceName(int session)
{
    // A failed read leaves the record zeroed, so the name is then empty; the callers' writes still
    // go ahead under it.
    DevLinkLanParam record{};
    record.size = sizeof record;
    Call(DevLink().GetLanParam, session, 0, &record);
    return QString::fromUtf8(record.ip, static_cast<qsizetype>(BoundedLength(record.ip, sizeof record.ip)));
}

unsigned StreamNameId(int stream)
{
    // Stream 1 is the substream and kThirdStream the third. Every other number, 0 included, names
    // the main stream.
    if (stream == 1)
        return kTextSubstream;
    return stream == kThirdStream ? kTextThirdStream : kTextMainstream;
}

unsigned DayNameId(int day)
{
    // Indexed without a check; its caller accepts only days that pass IsValidDay. Day 0 takes the
    // last id in the list.
    static constexpr unsigned kDayNames[kScheduleDays] = {2028, 2022, 2023, 2024, 2025, 2026, 2027};
    return kDayNames[day];
}

bool IsValidDay(int day)
{
    return day >= 0 && day < kScheduleDays;
}

bool IsValidStream(int stream)
{
    return stream >= 0 && stream < kStreamCount;
}

// A segment whose stop does not come after its start cannot record.
bool SegmentCanRecord(const DevLinkScheduleSegment& segment)
{
    // 08:00 to 09:00 can record and 09:00 to 08:59 cannot. With equal hours the minutes decide, so
    // 08:30 to 08:30 cannot.
    if (segment.stopHour != segment.startHour)
        return segment.stopHour > segment.startHour;
    return segment.startMinute < segment.stopMinute;
}

// The library reports kilobytes per second; templates hold kbit/s.
int KiloBytesToKiloBits(int kiloBytes)
{
    // Saturates instead of overflowing: 512 gives 4096, and anything above INT_MAX / 8 (268435455)
    // gives INT_MAX.
    if (kiloBytes > INT_MAX / 8)
        return INT_MAX;
    if (kiloBytes < INT_MIN / 8)
        return INT_MIN;
    return kiloBytes * 8;
}

} // namespace

// ---- Library ----------------------------------------------------------------

int DevLinkProtocol::Start(const QString& libraryFolder, DeviceSinks sinks)
{
    // The library is loaded only while its Startup export is still missing. Startup and Listen run
    // on every Start, a repeated one included.
    if (!Started() && LoadDevLinkSDK(libraryFolder) != 0)
        return -1;
    Call(DevLink().Startup);
    Listen(std::move(sinks));
    return 0;
}

void DevLinkProtocol::Listen(DeviceSinks sinks)
{
    // The sinks are replaced before the callbacks are registered.
    m_sinks = std::move(sinks);
    g_started = this;
    // Message callbacks reach the sinks through g_started and parameter changes through the user
    // pointer passed here. The main notify slot is left null.
    Call(DevLink().SetNotifyFunctionEx, &DevLinkProtocol::OnMessage, static_cast<DevLinkMainNotify>(nullptr),
         &DevLinkProtocol::OnParamChange, static_cast<void*>(this));
}

void DevLinkProtocol::Stop()
{
    Call(DevLink().Cleanup);
}

bool DevLinkProtocol::Started() const
{
    // Started means the exports are loaded, not that Startup has run.
    return DevLink().Startup != nullptr;
}

void DevLinkProtocol::OnMessage(int session, unsigned message, int param, void*)
{
    if (g_started && g_started->m_sinks.notice)
        g_started->m_sinks.notice(DeviceEvents::Unpack(session, message, param));
}

void DevLinkProtocol::OnParamChange(int session, int channel, int paramType, void* data, void* user)
{
    auto* protocol = static_cast<DevLinkProtocol*>(user);
    if (protocol && protocol->m_sinks.paramChanged)
        protocol->m_sinks.paramChanged(session, channel, paramType, data);
}

// ---- Sessions ---------------------------------------------------------------

int DevLinkProtocol::PrepareLogons()
{
    // Returns the library's result, or -1 when the export is missing.
    return Call(DevLink().SetDevConfig, -1, static_cast<int>(DEVLINK_CMD_PRE_LOGON), 0, static_cast<void*>(nullptr), 0)
        .result;
}

int DevLinkProtocol::Logon(const DeviceTarget& target)
{
    const QByteArray ip = target.address.toUtf8();
    const QByteArray user = target.userName.toUtf8();
    // The first and fifth text arguments go as null pointers. A non-negative result is the session
    // number.
    const int session = Call(DevLink().Logon, static_cast<const char*>(nullptr), ip.constData(), user.constData(),
                             target.password.CStr(), static_cast<const char*>(nullptr), target.port)
                            .result;
    if (session >= 0) {
        std::lock_guard lock(m_mutex);
        // The address is kept so that OpenFittedVideo can pass it on through AddressOf.
        m_addresses[session] = target.address;
    }
    return session;
}

int DevLinkProtocol::Logoff(int session)
{
    {
        std::lock_guard lock(m_mutex);
        // The address is forgotten before the library call, whatever that call returns.
        m_addresses.erase(session);
    }
    return Call(DevLink().Logoff, session).result;
}

QString DevLinkProtocol::AddressOf(int session) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_addresses.find(session);
    return found == m_addresses.end() ? QString() : found->second;
}

int DevLinkProtocol::LogonStatus(int session)
{
    return Call(DevLink().GetLogonStatus, session).result;
}

SessionDetails DevLinkProtocol::Detect(int session)
{
    SessionDetails details;
    // A failed function-list read leaves 0. A failed product-type read leaves -1, which
    // FeaturesOfProductType treats as unknown.
    if (Call(DevLink().GetFuncListArray, session, &details.functionList).result != 0)
        details.functionList = 0;
    if (Call(DevLink().GetProductType, session, &details.productType).result < 0)
        details.productType = -1;
    details.features = FeaturesOfProductType(details.productType);
    return details;
}

std::optional<QString> DevLinkProtocol::ReadMac(int session)
{
    DevLinkLanParam record{};
    record.size = sizeof record;
    if (Call(DevLink().GetLanParam, session, 0, &record).result < 0)
        return std::nullopt;
    // A failed or missing read gives no value, unlike ReadDeviceName, which gives an empty name.
    return QString::fromLatin1(record.mac, static_cast<qsizetype>(BoundedLength(record.mac, sizeof record.mac)));
}

SessionFeatures DevLinkProtocol::FeaturesOfProductType(int productType)
{
    // The low 16 bits are the product code and the high 16 are feature bits. For 0x00180101,
    // feature bits 0x18 give sub and third streams, and code 0x101 has bit 0x100. That makes it a
    // recorder with digital channels, no camera image and no record switches, but with disk
    // format.
    const bool known = productType != -1;
    const unsigned word = static_cast<unsigned>(productType);
    const unsigned code = word & 0xFFFFu;
    const unsigned featureBits = word >> 16;
    const auto codeIs = [code](std::initializer_list<unsigned> codes) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    SessionFeatures features;
    features.subStream = known && (featureBits & 0x0008u) != 0;
    features.thirdStream = known && (featureBits & 0x0010u) != 0;
    // Of the devices with a third stream, only codes 208 and 209 offer a choice of it.
    features.thirdStreamChoice = features.thirdStream && codeIs({208, 209});
    features.recorder = known && (code & 0x0100u) != 0;
    features.recorderStreams = codeIs({378, 379, 388});
    features.digitalChannels = features.recorder || codeIs({336});
    // Camera image settings exist only where there are no digital channels.
    features.cameraImage = !features.digitalChannels;
    const bool plainRecorder = codeIs({90, 382, 383});
    // Record switches need a code outside the plain-recorder list and no recorder bit. Disk format
    // needs only the first.
    features.recordSwitches = !plainRecorder && !features.recorder;
    features.diskFormat = !plainRecorder;
    features.video = true;
    features.reboot = true;
    features.upgrade = true;
    return features;
}

// ---- Writes -----------------------------------------------------------------

int DevLinkProtocol::ApplyCommonSection(int session, const tComParam& section)
{
    // An unsaved section reports 1 without writing. A saved one also reports 1 whatever its writes
    // return, with failures going only to the log.
    if (!section.m_blSave)
        return 1;
    const QDateTime now = QDateTime::currentDateTime();
    const QString device = ReadDeviceName(session);
    const QDate date = now.date();
    const QTime time = now.time();
    // Sets the device clock to this computer's local time now, then pauses before the NTP block.
    Write(device, GetText(kTextSave), DevLink().SetTime, session, date.year(), date.month(), date.day(), time.hour(),
          time.minute(), time.second());
    SettlePause(kClockAndGainPauseMs);

    DevLinkNtpBlock block{};
    block.size = sizeof block;
    // The domain is copied within its own array size, so an unterminated one is cut, never
    // overrun.
    CopyTextCut(block.server, section.m_strNTPDomain, sizeof section.m_strNTPDomain);
    block.port = section.m_iNTPPort;
    block.interval = section.m_iNTPInterval;
    // m_iReserved lands in reserved, which ReadNtp reads back as intervalSeconds.
    block.reserved = section.m_iReserved;
    Write(device, GetText(kTextSave), DevLink().SetDevConfig, session, static_cast<int>(DEVLINK_CMD_NTP), 0,
          static_cast<void*>(&block), static_cast<int>(sizeof block));
    return 1;
}

int DevLinkProtocol::SetCameraImageParam(const QString& deviceName, int session, int channel, int type, int enable,
                                         int param1, int param2, int param3, int param4)
{
    if (type < 0 || type >= DEVLINK_HD_PARAM_SLOTS)
        return -1;
    DevLinkHDParam record{};
    record.paramType = type;
    // Only this type's slot is filled; the rest of the zeroed record stays 0.
    record.enable[type] = enable;
    const std::pair<int, int*> values[] = {
        {param1, record.param1}, {param2, record.param2}, {param3, record.param3}, {param4, record.param4}};
    for (const auto& [value, column] : values) {
        // A value of -1 means "not given" and leaves that column at 0.
        if (value != -1)
            column[type] = value;
    }
    int templateIndex = -1;
    const Outcome query = Call(DevLink().GetHDTemplateIndex, session, channel, &templateIndex);
    // Failure is judged by the index staying -1, not by the call's result.
    if (templateIndex == -1) {
        LogFailure(deviceName, GetText(kTextTemplateIndexFailed), query.error);
        return -1;
    }
    SettlePause(kClockAndGainPauseMs);
    // The library's result. The bad type and the failed index query have already returned -1
    // above.
    return Call(DevLink().SetHDTimeRangeParam, session, channel, templateIndex, &record,
                static_cast<int>(sizeof record))
        .result;
}

int DevLinkProtocol::ApplyCameraSection(int session, int channel, const tProParam& section)
{
    const QString device = ReadDeviceName(session);
    if (!section.m_blSave)
        return 0;
    QString failedSettings;
    const auto setImage = [&](unsigned nameId, int type, int enable, int param1, int param2, int param3, int param4) {
        // Each failed image setting appends its name and a comma to failedSettings, which becomes
        // one log entry at the end.
        if (SetCameraImageParam(device, session, channel, type, enable, param1, param2, param3, param4) == -1)
            failedSettings += GetText(nameId) + u',';
    };

    // Gain: once live, then in the device's image template.
    SetCameraImageLive(session, channel, kImageTypeGain, section.m_iAutoEnableGain, section.m_iGainParam1,
                       section.m_iGainParam2);
    SettlePause(kClockAndGainPauseMs);
    // The -1 values leave the third and fourth params at 0 in the template write.
    setImage(kTextGain, kImageTypeGain, section.m_iAutoEnableGain, section.m_iGainParam1, section.m_iGainParam2, -1,
             -1);

    const int videoSet = SetCameraPicture(session, channel, section.m_strVideoParam);
    // Logs the errno left by the last library call.
    WriteLogEntry(videoSet == 0 ? kLogSucc : kLogFail, device, GetText(kTextSetupVideoParameter), errno);

    if (section.m_iUpdateDevType == kUpdateDevTypePtzCamera) {
        setImage(kTextPtzDayNight, kImageTypePtzDayNight, 1, section.m_iDayAndNightMode,
                 section.m_iDayAndNightModeSensitivity, 0, 0);
        setImage(kTextExposure, kImageTypeExposure, section.m_iAutoExposure, section.m_iExposureMode, -1, -1, -1);
        // Target brightness is written only with the automatic exposure mode (3).
        if (section.m_iExposureMode == kExposureModeAuto)
            setImage(kTextTargetBrightness, kImageTypeTargetBrightness, 1, section.m_iDstLiumin,
                     section.m_iDstLiuminParam2, -1, -1);
        // For PTZ cameras, any failed setting makes one failure entry listing them and a return of
        // 0; otherwise there is one success entry and a return of 1.
        if (!failedSettings.isEmpty()) {
            LogFailure(device, failedSettings, errno);
            return 0;
        }
        WriteLogEntry(kLogSucc, device, GetText(kTextParameterSetup), 0);
        return 1;
    }

    // Other cameras write colour-to-gray instead of the PTZ settings and report 1 whatever it
    // returns.
    const int colorSet = SetColorToGray(session, channel, section);
    WriteLogEntry(colorSet < 0 ? kLogFail : kLogSucc, device, GetText(kTextDayNightSetup), errno);
    return 1;
}

int DevLinkProtocol::ApplyRecordSection(int session, int channel, const tRecordParam& section)
{
    if (!section.m_blSave)
        return 1;
    const QString device = ReadDeviceName(session);
    // Manual, alarm and schedule states go in that order, each followed by a pause. A failure is
    // logged as the save-record text joined with the setting's text.
    Write(device, Joined({kTextSaveRecord, kTextManualRecord}), DevLink().NetFileManualRecord, session, channel,
          section.m_iRecordiManualState);
    SettlePause(kWritePauseMs);
    Write(device, Joined({kTextSaveRecord, kTextAlarmRecord}), DevLink().NetFileSetAlarmState, session, channel,
          section.m_iRecordiAlarmState);
    SettlePause(kWritePauseMs);
    Write(device, Joined({kTextSaveRecord, kTextScheduleRecord}), DevLink().NetFileSetTaskState, session, channel,
          section.m_iRecordiTimerState);
    SettlePause(kWritePauseMs);
    // Every day's schedule is written even when a state write failed.
    for (int day = 0; day < kScheduleDays; ++day)
        ApplyScheduleDay(session, channel, day, section);
    SettlePause(kWritePauseMs);
    return 1;
}

int DevLinkProtocol::ApplyScheduleDay(int session, int channel, int day, const tRecordParam& section)
{
    if (!IsValidDay(day))
        return 0;
    // The library takes an array of pointers to segments; both arrays are on the stack for the
    // length of the call.
    DevLinkScheduleSegment segments[kSegmentsPerDay]{};
    DevLinkScheduleSegment* pointers[kSegmentsPerDay];
    for (int i = 0; i < kSegmentsPerDay; ++i) {
        const tRecordTime& source = section.tRecordTime[day][i];
        segments[i] = {static_cast<std::int32_t>(sizeof(DevLinkScheduleSegment)),
                       source.m_iStartHour,
                       source.m_iStartMin,
                       source.m_iStopHour,
                       source.m_iStopMin,
                       source.m_iRecordEnable};
        pointers[i] = &segments[i];
    }
    const QString device = ReadDeviceName(session);
    // The save-record text, a comma, then the day name and the time-period text run together.
    const QString failure = GetText(kTextSaveRecord) + u',' + GetText(DayNameId(day)) + GetText(kTextTimePeriod);
    // The pause follows only a successful write; a failure returns 0 at once.
    if (Write(device, failure, DevLink().NetFileSetTaskScheduleEx, session, channel, day, pointers) < 0)
        return 0;
    SettlePause(kWritePauseMs);
    return 1;
}

int DevLinkProtocol::ApplyOsdSection(int session, int channel, const tOSDParam& section)
{
    if (!section.m_blSave)
        return 1;
    const QString device = ReadDeviceName(session);
    const QString nameFailure = Joined({kTextSaveOsd, kTextChannelName});

    char scratch[DEVLINK_OSD_TEXT_LEN] = {};
    int extra = 0;
    // Read only for its extra value, which goes back unchanged with the new text; scratch is then
    // discarded.
    Call(DevLink().GetOsdText, session, channel, scratch, &extra);
    // The section's text is handed over bounded, even if a filler left it
    // without its terminator.
    char text[sizeof section.m_cOSDText];
    CopyTextCut(text, section.m_cOSDText, sizeof section.m_cOSDText);
    Write(device, nameFailure, DevLink().SetOsdText, session, channel, static_cast<const char*>(text), extra);
    SettlePause(kWritePauseMs);

    DevLinkChannelNameConfig name{};
    name.size = sizeof name;
    // The same text goes out a second time, as the channel name config.
    CopyTextCut(name.name, section.m_cOSDText, sizeof section.m_cOSDText);
    Write(device, nameFailure, DevLink().SetDevConfig, session, static_cast<int>(DEVLINK_CMD_CHANNEL_NAME), channel,
          static_cast<void*>(&name), static_cast<int>(sizeof name));
    SettlePause(kWritePauseMs);

    const auto showItem = [&](int item, int enable, const QString& failure) {
        int x = 0;
        int y = 0;
        int unused = 0;
        // The item's current position is read first, so the write keeps it and changes only the
        // enable flag. A failed read leaves 0,0.
        Call(DevLink().GetOsdType, session, channel, item, &x, &y, &unused);
        Write(device, failure, DevLink().SetOsdType, session, channel, x, y, item, enable);
        SettlePause(kWritePauseMs);
    };
    // Channel name item, then date format, then the date/time item, each followed by a pause.
    showItem(kOsdItemChannelName, section.m_iChannelEnable, Joined({kTextSaveOsd, kTextEnableChannelName}));

    DevLinkDateTimeFormat format{};
    format.size = sizeof format;
    format.dateMode = section.m_iDateMode;
    // Only the first separator character is taken.
    format.separator[0] = section.m_cSeparate[0];
    format.weekEnable = section.m_iWeekEnable;
    format.timeMode = section.m_iTimeMode;
    Write(device, Joined({kTextSaveOsd, kTextDisplayWeek, kTextDateFormat, kTextTimeFormat}), DevLink().SetDevConfig,
          session, static_cast<int>(DEVLINK_CMD_DATE_FORMAT), channel, static_cast<void*>(&format),
          static_cast<int>(sizeof format));
    SettlePause(kWritePauseMs);

    showItem(kOsdItemDateTime, section.m_iDateEnable, Joined({kTextSaveOsd, kTextDateTime}));
    return 1;
}

int DevLinkProtocol::ApplyStream(int session, int channel, int stream, const tVideoParam& section)
{
    // An out-of-range stream gives 0. An unsaved section or stream gives 1 without writing.
    if (!IsValidStream(stream))
        return 0;
    const tStreamParam& entry = section.tStreamParam[stream];
    if (!section.m_blSave || !entry.m_blSave)
        return 1;
    // A pause comes before the first write as well as after each one.
    SettlePause(kWritePauseMs);
    const QString device = ReadDeviceName(session);
    const QString prefix = GetText(kTextSaveStream) + GetText(StreamNameId(stream)) + u',';
    const auto send = [&](unsigned settingId, auto function, auto... arguments) {
        Write(device, prefix + GetText(settingId), function, arguments...);
        SettlePause(kWritePauseMs);
    };
    // The third stream takes only resolution, frame rate and bit rate.
    const bool fullSet = stream != kThirdStream;
    auto& sdk = DevLink();
    if (fullSet) {
        send(kTextStreamType, sdk.SetStreamType, session, channel, entry.m_iStreamType, stream);
        send(kTextIFrameRate, sdk.SetIFrameRate, session, channel, entry.m_iIiFrameRate, stream);
        send(kTextVideoQuality, sdk.SetVideoQuality, session, channel, entry.m_iVideoQuality, stream);
    }
    send(kTextResolution, sdk.SetVideoSize, session, channel, entry.m_iVideoSize, stream);
    send(kTextFrameRate, sdk.SetFrameRate, session, channel, entry.m_iFrameRate, stream);
    // Templates hold kbit/s, the library takes kilobytes per second.
    send(kTextBitRate, sdk.SetMaxKByteRate, session, channel, entry.m_iBitRate / 8, stream);
    if (fullSet)
        send(kTextPriorityMode, sdk.SetPreferMode, session, channel, stream, entry.m_iPreferMode);
    return 1;
}

// ---- Reads ------------------------------------------------------------------

int DevLinkProtocol::ReadOsdSection(int session, int channel, tOSDParam& section)
{
    auto& sdk = DevLink();
    int x = 0;
    int y = 0;
    // The enable flag is written straight into the section; x and y are only scratch.
    Call(sdk.GetOsdType, session, channel, kOsdItemChannelName, &x, &y, &section.m_iChannelEnable);

    DevLinkChannelNameConfig name{};
    name.size = sizeof name;
    int returned = 0;
    if (Call(sdk.GetDevConfig, session, static_cast<int>(DEVLINK_CMD_CHANNEL_NAME), channel, static_cast<void*>(&name),
             static_cast<int>(sizeof name), &returned)
            .result == 0) {
        // A non-empty configured name is used, and an empty one falls back to the OSD text. When
        // the config read fails, the section's text is left as it was.
        if (BoundedLength(name.name, sizeof name.name) > 0) {
            CopyTextCut(section.m_cOSDText, name.name, sizeof name.name);
        } else {
            DevLinkOsdTextInfo info{};
            Call(sdk.GetOsdTextEx, session, channel, &info, static_cast<int>(sizeof info));
            if (BoundedLength(info.text, sizeof info.text) > 0)
                CopyTextCut(section.m_cOSDText, info.text, sizeof info.text);
        }
    }

    Call(sdk.GetOsdType, session, channel, kOsdItemDateTime, &x, &y, &section.m_iDateEnable);

    // Without GetDevConfig the date format is skipped and the read still reports 1.
    if (!sdk.GetDevConfig)
        return 1;
    DevLinkDateTimeFormat format{};
    format.size = sizeof format;
    if (Call(sdk.GetDevConfig, session, static_cast<int>(DEVLINK_CMD_DATE_FORMAT), channel, static_cast<void*>(&format),
             static_cast<int>(sizeof format), &returned)
            .result == 0) {
        section.m_iTimeMode = format.timeMode;
        section.m_iWeekEnable = format.weekEnable;
        section.m_iDateMode = format.dateMode;
        // One character: the terminator follows it.
        CopyTextCut(section.m_cSeparate, format.separator, 1);
    }
    return 1;
}

int DevLinkProtocol::ReadStream(int session, int channel, int stream, tVideoParam& section)
{
    if (!IsValidStream(stream))
        return 0;
    auto& sdk = DevLink();
    tStreamParam& entry = section.tStreamParam[stream];
    // Each field is read straight into the entry; nothing here resets a field whose call fails.
    Call(sdk.GetStreamType, session, channel, &entry.m_iStreamType, stream);
    Call(sdk.GetVideoSizeEx, session, channel, &entry.m_iVideoSize, stream);
    Call(sdk.GetFrameRate, session, channel, &entry.m_iFrameRate, stream);
    Call(sdk.GetIFrameRate, session, channel, &entry.m_iIiFrameRate, stream);
    // Scaled only when the library filled it: a stale value must not grow.
    int kiloBytes = 0;
    if (Call(sdk.GetMaxKByteRate, session, channel, &kiloBytes, stream).result >= 0)
        entry.m_iBitRate = KiloBytesToKiloBits(kiloBytes);
    // Again the stream comes before the mode.
    Call(sdk.GetPreferMode, session, channel, stream, &entry.m_iPreferMode);
    Call(sdk.GetVideoQuality, session, channel, &entry.m_iVideoQuality, stream);
    Call(sdk.GetVideoNPModeEx, session, channel, &entry.m_iNPMode);
    return 1;
}

int DevLinkProtocol::ReadRecordSection(int session, int channel, tRecordParam& section, bool recorder)
{
    auto& sdk = DevLink();
    Call(sdk.NetFileGetRecordState, session, channel, &section.m_iRecordStatus);
    for (int day = 0; day < kScheduleDays; ++day)
        ReadScheduleDay(session, channel, day, section);
    // On a recorder only the recording status and the schedules are read; the alarm and timer
    // states keep their values.
    if (!recorder) {
        Call(sdk.NetFileGetAlarmState, session, channel, &section.m_iRecordiAlarmState);
        Call(sdk.NetFileGetTaskState, session, channel, &section.m_iRecordiTimerState);
    }
    // Manual state comes from the status: 1 only when the status is exactly 1.
    section.m_iRecordiManualState = section.m_iRecordStatus == 1 ? 1 : 0;
    return 1;
}

int DevLinkProtocol::ReadScheduleDay(int session, int channel, int day, tRecordParam& section)
{
    if (!IsValidDay(day))
        return 0;
    DevLinkScheduleSegment segments[kSegmentsPerDay]{};
    DevLinkScheduleSegment* pointers[kSegmentsPerDay];
    for (int i = 0; i < kSegmentsPerDay; ++i) {
        segments[i].size = sizeof(DevLinkScheduleSegment);
        pointers[i] = &segments[i];
    }
    // A failed read keeps the section's day as it was and still reports 1.
    if (Call(DevLink().NetFileGetTaskScheduleEx, session, channel, day, pointers).result != 0)
        return 1;
    for (int i = 0; i < kSegmentsPerDay; ++i) {
        const DevLinkScheduleSegment& source = segments[i];
        tRecordTime& target = section.tRecordTime[day][i];
        target.m_iStartHour = source.startHour;
        target.m_iStartMin = source.startMinute;
        target.m_iStopHour = source.stopHour;
        target.m_iStopMin = source.stopMinute;
        // A segment that cannot record reads as disabled, whatever the device says.
        target.m_iRecordEnable = SegmentCanRecord(source) ? source.enabled : 0;
    }
    return 1;
}

std::vector<int> DevLinkProtocol::ReadResolutionCodes(int session, int channel, int stream)
{
    auto& sdk = DevLink();
    int count = 0;
    // The first call passes a null buffer to get only the count. A failure or a count below 1
    // gives an empty list.
    if (Call(sdk.GetVideoSzList, session, channel, stream, static_cast<int*>(nullptr), &count).result < 0 || count < 1)
        return {};
    std::vector<int> codes(static_cast<size_t>(count));
    int filled = count;
    if (Call(sdk.GetVideoSzList, session, channel, stream, codes.data(), &filled).result < 0)
        return {};
    // The second call reports how many it filled, and the list is cut to that, clamped to
    // 0..count. Count 5 with 7 filled keeps 5, and -1 filled keeps none.
    codes.resize(static_cast<size_t>(std::clamp(filled, 0, count)));
    return codes;
}

std::optional<QString> DevLinkProtocol::ReadChannelName(int session, int channel)
{
    DevLinkChannelNameConfig config{};
    config.size = sizeof config;
    int returned = 0;
    if (Call(DevLink().GetDevConfig, session, static_cast<int>(DEVLINK_CMD_CHANNEL_NAME), channel,
             static_cast<void*>(&config), static_cast<int>(sizeof config), &returned)
            .result != 0)
        return std::nullopt;
    // nullopt only when the config read fails. An empty name falls back to the OSD text, which may
    // itself be empty.
    if (BoundedLength(config.name, sizeof config.name) > 0)
        return QString::fromUtf8(config.name, static_cast<qsizetype>(BoundedLength(config.name, sizeof config.name)));
    DevLinkOsdTextInfo osd{};
    Call(DevLink().GetOsdTextEx, session, channel, &osd, static_cast<int>(sizeof osd));
    return QString::fromUtf8(osd.text, static_cast<qsizetype>(BoundedLength(osd.text, sizeof osd.text)));
}

// ---- Video ------------------------------------------------------------------

int DevLinkProtocol::OpenVideo(int session, int channel, int stream, VideoSink sink)
{
    // A width and height of 0 mean no fitting.
    return OpenFittedVideo(session, channel, stream, sink, 0, 0);
}

int DevLinkProtocol::OpenFittedVideo(int session, int channel, int stream, VideoSink sink, int width, int height)
{
    DevLinkVideoClientInfo info =
        DevLinkRecords::MakeVideoClientInfo(session, channel, stream, AddressOf(session).toUtf8());
    int video = -1;
    // StartRecv counts as success only when it returns 1.
    if (Call(DevLink().StartRecv, &video, &info, 0).result != 1)
        return -1;
    // Fitted before the first picture, so none arrives at full size.
    if (width > 0 && height > 0)
        ResizeVideo(video, width, height);
    DevLinkVideoWindow* window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The library gets the address of the window stored in m_videos, and the entry stays until
        // CloseVideo erases it. A reused video number overwrites its entry.
        window = &(m_videos[video] = DevLinkVideoWindow{sink.context, sink.present});
    }
    // Play starts with an empty rectangle and flags 0.
    Call(DevLink().StartPlay, video, window, DevLinkRect{0, 0, 0, 0}, 0);
    return video;
}

int DevLinkProtocol::ResizeVideo(int video, int width, int height)
{
    return Call(DevLink().SetPlaySize, video, width, height).result;
}

int DevLinkProtocol::ShowBitrate(int video, bool show)
{
    return Call(DevLink().ShowBitrateOnVideo, video, 0, -1, show ? 1 : 0).result;
}

int DevLinkProtocol::CloseVideo(int video)
{
    // No picture may reach the sink once this returns.
    Call(DevLink().StopPlay, video);
    // The entry is erased only when StopRecv returns 0; after a failure RestartVideo still finds
    // it.
    const int result = Call(DevLink().StopRecv, video).result;
    if (result == 0) {
        std::lock_guard lock(m_mutex);
        m_videos.erase(video);
    }
    return result;
}

int DevLinkProtocol::RestartVideo(int video)
{
    DevLinkVideoWindow* window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_videos.find(video);
        if (found == m_videos.end()) {
            // An unknown video sets ENOENT and returns -1 without calling the library.
            errno = ENOENT;
            return -1;
        }
        window = &found->second;
    }
    // Play is stopped and started again on the same stored window; only StartPlay's result is
    // returned.
    Call(DevLink().StopPlay, video);
    return Call(DevLink().StartPlay, video, window, DevLinkRect{0, 0, 0, 0}, 0).result;
}

std::optional<VideoFormat> DevLinkProtocol::ReadVideoFormat(int session, int channel, int stream)
{
    VideoFormat format;
    // A failed mode read goes unnoticed; only a failed size read gives no value.
    Call(DevLink().GetVideoNPModeEx, session, channel, &format.videoMode);
    if (Call(DevLink().GetVideoSizeEx, session, channel, &format.sizeCode, stream).result < 0)
        return std::nullopt;
    return format;
}

int DevLinkProtocol::SetVideoKey(int session, int channel, const QByteArray& key)
{
    DevLinkVideoDecryptInfo info{};
    // A key the record cannot take sets EINVAL without calling the library.
    if (!DevLinkRecords::MakeVideoDecryptInfo(channel, key, info)) {
        errno = EINVAL;
        return -1;
    }
    return Call(DevLink().SetVideoDecrypt, session, channel, &info, static_cast<int>(sizeof info)).result;
}

// ---- Camera image -----------------------------------------------------------

CameraImageRead DevLinkProtocol::ReadCameraImage(int session, int channel, tProParam& out)
{
    CameraImageRead read;
    const int templateIndex = ImageTemplateIndex(session, channel);
    // Without a template index the read is returned as first constructed, its stage untouched.
    if (templateIndex < 0)
        return read;
    // Values the device leaves out read as -1.
    DevLinkHDParam image;
    // All-0xFF bytes make every int field -1.
    std::memset(&image, 0xFF, sizeof image);
    if (Call(DevLink().GetHDTimeRangeParam, session, channel, templateIndex, &image, static_cast<int>(sizeof image))
            .result < 0) {
        read.stage = CameraImageRead::TemplateFailed;
        return read;
    }
    read.stage = CameraImageRead::Read;
    out.m_iDayAndNightMode = image.param1[kImageTypePtzDayNight];
    out.m_iDayAndNightModeSensitivity = image.param2[kImageTypePtzDayNight];
    out.m_iExposureMode = image.param1[kImageTypeExposure];
    out.m_iDstLiumin = image.param1[kImageTypeTargetBrightness];
    out.m_iDstLiuminParam2 = image.param2[kImageTypeTargetBrightness];
    out.m_iGainParam1 = image.param1[kImageTypeGain];
    out.m_iGainParam2 = image.param2[kImageTypeGain];
    out.m_iAutoEnableGain = image.enable[kImageTypeGain];

    DevLinkVideoParam video{};
    // The picture settings and colour-to-gray are each copied only when their own read succeeds;
    // colorToGray tells whether the second one did.
    if (Call(DevLink().GetVideoPara, session, channel, &video).result >= 0)
        out.m_strVideoParam = {
            video.brightness,
            video.hue,
            video.contrast,
            video.saturation,
            {video.startHour, video.startMinute, video.stopHour, video.stopMinute, video.recordMode}};

    DevLinkColorToGray gray{};
    int returned = 0;
    if (Call(DevLink().GetDevConfig, session, static_cast<int>(DEVLINK_CMD_COLOR_TO_GRAY), channel,
             static_cast<void*>(&gray), static_cast<int>(sizeof gray), &returned)
            .result == 0) {
        out.m_tColor2GrayParam = {gray.size,      gray.color2Gray, gray.dayRange, gray.nightRange,
                                  gray.timeRange, gray.colorDelay, gray.grayDelay};
        out.m_iColor2GrayReserved = gray.reserved;
        read.colorToGray = true;
    }
    return read;
}

int DevLinkProtocol::SetCameraImageLive(int session, int channel, int type, int enable, int param1, int param2)
{
    // Fills the slot as SetCameraImageParam does, but always sets both params and writes the live
    // template 255, with no index query and no pause.
    if (type < 0 || type >= DEVLINK_HD_PARAM_SLOTS) {
        errno = EINVAL;
        return -1;
    }
    DevLinkHDParam record{};
    record.paramType = type;
    record.enable[type] = enable;
    record.param1[type] = param1;
    record.param2[type] = param2;
    return Call(DevLink().SetHDTimeRangeParam, session, channel, kLiveTemplateIndex, &record,
                static_cast<int>(sizeof record))
        .result;
}

int DevLinkProtocol::ImageTemplateIndex(int session, int channel)
{
    int templateIndex = -1;
    const Outcome query = Call(DevLink().GetHDTemplateIndex, session, channel, &templateIndex);
    errno = query.error;
    // A failed query returns its negative result, with errno set to the captured error.
    return query.result < 0 ? query.result : templateIndex;
}

int DevLinkProtocol::SetCameraPicture(int session, int channel, const tCameraVideoParam& picture)
{
    const tTempletTime& time = picture.strctTempletTime;
    // Aggregate initialisation, so the order must follow DevLinkVideoParam's members: the same
    // order ReadCameraImage reads them back in.
    DevLinkVideoParam video{picture.m_u16Brightness, picture.m_u16Hue, picture.m_u16Contrast,
                            picture.m_u16Saturation, time.iStartHour,  time.iStartMin,
                            time.iStopHour,          time.iStopMin,    time.iRecordMode};
    return Call(DevLink().SetVideoPara, session, channel, &video).result;
}

int DevLinkProtocol::SetColorToGray(int session, int channel, const tProParam& camera)
{
    const tColor2GrayParam& color = camera.m_tColor2GrayParam;
    // Follows DevLinkColorToGray's member order in the same way; the reserved value comes from
    // outside tColor2GrayParam.
    DevLinkColorToGray record{color.m_isize,       color.m_iColor2Gray,         color.m_iDayRange,
                              color.m_iNightRange, color.m_iTimeRange,          color.m_iColorDelay,
                              color.m_iGrayDelay,  camera.m_iColor2GrayReserved};
    return Call(DevLink().SetDevConfig, session, static_cast<int>(DEVLINK_CMD_COLOR_TO_GRAY), channel,
                static_cast<void*>(&record), static_cast<int>(sizeof record))
        .result;
}

// ---- Time, disks and channels -----------------------------------------------

int DevLinkProtocol::ReadNtp(int session, int channel, NtpSettings& out)
{
    DevLinkNtpBlock block{};
    block.size = sizeof block;
    int returned = 0;
    const Outcome read = Call(DevLink().GetDevConfig, session, static_cast<int>(DEVLINK_CMD_NTP), channel,
                              static_cast<void*>(&block), static_cast<int>(sizeof block), &returned);
    // Any result other than 0 fails, with errno set from the read.
    if (read.result != 0) {
        errno = read.error;
        return -1;
    }
    out.server =
        QString::fromUtf8(block.server, static_cast<qsizetype>(BoundedLength(block.server, sizeof block.server)));
    out.port = block.port;
    // interval holds hours and reserved seconds, matching what ApplyCommonSection writes.
    out.intervalHours = block.interval;
    out.intervalSeconds = block.reserved;
    return 0;
}

int DevLinkProtocol::ReadDisks(int session, std::vector<DeviceDisk>& out)
{
    DevLinkDiskInfoSet slotSet{};
    const Outcome read = Call(DevLink().NetFileGetDiskInfoEx, session, &slotSet, static_cast<int>(sizeof slotSet));
    if (read.result != 0) {
        errno = read.error;
        return -1;
    }
    // DevLinkRecords turns the slot set into the list of disks.
    out = DevLinkRecords::DisksOfSlots(slotSet);
    return 0;
}

int DevLinkProtocol::FormatDisk(int session, DiskType kind, int index)
{
    static constexpr int kPartitions = 1;
    static constexpr int kFileSystem = 1;
    // Maps the disk kind and index to the library's disk number; when there is none, EINVAL is set
    // without a call.
    const std::optional<int> number = DevLinkRecords::DiskNumber(kind, index);
    if (!number) {
        errno = EINVAL;
        return -1;
    }
    // Always one partition, with file system 1.
    return Call(DevLink().DiskPart, session, *number, kPartitions, kFileSystem).result;
}

std::optional<ChannelSource> DevLinkProtocol::ReadDigitalChannel(int session, int channel)
{
    static constexpr int kChannelPropertyKind = 1;
    static constexpr std::int32_t kDigitalChannel = 2;
    std::int32_t kind = 0;
    const int property = Call(DevLink().GetChannelProperty, session, channel, kChannelPropertyKind,
                              static_cast<void*>(&kind), static_cast<int>(sizeof kind))
                             .result;
    // A non-digital channel, or a failed property read, gives a default ChannelSource rather than
    // nullopt. nullopt is only for a digital channel whose config read fails.
    if (property != 0 || kind != kDigitalChannel)
        return ChannelSource{};
    DevLinkDigitalChannelConfig config{};
    config.channel = channel;
    if (Call(DevLink().GetDigitalChannelConfig, session, channel, 0, &config, static_cast<int>(sizeof config)).result <
        0)
        return std::nullopt;
    return ChannelSource{true, config.enabled != 0,
                         QString::fromLatin1(config.cameraIp, static_cast<qsizetype>(BoundedLength(
                                                                  config.cameraIp, sizeof config.cameraIp)))};
}

// ---- Device -----------------------------------------------------------------

int DevLinkProtocol::Reboot(int session)
{
    return Call(DevLink().Reboot, session).result;
}

int DevLinkProtocol::StartUpgrade(int session, const QString& path, int type, UpgradeDone done)
{
    // The encoded path lives until the end of the full expression, so its pointer stays valid for
    // the call.
    return Call(DevLink().Upgrade_V4, session, static_cast<const char*>(QFile::encodeName(path).constData()), type,
                done)
        .result;
}

int DevLinkProtocol::UpgradePercent(int session)
{
    return Call(DevLink().GetUpgradePercent, session).result;
}
