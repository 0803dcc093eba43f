#pragma once

#include <cstdint>

// The parameter template: one device's channel, camera and common settings,
// as the configuration page fills it, the template file carries it and batch
// setup applies it. Every member starts at zero, so a default-constructed
// record is the zero-filled record that fillers and the loader expect. Texts
// are always NUL-terminated. Leading size integers and reserved integers are
// not carried in the file; each section's m_blSave says whether it is applied.

// On-screen display of one channel.
struct tOSDParam {
    std::int32_t m_iSize = 0;
    bool m_blSave = false;
    char m_cOSDText[128] = {}; // channel name shown on the video
    std::int32_t m_iChannelEnable = 0;
    std::int32_t m_iDateEnable = 0;
    std::int32_t m_iWeekEnable = 0;
    std::int32_t m_iDateMode = 0;
    std::int32_t m_iTimeMode = 0;
    char m_cSeparate[4] = {}; // date separator, one character
};

// Encoding of one stream. The bit rate is in kbit/s.
struct tStreamParam {
    std::int32_t m_iReserved = 0;
    bool m_blSave = false;
    std::int32_t m_iStreamType = 0;
    std::int32_t m_iFrameRate = 0;
    std::int32_t m_iBitStreamType = 0;
    std::int32_t m_iVideoSize = 0; // resolution code of the device library
    std::int32_t m_iNPMode = 0;    // video system, PAL or NTSC
    std::int32_t m_iIiFrameRate = 0;
    std::int32_t m_iBitRate = 0;
    std::int32_t m_iPreferMode = 0;
    std::int32_t m_iVideoQuality = 0;
};

inline constexpr int kStreamCount = 5;

struct tVideoParam {
    std::int32_t m_iSize = 0;
    bool m_blSave = false;
    ::tStreamParam tStreamParam[kStreamCount] = {}; // by stream number 0 to 4
};

// One segment of a day's recording schedule.
struct tRecordTime {
    std::int32_t m_iReserved = 0;
    std::int32_t m_iStartHour = 0;
    std::int32_t m_iStartMin = 0;
    std::int32_t m_iStopHour = 0;
    std::int32_t m_iStopMin = 0;
    std::int32_t m_iRecordEnable = 0;
};

inline constexpr int kScheduleDays = 7; // 0 Sunday to 6 Saturday
inline constexpr int kSegmentsPerDay = 4;

struct tRecordParam {
    std::int32_t m_iSize = 0;
    bool m_blSave = false;
    std::int32_t m_iRecordiAlarmState = 0;
    std::int32_t m_iRecordiTimerState = 0;
    std::int32_t m_iRecordiManualState = 0;
    std::int32_t m_iRecordStatus = 0; // recording mode code
    ::tRecordTime tRecordTime[kScheduleDays][kSegmentsPerDay] = {};
    std::int32_t m_iWeek = 0;
};

struct tChannelParam {
    std::int32_t m_iSize = 0;
    ::tOSDParam tOSDParam;
    ::tVideoParam tVideoParam;
    ::tRecordParam tRecordParam;
};

// Colour-to-grey switching, in the order the device's configuration record
// (command 8) carries it.
struct tColor2GrayParam {
    std::int32_t m_isize = 0;
    std::int32_t m_iColor2Gray = 0;
    std::int32_t m_iDayRange = 0;
    std::int32_t m_iNightRange = 0;
    std::int32_t m_iTimeRange = 0;
    std::int32_t m_iColorDelay = 0;
    std::int32_t m_iGrayDelay = 0;
};

struct tTempletTime {
    std::uint16_t iStartHour = 0;
    std::uint16_t iStartMin = 0;
    std::uint16_t iStopHour = 0;
    std::uint16_t iStopMin = 0;
    std::uint16_t iRecordMode = 0;
};

// Picture settings, in the order of the device library's video parameter
// record.
struct tCameraVideoParam {
    std::uint16_t m_u16Brightness = 0;
    std::uint16_t m_u16Hue = 0;
    std::uint16_t m_u16Contrast = 0;
    std::uint16_t m_u16Saturation = 0;
    tTempletTime strctTempletTime;
};

// Camera image settings.
struct tProParam {
    std::int32_t m_iSize = 0;
    bool m_blSave = false;
    tColor2GrayParam m_tColor2GrayParam;
    std::int32_t m_iColor2GrayReserved = 0; // last word of the colour-to-grey record
    std::int32_t m_iDayAndNightMode = 0;
    std::int32_t m_iExposureMode = 0;
    std::int32_t m_iAutoExposure = 0;
    std::int32_t m_iGainParam1 = 0;
    std::int32_t m_iDayAndNightModeSensitivity = 0;
    std::int32_t m_iDstLiumin = 0;
    std::int32_t m_iAutoEnableGain = 0;
    std::int32_t m_iGainParam2 = 0;
    std::int32_t m_iDstLiuminParam2 = 0;
    tCameraVideoParam m_strVideoParam;
    std::int32_t m_iUpdateDevType = 0; // 0 IP camera, 1 PTZ camera
};

inline constexpr int kUpdateDevTypeIpCamera = 0;
inline constexpr int kUpdateDevTypePtzCamera = 1;

// Clock and NTP settings.
struct tComParam {
    std::int32_t m_iSize = 0; // the common page stores sizeof(tComParam)
    bool m_blSave = false;
    std::int32_t m_itiming = 0; // manual timing switch; never sent to the device
    char m_strNTPDomain[32] = {};
    std::int32_t m_iNTPPort = 0;
    std::int32_t m_iNTPInterval = 0; // hours
    std::int32_t m_iReserved = 0;    // interval in seconds on the common page; sent as the NTP block's last word
};

static_assert(sizeof(tComParam) == 56, "the common page stores 56 as the section size");

struct tTempletParam {
    std::int32_t m_iReserved = 0;
    ::tChannelParam tChannelParam;
    ::tProParam tProParam;
    ::tComParam tComParam;
};
