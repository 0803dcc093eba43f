#pragma once

#include "DevLinkSDK.h"

#include "devices/SharedLibrary.h"

#include <QStringList>

// Every DevLink_ export the program calls, by name without the prefix.
// Laid out by hand: formatting does not settle on one layout for it.
// clang-format off
#define QM_DEVLINK_EXPORTS(X)                                                                                          \
    X(Startup)                                                                                                         \
    X(Cleanup)                                                                                                         \
    X(SetNotifyFunctionEx) X(Logon) X(Logoff) X(GetLogonStatus) X(GetProductType) X(GetFuncListArray) X(Reboot)        \
        X(GetLanParam) X(SetTime) X(SetDevConfig) X(GetDevConfig) X(SetVideoPara) X(GetVideoPara)                      \
            X(GetHDTemplateIndex) X(SetHDTimeRangeParam) X(GetHDTimeRangeParam) X(GetOsdText) X(GetOsdTextEx)          \
                X(SetOsdText) X(GetOsdType) X(SetOsdType) X(SetVideoSize) X(GetVideoSizeEx) X(GetVideoNPModeEx)        \
                    X(GetVideoSzList) X(SetFrameRate) X(GetFrameRate) X(SetIFrameRate) X(GetIFrameRate)                \
                        X(SetMaxKByteRate) X(GetMaxKByteRate) X(SetStreamType) X(GetStreamType) X(SetVideoQuality)     \
                            X(GetVideoQuality) X(SetPreferMode) X(GetPreferMode) X(NetFileManualRecord)                \
                                X(NetFileSetTaskState) X(NetFileGetTaskState) X(NetFileSetAlarmState)                  \
                                    X(NetFileGetAlarmState) X(NetFileGetRecordState) X(NetFileSetTaskScheduleEx)       \
                                        X(NetFileGetTaskScheduleEx) X(GetChannelProperty) X(GetDigitalChannelConfig)   \
                                            X(StartRecv) X(StartPlay) X(StopPlay) X(SetPlaySize) X(StopRecv)           \
                                                X(ShowBitrateOnVideo) X(SetVideoDecrypt) X(NetFileGetDiskInfoEx)       \
                                                    X(DiskPart) X(Upgrade_V4) X(GetUpgradePercent)
// clang-format on

// The device client library. Each export has its own pointer, empty when the
// library lacks it.
struct DevLinkSdk {
#define QM_DECLARE_POINTER(name) decltype(&::DevLink_##name) name = nullptr;
    QM_DEVLINK_EXPORTS(QM_DECLARE_POINTER)
#undef QM_DECLARE_POINTER

    SharedLibrary library;
    QStringList missing; // exports the loaded library lacks
};

inline constexpr const char* kDevLinkFileName = "libDevLinkSDK.so";

DevLinkSdk& DevLink();

// Loads kDevLinkFileName from the folder (empty: the program's private library
// folder, SharedLibrary).
// 0 when loaded; non-zero when already loaded, when the file cannot be loaded
// or when it reports an interface version this program does not speak. Each
// refusal is written to stderr with its reason.
int LoadDevLinkSDK(const QString& folder = {});
// Tests load another build of the library (a test double) into a clean table.
void UnloadDevLinkSDKForTest();

#include <cerrno>

// Calls an export of the loaded library; -1 with errno ENOSYS when the
// library lacks it. errno afterwards is the call's own, for the log.
template <class Fn, class... Args> int CallDevLink(Fn fn, Args... args)
{
    if (!fn) {
        errno = ENOSYS;
        return -1;
    }
    errno = 0;
    return fn(args...);
}
