// Test double of the device client library: records every call and answers
// with scripted results. Exports grow with the calls the program makes.
#include "DevLinkSDK.h"
#include "DoubleControl.h"
#include "DoubleRecorder.h"

#include <thread>

#ifndef QM_DOUBLE_VERSION
#define QM_DOUBLE_VERSION DEVLINK_API_VERSION
#endif

namespace {
DoubleRecorder g_recorder;
DevLinkMainNotify g_main = nullptr;
DevLinkParamNotify g_param = nullptr;
void* g_user = nullptr;
} // namespace

extern "C" {

DEVLINK_EXPORT void DevLinkDouble_Reset(void)
{
    g_recorder.Reset();
}
DEVLINK_EXPORT const char* DevLinkDouble_Calls(void)
{
    return g_recorder.Calls();
}
DEVLINK_EXPORT void DevLinkDouble_SetResult(const char* name, int result)
{
    g_recorder.SetResult(name, result);
}
DEVLINK_EXPORT void DevLinkDouble_FireMessage(int logonId, unsigned message, int param)
{
    std::thread([=] {
        if (g_main)
            g_main(logonId, message, param, g_user);
    }).join();
}
DEVLINK_EXPORT void DevLinkDouble_FireParamChanged(int logonId, int channel, int paramType)
{
    std::thread([=] {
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
    return g_recorder.Result("Startup", 1);
}
int DevLink_SetNotifyFunctionEx(DevLinkMainNotify mainNotify, DevLinkMainNotify secondNotify,
                                DevLinkParamNotify paramNotify, void* user)
{
    g_recorder.Record("SetNotifyFunctionEx", (void*)mainNotify, (void*)secondNotify, (void*)paramNotify, user);
    g_main = mainNotify;
    g_param = paramNotify;
    g_user = user;
    return 0;
}
int DevLink_Logon(const char* proxy, const char* ip, const char* userName, const char* password, const char* productId,
                  int port)
{
    g_recorder.Record("Logon", proxy, ip, userName, password, productId, port);
    return g_recorder.Result("Logon", 0);
}
int DevLink_Logoff(int logonId)
{
    g_recorder.Record("Logoff", logonId);
    return g_recorder.Result("Logoff");
}
int DevLink_GetLogonStatus(int logonId)
{
    g_recorder.Record("GetLogonStatus", logonId);
    return g_recorder.Result("GetLogonStatus");
}
int DevLink_GetProductType(int logonId, int* productType)
{
    g_recorder.Record("GetProductType", logonId);
    if (productType)
        *productType = g_recorder.Result("ProductTypeValue");
    return g_recorder.Result("GetProductType");
}
int DevLink_GetFuncListArray(int logonId, int* functionList)
{
    g_recorder.Record("GetFuncListArray", logonId);
    if (functionList)
        *functionList = g_recorder.Result("FuncListValue");
    return g_recorder.Result("GetFuncListArray");
}

} // extern "C"
