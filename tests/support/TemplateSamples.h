// A full parameter template that a simulated IPC-208 accepts, and helpers to
// compare what a device reads back with it.
#pragma once

#include "devices/TempletParam.h"

#include <cstring>

namespace TemplateSamples {

// Values the simulated IPC-208 accepts, distinct where they can be.
inline tTempletParam FullTemplate()
{
    tTempletParam t;
    std::memset(static_cast<void*>(&t), 0, sizeof t); // padding too: records are compared byte for byte
    tOSDParam& osd = t.tChannelParam.tOSDParam;
    osd.m_blSave = true;
    std::strcpy(osd.m_cOSDText, "Gate North");
    osd.m_iChannelEnable = 1;
    osd.m_iDateEnable = 0;
    osd.m_iWeekEnable = 1;
    osd.m_iDateMode = 2;
    osd.m_iTimeMode = 1;
    std::strcpy(osd.m_cSeparate, ".");

    tVideoParam& video = t.tChannelParam.tVideoParam;
    video.m_blSave = true;
    const int sizes[kStreamCount] = {1040, 6, 256, 10, 2};
    for (int s = 0; s < kStreamCount; ++s) {
        tStreamParam& stream = video.tStreamParam[s];
        stream.m_blSave = true;
        stream.m_iVideoSize = sizes[s];
        stream.m_iFrameRate = 10 + s;
        stream.m_iBitRate = 8 * (100 + 50 * s); // kbit/s, a whole number of kilobytes
        stream.m_iNPMode = 0;                   // the model's video system
        // The third stream takes only size, frame rate and bit rate; its
        // other settings stay at the device's defaults.
        const bool full = s != 4;
        stream.m_iStreamType = full ? 1 + s % 3 : 1;
        stream.m_iIiFrameRate = full ? 30 + s : 50;
        stream.m_iVideoQuality = full ? 4 + 2 * s : 8;
        stream.m_iPreferMode = full ? s % 2 : 0;
    }

    tRecordParam& record = t.tChannelParam.tRecordParam;
    record.m_blSave = true;
    record.m_iRecordiAlarmState = 1;
    record.m_iRecordiTimerState = 1;
    record.m_iRecordiManualState = 1;
    record.m_iRecordStatus = 1; // manual recording reads back as state 1
    for (int day = 0; day < kScheduleDays; ++day) {
        record.tRecordTime[day][0] = {0, day, 5, 12, 30, 1};
        record.tRecordTime[day][1] = {0, 13, 0, 18, 45 - day, 1};
        record.tRecordTime[day][2] = {0, 20, 0, 23, 59, day % 2};
        record.tRecordTime[day][3] = {0, 0, 0, 0, 0, 0};
    }

    tProParam& camera = t.tProParam;
    camera.m_blSave = true;
    camera.m_tColor2GrayParam = {32, 2, 60, 30, 120, 5, 7};
    camera.m_iAutoEnableGain = 1;
    camera.m_iGainParam1 = 90;
    camera.m_iGainParam2 = 33;
    camera.m_strVideoParam = {150, 110, 140, 120, {1, 2, 3, 4, 0}};
    camera.m_iUpdateDevType = kUpdateDevTypeIpCamera;

    tComParam& common = t.tComParam;
    common.m_iSize = sizeof common;
    common.m_blSave = true;
    std::strcpy(common.m_strNTPDomain, "pool.ntp.example");
    common.m_iNTPPort = 1123;
    common.m_iNTPInterval = 6;
    // m_iReserved (the interval in seconds) is not carried by the file: 0.
    return t;
}

// Every field a read fills gets a value no device gives, so a read that fills
// nothing shows.
inline void Scribble(tChannelParam& channel)
{
    tOSDParam& osd = channel.tOSDParam;
    std::strcpy(osd.m_cOSDText, "unread");
    osd.m_iChannelEnable = osd.m_iDateEnable = osd.m_iWeekEnable = osd.m_iDateMode = osd.m_iTimeMode = -99;
    std::strcpy(osd.m_cSeparate, "?");
    for (auto& s : channel.tVideoParam.tStreamParam)
        s.m_iStreamType = s.m_iFrameRate = s.m_iVideoSize = s.m_iNPMode = s.m_iIiFrameRate = s.m_iBitRate =
            s.m_iPreferMode = s.m_iVideoQuality = -99;
    tRecordParam& record = channel.tRecordParam;
    record.m_iRecordiAlarmState = record.m_iRecordiTimerState = record.m_iRecordiManualState = record.m_iRecordStatus =
        -99;
    for (auto& day : record.tRecordTime)
        for (auto& segment : day)
            segment.m_iStartHour = segment.m_iStartMin = segment.m_iStopHour = segment.m_iStopMin =
                segment.m_iRecordEnable = -99;
}

inline bool SameChannel(const tChannelParam& a, const tChannelParam& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace TemplateSamples
