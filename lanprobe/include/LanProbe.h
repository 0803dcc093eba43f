/*
 * LanProbe: discovery library. Searches the LAN for devices and changes
 * their network settings by MAC address, without a login session: every
 * change proves a secret to the device (the administrator's password, or
 * the recovery code for a password reset). The application
 * loads it at run time by file name and resolves each export by name.
 *
 * Texts are zero-terminated 8-bit text; integers 32-bit little-endian.
 * Callbacks run on the library's own threads, several at once. Every
 * export may be called from inside a callback except LanProbe_Closeup,
 * which then refuses (returns 0, errno EDEADLK): shutting down waits for
 * the callback threads. Command results are never dropped; search answers
 * past a bounded queue are.
 *
 * Confinement: with the environment variable QUELLMARK_CONFINE set (a
 * comma-separated list of interface names and/or IPv4 networks such as
 * "lo" or "127.0.0.0/8"), the library sends nothing anywhere else: no
 * broadcast, multicast, unicast probe or command leaves through another
 * interface or to another address. The setting is read by each
 * LanProbe_Startup; one that does not parse allows nothing at all, and the
 * start says why on stderr.
 */
#ifndef LANPROBE_H
#define LANPROBE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LANPROBE_API_VERSION 1

#if defined(__GNUC__)
#define LANPROBE_EXPORT __attribute__((visibility("default")))
#else
#define LANPROBE_EXPORT
#endif

/* Notification kinds of LanProbe_SetCommonNotify. */
enum { LANPROBE_NOTIFY_RESULT = 0, LANPROBE_NOTIFY_DEVICE = 1 };

typedef void (*LanProbeNotify)(void* data);

#pragma pack(push, 1)

/* One answering device (kind 1), 312 bytes. */
typedef struct DeviceSearchInfo {
    int32_t reserved0;
    char ip[16];
    char mac[18];
    char mask[16];
    char gateway[16];
    char dns[16];
    uint8_t align[2];
    int32_t channelCount;
    int32_t servicePort;
    int32_t clientPort;
    int32_t deviceType; /* 19: ONVIF device */
    int32_t httpPort;
    int32_t productCode; /* low 16 bits used */
    char factoryId[64];
    char kernelVersion[64];
    char ocxVersion[64];
    int32_t reserved304;
    int32_t runtime; /* seconds since the device started */
} DeviceSearchInfo;

/* Outcome of a MAC-addressed command (kind 0), 64 bytes. */
typedef struct OperationResultInfo {
    int32_t command; /* LANPROBE_OP_* */
    char mac[32];
    int32_t reserved36;
    int32_t result; /* offset 40: 0 success */
    char ip[16];
    int32_t reserved60;
} OperationResultInfo;

/* The block of LanProbe_SetDevConfig, 164 bytes. */
typedef struct DeviceNetConfigBlock {
    int32_t zero;
    char mac[32];
    char ip[16];
    char mask[16];
    char gateway[16];
    char dns[16];
    char password[64];
} DeviceNetConfigBlock;

#pragma pack(pop)

enum {
    LANPROBE_OP_CHANGE_PORT = 1,
    LANPROBE_OP_CHANGE_IP = 2,
    LANPROBE_OP_REBOOT = 3,
    LANPROBE_OP_RESET_PASSWORD = 4,
    LANPROBE_OP_SET_CONFIG = 5
};

/* Version of this interface; the application refuses a version it does not know. */
LANPROBE_EXPORT int LanProbe_GetVersion(void);

LANPROBE_EXPORT int LanProbe_Startup(void); /* non-zero: started */
LANPROBE_EXPORT int LanProbe_Closeup(void);
LANPROBE_EXPORT void LanProbe_SetCommonNotify(int kind, LanProbeNotify callback);
LANPROBE_EXPORT void LanProbe_SetNotify(LanProbeNotify deviceCallback); /* same as kind 1 */
LANPROBE_EXPORT void LanProbe_SeekServers(void);
LANPROBE_EXPORT int LanProbe_SeekSpecificSer(const char* ip);    /* 1: sent */
LANPROBE_EXPORT const char* LanProbe_GetNetInterface(int index); /* null past the end */
LANPROBE_EXPORT void LanProbe_SetNetInterface(int index);        /* -1: all */
LANPROBE_EXPORT int LanProbe_ChangePort(const char* mac, int servicePort, int clientPort, int httpPort);
LANPROBE_EXPORT int LanProbe_ChangeIP(const char* mac, const char* ip, const char* mask, const char* gateway,
                                      const char* dns);
LANPROBE_EXPORT void LanProbe_RebootServer(const char* mac);
LANPROBE_EXPORT void LanProbe_ResetPassword(const char* mac, const char* recoveryCode, const char* reserved);
LANPROBE_EXPORT int LanProbe_SetDevConfig(int reserved, void* block, int length);
LANPROBE_EXPORT int LanProbe_ChangeMAC(const char* mac, const char* newMac);
/* The application's user and password, the proof of LanProbe_ChangePort,
 * LanProbe_ChangeIP and LanProbe_RebootServer: each first fetches a nonce
 * from the device and sends an HMAC over the command keyed with the
 * password; the password itself never leaves the process. The library
 * keeps it in memory only, never writes it anywhere, and zeroes it when it
 * is replaced and at LanProbe_Closeup (hand it again after the next
 * LanProbe_Startup). A null or empty password forgets it: those commands
 * then go without proof, and devices refuse them (result 6). The user name
 * is not used: a device has one administrator, whose password alone keys
 * the proof. Optional for the application: libraries before this one lack
 * the export, and their commands go without proof. */
LANPROBE_EXPORT void LanProbe_SetCredentials(const char* userName, const char* password);
LANPROBE_EXPORT int LanProbe_ChangeMACEx(const char* mac, const char* newMac, const char* password);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(DeviceSearchInfo) == 312, "DeviceSearchInfo layout");
static_assert(sizeof(OperationResultInfo) == 64, "OperationResultInfo layout");
static_assert(sizeof(DeviceNetConfigBlock) == 164, "DeviceNetConfigBlock layout");
#endif

#endif
