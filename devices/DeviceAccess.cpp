#include "devices/DeviceAccess.h"

#include "net/TextCopy.h"
#include "common/CommonFun.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "devices/DevLinkSdk.h"

#include <QDateTime>

#include <cerrno>
#include <climits>
#include <string>

namespace {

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

constexpr int kHighResolutionCodes[] = {256, 512, 768, 1024, 1040, 1056};
constexpr int kFirstHighResolutionIndex = 14;
constexpr int kLastPlainResolutionCode = 99;

std::mutex g_pauseMutex;
std::function<void(int)> g_pauseForTest;

// A library call's result and the last error code right after it. A missing
// export counts as a failed call rather than a crash.
struct Outcome {
    int result;
    int error;
};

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
    const Outcome outcome = Call(fn, args...);
    if (outcome.result < 0)
        LogFailure(device, failure, outcome.error);
    return outcome.result;
}

// The texts joined without blanks, each pair by a comma.
QString Joined(std::initializer_list<unsigned> textIds)
{
    QStringList parts;
    for (unsigned id : textIds)
        parts << GetText(id);
    return parts.join(u',');
}

// The device's address as the library reports it: the name of every log
// entry that a write operation makes.
QString ReadDeviceName(int logonId)
{
    DevLinkLanParam record{};
    record.size = sizeof record;
    Call(DevLink().GetLanParam, logonId, 0, &record);
    return QString::fromUtf8(record.ip, static_cast<qsizetype>(BoundedLength(record.ip, sizeof record.ip)));
}

unsigned StreamNameId(int stream)
{
    if (stream == 1)
        return kTextSubstream;
    return stream == kThirdStream ? kTextThirdStream : kTextMainstream;
}

unsigned DayNameId(int day)
{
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
    if (segment.stopHour != segment.startHour)
        return segment.stopHour > segment.startHour;
    return segment.startMinute < segment.stopMinute;
}

// The library reports kilobytes per second; templates hold kbit/s.
int KiloBytesToKiloBits(int kiloBytes)
{
    if (kiloBytes > INT_MAX / 8)
        return INT_MAX;
    if (kiloBytes < INT_MIN / 8)
        return INT_MIN;
    return kiloBytes * 8;
}

} // namespace

DeviceAccess& DeviceAccess::Instance()
{
    static DeviceAccess access;
    return access;
}

// ---- Sessions ---------------------------------------------------------------

int DeviceAccess::LogonDevice(const DeviceLogonRecord& record, const DeviceCredential& credential)
{
    if (!credential.Fits()) {
        errno = EMSGSIZE;
        return -1;
    }
    {
        std::lock_guard lock(m_mutex);
        m_current = record;
    }
    // The record's text arrays may lack terminators; hand over bounded copies.
    const std::string ip(record.ip, BoundedLength(record.ip, sizeof record.ip));
    const QByteArray user = credential.userName.toUtf8();
    const int logonId = Call(DevLink().Logon, static_cast<const char*>(nullptr), ip.c_str(), user.constData(),
                             credential.password.CStr(), static_cast<const char*>(nullptr), record.port)
                            .result;
    std::lock_guard lock(m_mutex);
    m_logonId = logonId;
    return logonId;
}

int DeviceAccess::LogoffDevice(int logonId)
{
    {
        std::lock_guard lock(m_mutex);
        m_logonId = -1;
    }
    return Call(DevLink().Logoff, logonId).result;
}

int DeviceAccess::DetectCapabilities(int logonId)
{
    if (logonId < 0)
        return -1;
    MakeCurrent(logonId);
    int functionList = 0;
    if (Call(DevLink().GetFuncListArray, logonId, &functionList).result != 0)
        functionList = 0;
    int productType = -1;
    if (Call(DevLink().GetProductType, logonId, &productType).result < 0)
        productType = -1;
    std::lock_guard lock(m_mutex);
    m_functionList = functionList;
    m_productType = productType;
    m_typeCode = static_cast<unsigned>(productType) & 0xFFFFu;
    return 1;
}

bool DeviceAccess::ProductTypeKnownWithFeature(unsigned featureBit) const
{
    std::lock_guard lock(m_mutex);
    return m_productType != -1 && (static_cast<unsigned>(m_productType) >> 16 & featureBit) != 0;
}

bool DeviceAccess::TypeCodeIsOneOf(std::initializer_list<unsigned> codes) const
{
    const unsigned code = TypeCode();
    for (unsigned candidate : codes) {
        if (code == candidate)
            return true;
    }
    return false;
}

bool DeviceAccess::HasSubStream(int) const
{
    return ProductTypeKnownWithFeature(0x0008);
}

bool DeviceAccess::HasThirdStream(int) const
{
    return ProductTypeKnownWithFeature(0x0010);
}

bool DeviceAccess::IsType208Or209(int) const
{
    return TypeCodeIsOneOf({208, 209});
}

bool DeviceAccess::IsRecorderFamily(int) const
{
    std::lock_guard lock(m_mutex);
    return m_productType != -1 && (m_typeCode & 0x0100u) != 0;
}

bool DeviceAccess::IsType336(int) const
{
    return TypeCodeIsOneOf({336});
}

bool DeviceAccess::IsType378Or379Or388(int) const
{
    return TypeCodeIsOneOf({378, 379, 388});
}

bool DeviceAccess::IsType90Or382Or383(int) const
{
    return TypeCodeIsOneOf({90, 382, 383});
}

int DeviceAccess::CurrentLogonId() const
{
    std::lock_guard lock(m_mutex);
    return m_logonId;
}

DeviceLogonRecord DeviceAccess::CurrentRecord() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

int DeviceAccess::ProductType() const
{
    std::lock_guard lock(m_mutex);
    return m_productType;
}

int DeviceAccess::FunctionList() const
{
    std::lock_guard lock(m_mutex);
    return m_functionList;
}

unsigned DeviceAccess::TypeCode() const
{
    std::lock_guard lock(m_mutex);
    return m_typeCode;
}

int DeviceAccess::NotificationCode(unsigned message)
{
    return static_cast<int>(message & 0xFFFFu);
}

int DeviceAccess::NotificationDetail(unsigned message)
{
    return static_cast<int>(message >> 16);
}

unsigned DeviceAccess::LogonStateTextId(int state, unsigned otherTextId)
{
    switch (state) {
    case 0:
        return 3028; // "Logged in"
    case 1:
        return 3035; // "Logging In..."
    case 4:
        return 3034; // "Login Failed"
    case 5:
        return 3033; // "Login Timeout"
    case 6:
        return 3029; // "Not logged in"
    default:
        return otherTextId;
    }
}

unsigned DeviceAccess::LoginRefusalTextId(int reason)
{
    switch (reason) {
    case DEVLINK_REFUSED_CREDENTIALS:
        return 47001; // "Wrong user name or password"
    case DEVLINK_REFUSED_SESSION_LIMIT:
        return 47007; // "The device has no free session"
    case DEVLINK_REFUSED_NOW:
        return 47008; // "The device refuses logins for now"
    default:
        return 3034; // "Login Failed"
    }
}

bool DeviceAccess::IsWrongCredentials(int state, int reason)
{
    return state == DEVLINK_LOGON_FAILED && reason == DEVLINK_REFUSED_CREDENTIALS;
}

void DeviceAccess::MakeCurrent(int logonId)
{
    std::lock_guard lock(m_mutex);
    m_logonId = logonId;
}

void DeviceAccess::Pause(int milliseconds)
{
    std::function<void(int)> pause;
    {
        std::lock_guard lock(g_pauseMutex);
        pause = g_pauseForTest;
    }
    if (pause)
        pause(milliseconds);
    else
        WaitWithMessages(nullptr, milliseconds);
}

void DeviceAccess::SetPauseFunctionForTest(std::function<void(int)> pause)
{
    std::lock_guard lock(g_pauseMutex);
    g_pauseForTest = std::move(pause);
}

void DeviceAccess::ResetForTest()
{
    std::lock_guard lock(m_mutex);
    m_current = DeviceLogonRecord{};
    m_logonId = 0;
    m_productType = 0;
    m_functionList = 0;
    m_typeCode = 0;
}

// ---- Writes -----------------------------------------------------------------

int DeviceAccess::ApplyCommonSection(int logonId, const tComParam& section)
{
    if (!section.m_blSave)
        return 1;
    MakeCurrent(logonId);
    const QDateTime now = QDateTime::currentDateTime();
    const QString device = ReadDeviceName(logonId);
    const QDate date = now.date();
    const QTime time = now.time();
    Write(device, GetText(kTextSave), DevLink().SetTime, logonId, date.year(), date.month(), date.day(), time.hour(),
          time.minute(), time.second());
    Pause(kClockAndGainPauseMs);

    DevLinkNtpBlock block{};
    block.size = sizeof block;
    CopyTextCut(block.server, section.m_strNTPDomain, sizeof section.m_strNTPDomain);
    block.port = section.m_iNTPPort;
    block.interval = section.m_iNTPInterval;
    block.reserved = section.m_iReserved;
    Write(device, GetText(kTextSave), DevLink().SetDevConfig, logonId, static_cast<int>(DEVLINK_CMD_NTP), 0,
          static_cast<void*>(&block), static_cast<int>(sizeof block));
    return 1;
}

int DeviceAccess::SetCameraImageParam(const QString& deviceName, int logonId, int channel, int type, int enable,
                                      int param1, int param2, int param3, int param4)
{
    if (type < 0 || type >= DEVLINK_HD_PARAM_SLOTS)
        return -1;
    MakeCurrent(logonId);
    DevLinkHDParam record{};
    record.paramType = type;
    record.enable[type] = enable;
    const std::pair<int, int*> values[] = {
        {param1, record.param1}, {param2, record.param2}, {param3, record.param3}, {param4, record.param4}};
    for (const auto& [value, column] : values) {
        if (value != -1)
            column[type] = value;
    }
    int templateIndex = -1;
    const Outcome query = Call(DevLink().GetHDTemplateIndex, logonId, channel, &templateIndex);
    if (templateIndex == -1) {
        LogFailure(deviceName, GetText(kTextTemplateIndexFailed), query.error);
        return -1;
    }
    Pause(kClockAndGainPauseMs);
    return Call(DevLink().SetHDTimeRangeParam, logonId, channel, templateIndex, &record,
                static_cast<int>(sizeof record))
        .result;
}

int DeviceAccess::ApplyCameraSection(int logonId, int channel, const tProParam& section)
{
    MakeCurrent(logonId);
    const QString device = ReadDeviceName(logonId);
    if (!section.m_blSave)
        return 0;
    QString failedSettings;
    const auto setImage = [&](unsigned nameId, int type, int enable, int param1, int param2, int param3, int param4) {
        if (SetCameraImageParam(device, logonId, channel, type, enable, param1, param2, param3, param4) == -1)
            failedSettings += GetText(nameId) + u',';
    };

    // Gain: once live, then in the device's image template.
    DevLinkHDParam live{};
    live.paramType = kImageTypeGain;
    live.enable[kImageTypeGain] = section.m_iAutoEnableGain;
    live.param1[kImageTypeGain] = section.m_iGainParam1;
    live.param2[kImageTypeGain] = section.m_iGainParam2;
    Call(DevLink().SetHDTimeRangeParam, logonId, channel, kLiveTemplateIndex, &live, static_cast<int>(sizeof live));
    Pause(kClockAndGainPauseMs);
    setImage(kTextGain, kImageTypeGain, section.m_iAutoEnableGain, section.m_iGainParam1, section.m_iGainParam2, -1,
             -1);

    const tCameraVideoParam& picture = section.m_strVideoParam;
    DevLinkVideoParam video{picture.m_u16Brightness,
                            picture.m_u16Hue,
                            picture.m_u16Contrast,
                            picture.m_u16Saturation,
                            picture.strctTempletTime.iStartHour,
                            picture.strctTempletTime.iStartMin,
                            picture.strctTempletTime.iStopHour,
                            picture.strctTempletTime.iStopMin,
                            picture.strctTempletTime.iRecordMode};
    const Outcome videoSet = Call(DevLink().SetVideoPara, logonId, channel, &video);
    WriteLogEntry(videoSet.result == 0 ? kLogSucc : kLogFail, device, GetText(kTextSetupVideoParameter),
                  videoSet.error);

    if (section.m_iUpdateDevType == kUpdateDevTypePtzCamera) {
        setImage(kTextPtzDayNight, kImageTypePtzDayNight, 1, section.m_iDayAndNightMode,
                 section.m_iDayAndNightModeSensitivity, 0, 0);
        setImage(kTextExposure, kImageTypeExposure, section.m_iAutoExposure, section.m_iExposureMode, -1, -1, -1);
        if (section.m_iExposureMode == kExposureModeAuto)
            setImage(kTextTargetBrightness, kImageTypeTargetBrightness, 1, section.m_iDstLiumin,
                     section.m_iDstLiuminParam2, -1, -1);
        if (!failedSettings.isEmpty()) {
            LogFailure(device, failedSettings, errno);
            return 0;
        }
        WriteLogEntry(kLogSucc, device, GetText(kTextParameterSetup), 0);
        return 1;
    }

    const tColor2GrayParam& color = section.m_tColor2GrayParam;
    DevLinkColorToGray colorRecord{color.m_isize,       color.m_iColor2Gray,          color.m_iDayRange,
                                   color.m_iNightRange, color.m_iTimeRange,           color.m_iColorDelay,
                                   color.m_iGrayDelay,  section.m_iColor2GrayReserved};
    const Outcome colorSet = Call(DevLink().SetDevConfig, logonId, static_cast<int>(DEVLINK_CMD_COLOR_TO_GRAY), channel,
                                  static_cast<void*>(&colorRecord), static_cast<int>(sizeof colorRecord));
    WriteLogEntry(colorSet.result < 0 ? kLogFail : kLogSucc, device, GetText(kTextDayNightSetup), colorSet.error);
    return 1;
}

int DeviceAccess::ApplyChannelSection(int logonId, int channel, const tChannelParam& section)
{
    ApplyRecordSection(logonId, channel, section.tRecordParam);
    Pause(kWritePauseMs);
    ApplyOsdSection(logonId, channel, section.tOSDParam);
    Pause(kWritePauseMs);
    for (int stream = 0; stream < kStreamCount; ++stream)
        ApplyStream(logonId, channel, stream, section.tVideoParam);
    Pause(kWritePauseMs);
    return 1;
}

int DeviceAccess::ApplyRecordSection(int logonId, int channel, const tRecordParam& section)
{
    MakeCurrent(logonId);
    if (!section.m_blSave)
        return 1;
    const QString device = ReadDeviceName(logonId);
    Write(device, Joined({kTextSaveRecord, kTextManualRecord}), DevLink().NetFileManualRecord, logonId, channel,
          section.m_iRecordiManualState);
    Pause(kWritePauseMs);
    Write(device, Joined({kTextSaveRecord, kTextAlarmRecord}), DevLink().NetFileSetAlarmState, logonId, channel,
          section.m_iRecordiAlarmState);
    Pause(kWritePauseMs);
    Write(device, Joined({kTextSaveRecord, kTextScheduleRecord}), DevLink().NetFileSetTaskState, logonId, channel,
          section.m_iRecordiTimerState);
    Pause(kWritePauseMs);
    for (int day = 0; day < kScheduleDays; ++day)
        ApplyScheduleDay(logonId, channel, day, section);
    Pause(kWritePauseMs);
    return 1;
}

int DeviceAccess::ApplyScheduleDay(int logonId, int channel, int day, const tRecordParam& section)
{
    if (!IsValidDay(day))
        return 0;
    MakeCurrent(logonId);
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
    const QString device = ReadDeviceName(logonId);
    const QString failure = GetText(kTextSaveRecord) + u',' + GetText(DayNameId(day)) + GetText(kTextTimePeriod);
    if (Write(device, failure, DevLink().NetFileSetTaskScheduleEx, logonId, channel, day, pointers) < 0)
        return 0;
    Pause(kWritePauseMs);
    return 1;
}

int DeviceAccess::ApplyOsdSection(int logonId, int channel, const tOSDParam& section)
{
    MakeCurrent(logonId);
    if (!section.m_blSave)
        return 1;
    const QString device = ReadDeviceName(logonId);
    const QString nameFailure = Joined({kTextSaveOsd, kTextChannelName});

    char scratch[DEVLINK_OSD_TEXT_LEN] = {};
    int extra = 0;
    Call(DevLink().GetOsdText, logonId, channel, scratch, &extra);
    // The section's text is handed over bounded, even if a filler left it
    // without its terminator.
    char text[sizeof section.m_cOSDText];
    CopyTextCut(text, section.m_cOSDText, sizeof section.m_cOSDText);
    Write(device, nameFailure, DevLink().SetOsdText, logonId, channel, static_cast<const char*>(text), extra);
    Pause(kWritePauseMs);

    DevLinkChannelNameConfig name{};
    name.size = sizeof name;
    CopyTextCut(name.name, section.m_cOSDText, sizeof section.m_cOSDText);
    Write(device, nameFailure, DevLink().SetDevConfig, logonId, static_cast<int>(DEVLINK_CMD_CHANNEL_NAME), channel,
          static_cast<void*>(&name), static_cast<int>(sizeof name));
    Pause(kWritePauseMs);

    const auto showItem = [&](int item, int enable, const QString& failure) {
        int x = 0;
        int y = 0;
        int unused = 0;
        Call(DevLink().GetOsdType, logonId, channel, item, &x, &y, &unused);
        Write(device, failure, DevLink().SetOsdType, logonId, channel, x, y, item, enable);
        Pause(kWritePauseMs);
    };
    showItem(kOsdItemChannelName, section.m_iChannelEnable, Joined({kTextSaveOsd, kTextEnableChannelName}));

    DevLinkDateTimeFormat format{};
    format.size = sizeof format;
    format.dateMode = section.m_iDateMode;
    format.separator[0] = section.m_cSeparate[0];
    format.weekEnable = section.m_iWeekEnable;
    format.timeMode = section.m_iTimeMode;
    Write(device, Joined({kTextSaveOsd, kTextDisplayWeek, kTextDateFormat, kTextTimeFormat}), DevLink().SetDevConfig,
          logonId, static_cast<int>(DEVLINK_CMD_DATE_FORMAT), channel, static_cast<void*>(&format),
          static_cast<int>(sizeof format));
    Pause(kWritePauseMs);

    showItem(kOsdItemDateTime, section.m_iDateEnable, Joined({kTextSaveOsd, kTextDateTime}));
    return 1;
}

int DeviceAccess::ApplyStream(int logonId, int channel, int stream, const tVideoParam& section)
{
    MakeCurrent(logonId);
    if (!IsValidStream(stream))
        return 0;
    const tStreamParam& entry = section.tStreamParam[stream];
    if (!section.m_blSave || !entry.m_blSave)
        return 1;
    Pause(kWritePauseMs);
    const QString device = ReadDeviceName(logonId);
    const QString prefix = GetText(kTextSaveStream) + GetText(StreamNameId(stream)) + u',';
    const auto send = [&](unsigned settingId, auto function, auto... arguments) {
        Write(device, prefix + GetText(settingId), function, arguments...);
        Pause(kWritePauseMs);
    };
    // The third stream takes only resolution, frame rate and bit rate.
    const bool fullSet = stream != kThirdStream;
    auto& sdk = DevLink();
    if (fullSet) {
        send(kTextStreamType, sdk.SetStreamType, logonId, channel, entry.m_iStreamType, stream);
        send(kTextIFrameRate, sdk.SetIFrameRate, logonId, channel, entry.m_iIiFrameRate, stream);
        send(kTextVideoQuality, sdk.SetVideoQuality, logonId, channel, entry.m_iVideoQuality, stream);
    }
    send(kTextResolution, sdk.SetVideoSize, logonId, channel, entry.m_iVideoSize, stream);
    send(kTextFrameRate, sdk.SetFrameRate, logonId, channel, entry.m_iFrameRate, stream);
    // Templates hold kbit/s, the library takes kilobytes per second.
    send(kTextBitRate, sdk.SetMaxKByteRate, logonId, channel, entry.m_iBitRate / 8, stream);
    if (fullSet)
        send(kTextPriorityMode, sdk.SetPreferMode, logonId, channel, stream, entry.m_iPreferMode);
    return 1;
}

// ---- Reads ------------------------------------------------------------------

int DeviceAccess::ReadChannelSection(int logonId, int channel, tChannelParam& section)
{
    ReadOsdSection(logonId, channel, section.tOSDParam);
    for (int stream = 0; stream < kStreamCount; ++stream)
        ReadStream(logonId, channel, stream, section.tVideoParam);
    ReadRecordSection(logonId, channel, section.tRecordParam);
    return 1;
}

int DeviceAccess::ReadOsdSection(int logonId, int channel, tOSDParam& section)
{
    MakeCurrent(logonId);
    auto& sdk = DevLink();
    int x = 0;
    int y = 0;
    Call(sdk.GetOsdType, logonId, channel, kOsdItemChannelName, &x, &y, &section.m_iChannelEnable);

    DevLinkChannelNameConfig name{};
    name.size = sizeof name;
    int returned = 0;
    if (Call(sdk.GetDevConfig, logonId, static_cast<int>(DEVLINK_CMD_CHANNEL_NAME), channel, static_cast<void*>(&name),
             static_cast<int>(sizeof name), &returned)
            .result == 0) {
        if (BoundedLength(name.name, sizeof name.name) > 0) {
            CopyTextCut(section.m_cOSDText, name.name, sizeof name.name);
        } else {
            DevLinkOsdTextInfo info{};
            Call(sdk.GetOsdTextEx, logonId, channel, &info, static_cast<int>(sizeof info));
            if (BoundedLength(info.text, sizeof info.text) > 0)
                CopyTextCut(section.m_cOSDText, info.text, sizeof info.text);
        }
    }

    Call(sdk.GetOsdType, logonId, channel, kOsdItemDateTime, &x, &y, &section.m_iDateEnable);

    if (!sdk.GetDevConfig)
        return 1;
    DevLinkDateTimeFormat format{};
    format.size = sizeof format;
    if (Call(sdk.GetDevConfig, logonId, static_cast<int>(DEVLINK_CMD_DATE_FORMAT), channel, static_cast<void*>(&format),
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

int DeviceAccess::ReadStream(int logonId, int channel, int stream, tVideoParam& section)
{
    if (!IsValidStream(stream))
        return 0;
    MakeCurrent(logonId);
    auto& sdk = DevLink();
    tStreamParam& entry = section.tStreamParam[stream];
    Call(sdk.GetStreamType, logonId, channel, &entry.m_iStreamType, stream);
    Call(sdk.GetVideoSizeEx, logonId, channel, &entry.m_iVideoSize, stream);
    Call(sdk.GetFrameRate, logonId, channel, &entry.m_iFrameRate, stream);
    Call(sdk.GetIFrameRate, logonId, channel, &entry.m_iIiFrameRate, stream);
    // Scaled only when the library filled it: a stale value must not grow.
    int kiloBytes = 0;
    if (Call(sdk.GetMaxKByteRate, logonId, channel, &kiloBytes, stream).result >= 0)
        entry.m_iBitRate = KiloBytesToKiloBits(kiloBytes);
    Call(sdk.GetPreferMode, logonId, channel, stream, &entry.m_iPreferMode);
    Call(sdk.GetVideoQuality, logonId, channel, &entry.m_iVideoQuality, stream);
    Call(sdk.GetVideoNPModeEx, logonId, channel, &entry.m_iNPMode);
    return 1;
}

int DeviceAccess::ReadRecordSection(int logonId, int channel, tRecordParam& section)
{
    MakeCurrent(logonId);
    auto& sdk = DevLink();
    Call(sdk.NetFileGetRecordState, logonId, channel, &section.m_iRecordStatus);
    for (int day = 0; day < kScheduleDays; ++day)
        ReadScheduleDay(logonId, channel, day, section);
    if (!IsRecorderFamily()) {
        Call(sdk.NetFileGetAlarmState, logonId, channel, &section.m_iRecordiAlarmState);
        Call(sdk.NetFileGetTaskState, logonId, channel, &section.m_iRecordiTimerState);
    }
    section.m_iRecordiManualState = section.m_iRecordStatus == 1 ? 1 : 0;
    return 1;
}

int DeviceAccess::ReadScheduleDay(int logonId, int channel, int day, tRecordParam& section)
{
    if (!IsValidDay(day))
        return 0;
    MakeCurrent(logonId);
    DevLinkScheduleSegment segments[kSegmentsPerDay]{};
    DevLinkScheduleSegment* pointers[kSegmentsPerDay];
    for (int i = 0; i < kSegmentsPerDay; ++i) {
        segments[i].size = sizeof(DevLinkScheduleSegment);
        pointers[i] = &segments[i];
    }
    if (Call(DevLink().NetFileGetTaskScheduleEx, logonId, channel, day, pointers).result != 0)
        return 1;
    for (int i = 0; i < kSegmentsPerDay; ++i) {
        const DevLinkScheduleSegment& source = segments[i];
        tRecordTime& target = section.tRecordTime[day][i];
        target.m_iStartHour = source.startHour;
        target.m_iStartMin = source.startMinute;
        target.m_iStopHour = source.stopHour;
        target.m_iStopMin = source.stopMinute;
        target.m_iRecordEnable = SegmentCanRecord(source) ? source.enabled : 0;
    }
    return 1;
}

// ---- Resolutions ------------------------------------------------------------

int DeviceAccess::ResolutionCodeToIndex(int code)
{
    if (code < 0)
        return 0;
    if (code <= kLastPlainResolutionCode)
        return code;
    for (int i = 0; i < static_cast<int>(std::size(kHighResolutionCodes)); ++i) {
        if (kHighResolutionCodes[i] == code)
            return kFirstHighResolutionIndex + i;
    }
    return 0;
}
