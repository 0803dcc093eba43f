// The exported DevLink_ functions. Each one checks its arguments, finds the
// session and makes one synchronous request. Failures return -1 and leave
// the reason in errno (see docs/session-protocol.md); nothing throws out.
#include "DevLinkSDK.h"

#include "devlink/client/LibrarySupport.h"
#include "devlink/client/SessionTable.h"
#include "net/NetConfinement.h"
#include "net/TextCopy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

using namespace SessionProtocol;

namespace {

// Guards only the g_table pointer; requests run on a copy taken under it, so no call holds this
// lock while it waits for a device.
std::mutex g_mutex;
std::shared_ptr<SessionTable> g_table;

// Returns a copy of the table pointer, so a caller keeps the table alive through its whole request
// even if DevLink_Cleanup clears g_table meanwhile; null before DevLink_Startup and after a
// cleanup.
std::shared_ptr<SessionTable> Table()
{
    std::lock_guard lock(g_mutex);
    return g_table;
}

// One request on a logged-in session; 0 or -1 with errno.
int Request(int logonId, Msg type, const std::vector<uint8_t>& payload, std::vector<uint8_t>* body = nullptr)
{
    // With no table the request fails with ENODEV; otherwise the message type goes over as its
    // 16-bit wire value and the table answers 0, or -1 with errno.
    const auto table = Table();
    return table ? table->Request(logonId, static_cast<uint16_t>(type), payload, body) : Fail(ENODEV);
}

int SetParam(int logonId, Param param, int channel, int index, const void* value, size_t size)
{
    // A null value is refused before anything is sent; a non-null value with size 0 sends an empty
    // value.
    if (!value)
        return Fail(EINVAL);
    const auto* bytes = static_cast<const uint8_t*>(value);
    // The caller's bytes are copied into the request's vector here, so the caller's buffer is only
    // read during this call.
    return Request(logonId, Msg::SetParam, ParamRequest{param, channel, index, {bytes, bytes + size}}.Encode());
}

// Reads a value of exactly `size` bytes into out.
int GetParam(int logonId, Param param, int channel, int index, void* out, size_t size)
{
    if (!out)
        return Fail(EINVAL);
    std::vector<uint8_t> value;
    if (Request(logonId, Msg::GetParam, ParamRequest{param, channel, index, {}}.Encode(), &value) != 0)
        return -1;
    // The answer must have exactly the requested size: for an int that is 4 bytes, so an answer of
    // 3 or 8 bytes fails with EPROTO and out is left untouched.
    if (value.size() != size)
        return Fail(EPROTO);
    std::memcpy(out, value.data(), size);
    return 0;
}

int SetInt(int logonId, Param param, int channel, int index, int value)
{
    // Held in a fixed 32-bit value so the device always receives 4 bytes.
    const int32_t v = value;
    return SetParam(logonId, param, channel, index, &v, sizeof v);
}

int GetInt(int logonId, Param param, int channel, int index, int* out)
{
    // The 4-byte answer goes straight into the caller's int, after GetParam's exact-size check.
    return GetParam(logonId, param, channel, index, out, sizeof(int32_t));
}

// The configuration commands and their records.
bool CommandParam(int command, Param& param, size_t& size)
{
    // Each configuration command maps to one parameter and the fixed size of its record; a set
    // needs exactly that length, a get accepts a larger buffer and fills only that many bytes.
    switch (command) {
    case DEVLINK_CMD_DATE_FORMAT:
        param = Param::DateFormat, size = sizeof(DevLinkDateTimeFormat);
        return true;
    case DEVLINK_CMD_COLOR_TO_GRAY:
        param = Param::ColorToGray, size = sizeof(DevLinkColorToGray);
        return true;
    case DEVLINK_CMD_CHANNEL_NAME:
        param = Param::ChannelName, size = sizeof(DevLinkChannelNameConfig);
        return true;
    case DEVLINK_CMD_NTP:
        param = Param::Ntp, size = sizeof(DevLinkNtpBlock);
        return true;
    default:
        return false;
    }
}

// The device's OSD text value, a 32-bit extra field and then a fixed text buffer, moved as one
// block of sizeof(OsdTextValue) bytes.
struct OsdTextValue {
    int32_t extra;
    char text[DEVLINK_OSD_TEXT_LEN];
};

int ReadOsdText(int logonId, int channel, OsdTextValue& value)
{
    // Exactly sizeof value bytes must come back, or the read fails with EPROTO.
    return GetParam(logonId, Param::OsdText, channel, 0, &value, sizeof value);
}

// The device's description arrives with the login; these read it.
int Describe(int logonId, int* out, uint32_t DeviceDescription::*field)
{
    // field is a pointer to a DeviceDescription member, so one function serves both the product
    // type and the function list.
    if (!out)
        return Fail(EINVAL);
    const auto table = Table();
    const auto session = table ? table->Find(logonId) : nullptr;
    // ENOENT for an unknown logon ID and ENOTCONN for a known session that is not logged in, so
    // the description is only read while the state is DEVLINK_LOGON_OK.
    if (!session)
        return Fail(ENOENT);
    if (session->State() != DEVLINK_LOGON_OK)
        return Fail(ENOTCONN);
    *out = static_cast<int>(session->Description().*field);
    return 0;
}

} // namespace

// Gives the other library files the same copied pointer the exports use; null while the library is
// not started.
std::shared_ptr<SessionTable> CurrentSessionTable()
{
    return Table();
}

extern "C" {

int DevLink_GetVersion(void)
{
    return DEVLINK_API_VERSION;
}

int DevLink_Startup(void)
{
    // Returns 1 both when it creates the table and when one already exists, so a second start
    // keeps the existing sessions.
    return Guard([] {
        std::lock_guard lock(g_mutex);
        // The confinement setting is read at each start, so a run that
        // changes it between a cleanup and the next start is ruled by the
        // new one.
        if (!g_table)
            g_table = std::make_shared<SessionTable>(NetConfinement::FromEnvironment());
        return 1;
    });
}

int DevLink_Cleanup(void)
{
    return Guard([] {
        std::shared_ptr<SessionTable> table;
        {
            std::lock_guard lock(g_mutex);
            // Refused with EDEADLK when called on the table's dispatcher thread; g_table then
            // stays in place.
            if (g_table && g_table->Dispatcher().OnOwnThread())
                return Fail(EDEADLK); // not from inside a callback
            // The table is swapped out under the lock and released after it, so its teardown never
            // runs with g_mutex held; calls still holding a copy keep it alive until they return.
            table.swap(g_table);
        }
        return 0;
    });
}

int DevLink_SetNotifyFunctionEx(DevLinkMainNotify mainNotify, DevLinkMainNotify secondNotify,
                                DevLinkParamNotify paramNotify, void* user)
{
    const auto table = Table();
    if (!table)
        return Fail(ENODEV);
    // Callbacks belong to the current table, so after a cleanup and a new start they must be set
    // again.
    table->Dispatcher().SetCallbacks(mainNotify, secondNotify, paramNotify, user);
    return 0;
}

int DevLink_Logon(const char* proxy, const char* ip, const char* userName, const char* password, const char* productId,
                  int port)
{
    (void)proxy;     // no proxies: devices are reached directly
    (void)productId; // the device says what it is once logged in
    return Guard([&] {
        const auto table = Table();
        if (!table)
            return Fail(ENODEV);
        ClientSession::Target target;
        // Only a dotted IPv4 address, a port from 1 to 65535 and a user name within kMaxUserName
        // pass; the same user-name bound is checked again when the login hello is built.
        if (!ip || !userName || !password || port <= 0 || port > 65535 ||
            inet_pton(AF_INET, ip, &target.address) != 1 || std::strlen(userName) > kMaxUserName)
            return Fail(EINVAL);
        // The confinement read at startup is checked before any session exists, so a refused
        // address never gets a connection attempt.
        if (!table->Allows(target.address))
            return Fail(EPERM);
        target.port = port;
        target.user = userName;
        target.password = password;
        return table->Logon(std::move(target));
    });
}

int DevLink_Logoff(int logonId)
{
    return Guard([&] {
        const auto table = Table();
        return table ? table->Logoff(logonId) : Fail(ENODEV);
    });
}

int DevLink_GetLogonStatus(int logonId)
{
    // No Guard and no errno here: an unknown logon ID and a library that is not started both read
    // as DEVLINK_LOGON_NONE.
    const auto table = Table();
    const auto session = table ? table->Find(logonId) : nullptr;
    return session ? session->State() : DEVLINK_LOGON_NONE;
}

int DevLink_GetProductType(int logonId, int* productType)
{
    return Describe(logonId, productType, &DeviceDescription::productType);
}

int DevLink_GetFuncListArray(int logonId, int* functionList)
{
    return Describe(logonId, functionList, &DeviceDescription::functionList);
}

int DevLink_Reboot(int logonId)
{
    return Guard([&] { return Request(logonId, Msg::Reboot, {}); });
}

int DevLink_GetLanParam(int logonId, int reserved, DevLinkLanParam* record)
{
    (void)reserved;
    return Guard([&] {
        if (!record)
            return Fail(EINVAL);
        // The static_assert ties the public record's size to the protocol's LAN record at compile
        // time.
        std::vector<uint8_t> body;
        // The session ends a connection whose answer has another size.
        static_assert(sizeof *record == kLanParamSize);
        if (Request(logonId, Msg::GetLan, {}, &body) != 0)
            return -1;
        std::memcpy(record, body.data(), sizeof *record);
        // The last byte of ip is forced to zero so the address text is terminated whatever the
        // device sent.
        record->ip[sizeof record->ip - 1] = 0;
        return 0;
    });
}

int DevLink_SetTime(int logonId, int year, int month, int day, int hour, int minute, int second)
{
    return Guard([&] {
        return Request(logonId, Msg::SetTime, TimeRequest{year, month, day, hour, minute, second}.Encode());
    });
}

int DevLink_SetDevConfig(int logonId, int command, int channel, void* buffer, int length)
{
    return Guard([&] {
        // Sent before a login to an address that discovery did not report.
        // Nothing needs preparing here: accepted with logon ID -1 and no data.
        if (command == DEVLINK_CMD_PRE_LOGON)
            return logonId == -1 ? 0 : Fail(EINVAL);
        Param param;
        size_t size = 0;
        if (!CommandParam(command, param, size))
            return Fail(ENOTSUP);
        // Example: DEVLINK_CMD_NTP needs length equal to sizeof(DevLinkNtpBlock); one byte more or
        // less gives EINVAL before any request.
        if (length != static_cast<int>(size))
            return Fail(EINVAL);
        return SetParam(logonId, param, channel, 0, buffer, size);
    });
}

int DevLink_GetDevConfig(int logonId, int command, int channel, void* buffer, int length, int* bytesReturned)
{
    return Guard([&] {
        // Zeroed first, so every failure leaves 0 bytes reported.
        if (bytesReturned)
            *bytesReturned = 0;
        Param param;
        size_t size = 0;
        if (!CommandParam(command, param, size))
            return Fail(ENOTSUP);
        // A larger buffer is allowed; only the record's size is read into it and reported in
        // bytesReturned.
        if (length < static_cast<int>(size))
            return Fail(EINVAL);
        if (GetParam(logonId, param, channel, 0, buffer, size) != 0)
            return -1;
        if (bytesReturned)
            *bytesReturned = static_cast<int>(size);
        return 0;
    });
}

int DevLink_SetVideoPara(int logonId, int channel, DevLinkVideoParam* param)
{
    // A null param reaches SetParam or GetParam, which refuse it with EINVAL.
    return Guard([&] { return SetParam(logonId, Param::VideoPara, channel, 0, param, sizeof *param); });
}

int DevLink_GetVideoPara(int logonId, int channel, DevLinkVideoParam* param)
{
    return Guard([&] { return GetParam(logonId, Param::VideoPara, channel, 0, param, sizeof *param); });
}

int DevLink_GetHDTemplateIndex(int logonId, int channel, int* templateIndex)
{
    return Guard([&] { return GetInt(logonId, Param::HDTemplateIndex, channel, 0, templateIndex); });
}

int DevLink_SetHDTimeRangeParam(int logonId, int channel, int templateIndex, DevLinkHDParam* record, int length)
{
    return Guard([&] {
        // Setting needs the exact record size and getting needs at least that much; templateIndex
        // travels as the parameter index.
        if (length != static_cast<int>(sizeof(DevLinkHDParam)))
            return Fail(EINVAL);
        return SetParam(logonId, Param::HDParam, channel, templateIndex, record, sizeof *record);
    });
}

int DevLink_GetHDTimeRangeParam(int logonId, int channel, int templateIndex, DevLinkHDParam* record, int length)
{
    return Guard([&] {
        if (length < static_cast<int>(sizeof(DevLinkHDParam)))
            return Fail(EINVAL);
        return GetParam(logonId, Param::HDParam, channel, templateIndex, record, sizeof *record);
    });
}

int DevLink_GetOsdText(int logonId, int channel, char* text, int* extra)
{
    return Guard([&] {
        if (!text)
            return Fail(EINVAL);
        // Zero-initialised before the read; the caller's text buffer is taken to hold
        // DEVLINK_OSD_TEXT_LEN bytes, since that size is passed as its room.
        OsdTextValue value{};
        if (ReadOsdText(logonId, channel, value) != 0)
            return -1;
        CopyTextCut(text, sizeof value.text, value.text, sizeof value.text);
        if (extra)
            *extra = value.extra;
        return 0;
    });
}

int DevLink_GetOsdTextEx(int logonId, int channel, DevLinkOsdTextInfo* info, int length)
{
    return Guard([&] {
        if (!info || length < static_cast<int>(sizeof *info))
            return Fail(EINVAL);
        OsdTextValue value{};
        if (ReadOsdText(logonId, channel, value) != 0)
            return -1;
        // The caller's whole record is cleared before it is filled, so fields not set here read as
        // zero; the device's extra value lands in reserved.
        std::memset(info, 0, sizeof *info);
        info->reserved = value.extra;
        CopyTextCut(info->text, value.text, sizeof value.text);
        return 0;
    });
}

int DevLink_SetOsdText(int logonId, int channel, const char* text, int extra)
{
    return Guard([&] {
        OsdTextValue value{};
        // A text of DEVLINK_OSD_TEXT_LEN characters or more is refused, so the zeroed buffer
        // always keeps at least one terminating zero.
        if (!text || std::strlen(text) >= sizeof value.text)
            return Fail(EINVAL);
        value.extra = extra;
        CopyTextCut(value.text, text, std::strlen(text));
        return SetParam(logonId, Param::OsdText, channel, 0, &value, sizeof value);
    });
}

int DevLink_GetOsdType(int logonId, int channel, int item, int* x, int* y, int* enable)
{
    return Guard([&] {
        // Three 32-bit values in the order x, y, enable, with item as the parameter index; each
        // output pointer may be null.
        int32_t value[3] = {};
        if (GetParam(logonId, Param::OsdType, channel, item, value, sizeof value) != 0)
            return -1;
        if (x)
            *x = value[0];
        if (y)
            *y = value[1];
        if (enable)
            *enable = value[2];
        return 0;
    });
}

int DevLink_SetOsdType(int logonId, int channel, int x, int y, int item, int enable)
{
    return Guard([&] {
        // Same x, y, enable order as DevLink_GetOsdType, although item comes after y in this
        // function's arguments.
        const int32_t value[3] = {x, y, enable};
        return SetParam(logonId, Param::OsdType, channel, item, value, sizeof value);
    });
}

int DevLink_SetVideoSize(int logonId, int channel, int size, int stream)
{
    return Guard([&] { return SetInt(logonId, Param::VideoSize, channel, stream, size); });
}

int DevLink_GetVideoSizeEx(int logonId, int channel, int* size, int stream)
{
    return Guard([&] { return GetInt(logonId, Param::VideoSize, channel, stream, size); });
}

int DevLink_GetVideoNPModeEx(int logonId, int channel, int* mode)
{
    return Guard([&] { return GetInt(logonId, Param::NPMode, channel, 0, mode); });
}

int DevLink_GetVideoSzList(int logonId, int channel, int stream, int* list, int* count)
{
    return Guard([&] {
        // count is required; with list null only the number of codes is returned, otherwise *count
        // gives the room in list and must be positive.
        if (!count || (list && *count <= 0))
            return Fail(EINVAL);
        std::vector<uint8_t> value;
        if (Request(logonId, Msg::GetParam, ParamRequest{Param::VideoSizeList, channel, stream, {}}.Encode(), &value) !=
            0)
            return -1;
        int32_t n = 0;
        if (value.size() < sizeof n)
            return Fail(EPROTO);
        std::memcpy(&n, value.data(), sizeof n);
        // The body is a 32-bit count n and then n 32-bit codes: n = 3 needs exactly 16 bytes, and
        // a negative n or one above kMaxSizeCodes fails with EPROTO.
        if (n < 0 || static_cast<uint32_t>(n) > kMaxSizeCodes || value.size() != sizeof n * (1 + size_t(n)))
            return Fail(EPROTO);
        if (list) {
            // At most *count codes are copied: with 5 codes and room for 2, two are written and
            // *count becomes 2, so a longer list is cut.
            n = std::min(n, *count);
            std::memcpy(list, value.data() + sizeof n, sizeof n * size_t(n));
        }
        *count = n;
        return 0;
    });
}

// Encoding settings of a stream: value first, then the stream.
#define QM_STREAM_SETTING(Name, ParamName)                                                                             \
    int DevLink_Set##Name(int logonId, int channel, int value, int stream)                                             \
    {                                                                                                                  \
        return Guard([&] { return SetInt(logonId, Param::ParamName, channel, stream, value); });                       \
    }                                                                                                                  \
    int DevLink_Get##Name(int logonId, int channel, int* value, int stream)                                            \
    {                                                                                                                  \
        return Guard([&] { return GetInt(logonId, Param::ParamName, channel, stream, value); });                       \
    }
// Each line defines a Set and Get pair for one stream setting, passing stream as the parameter
// index.
QM_STREAM_SETTING(FrameRate, FrameRate)
QM_STREAM_SETTING(IFrameRate, IFrameRate)
QM_STREAM_SETTING(MaxKByteRate, MaxKByteRate)
QM_STREAM_SETTING(StreamType, StreamType)
QM_STREAM_SETTING(VideoQuality, VideoQuality)
#undef QM_STREAM_SETTING

int DevLink_SetPreferMode(int logonId, int channel, int stream, int value)
{
    // Unlike the macro-made pairs, stream comes before value in these arguments.
    return Guard([&] { return SetInt(logonId, Param::PreferMode, channel, stream, value); });
}

int DevLink_GetPreferMode(int logonId, int channel, int stream, int* value)
{
    return Guard([&] { return GetInt(logonId, Param::PreferMode, channel, stream, value); });
}

int DevLink_NetFileManualRecord(int logonId, int channel, int state)
{
    // Each record-control call below is one 32-bit parameter on the channel with index 0.
    return Guard([&] { return SetInt(logonId, Param::ManualRecord, channel, 0, state); });
}

int DevLink_NetFileSetTaskState(int logonId, int channel, int state)
{
    return Guard([&] { return SetInt(logonId, Param::TaskState, channel, 0, state); });
}

int DevLink_NetFileGetTaskState(int logonId, int channel, int* state)
{
    return Guard([&] { return GetInt(logonId, Param::TaskState, channel, 0, state); });
}

int DevLink_NetFileSetAlarmState(int logonId, int channel, int state)
{
    return Guard([&] { return SetInt(logonId, Param::AlarmState, channel, 0, state); });
}

int DevLink_NetFileGetAlarmState(int logonId, int channel, int* state)
{
    return Guard([&] { return GetInt(logonId, Param::AlarmState, channel, 0, state); });
}

int DevLink_NetFileGetRecordState(int logonId, int channel, int* state)
{
    return Guard([&] { return GetInt(logonId, Param::RecordState, channel, 0, state); });
}

int DevLink_NetFileSetTaskScheduleEx(int logonId, int channel, int day, DevLinkScheduleSegment* segments[4])
{
    return Guard([&] {
        DevLinkScheduleSegment all[4];
        for (int i = 0; i < 4; ++i) {
            // All four segments are copied before anything is sent, so a null array or any null
            // entry fails with EINVAL and no request.
            if (!segments || !segments[i])
                return Fail(EINVAL);
            all[i] = *segments[i];
        }
        return SetParam(logonId, Param::Schedule, channel, day, all, sizeof all);
    });
}

int DevLink_NetFileGetTaskScheduleEx(int logonId, int channel, int day, DevLinkScheduleSegment* segments[4])
{
    return Guard([&] {
        // Every pointer is checked before the request, and the four segments are written only
        // after a complete answer of exactly their size.
        for (int i = 0; i < 4; ++i)
            if (!segments || !segments[i])
                return Fail(EINVAL);
        DevLinkScheduleSegment all[4];
        if (GetParam(logonId, Param::Schedule, channel, day, all, sizeof all) != 0)
            return -1;
        for (int i = 0; i < 4; ++i)
            *segments[i] = all[i];
        return 0;
    });
}

} // extern "C"
