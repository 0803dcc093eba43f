// A full template applied to a simulated camera through the real device
// client library, then every section read back.
#include "batch/TemplateFile.h"
#include "common/LanguageManager.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "devices/DeviceAccess.h"
#include "devlink/DevLinkLab.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

using namespace DevLinkLab;

namespace {

class Entries : public LogPane {
public:
    int RowCount() const override { return static_cast<int>(lines.size()); }
    void DeleteAllRows() override { lines.clear(); }
    void AddRow(int, const QString&, const QString& line) override { lines << line; }
    QStringList lines;
};

// Values the simulated IPC-208 accepts, distinct where they can be.
tTempletParam FullTemplate()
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
void Scribble(tChannelParam& channel)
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

bool SameChannel(const tChannelParam& a, const tChannelParam& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class ParametersEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadLibrary();
        ApplyLanguageChoice(kLanguageEnglish);
        OperationLog::Instance().ResetForTest(logFolder.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        OperationLog::Instance().SetLogPane(&entries);
        DeviceAccess::SetPauseFunctionForTest([](int) {}); // the library answers each call itself
        device = fleet.Add("IPC-208");
    }
    void TearDown() override
    {
        DeviceAccess::SetPauseFunctionForTest({});
        OperationLog::Instance().ResetForTest(logFolder.path());
    }
    int Login()
    {
        DeviceLogonRecord record;
        std::strcpy(record.ip, device->Identity().ip.c_str());
        std::strcpy(record.userName, "Admin");
        std::strcpy(record.password, kPassword);
        record.port = device->Identity().servicePort;
        const int id = access.LogonDevice(record);
        if (id < 0 || !Recorder::Instance().WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s))
            return -1;
        return id;
    }

    QTemporaryDir logFolder;
    Entries entries;
    Fleet fleet;
    std::shared_ptr<SessionDevice> device;
    DeviceAccess& access = DeviceAccess::Instance();
};

} // namespace

TEST_F(ParametersEndToEnd, FullTemplateIsAppliedAndReadBackEqual)
{
    const int id = Login();
    ASSERT_GE(id, 0);
    ASSERT_EQ(access.DetectCapabilities(id), 1);
    EXPECT_TRUE(access.HasSubStream());
    EXPECT_TRUE(access.HasThirdStream());
    EXPECT_TRUE(access.IsType208Or209());
    EXPECT_FALSE(access.IsRecorderFamily());

    // The template travels through its file as batch setup takes it.
    const QString path = logFolder.filePath(QStringLiteral("full.json"));
    ASSERT_TRUE(SaveTemplate(path, FullTemplate()));
    tTempletParam t;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    ASSERT_TRUE(LoadTemplate(path, t));
    const tTempletParam original = FullTemplate();
    ASSERT_EQ(std::memcmp(&t, &original, sizeof t), 0);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(access.ApplyCommonSection(id, t.tComParam), 1);
    EXPECT_EQ(access.ApplyCameraSection(id, 0, t.tProParam), 1);
    EXPECT_EQ(access.ApplyChannelSection(id, 0, t.tChannelParam), 1);
    for (const QString& line : entries.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("  FAIL  "))) << line.toStdString();

    tChannelParam channel = t.tChannelParam;
    Scribble(channel);
    EXPECT_EQ(access.ReadChannelSection(id, 0, channel), 1);
    EXPECT_TRUE(SameChannel(channel, t.tChannelParam));
    EXPECT_STREQ(channel.tOSDParam.m_cOSDText, "Gate North");
    EXPECT_EQ(channel.tVideoParam.tStreamParam[1].m_iBitRate, 1200);

    // The camera and common sections have no read operation of their own:
    // the pages read them with these calls.
    const tProParam& camera = t.tProParam;
    DevLinkVideoParam picture{};
    ASSERT_EQ(DevLink().GetVideoPara(id, 0, &picture), 0);
    EXPECT_EQ(picture.brightness, camera.m_strVideoParam.m_u16Brightness);
    EXPECT_EQ(picture.hue, camera.m_strVideoParam.m_u16Hue);
    EXPECT_EQ(picture.contrast, camera.m_strVideoParam.m_u16Contrast);
    EXPECT_EQ(picture.saturation, camera.m_strVideoParam.m_u16Saturation);
    EXPECT_EQ(picture.stopMinute, camera.m_strVideoParam.strctTempletTime.iStopMin);
    DevLinkColorToGray color{32};
    int returned = 0;
    ASSERT_EQ(DevLink().GetDevConfig(id, DEVLINK_CMD_COLOR_TO_GRAY, 0, &color, sizeof color, &returned), 0);
    const tColor2GrayParam& c = camera.m_tColor2GrayParam;
    EXPECT_EQ((std::vector<int>{color.size, color.color2Gray, color.dayRange, color.nightRange, color.timeRange,
                                color.colorDelay, color.grayDelay}),
              (std::vector<int>{c.m_isize, c.m_iColor2Gray, c.m_iDayRange, c.m_iNightRange, c.m_iTimeRange,
                                c.m_iColorDelay, c.m_iGrayDelay}));
    int index = -1;
    ASSERT_EQ(DevLink().GetHDTemplateIndex(id, 0, &index), 0);
    DevLinkHDParam image{};
    ASSERT_EQ(DevLink().GetHDTimeRangeParam(id, 0, index, &image, sizeof image), 0);
    EXPECT_EQ(image.enable[5], camera.m_iAutoEnableGain);
    EXPECT_EQ(image.param1[5], camera.m_iGainParam1);
    EXPECT_EQ(image.param2[5], camera.m_iGainParam2);

    DevLinkNtpBlock ntp{48};
    ASSERT_EQ(DevLink().GetDevConfig(id, DEVLINK_CMD_NTP, 0, &ntp, sizeof ntp, &returned), 0);
    EXPECT_STREQ(ntp.server, t.tComParam.m_strNTPDomain);
    EXPECT_EQ(ntp.port, t.tComParam.m_iNTPPort);
    EXPECT_EQ(ntp.interval, t.tComParam.m_iNTPInterval);
    EXPECT_EQ(ntp.reserved, t.tComParam.m_iReserved);
    // The clock was set from this PC's local time.
    const qint64 offset = device->Settings().ClockOffset();
    EXPECT_LE(std::llabs(offset), QDateTime::currentSecsSinceEpoch() - before + 2);

    EXPECT_EQ(access.LogoffDevice(id), 0);
    EXPECT_EQ(access.CurrentLogonId(), -1);
}
