/*
 * DevLinkSDK: device client library (sessions, parameters, live video,
 * firmware upgrade, disks). The application loads it at run time by file
 * name and resolves each export by name; nothing links against it.
 *
 * Conventions: integers are 32-bit little-endian; every record begins with
 * its own size in bytes where noted; texts are zero-terminated 8-bit text in
 * fixed arrays; a negative result is a failure unless a function says
 * otherwise. Callbacks run on library threads. Every export may be called
 * from inside a callback, with one exception: DevLink_Cleanup from a main or
 * parameter-change notification refuses (-1, errno EDEADLK), since it waits
 * for the thread that delivers them; from the upgrade completion it works.
 * Logon-state and connection-lost notifications are never dropped; past a
 * bounded queue parameter-change notifications are (counted on stderr).
 */
#ifndef DEVLINKSDK_H
#define DEVLINKSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVLINK_API_VERSION 1

#if defined(__GNUC__)
#define DEVLINK_EXPORT __attribute__((visibility("default")))
#else
#define DEVLINK_EXPORT
#endif

/* Main notification: message word low 16 bits = code, high 16 bits = detail. */
typedef void (*DevLinkMainNotify)(int logonId, unsigned int message, int param, void* user);
/* Parameter-change notification after a device accepted a write. */
typedef void (*DevLinkParamNotify)(int logonId, int channel, int paramType, void* data, void* user);
/* Firmware upgrade: called once per file with 0 (success) or -1 (failure). */
typedef void (*DevLinkUpgradeNotify)(int logonId, int result);

/* Notification codes (low 16 bits of the message word). */
enum {
    DEVLINK_NOTIFY_CONNECTION_LOST = 2,
    DEVLINK_NOTIFY_LOGON_STATE = 7,
    DEVLINK_NOTIFY_RESTART_VIDEO = 8,
    DEVLINK_NOTIFY_FORMAT_PROGRESS = 24,
    DEVLINK_NOTIFY_FORMAT_RESULT = 25,
    DEVLINK_NOTIFY_FORMAT_FAILED = 26,
    DEVLINK_NOTIFY_VIDEO_ENCRYPTED = 36,
    DEVLINK_NOTIFY_VIDEO_KEY_WRONG = 37,
    DEVLINK_NOTIFY_DIGITAL_DISABLED = 39,
    DEVLINK_NOTIFY_DIGITAL_DISCONNECTED = 40
};

/* Logon states (detail of code 7, result of DevLink_GetLogonStatus). */
enum {
    DEVLINK_LOGON_OK = 0,
    DEVLINK_LOGON_PENDING = 1,
    DEVLINK_LOGON_FAILED = 4,
    DEVLINK_LOGON_TIMEOUT = 5,
    DEVLINK_LOGON_NONE = 6,
    DEVLINK_LOGON_OFFLINE = 255
};

/* Why a login failed (state 4): the parameter of that code-7 notification. */
enum {
    DEVLINK_REFUSED_OTHER = 0,       /* broken answer, or a device that failed its own proof */
    DEVLINK_REFUSED_CREDENTIALS = 5, /* wrong user name or password */
    DEVLINK_REFUSED_SESSION_LIMIT = 6,
    DEVLINK_REFUSED_NOW = 7 /* the device takes no logins now (e.g. too many wrong proofs lately) */
};

/* Device configuration commands of Set/GetDevConfig. */
enum {
    DEVLINK_CMD_DATE_FORMAT = 7,
    DEVLINK_CMD_COLOR_TO_GRAY = 8,
    DEVLINK_CMD_CHANNEL_NAME = 16,
    DEVLINK_CMD_PRE_LOGON = 49,
    DEVLINK_CMD_NTP = 100
};

#pragma pack(push, 1)

typedef struct DevLinkLanParam { /* 156 bytes */
    int32_t size;                /* 156 */
    int32_t reserved[2];
    char ip[16]; /* offset 12 */
    char mask[16];
    char gateway[16];
    char dns[16];
    char mac[18];
    uint8_t pad[2];
    int32_t servicePort;
    int32_t clientPort;
    int32_t httpPort;
    uint8_t spare[48];
} DevLinkLanParam;

typedef struct DevLinkNtpBlock { /* 48 bytes, command 100 */
    int32_t size;                /* 48 */
    char server[32];
    int32_t port;
    int32_t interval;
    int32_t reserved;
} DevLinkNtpBlock;

typedef struct DevLinkChannelNameConfig { /* 76 bytes, command 16 */
    int32_t size;                         /* 76 */
    int32_t zero;
    char name[64];
    int32_t reserved;
} DevLinkChannelNameConfig;

typedef struct DevLinkDateTimeFormat { /* 20 bytes, command 7 */
    int32_t size;                      /* 20 */
    int32_t dateMode;
    char separator[4]; /* first byte used, others 0 */
    int32_t weekEnable;
    int32_t timeMode;
} DevLinkDateTimeFormat;

typedef struct DevLinkColorToGray { /* 32 bytes, command 8 */
    int32_t size;
    int32_t color2Gray;
    int32_t dayRange;
    int32_t nightRange;
    int32_t timeRange;
    int32_t colorDelay;
    int32_t grayDelay;
    int32_t reserved;
} DevLinkColorToGray;

#define DEVLINK_HD_PARAM_SLOTS 43
typedef struct DevLinkHDParam { /* 864 bytes */
    int32_t paramType;
    int32_t enable[DEVLINK_HD_PARAM_SLOTS];
    int32_t param1[DEVLINK_HD_PARAM_SLOTS];
    int32_t param2[DEVLINK_HD_PARAM_SLOTS];
    int32_t param3[DEVLINK_HD_PARAM_SLOTS];
    int32_t param4[DEVLINK_HD_PARAM_SLOTS];
} DevLinkHDParam;

typedef struct DevLinkVideoParam { /* 18 bytes */
    uint16_t brightness;
    uint16_t hue;
    uint16_t contrast;
    uint16_t saturation;
    uint16_t startHour;
    uint16_t startMinute;
    uint16_t stopHour;
    uint16_t stopMinute;
    uint16_t recordMode;
} DevLinkVideoParam;

typedef struct DevLinkScheduleSegment { /* 24 bytes */
    int32_t size;                       /* 24 */
    int32_t startHour;
    int32_t startMinute;
    int32_t stopHour;
    int32_t stopMinute;
    int32_t enabled;
} DevLinkScheduleSegment;

typedef struct DevLinkOsdTextInfo { /* 72 bytes */
    int32_t reserved;
    char text[68];
} DevLinkOsdTextInfo;

typedef struct DevLinkDigitalChannelConfig { /* 512 bytes */
    int32_t channel;
    int32_t enabled;
    uint8_t reserved[24];
    char cameraIp[16]; /* offset 32 */
    uint8_t spare[464];
} DevLinkDigitalChannelConfig;

typedef struct DevLinkVideoClientInfo { /* 320 bytes */
    int32_t logonId;
    int32_t channel;
    uint8_t zero[255];
    char ip[16]; /* offset 263 */
    uint8_t pad;
    int32_t mode;          /* 280: 1 */
    int32_t bufferMs;      /* 284: 2000 */
    int32_t bufferCount;   /* 288: 8 */
    int32_t frameLimit;    /* 292: 20 */
    int32_t autoReconnect; /* 296: 1 */
    int32_t reserved300;
    int32_t stream;      /* 304: stream, 254 for stream 4 */
    int32_t streamFlags; /* 308: 0, 256 for stream 4 */
    uint8_t spare[8];
} DevLinkVideoClientInfo;

typedef struct DevLinkVideoDecryptInfo { /* 24 bytes */
    int32_t channel;
    char key[17];
    uint8_t pad[3];
} DevLinkVideoDecryptInfo;

typedef struct DevLinkDiskInfo { /* 16 bytes */
    uint32_t totalMB;            /* 0 = no disk in this slot */
    uint32_t freeMB;
    uint16_t reserved;
    uint16_t status;
    uint16_t purpose;
    uint16_t spare;
} DevLinkDiskInfo;

typedef struct DevLinkDiskInfoSet { /* 752 bytes: 47 slots */
    DevLinkDiskInfo slot[47];
} DevLinkDiskInfoSet;

#pragma pack(pop)

/* The "video window" handed to DevLink_StartPlay: the library decodes on its
 * own thread and hands each picture (32-bit BGRA, top row first) to present().
 * The application copies the pixels before present() returns. */
typedef struct DevLinkVideoWindow {
    void* context;
    void (*present)(void* context, const uint8_t* pixels, int width, int height, int stride);
} DevLinkVideoWindow;

typedef struct DevLinkRect {
    int32_t left, top, right, bottom;
} DevLinkRect;

/* Version of this interface; the application refuses a library whose version
 * it does not know. */
DEVLINK_EXPORT int DevLink_GetVersion(void);

/* Starts the library. It reads QUELLMARK_CONFINE here (interface names and/or
 * IPv4 networks): logins and media connections go nowhere else (EPERM), and a
 * setting that does not parse allows nothing, with the reason on stderr. */
DEVLINK_EXPORT int DevLink_Startup(void);
DEVLINK_EXPORT int DevLink_Cleanup(void);
DEVLINK_EXPORT int DevLink_SetNotifyFunctionEx(DevLinkMainNotify mainNotify, DevLinkMainNotify secondNotify,
                                               DevLinkParamNotify paramNotify, void* user);

DEVLINK_EXPORT int DevLink_Logon(const char* proxy, const char* ip, const char* userName, const char* password,
                                 const char* productId, int port);
DEVLINK_EXPORT int DevLink_Logoff(int logonId);
DEVLINK_EXPORT int DevLink_GetLogonStatus(int logonId);
DEVLINK_EXPORT int DevLink_GetProductType(int logonId, int* productType);
DEVLINK_EXPORT int DevLink_GetFuncListArray(int logonId, int* functionList);
DEVLINK_EXPORT int DevLink_Reboot(int logonId);
DEVLINK_EXPORT int DevLink_GetLanParam(int logonId, int reserved, DevLinkLanParam* record);
DEVLINK_EXPORT int DevLink_SetTime(int logonId, int year, int month, int day, int hour, int minute, int second);

DEVLINK_EXPORT int DevLink_SetDevConfig(int logonId, int command, int channel, void* buffer, int length);
DEVLINK_EXPORT int DevLink_GetDevConfig(int logonId, int command, int channel, void* buffer, int length,
                                        int* bytesReturned);

DEVLINK_EXPORT int DevLink_SetVideoPara(int logonId, int channel, DevLinkVideoParam* param);
DEVLINK_EXPORT int DevLink_GetVideoPara(int logonId, int channel, DevLinkVideoParam* param);
DEVLINK_EXPORT int DevLink_GetHDTemplateIndex(int logonId, int channel, int* templateIndex);
DEVLINK_EXPORT int DevLink_SetHDTimeRangeParam(int logonId, int channel, int templateIndex, DevLinkHDParam* record,
                                               int length);
DEVLINK_EXPORT int DevLink_GetHDTimeRangeParam(int logonId, int channel, int templateIndex, DevLinkHDParam* record,
                                               int length);

/* OSD text buffers hold DEVLINK_OSD_TEXT_LEN bytes including the terminator. */
#define DEVLINK_OSD_TEXT_LEN 64
DEVLINK_EXPORT int DevLink_GetOsdText(int logonId, int channel, char* text, int* extra);
DEVLINK_EXPORT int DevLink_GetOsdTextEx(int logonId, int channel, DevLinkOsdTextInfo* info, int length);
DEVLINK_EXPORT int DevLink_SetOsdText(int logonId, int channel, const char* text, int extra);
/* OSD items: 1 date and time, 2 channel name. */
DEVLINK_EXPORT int DevLink_GetOsdType(int logonId, int channel, int item, int* x, int* y, int* enable);
DEVLINK_EXPORT int DevLink_SetOsdType(int logonId, int channel, int x, int y, int item, int enable);

DEVLINK_EXPORT int DevLink_SetVideoSize(int logonId, int channel, int size, int stream);
DEVLINK_EXPORT int DevLink_GetVideoSizeEx(int logonId, int channel, int* size, int stream);
DEVLINK_EXPORT int DevLink_GetVideoNPModeEx(int logonId, int channel, int* mode);
DEVLINK_EXPORT int DevLink_GetVideoSzList(int logonId, int channel, int stream, int* list, int* count);
DEVLINK_EXPORT int DevLink_SetFrameRate(int logonId, int channel, int value, int stream);
DEVLINK_EXPORT int DevLink_GetFrameRate(int logonId, int channel, int* value, int stream);
DEVLINK_EXPORT int DevLink_SetIFrameRate(int logonId, int channel, int value, int stream);
DEVLINK_EXPORT int DevLink_GetIFrameRate(int logonId, int channel, int* value, int stream);
DEVLINK_EXPORT int DevLink_SetMaxKByteRate(int logonId, int channel, int value, int stream);
DEVLINK_EXPORT int DevLink_GetMaxKByteRate(int logonId, int channel, int* value, int stream);
DEVLINK_EXPORT int DevLink_SetStreamType(int logonId, int channel, int value, int stream);
DEVLINK_EXPORT int DevLink_GetStreamType(int logonId, int channel, int* value, int stream);
DEVLINK_EXPORT int DevLink_SetVideoQuality(int logonId, int channel, int value, int stream);
DEVLINK_EXPORT int DevLink_GetVideoQuality(int logonId, int channel, int* value, int stream);
/* Note the stream before the value. */
DEVLINK_EXPORT int DevLink_SetPreferMode(int logonId, int channel, int stream, int value);
DEVLINK_EXPORT int DevLink_GetPreferMode(int logonId, int channel, int stream, int* value);

DEVLINK_EXPORT int DevLink_NetFileManualRecord(int logonId, int channel, int state);
DEVLINK_EXPORT int DevLink_NetFileSetTaskState(int logonId, int channel, int state);
DEVLINK_EXPORT int DevLink_NetFileGetTaskState(int logonId, int channel, int* state);
DEVLINK_EXPORT int DevLink_NetFileSetAlarmState(int logonId, int channel, int state);
DEVLINK_EXPORT int DevLink_NetFileGetAlarmState(int logonId, int channel, int* state);
DEVLINK_EXPORT int DevLink_NetFileGetRecordState(int logonId, int channel, int* state);
/* A day (0 Sunday .. 6 Saturday) is four segments. */
DEVLINK_EXPORT int DevLink_NetFileSetTaskScheduleEx(int logonId, int channel, int day,
                                                    DevLinkScheduleSegment* segments[4]);
DEVLINK_EXPORT int DevLink_NetFileGetTaskScheduleEx(int logonId, int channel, int day,
                                                    DevLinkScheduleSegment* segments[4]);

DEVLINK_EXPORT int DevLink_GetChannelProperty(int logonId, int channel, int property, void* value, int length);
DEVLINK_EXPORT int DevLink_GetDigitalChannelConfig(int logonId, int channel, int reserved,
                                                   DevLinkDigitalChannelConfig* config, int length);

DEVLINK_EXPORT int DevLink_StartRecv(int* connectionId, DevLinkVideoClientInfo* info, int reserved);
DEVLINK_EXPORT int DevLink_StartPlay(int connectionId, DevLinkVideoWindow* window, DevLinkRect rect, int flags);
DEVLINK_EXPORT int DevLink_StopPlay(int connectionId);
/* The size the window shows pictures at, in pixels: from now on each picture
 * of the connection is scaled down to fit into width x height keeping its
 * proportions before present() (never enlarged); 0 x 0 presents pictures at
 * their own size again (as before the first call). Optional: libraries of
 * interface version 1 before it lack this export and present full-size
 * pictures; the application scales those itself. */
DEVLINK_EXPORT int DevLink_SetPlaySize(int connectionId, int width, int height);
DEVLINK_EXPORT int DevLink_StopRecv(int connectionId);
DEVLINK_EXPORT int DevLink_ShowBitrateOnVideo(int connectionId, int x, int y, int show);
DEVLINK_EXPORT int DevLink_SetVideoDecrypt(int logonId, int channel, DevLinkVideoDecryptInfo* info, int length);

DEVLINK_EXPORT int DevLink_NetFileGetDiskInfoEx(int logonId, DevLinkDiskInfoSet* disks, int length);
DEVLINK_EXPORT int DevLink_DiskPart(int logonId, int disk, int partitions, int fileSystem);

/* type: 2 for a ".box" package, 1 for a ".bin" image. */
DEVLINK_EXPORT int DevLink_Upgrade_V4(int logonId, const char* path, int type, DevLinkUpgradeNotify done);
DEVLINK_EXPORT int DevLink_GetUpgradePercent(int logonId);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(DevLinkLanParam) == 156, "LanParam layout");
static_assert(sizeof(DevLinkNtpBlock) == 48, "NtpBlock layout");
static_assert(sizeof(DevLinkChannelNameConfig) == 76, "ChannelNameConfig layout");
static_assert(sizeof(DevLinkDateTimeFormat) == 20, "DateTimeFormat layout");
static_assert(sizeof(DevLinkColorToGray) == 32, "ColorToGray layout");
static_assert(sizeof(DevLinkHDParam) == 864, "HDParam layout");
static_assert(sizeof(DevLinkVideoParam) == 18, "VideoParam layout");
static_assert(sizeof(DevLinkScheduleSegment) == 24, "ScheduleSegment layout");
static_assert(sizeof(DevLinkOsdTextInfo) == 72, "OsdTextInfo layout");
static_assert(sizeof(DevLinkDigitalChannelConfig) == 512, "DigitalChannelConfig layout");
static_assert(sizeof(DevLinkVideoClientInfo) == 320, "VideoClientInfo layout");
static_assert(sizeof(DevLinkVideoDecryptInfo) == 24, "VideoDecryptInfo layout");
static_assert(sizeof(DevLinkDiskInfoSet) == 752, "DiskInfoSet layout");
#endif

#endif
