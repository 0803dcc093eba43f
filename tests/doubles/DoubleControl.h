// Control functions of the test doubles, resolved by tests with dlsym.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// DevLink double
void DevLinkDouble_Reset(void);
// Calls made so far, one "Name(arg,arg,...)" text per call, joined by '\n'.
const char* DevLinkDouble_Calls(void);
// The result the named export returns from now on (default 0). Also the
// scripted out-values ("<Export>.out", "GetOsdType.<item>.x|y|enable") and
// errno after a failing call ("LastError"); see DevLinkDouble.cpp.
void DevLinkDouble_SetResult(const char* name, int result);
// A result the named export returns once, before later ones and the set one.
void DevLinkDouble_QueueResult(const char* name, int result);
// Bytes the export copies into its out-record ("GetDevConfig.<command>",
// "NetFileGetTaskScheduleEx.<day>" or the plain export name).
void DevLinkDouble_SetOutData(const char* key, const void* bytes, int length);
// The record passed in the index-th call of an export (0-based), or null.
const void* DevLinkDouble_Data(const char* name, int index, int* length);
// Fires the registered main / parameter-change callback from a new thread and waits for it.
void DevLinkDouble_FireMessage(int logonId, unsigned message, int param);
void DevLinkDouble_FireParamChanged(int logonId, int channel, int paramType);
// Shows a picture of one colour (32-bit BGRA value) in the window of the last
// StartPlay, from a library thread; nothing when no window plays.
void DevLinkDouble_Present(int width, int height, unsigned int bgra);

// DevLink double: firmware upgrade. Upgrade_V4 keeps the completion callback
// of each logon ID (a call whose scripted result is not 0 keeps none);
// this fires the kept callback of the logon ID from a new thread and waits
// for it. 0 when it fired, -1 when none was kept.
int DevLinkDouble_FireUpgradeDone(int logonId, int result);

// LanProbe double
void LanProbeDouble_Reset(void);
const char* LanProbeDouble_Calls(void);
void LanProbeDouble_SetResult(const char* name, int result);
// Delivers a record through the kind-0 or kind-1 callback from a library thread.
void LanProbeDouble_Deliver(int kind, const void* record);
// Network interface names LanProbe_GetNetInterface lists, separated by '\n'.
void LanProbeDouble_SetInterfaces(const char* names);
// The result of the named export's next call only; queued results are used in
// order before the fixed one of LanProbeDouble_SetResult.
void LanProbeDouble_QueueResult(const char* name, int result);
// Copies the block of the last LanProbe_SetDevConfig call; 0 when there was none.
struct DeviceNetConfigBlock;
int LanProbeDouble_LastConfigBlock(struct DeviceNetConfigBlock* out);

#ifdef __cplusplus
}
#endif
