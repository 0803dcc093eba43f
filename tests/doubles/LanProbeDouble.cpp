// Test double of the discovery library: records calls, delivers scripted
// records through the registered callbacks from a thread of its own.
#include "DoubleControl.h"
#include "DoubleRecorder.h"
#include "LanProbe.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
DoubleRecorder g_recorder;
// Slot index is the callback kind; LanProbe_SetNotify fills slot 1 as well.
LanProbeNotify g_callbacks[2] = {nullptr, nullptr};
std::vector<std::string> g_interfaces;

// Results queued for single calls, used before the fixed result of SetResult.
std::mutex g_queueMutex;
// Keyed by export name; each deque is consumed front first.
std::map<std::string, std::deque<int>> g_queued;
// Guarded by g_queueMutex together with g_haveBlock.
DeviceNetConfigBlock g_lastBlock;
bool g_haveBlock = false;

// A queued result wins and is removed; after that comes the SetResult value, then the fallback.
// With QueueResult("ChangePort",0) and SetResult("ChangePort",5), calls return 0, then 5, 5, and
// so on.
int NextResult(const char* name, int fallback)
{
    {
        std::lock_guard lock(g_queueMutex);
        auto it = g_queued.find(name);
        if (it != g_queued.end() && !it->second.empty()) {
            const int result = it->second.front();
            it->second.pop_front();
            return result;
        }
    }
    return g_recorder.Result(name, fallback);
}
} // namespace

extern "C" {

// The registered callbacks stay in g_callbacks across a reset.
LANPROBE_EXPORT void LanProbeDouble_Reset(void)
{
    g_recorder.Reset();
    g_interfaces.clear();
    std::lock_guard lock(g_queueMutex);
    g_queued.clear();
    g_haveBlock = false;
}
// A null name queues under the empty key.
LANPROBE_EXPORT void LanProbeDouble_QueueResult(const char* name, int result)
{
    std::lock_guard lock(g_queueMutex);
    g_queued[name ? name : ""].push_back(result);
}
// Returns 1 and copies only after a SetDevConfig call whose length matched the block size.
LANPROBE_EXPORT int LanProbeDouble_LastConfigBlock(DeviceNetConfigBlock* out)
{
    std::lock_guard lock(g_queueMutex);
    if (!g_haveBlock || !out)
        return 0;
    *out = g_lastBlock;
    return 1;
}
LANPROBE_EXPORT const char* LanProbeDouble_Calls(void)
{
    return g_recorder.Calls();
}
LANPROBE_EXPORT void LanProbeDouble_SetResult(const char* name, int result)
{
    g_recorder.SetResult(name, result);
}
// Kinds outside 0..1 are ignored. The callback runs on a fresh thread, and the join makes Deliver
// return only after it ends, so the caller's record outlives the callback.
LANPROBE_EXPORT void LanProbeDouble_Deliver(int kind, const void* record)
{
    if (kind < 0 || kind > 1)
        return;
    std::thread([=] {
        if (g_callbacks[kind])
            g_callbacks[kind](const_cast<void*>(record));
    }).join();
}
// Each '\n'-separated line becomes one entry: "eth0\nwlan0" lists index 0 and 1; a trailing
// newline adds no empty entry.
LANPROBE_EXPORT void LanProbeDouble_SetInterfaces(const char* names)
{
    g_interfaces.clear();
    std::istringstream in(names ? names : "");
    for (std::string line; std::getline(in, line);)
        g_interfaces.push_back(line);
}

int LanProbe_GetVersion(void)
{
    return LANPROBE_API_VERSION;
}
// Only the fixed result applies here; queued results are not consulted.
int LanProbe_Startup(void)
{
    g_recorder.Record("Startup");
    return g_recorder.Result("Startup", 1);
}
int LanProbe_Closeup(void)
{
    g_recorder.Record("Closeup");
    return 0;
}
void LanProbe_SetCommonNotify(int kind, LanProbeNotify callback)
{
    g_recorder.Record("SetCommonNotify", kind);
    if (kind == 0 || kind == 1)
        g_callbacks[kind] = callback;
}
// Not recorded in the call log, unlike SetCommonNotify.
void LanProbe_SetNotify(LanProbeNotify callback)
{
    g_callbacks[1] = callback;
}
void LanProbe_SeekServers(void)
{
    g_recorder.Record("SeekServers");
}
int LanProbe_SeekSpecificSer(const char* ip)
{
    g_recorder.Record("SeekSpecificSer", ip);
    return g_recorder.Result("SeekSpecificSer", 1);
}
// Not recorded; out-of-range indexes give null.
const char* LanProbe_GetNetInterface(int index)
{
    return index >= 0 && index < static_cast<int>(g_interfaces.size()) ? g_interfaces[index].c_str() : nullptr;
}
void LanProbe_SetNetInterface(int index)
{
    g_recorder.Record("SetNetInterface", index);
}
int LanProbe_ChangePort(const char* mac, int servicePort, int clientPort, int httpPort)
{
    g_recorder.Record("ChangePort", mac, servicePort, clientPort, httpPort);
    return NextResult("ChangePort", 1);
}
int LanProbe_ChangeIP(const char* mac, const char* ip, const char* mask, const char* gateway, const char* dns)
{
    g_recorder.Record("ChangeIP", mac, ip, mask, gateway, dns);
    // A negative result scripts a failure with that errno, as the library
    // reports a refused proof (EACCES).
    const int result = NextResult("ChangeIP", 1);
    // A queued or set result of -5 sets errno to 5 and returns 0.
    if (result >= 0)
        return result;
    errno = -result;
    return 0;
}
void LanProbe_RebootServer(const char* mac)
{
    g_recorder.Record("RebootServer", mac);
}
void LanProbe_ResetPassword(const char* mac, const char* recoveryCode, const char* reserved)
{
    g_recorder.Record("ResetPassword", mac, recoveryCode, reserved);
}
int LanProbe_SetDevConfig(int reserved, void* block, int length)
{
    const auto* config = static_cast<const DeviceNetConfigBlock*>(block);
    // A null block logs empty MAC and IP strings.
    g_recorder.Record("SetDevConfig", reserved, config ? config->mac : "", config ? config->ip : "", length);
    // Only a block of exactly sizeof(DeviceNetConfigBlock) is kept for
    // LanProbeDouble_LastConfigBlock.
    if (config && length == static_cast<int>(sizeof(DeviceNetConfigBlock))) {
        std::lock_guard lock(g_queueMutex);
        std::memcpy(&g_lastBlock, config, sizeof g_lastBlock);
        g_haveBlock = true;
    }
    return NextResult("SetDevConfig", 1);
}
int LanProbe_ChangeMAC(const char* mac, const char* newMac)
{
    g_recorder.Record("ChangeMAC", mac, newMac);
    return 0;
}
int LanProbe_ChangeMACEx(const char* mac, const char* newMac, const char* password)
{
    // The password is logged only as "***" or "null".
    g_recorder.Record("ChangeMACEx", mac, newMac, password ? "***" : "null");
    return 0;
}
// A build with QM_DOUBLE_WITHOUT_CREDENTIALS plays a library from before
// this export.
#ifndef QM_DOUBLE_WITHOUT_CREDENTIALS
void LanProbe_SetCredentials(const char* userName, const char* password)
{
    // Both values are logged as given.
    g_recorder.Record("SetCredentials", userName, password);
}
#endif

} // extern "C"
