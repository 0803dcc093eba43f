// Test double of the device client library: records every call and answers
// with scripted results. Exports grow with the calls the program makes.
//
// Scripting, besides DevLinkDouble_SetResult (the result an export returns):
// - DevLinkDouble_QueueResult: results used once each, in order, before the
//   SetResult value;
// - SetResult("<Export>.out", n): the value an export writes through its
//   integer out-pointer (GetOsdType: "GetOsdType.<item>.x|y|enable");
//   unscripted out-values are left untouched, as a device that fills nothing;
// - SetResult("LastError", n): errno after a call that returns a negative
//   value;
// - DevLinkDouble_SetOutData: the bytes an export copies into its out-record
//   (key: the export's name, or "<Export>.<n>" with the command of
//   GetDevConfig or the day of NetFileGetTaskScheduleEx, which win;
//   "GetDevConfig.<command>.<channel>" and "GetOsdTextEx.<channel>" win
//   over those);
// - DevLinkDouble_Data: the bytes of the record a call passed in.
#include "DevLinkSDK.h"
#include "DoubleControl.h"
#include "DoubleRecorder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef QM_DOUBLE_VERSION
// A build can define QM_DOUBLE_VERSION beforehand to make DevLink_GetVersion report a number other
// than the header's DEVLINK_API_VERSION.
#define QM_DOUBLE_VERSION DEVLINK_API_VERSION
#endif

namespace {
// Holds the call log and the values set with DevLinkDouble_SetResult. Every export records its
// call here before it answers.
DoubleRecorder g_recorder;
// These are stored by DevLink_SetNotifyFunctionEx and read by the Fire exports. While they are
// null, firing a message or parameter change calls nothing.
DevLinkMainNotify g_main = nullptr;
DevLinkParamNotify g_param = nullptr;
void* g_user = nullptr;

// Marks an out-value that was never scripted, so OutInt leaves the target alone. An out-value
// scripted as INT_MIN is treated the same way and also leaves the target untouched.
constexpr int kUnscripted = INT_MIN;

// Guards the queues, out-data, captures, window, connection counter and upgrade callbacks. It is
// never held while the recorder or a test callback runs.
std::mutex g_mutex;
// Queued results for each export name, consumed front first, one per call.
std::map<std::string, std::deque<int>> g_queued;
// Scripted out-bytes by key. Each DevLinkDouble_SetOutData call replaces the whole value for its
// key.
std::map<std::string, std::string> g_outData;
// Captured input records for each export, one entry per call in call order; DevLinkDouble_Data
// indexes into them.
std::map<std::string, std::vector<std::string>> g_data;
DevLinkVideoWindow g_window{}; // of the last StartPlay
// The next connection ID that DevLink_StartRecv hands out. DevLinkDouble_Reset leaves it as it is,
// so IDs keep rising across resets.
int g_nextConnection = 1;
std::map<int, DevLinkUpgradeNotify> g_upgradeDone; // by logon ID

// The result of one call of an export: a queued one first, else the set one.
int Answer(const std::string& name, int fallback = 0)
{
    // The fallback is the answer when nothing is queued and the recorder has no set result. For
    // example, after QueueResult("Logon",5), QueueResult("Logon",6) and SetResult("Logon",2), four
    // Logon calls return 5, 6, 2, 2.
    int result = fallback;
    bool queued = false;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_queued.find(name);
        if (it != g_queued.end() && !it->second.empty()) {
            result = it->second.front();
            it->second.pop_front();
            queued = true;
        }
    }
    // The recorder is consulted only after the lock is released, and only when the queue gave
    // nothing.
    if (!queued)
        result = g_recorder.Result(name, fallback);
    // errno changes only for a negative answer with a non-zero "LastError" scripted. Otherwise
    // errno keeps whatever value it had.
    if (result < 0) {
        const int error = g_recorder.Result("LastError", 0);
        if (error != 0)
            errno = error;
    }
    return result;
}

void OutInt(const std::string& key, int* target)
{
    // The value is looked up with kUnscripted as the default, so an absent key and a null target
    // both leave memory unchanged.
    const int value = g_recorder.Result(key, kUnscripted);
    if (target && value != kUnscripted)
        *target = value;
}

// Copies the scripted bytes of the first key that has some; false when none.
bool OutData(std::initializer_list<std::string> keys, void* target, int length)
{
    if (!target || length <= 0)
        return false;
    std::lock_guard lock(g_mutex);
    for (const auto& key : keys) {
        auto it = g_outData.find(key);
        if (it == g_outData.end())
            continue;
        // Copies the smaller of the scripted size and the buffer length. Scripted data shorter
        // than the buffer leaves the tail untouched; longer data is cut. For example, 8 scripted
        // bytes into a 4-byte buffer copies only the first 4.
        std::memcpy(target, it->second.data(), std::min(it->second.size(), static_cast<std::size_t>(length)));
        return true;
    }
    return false;
}

void Capture(const std::string& name, const void* bytes, int length)
{
    std::lock_guard lock(g_mutex);
    // A null pointer or a non-positive length still appends an empty entry, so the indices in
    // DevLinkDouble_Data keep counting every call.
    g_data[name].emplace_back(static_cast<const char*>(bytes), bytes && length > 0 ? length : 0);
}

std::string Key(const char* name, int number)
{
    // Builds a scripting key such as "GetDevConfig.12" from ("GetDevConfig", 12).
    return std::string(name) + '.' + std::to_string(number);
}

int SetValue(const char* name, int logonId, int channel, int value, int stream)
{
    // Shared by the setters that take a value and a stream; it records all five arguments and
    // answers from the scripts.
    g_recorder.Record(name, logonId, channel, value, stream);
    return Answer(name);
}

int GetValue(const char* name, int logonId, int channel, int* value, int stream)
{
    g_recorder.Record(name, logonId, channel, static_cast<void*>(value), stream);
    // The out-value is written before the result is chosen, so a getter scripted to fail still
    // fills its pointer when "<name>.out" is set.
    OutInt(std::string(name) + ".out", value);
    return Answer(name);
}

int SetState(const char* name, int logonId, int channel, int state)
{
    // Shared by the state setters without a stream argument.
    g_recorder.Record(name, logonId, channel, state);
    return Answer(name);
}

int GetState(const char* name, int logonId, int channel, int* state)
{
    g_recorder.Record(name, logonId, channel, static_cast<void*>(state));
    // Like GetValue but without a stream; "<name>.out" is written through the state pointer when
    // it is scripted.
    OutInt(std::string(name) + ".out", state);
    return Answer(name);
}

} // namespace

extern "C" {

DEVLINK_EXPORT void DevLinkDouble_Reset(void)
{
    // The recorder is reset outside g_mutex. The registered notify callbacks and the connection
    // counter are not cleared here.
    g_recorder.Reset();
    std::lock_guard lock(g_mutex);
    g_queued.clear();
    g_outData.clear();
    g_data.clear();
    g_window = {};
    g_upgradeDone.clear();
}
DEVLINK_EXPORT const char* DevLinkDouble_Calls(void)
{
    // Returns the recorder's call log as text.
    return g_recorder.Calls();
}
DEVLINK_EXPORT void DevLinkDouble_SetResult(const char* name, int result)
{
    g_recorder.SetResult(name, result);
}
DEVLINK_EXPORT void DevLinkDouble_QueueResult(const char* name, int result)
{
    std::lock_guard lock(g_mutex);
    // Appends to the queue, so results queued for one export are answered in the order they were
    // queued.
    g_queued[name].push_back(result);
}
DEVLINK_EXPORT void DevLinkDouble_SetOutData(const char* key, const void* bytes, int length)
{
    std::lock_guard lock(g_mutex);
    // A null pointer or a non-positive length stores an empty entry. Such a key still counts as
    // scripted, and OutData then copies zero bytes and reports success.
    g_outData[key].assign(static_cast<const char*>(bytes), bytes && length > 0 ? length : 0);
}
// Returns the capture for the index-th call of an export, with its size written through length.
DEVLINK_EXPORT const void* DevLinkDouble_Data(const char* name, int index, int* length)
{
    std::lock_guard lock(g_mutex);
    auto it = g_data.find(name);
    // An unknown name or an index outside the recorded calls gives null with length 0.
    if (it == g_data.end() || index < 0 || index >= static_cast<int>(it->second.size())) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = static_cast<int>(it->second[index].size());
    // Points into the stored copy, which DevLinkDouble_Reset frees.
    return it->second[index].data();
}
DEVLINK_EXPORT void DevLinkDouble_FireMessage(int logonId, unsigned message, int param)
{
    // The callback runs on its own thread, and the join makes this export return only after the
    // callback has finished.
    std::thread([=] {
        if (g_main)
            g_main(logonId, message, param, g_user);
    }).join();
}
DEVLINK_EXPORT void DevLinkDouble_FireParamChanged(int logonId, int channel, int paramType)
{
    std::thread([=] {
        // The parameter callback receives a pointer to a local int that is 0.
        int data = 0;
        if (g_param)
            g_param(logonId, channel, paramType, &data, g_user);
    }).join();
}

int DevLink_GetVersion(void)
{
    return QM_DOUBLE_VERSION;
}
int DevLink_Startup(void)
{
    g_recorder.Record("Startup");
    // Startup answers 1 when nothing is scripted, while Cleanup answers 0.
    return Answer("Startup", 1);
}
int DevLink_Cleanup(void)
{
    g_recorder.Record("Cleanup");
    return Answer("Cleanup", 0);
}
int DevLink_SetNotifyFunctionEx(DevLinkMainNotify mainNotify, DevLinkMainNotify secondNotify,
                                DevLinkParamNotify paramNotify, void* user)
{
    g_recorder.Record("SetNotifyFunctionEx", (void*)mainNotify, (void*)secondNotify, (void*)paramNotify, user);
    // secondNotify is only recorded; only the main and parameter callbacks are stored and fired.
    g_main = mainNotify;
    g_param = paramNotify;
    g_user = user;
    return 0;
}
int DevLink_Logon(const char* proxy, const char* ip, const char* userName, const char* password, const char* productId,
                  int port)
{
    g_recorder.Record("Logon", proxy, ip, userName, password, productId, port);
    return Answer("Logon");
}
int DevLink_Logoff(int logonId)
{
    g_recorder.Record("Logoff", logonId);
    return Answer("Logoff");
}
int DevLink_GetLogonStatus(int logonId)
{
    g_recorder.Record("GetLogonStatus", logonId);
    return Answer("GetLogonStatus");
}
int DevLink_GetProductType(int logonId, int* productType)
{
    g_recorder.Record("GetProductType", logonId);
    // Unlike the ".out" keys, this writes the recorder's answer for "ProductTypeValue" whenever
    // the pointer is non-null, scripted or not.
    if (productType)
        *productType = g_recorder.Result("ProductTypeValue");
    return Answer("GetProductType");
}
int DevLink_GetFuncListArray(int logonId, int* functionList)
{
    g_recorder.Record("GetFuncListArray", logonId);
    // The same holds here for "FuncListValue" whenever functionList is non-null.
    if (functionList)
        *functionList = g_recorder.Result("FuncListValue");
    return Answer("GetFuncListArray");
}

int DevLink_GetLanParam(int logonId, int reserved, DevLinkLanParam* record)
{
    g_recorder.Record("GetLanParam", logonId, reserved, static_cast<void*>(record));
    // The capture is taken before the out-data is copied, so it holds the record as the caller
    // passed it in, not as the double filled it.
    Capture("GetLanParam", record, sizeof(DevLinkLanParam));
    OutData({"GetLanParam"}, record, sizeof(DevLinkLanParam));
    return Answer("GetLanParam");
}
int DevLink_SetTime(int logonId, int year, int month, int day, int hour, int minute, int second)
{
    g_recorder.Record("SetTime", logonId, year, month, day, hour, minute, second);
    return Answer("SetTime");
}
int DevLink_SetDevConfig(int logonId, int command, int channel, void* buffer, int length)
{
    g_recorder.Record("SetDevConfig", logonId, command, channel, buffer, length);
    Capture("SetDevConfig", buffer, length);
    return Answer("SetDevConfig");
}
int DevLink_GetDevConfig(int logonId, int command, int channel, void* buffer, int length, int* bytesReturned)
{
    g_recorder.Record("GetDevConfig", logonId, command, channel, buffer, length, static_cast<void*>(bytesReturned));
    // The capture is taken before any out-data is copied, as in GetLanParam.
    Capture("GetDevConfig", buffer, length);
    const std::string byCommand = Key("GetDevConfig", command);
    // Keys are tried from most to least specific. With command 7 and channel 2 the order is
    // "GetDevConfig.7.2", then "GetDevConfig.7", then "GetDevConfig". When any of them matches,
    // bytesReturned is set to the full buffer length, even if the scripted bytes were fewer.
    if (OutData({Key(byCommand.c_str(), channel), byCommand, "GetDevConfig"}, buffer, length) && bytesReturned)
        *bytesReturned = length;
    return Answer("GetDevConfig");
}
int DevLink_SetVideoPara(int logonId, int channel, DevLinkVideoParam* param)
{
    g_recorder.Record("SetVideoPara", logonId, channel, static_cast<void*>(param));
    Capture("SetVideoPara", param, sizeof(DevLinkVideoParam));
    return Answer("SetVideoPara");
}
int DevLink_GetHDTemplateIndex(int logonId, int channel, int* templateIndex)
{
    g_recorder.Record("GetHDTemplateIndex", logonId, channel, static_cast<void*>(templateIndex));
    OutInt("GetHDTemplateIndex.out", templateIndex);
    return Answer("GetHDTemplateIndex");
}
int DevLink_SetHDTimeRangeParam(int logonId, int channel, int templateIndex, DevLinkHDParam* record, int length)
{
    g_recorder.Record("SetHDTimeRangeParam", logonId, channel, templateIndex, static_cast<void*>(record), length);
    Capture("SetHDTimeRangeParam", record, length);
    return Answer("SetHDTimeRangeParam");
}

int DevLink_GetOsdText(int logonId, int channel, char* text, int* extra)
{
    g_recorder.Record("GetOsdText", logonId, channel, static_cast<void*>(text), static_cast<void*>(extra));
    // At most DEVLINK_OSD_TEXT_LEN bytes are copied into the text buffer.
    OutData({"GetOsdText"}, text, DEVLINK_OSD_TEXT_LEN);
    OutInt("GetOsdText.out", extra);
    return Answer("GetOsdText");
}
int DevLink_GetOsdTextEx(int logonId, int channel, DevLinkOsdTextInfo* info, int length)
{
    g_recorder.Record("GetOsdTextEx", logonId, channel, static_cast<void*>(info), length);
    // A key for the channel, such as "GetOsdTextEx.1", wins over the plain export name.
    OutData({Key("GetOsdTextEx", channel), "GetOsdTextEx"}, info, length);
    return Answer("GetOsdTextEx");
}
int DevLink_SetOsdText(int logonId, int channel, const char* text, int extra)
{
    g_recorder.Record("SetOsdText", logonId, channel, text, extra);
    return Answer("SetOsdText");
}
int DevLink_GetOsdType(int logonId, int channel, int item, int* x, int* y, int* enable)
{
    g_recorder.Record("GetOsdType", logonId, channel, item, static_cast<void*>(x), static_cast<void*>(y),
                      static_cast<void*>(enable));
    // For item 3 the keys are "GetOsdType.3.x", "GetOsdType.3.y" and "GetOsdType.3.enable", each
    // written only when scripted.
    const std::string prefix = Key("GetOsdType", item);
    OutInt(prefix + ".x", x);
    OutInt(prefix + ".y", y);
    OutInt(prefix + ".enable", enable);
    return Answer("GetOsdType");
}
int DevLink_SetOsdType(int logonId, int channel, int x, int y, int item, int enable)
{
    g_recorder.Record("SetOsdType", logonId, channel, x, y, item, enable);
    return Answer("SetOsdType");
}

int DevLink_SetVideoSize(int logonId, int channel, int size, int stream)
{
    return SetValue("SetVideoSize", logonId, channel, size, stream);
}
int DevLink_GetVideoSizeEx(int logonId, int channel, int* size, int stream)
{
    return GetValue("GetVideoSizeEx", logonId, channel, size, stream);
}
int DevLink_GetVideoNPModeEx(int logonId, int channel, int* mode)
{
    return GetState("GetVideoNPModeEx", logonId, channel, mode);
}
int DevLink_SetFrameRate(int logonId, int channel, int value, int stream)
{
    return SetValue("SetFrameRate", logonId, channel, value, stream);
}
int DevLink_GetFrameRate(int logonId, int channel, int* value, int stream)
{
    return GetValue("GetFrameRate", logonId, channel, value, stream);
}
int DevLink_SetIFrameRate(int logonId, int channel, int value, int stream)
{
    return SetValue("SetIFrameRate", logonId, channel, value, stream);
}
int DevLink_GetIFrameRate(int logonId, int channel, int* value, int stream)
{
    return GetValue("GetIFrameRate", logonId, channel, value, stream);
}
int DevLink_SetMaxKByteRate(int logonId, int channel, int value, int stream)
{
    return SetValue("SetMaxKByteRate", logonId, channel, value, stream);
}
int DevLink_GetMaxKByteRate(int logonId, int channel, int* value, int stream)
{
    return GetValue("GetMaxKByteRate", logonId, channel, value, stream);
}
int DevLink_SetStreamType(int logonId, int channel, int value, int stream)
{
    return SetValue("SetStreamType", logonId, channel, value, stream);
}
int DevLink_GetStreamType(int logonId, int channel, int* value, int stream)
{
    return GetValue("GetStreamType", logonId, channel, value, stream);
}
int DevLink_SetVideoQuality(int logonId, int channel, int value, int stream)
{
    return SetValue("SetVideoQuality", logonId, channel, value, stream);
}
int DevLink_GetVideoQuality(int logonId, int channel, int* value, int stream)
{
    return GetValue("GetVideoQuality", logonId, channel, value, stream);
}
int DevLink_SetPreferMode(int logonId, int channel, int stream, int value)
{
    // The stream comes before the value here, so this setter is recorded directly rather than
    // through SetValue.
    g_recorder.Record("SetPreferMode", logonId, channel, stream, value);
    return Answer("SetPreferMode");
}
int DevLink_GetPreferMode(int logonId, int channel, int stream, int* value)
{
    g_recorder.Record("GetPreferMode", logonId, channel, stream, static_cast<void*>(value));
    OutInt("GetPreferMode.out", value);
    return Answer("GetPreferMode");
}

int DevLink_NetFileManualRecord(int logonId, int channel, int state)
{
    return SetState("NetFileManualRecord", logonId, channel, state);
}
int DevLink_NetFileSetTaskState(int logonId, int channel, int state)
{
    return SetState("NetFileSetTaskState", logonId, channel, state);
}
int DevLink_NetFileGetTaskState(int logonId, int channel, int* state)
{
    return GetState("NetFileGetTaskState", logonId, channel, state);
}
int DevLink_NetFileSetAlarmState(int logonId, int channel, int state)
{
    return SetState("NetFileSetAlarmState", logonId, channel, state);
}
int DevLink_NetFileGetAlarmState(int logonId, int channel, int* state)
{
    return GetState("NetFileGetAlarmState", logonId, channel, state);
}
int DevLink_NetFileGetRecordState(int logonId, int channel, int* state)
{
    return GetState("NetFileGetRecordState", logonId, channel, state);
}
int DevLink_NetFileSetTaskScheduleEx(int logonId, int channel, int day, DevLinkScheduleSegment* segments[4])
{
    g_recorder.Record("NetFileSetTaskScheduleEx", logonId, channel, day, static_cast<void*>(segments));
    std::string bytes;
    // Only the non-null segment pointers are appended. The capture is therefore
    // sizeof(DevLinkScheduleSegment) times the number of non-null slots, and the slot positions
    // are not kept.
    for (int i = 0; segments && i < 4; ++i) {
        if (segments[i])
            bytes.append(reinterpret_cast<const char*>(segments[i]), sizeof(DevLinkScheduleSegment));
    }
    Capture("NetFileSetTaskScheduleEx", bytes.data(), static_cast<int>(bytes.size()));
    return Answer("NetFileSetTaskScheduleEx");
}
int DevLink_NetFileGetTaskScheduleEx(int logonId, int channel, int day, DevLinkScheduleSegment* segments[4])
{
    g_recorder.Record("NetFileGetTaskScheduleEx", logonId, channel, day, static_cast<void*>(segments));
    // The scripted segments start zeroed. Scripted data shorter than four segments therefore
    // writes zeros into the slots it does not reach.
    DevLinkScheduleSegment scripted[4] = {};
    // A key for the day, such as "NetFileGetTaskScheduleEx.2", wins over the plain name. Only
    // slots whose pointer is non-null receive their segment.
    if (segments &&
        OutData({Key("NetFileGetTaskScheduleEx", day), "NetFileGetTaskScheduleEx"}, scripted, sizeof scripted)) {
        for (int i = 0; i < 4; ++i) {
            if (segments[i])
                *segments[i] = scripted[i];
        }
    }
    return Answer("NetFileGetTaskScheduleEx");
}

// ---- Live video, channel kinds, camera image reads ----
// StartRecv hands out connection IDs from 1 and writes "StartRecv.out" when
// scripted; DevLinkDouble_Present shows a picture in the window of the last
// StartPlay from a library thread.
DEVLINK_EXPORT void DevLinkDouble_Present(int width, int height, unsigned int bgra)
{
    // The window is copied under the lock and used after the lock is released, so a concurrent
    // StopPlay cannot change the copy in use.
    DevLinkVideoWindow window{};
    {
        std::lock_guard lock(g_mutex);
        window = g_window;
    }
    // Before any successful StartPlay, or after StopPlay, there is no present callback and nothing
    // is shown.
    if (!window.present)
        return;
    std::thread([=] {
        // Every pixel is given the same bgra value. The row stride passed on is width*4 bytes, for
        // example 2560 for a width of 640.
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, bgra);
        window.present(window.context, reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4);
    }).join();
}

int DevLink_GetVideoPara(int logonId, int channel, DevLinkVideoParam* param)
{
    g_recorder.Record("GetVideoPara", logonId, channel, static_cast<void*>(param));
    OutData({"GetVideoPara"}, param, sizeof(DevLinkVideoParam));
    return Answer("GetVideoPara");
}
int DevLink_GetHDTimeRangeParam(int logonId, int channel, int templateIndex, DevLinkHDParam* record, int length)
{
    g_recorder.Record("GetHDTimeRangeParam", logonId, channel, templateIndex, static_cast<void*>(record), length);
    OutData({"GetHDTimeRangeParam"}, record, length);
    return Answer("GetHDTimeRangeParam");
}
int DevLink_GetChannelProperty(int logonId, int channel, int property, void* value, int length)
{
    g_recorder.Record("GetChannelProperty", logonId, channel, property, value, length);
    // The key carries the channel, for example "GetChannelProperty.out.4", and the value buffer is
    // written as one int whatever the property or length.
    OutInt(Key("GetChannelProperty.out", channel), static_cast<int*>(value));
    return Answer("GetChannelProperty");
}
int DevLink_GetDigitalChannelConfig(int logonId, int channel, int reserved, DevLinkDigitalChannelConfig* config,
                                    int length)
{
    g_recorder.Record("GetDigitalChannelConfig", logonId, channel, reserved, static_cast<void*>(config), length);
    // A key for the channel, such as "GetDigitalChannelConfig.4", wins over the plain export name.
    OutData({Key("GetDigitalChannelConfig", channel), "GetDigitalChannelConfig"}, config, length);
    return Answer("GetDigitalChannelConfig");
}
// --- Reboot, firmware upgrade, live video and disks -------------------------
// Upgrade_V4 keeps the completion callback per logon ID for
// DevLinkDouble_FireUpgradeDone; GetUpgradePercent answers its scripted
// result (queue several for a run of polls). The video and disk exports
// record their calls and answer as scripted; StartRecv writes
// "StartRecv.out" as the connection ID, NetFileGetDiskInfoEx copies the
// "NetFileGetDiskInfoEx" out-data.

int DevLink_Reboot(int logonId)
{
    g_recorder.Record("Reboot", logonId);
    return Answer("Reboot");
}
int DevLink_Upgrade_V4(int logonId, const char* path, int type, DevLinkUpgradeNotify done)
{
    g_recorder.Record("Upgrade_V4", logonId, path, type, reinterpret_cast<void*>(done));
    // The callback is stored only when the answer is 0, replacing any callback stored earlier for
    // the same logon ID.
    const int result = Answer("Upgrade_V4");
    if (result == 0) {
        std::lock_guard lock(g_mutex);
        g_upgradeDone[logonId] = done;
    }
    return result;
}
int DevLink_GetUpgradePercent(int logonId)
{
    g_recorder.Record("GetUpgradePercent", logonId);
    // When nothing is queued or set, a poll answers -1, which also applies "LastError" to errno
    // when that is scripted.
    return Answer("GetUpgradePercent", -1);
}
int DevLink_StartRecv(int* connectionId, DevLinkVideoClientInfo* info, int reserved)
{
    g_recorder.Record("StartRecv", static_cast<void*>(connectionId), static_cast<void*>(info), reserved);
    Capture("StartRecv", info, sizeof(DevLinkVideoClientInfo));
    // Unscripted calls answer 1, and a connection ID is handed out only for that answer.
    // Successive successes receive 1, 2, 3 and so on.
    const int result = Answer("StartRecv", 1);
    if (result == 1 && connectionId) {
        std::lock_guard lock(g_mutex);
        *connectionId = g_nextConnection++;
    }
    return result;
}
int DevLink_StartPlay(int connectionId, DevLinkVideoWindow* window, DevLinkRect rect, int flags)
{
    g_recorder.Record("StartPlay", connectionId, static_cast<void*>(window), rect.left, rect.top, rect.right,
                      rect.bottom, flags);
    const int result = Answer("StartPlay");
    // A copy of the window record is kept for any non-negative answer; DevLinkDouble_Present later
    // draws through it.
    if (result >= 0 && window) {
        std::lock_guard lock(g_mutex);
        g_window = *window;
    }
    return result;
}
int DevLink_StopPlay(int connectionId)
{
    g_recorder.Record("StopPlay", connectionId);
    // The window is always cleared, and the call answers 0 without consulting any script.
    std::lock_guard lock(g_mutex);
    g_window = {};
    return 0;
}
int DevLink_StopRecv(int connectionId)
{
    g_recorder.Record("StopRecv", connectionId);
    const int result = Answer("StopRecv");
    // The window is cleared only when the answer is 0.
    if (result == 0) {
        std::lock_guard lock(g_mutex);
        g_window = {};
    }
    return result;
}
int DevLink_SetPlaySize(int connectionId, int width, int height)
{
    g_recorder.Record("SetPlaySize", connectionId, width, height);
    return Answer("SetPlaySize");
}
int DevLink_ShowBitrateOnVideo(int connectionId, int x, int y, int show)
{
    g_recorder.Record("ShowBitrateOnVideo", connectionId, x, y, show);
    return Answer("ShowBitrateOnVideo");
}
int DevLink_SetVideoDecrypt(int logonId, int channel, DevLinkVideoDecryptInfo* info, int length)
{
    g_recorder.Record("SetVideoDecrypt", logonId, channel, static_cast<void*>(info), length);
    Capture("SetVideoDecrypt", info, length);
    return Answer("SetVideoDecrypt");
}
int DevLink_NetFileGetDiskInfoEx(int logonId, DevLinkDiskInfoSet* disks, int length)
{
    g_recorder.Record("NetFileGetDiskInfoEx", logonId, static_cast<void*>(disks), length);
    // The disk record is filled from the "NetFileGetDiskInfoEx" out-data when it is scripted.
    OutData({"NetFileGetDiskInfoEx"}, disks, length);
    return Answer("NetFileGetDiskInfoEx");
}
int DevLink_DiskPart(int logonId, int disk, int partitions, int fileSystem)
{
    g_recorder.Record("DiskPart", logonId, disk, partitions, fileSystem);
    return Answer("DiskPart");
}

DEVLINK_EXPORT int DevLinkDouble_FireUpgradeDone(int logonId, int result)
{
    // Looks up the callback kept by a successful Upgrade_V4 for this logon ID.
    DevLinkUpgradeNotify done = nullptr;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_upgradeDone.find(logonId);
        if (it != g_upgradeDone.end())
            done = it->second;
    }
    // Returns -1 when no upgrade was accepted for this logon ID. The stored callback stays
    // registered, so it can be fired again.
    if (!done)
        return -1;
    // The callback runs on its own joined thread, as with the other Fire exports.
    std::thread([=] { done(logonId, result); }).join();
    return 0;
}

} // extern "C"
