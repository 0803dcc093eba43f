/*
 * Drives the parameter-section operations of the DeviceAccess singleton against the recording
 * DevLink double, which logs every library call, including pauses, to a trace. Each test first
 * sets canned results, queued results or output records on the double. It then calls one Apply,
 * Read or Set method and checks three things: the exact call order, the bytes of each record
 * handed to the library, and the lines written to the log pane. The section builders below fill
 * every field with a distinct value, so each value can be picked out in the recorded bytes and a
 * test only changes the field it is about.
 */
#include "devices/DevLinkDoubleFixture.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Per-channel operations receive this as their channel; in traced calls it is the second argument,
// after the logon value 7.
constexpr int kChannel = 1;

// Adds expected-log-line formatters and a list helper to the DevLink double fixture. The fixture
// supplies Trace, Data, SetResult, QueueResult and the log pane.
class ParameterOperationsTest : public DevLinkDoubleTest {
protected:
    // Every test drives the same process-wide instance, so state such as detected capabilities can
    // carry over unless the double is reset.
    DeviceAccess& access = DeviceAccess::Instance();

    // Expected success line: the status word, the fixed peer column the code under test writes,
    // the message, then two trailing spaces.
    static QString Succ(const QString& message) { return QStringLiteral("SUCC  127.0.0.9   %1  ").arg(message); }
    static QString Fail(const QString& message, int code = 5)
    {
        // The code is zero-padded to eight lowercase hex digits, so the default 5 gives
        // "0x00000005"; the default matches the LastError value most failure tests set.
        return QStringLiteral("FAIL  127.0.0.9   %1  0x%2").arg(message).arg(code, 8, 16, QLatin1Char('0'));
    }
    // Concatenates `times` copies in order; a count of zero or less yields an empty list.
    static QStringList Repeated(const QStringList& lines, int times)
    {
        QStringList all;
        for (int i = 0; i < times; ++i)
            all << lines;
        return all;
    }
};

// The save flag is set so the section is applied. Domain, port, interval and reserved reappear in
// the 48-byte config block at offsets 4, 36, 40 and 44.
tComParam CommonSection()
{
    tComParam common;
    common.m_iSize = sizeof common;
    common.m_blSave = true;
    common.m_itiming = 1;
    std::strcpy(common.m_strNTPDomain, "pool.example/ntp");
    common.m_iNTPPort = 123;
    common.m_iNTPInterval = 24;
    common.m_iReserved = 86400;
    return common;
}

// deviceType picks the camera path: the IP camera path adds a colour-to-grey config block, while
// the PTZ path adds day/night, exposure and brightness template writes. Gain values 40 and 60
// appear in the gain record; the five-plus-four video values are sent as 16-bit words.
tProParam CameraSection(int deviceType)
{
    tProParam camera;
    camera.m_blSave = true;
    camera.m_tColor2GrayParam = {32, 1, 2, 3, 4, 5, 6};
    camera.m_iColor2GrayReserved = 77;
    camera.m_iDayAndNightMode = 2;
    camera.m_iExposureMode = 3;
    camera.m_iAutoExposure = 1;
    camera.m_iGainParam1 = 40;
    camera.m_iDayAndNightModeSensitivity = 1;
    camera.m_iDstLiumin = 128;
    camera.m_iAutoEnableGain = 1;
    camera.m_iGainParam2 = 60;
    camera.m_iDstLiuminParam2 = 255;
    camera.m_strVideoParam = {100, 101, 102, 103, {8, 9, 18, 30, 2}};
    camera.m_iUpdateDevType = deviceType;
    return camera;
}

// Each segment is {first field, start hour, start minute, stop hour, stop minute, enable}, with
// start hour = day, start minute = segment, stop = 20+segment : 10*segment and enable = segment %
// 2. For example, day 3 segment 2 runs 3:02–22:20 and is disabled. The first field (99) is
// replaced by the 24-byte record size when sent.
tRecordParam RecordSection()
{
    tRecordParam record;
    record.m_blSave = true;
    record.m_iRecordiAlarmState = 0;
    record.m_iRecordiTimerState = 1;
    record.m_iRecordiManualState = 1;
    record.m_iRecordStatus = 4; // not sent
    record.m_iWeek = 3;         // not sent
    for (int day = 0; day < kScheduleDays; ++day)
        for (int segment = 0; segment < kSegmentsPerDay; ++segment)
            record.tRecordTime[day][segment] = {99, day, segment, 20 + segment, 10 * segment, segment % 2};
    return record;
}

// Channel item enabled, date item disabled. The name text and the separator are later checked in
// the two config records.
tOSDParam OsdSection()
{
    tOSDParam osd;
    osd.m_blSave = true;
    std::strcpy(osd.m_cOSDText, "Gate/North");
    osd.m_iChannelEnable = 1;
    osd.m_iDateEnable = 0;
    osd.m_iWeekEnable = 1;
    osd.m_iDateMode = 2;
    osd.m_iTimeMode = 1;
    std::strcpy(osd.m_cSeparate, "-");
    return osd;
}

// All streams get identical values. The bit rate 2048 is sent as 256 kilobytes, i.e. divided by 8.
tVideoParam VideoSection()
{
    tVideoParam video;
    video.m_blSave = true;
    for (int s = 0; s < kStreamCount; ++s)
        video.tStreamParam[s] = {0, true, 2, 25, 1, 7, 0, 50, 2048, 1, 4};
    return video;
}

// Builds the expected 864-byte image-template record. Type sits at offset 0, and enable, param1
// and param2 live in three int arrays starting at 4, 176 and 348, each indexed by type. For type
// 5: enable at 24, param1 at 196, param2 at 368. The 172-byte gap between arrays gives 43 slots,
// so valid types are 0–42.
QByteArray HdRecord(int type, int enable, int param1, int param2)
{
    return RecordBytes(864)
        .Int(0, type)
        .Int(4 + 4 * type, enable)
        .Int(176 + 4 * type, param1)
        .Int(348 + 4 * type, param2)
        .Bytes();
}

// Full expected trace for applying stream 0: a leading pause, the address read, then each setter
// followed by its own 200 ms pause. The channel-section test reuses it.
const QStringList kStreamCallsOfStream0 = {
    "Pause(200)",
    "GetLanParam(7,0,ptr)",
    "SetStreamType(7,1,2,0)",
    "Pause(200)",
    "SetIFrameRate(7,1,50,0)",
    "Pause(200)",
    "SetVideoQuality(7,1,4,0)",
    "Pause(200)",
    "SetVideoSize(7,1,7,0)",
    "Pause(200)",
    "SetFrameRate(7,1,25,0)",
    "Pause(200)",
    "SetMaxKByteRate(7,1,256,0)",
    "Pause(200)",
    "SetPreferMode(7,1,0,1)",
    "Pause(200)",
};

} // namespace

// ---- Common section -----------------------------------------------------------

TEST_F(ParameterOperationsTest, CommonSectionSetsTheClockThenTheNtpBlock)
{
    // The window is widened by one second on each side because the clock is sent in whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(access.ApplyCommonSection(kLogonId, CommonSection()), 1);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QStringList trace = Trace();
    ASSERT_EQ(trace.size(), 4) << trace.join('\n').toStdString();
    EXPECT_EQ(trace[0], "GetLanParam(7,0,ptr)");
    const auto match = QRegularExpression("^SetTime\\(7,(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)$").match(trace[1]);
    ASSERT_TRUE(match.hasMatch()) << trace[1].toStdString();
    const QDateTime sent(QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()),
                         QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt()));
    // before's milliseconds are dropped so that a time sent in the same second as before still
    // counts as inside the window.
    EXPECT_TRUE(sent >= before.addMSecs(-before.time().msec()) && sent <= after) << trace[1].toStdString();
    EXPECT_EQ(trace[2], "Pause(500)");
    // Id 100 on channel 0 with a 48-byte block whose first int is its own size.
    EXPECT_EQ(trace[3], "SetDevConfig(7,100,0,ptr,48)");
    EXPECT_EQ(Data("SetDevConfig"),
              RecordBytes(48).Int(0, 48).Text(4, "pool.example/ntp").Int(36, 123).Int(40, 24).Int(44, 86400).Bytes());
    // Success on the common section writes nothing to the pane.
    EXPECT_TRUE(pane.entries.isEmpty());
}

TEST_F(ParameterOperationsTest, CommonSectionNotToBeAppliedMakesNoCall)
{
    tComParam common = CommonSection();
    // With the save flag clear the section is skipped entirely, yet it still reports 1.
    common.m_blSave = false;
    EXPECT_EQ(access.ApplyCommonSection(kLogonId, common), 1);
    EXPECT_TRUE(Trace().isEmpty());
}

TEST_F(ParameterOperationsTest, CommonSectionFailuresAreLoggedAndTheNtpServerStaysTerminated)
{
    SetResult("SetTime", -1);
    SetResult("SetDevConfig", -2);
    SetResult("LastError", 5);
    tComParam common = CommonSection();
    // The domain field is filled completely with no terminator left in it.
    std::memset(common.m_strNTPDomain, 'n', sizeof common.m_strNTPDomain); // no terminator
    // Failures do not change the result; each of the two failed calls logs a plain "Save" line.
    EXPECT_EQ(access.ApplyCommonSection(kLogonId, common), 1);
    EXPECT_EQ(pane.entries, QStringList({Fail("Save"), Fail("Save")}));
    const QByteArray block = Data("SetDevConfig");
    ASSERT_EQ(block.size(), 48);
    // The 32-byte domain slot keeps 31 characters and forces the last byte to NUL.
    EXPECT_EQ(block.mid(4, 32), QByteArray(31, 'n') + QByteArray(1, '\0'));
}

// ---- Camera section -----------------------------------------------------------

TEST_F(ParameterOperationsTest, IpCameraSectionWritesGainPictureAndColourToGrey)
{
    // The template index read back from the device is 3, so the second gain write targets template
    // 3.
    SetResult("GetHDTemplateIndex.out", 3);
    EXPECT_EQ(access.ApplyCameraSection(kLogonId, 2, CameraSection(kUpdateDevTypeIpCamera)), 1);
    // Gain is written twice: first live with index 255 and no template read, then to the template
    // read after a 500 ms pause. After that come the video parameters and the colour-to-grey
    // config block (id 8).
    EXPECT_EQ(Trace(), QStringList({
                           "GetLanParam(7,0,ptr)",
                           "SetHDTimeRangeParam(7,2,255,ptr,864)",
                           "Pause(500)",
                           "GetHDTemplateIndex(7,2,ptr)",
                           "Pause(500)",
                           "SetHDTimeRangeParam(7,2,3,ptr,864)",
                           "SetVideoPara(7,2,ptr)",
                           "SetDevConfig(7,8,2,ptr,32)",
                       }));
    // Both gain writes carry the same record: type 5, enabled, 40 and 60.
    EXPECT_EQ(Data("SetHDTimeRangeParam", 0), HdRecord(5, 1, 40, 60));
    EXPECT_EQ(Data("SetHDTimeRangeParam", 1), HdRecord(5, 1, 40, 60));
    EXPECT_EQ(Data("SetVideoPara"), RecordBytes(18)
                                        .U16(0, 100)
                                        .U16(2, 101)
                                        .U16(4, 102)
                                        .U16(6, 103)
                                        .U16(8, 8)
                                        .U16(10, 9)
                                        .U16(12, 18)
                                        .U16(14, 30)
                                        .U16(16, 2)
                                        .Bytes());
    // The first colour-to-grey value (32) lands at offset 0, where the block stores its size, and
    // the reserved 77 ends the block.
    EXPECT_EQ(
        Data("SetDevConfig"),
        RecordBytes(32).Int(0, 32).Int(4, 1).Int(8, 2).Int(12, 3).Int(16, 4).Int(20, 5).Int(24, 6).Int(28, 77).Bytes());
    EXPECT_EQ(pane.entries, QStringList({Succ("Setup Video Parameter"), Succ("Day/Night Setup")}));
}

TEST_F(ParameterOperationsTest, IpCameraSectionLogsFailedPictureAndColourToGrey)
{
    // SetVideoPara is logged with code 0 while the Day/Night failure carries LastError 5; the
    // section still returns 1.
    SetResult("GetHDTemplateIndex.out", 3);
    SetResult("SetVideoPara", 1); // anything but 0 fails
    SetResult("SetDevConfig", -1);
    SetResult("LastError", 5);
    EXPECT_EQ(access.ApplyCameraSection(kLogonId, 2, CameraSection(kUpdateDevTypeIpCamera)), 1);
    EXPECT_EQ(pane.entries, QStringList({Fail("Setup Video Parameter", 0), Fail("Day/Night Setup")}));
}

TEST_F(ParameterOperationsTest, CameraSectionNotToBeAppliedOnlyReadsTheAddress)
{
    tProParam camera = CameraSection(kUpdateDevTypePtzCamera);
    camera.m_blSave = false;
    // Unlike the other sections, a camera section not to be applied returns 0, and it still reads
    // the address first.
    EXPECT_EQ(access.ApplyCameraSection(kLogonId, 2, camera), 0);
    EXPECT_EQ(Trace(), QStringList({"GetLanParam(7,0,ptr)"}));
}

TEST_F(ParameterOperationsTest, PtzCameraSectionWritesDayNightExposureAndTargetBrightness)
{
    SetResult("GetHDTemplateIndex.out", 3);
    EXPECT_EQ(access.ApplyCameraSection(kLogonId, 2, CameraSection(kUpdateDevTypePtzCamera)), 1);
    // One template write: read the index, pause, then write to that index.
    const QStringList imageSet = {"GetHDTemplateIndex(7,2,ptr)", "Pause(500)", "SetHDTimeRangeParam(7,2,3,ptr,864)"};
    QStringList expected = {"GetLanParam(7,0,ptr)", "SetHDTimeRangeParam(7,2,255,ptr,864)", "Pause(500)"};
    // On PTZ the gain writes are followed by three more template writes: day/night, exposure and
    // target brightness. No colour-to-grey block is sent.
    expected << imageSet << "SetVideoPara(7,2,ptr)" << Repeated(imageSet, 3);
    EXPECT_EQ(Trace(), expected);
    // Day/night uses type 22 with mode 2 and sensitivity 1, exposure uses type 18 with mode 3, and
    // brightness uses type 12 with 128 and 255.
    EXPECT_EQ(Data("SetHDTimeRangeParam", 2), HdRecord(22, 1, 2, 1));
    EXPECT_EQ(Data("SetHDTimeRangeParam", 3), HdRecord(18, 1, 3, 0));
    EXPECT_EQ(Data("SetHDTimeRangeParam", 4), HdRecord(12, 1, 128, 255));
    EXPECT_EQ(pane.entries, QStringList({Succ("Setup Video Parameter"), Succ("Parameter Setup")}));
}

TEST_F(ParameterOperationsTest, PtzTargetBrightnessOnlyWithAutomaticExposure)
{
    SetResult("GetHDTemplateIndex.out", 3);
    tProParam camera = CameraSection(kUpdateDevTypePtzCamera);
    // With exposure mode 4 instead of 3 the brightness write is dropped, leaving gain, day/night
    // and exposure.
    camera.m_iExposureMode = 4;
    access.ApplyCameraSection(kLogonId, 2, camera);
    EXPECT_EQ(Trace().count("SetHDTimeRangeParam(7,2,3,ptr,864)"), 3);
    EXPECT_EQ(Data("SetHDTimeRangeParam", 3), HdRecord(18, 1, 4, 0));
}

TEST_F(ParameterOperationsTest, PtzFailuresAreNamedGainFirstEachWithAComma)
{
    SetResult("GetHDTemplateIndex.out", 3);
    // Queued results are used one per call in order, so the template gain write and the exposure
    // write fail.
    for (int result : {0, -1, 0, -1, 0}) // live gain, gain, day/night, exposure, brightness
        QueueResult("SetHDTimeRangeParam", result);
    // Any failed PTZ setting makes the section return 0. The summary names each failed setting
    // followed by a comma, gain first.
    EXPECT_EQ(access.ApplyCameraSection(kLogonId, 2, CameraSection(kUpdateDevTypePtzCamera)), 0);
    ASSERT_EQ(pane.entries.size(), 2);
    EXPECT_EQ(pane.entries[0], Succ("Setup Video Parameter"));
    EXPECT_TRUE(pane.entries[1].startsWith("FAIL  127.0.0.9   Gain,Exposure,  0x")) << pane.entries[1].toStdString();
}

TEST_F(ParameterOperationsTest, UnreadableImageTemplateIndexFailsEveryPtzSetting)
{
    SetResult("LastError", 5);
    // If the template index cannot be read, no template write is sent and each of the four
    // settings logs its own failure. The summary then names all four.
    SetResult("GetHDTemplateIndex", -1);
    EXPECT_EQ(access.ApplyCameraSection(kLogonId, 2, CameraSection(kUpdateDevTypePtzCamera)), 0);
    EXPECT_EQ(Trace().count("SetHDTimeRangeParam(7,2,3,ptr,864)"), 0);
    ASSERT_EQ(pane.entries.size(), 6);
    EXPECT_EQ(pane.entries.count(Fail("Get template index failed!")), 4);
    EXPECT_TRUE(
        pane.entries[5].startsWith("FAIL  127.0.0.9   Gain,PTZ Day/Night Mode,Exposure,Target Brightness,  0x"));
}

TEST_F(ParameterOperationsTest, SetCameraImageParamSendsOnlyValuesOtherThanMinusOne)
{
    SetResult("GetHDTemplateIndex.out", 6);
    SetResult("SetHDTimeRangeParam", 17);
    // Arguments: device text, logon 4, channel 0, type 12, then enable and four parameter values.
    // The call returns the library's own result (17 here).
    EXPECT_EQ(access.SetCameraImageParam("dev", 4, 0, 12, 1, -1, 9, 8, -1), 17);
    EXPECT_EQ(Trace(),
              QStringList({"GetHDTemplateIndex(4,0,ptr)", "Pause(500)", "SetHDTimeRangeParam(4,0,6,ptr,864)"}));
    // Values given as -1 are not written and stay zero, so only enable, the third array (9) and a
    // fourth array at 520 (8) are filled at offset 48 = 4 × 12.
    EXPECT_EQ(Data("SetHDTimeRangeParam"),
              RecordBytes(864).Int(0, 12).Int(4 + 48, 1).Int(348 + 48, 9).Int(520 + 48, 8).Bytes());
    // A type past the last slot, or -1, returns -1 before any library call, leaving the two calls
    // of the first invocation.
    EXPECT_EQ(access.SetCameraImageParam("dev", 4, 0, 43, 1, 1, 1, 1, 1), -1); // no slot for type 43
    EXPECT_EQ(access.SetCameraImageParam("dev", 4, 0, -1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(CallLines().size(), 2);
}

// ---- Record section -----------------------------------------------------------

TEST_F(ParameterOperationsTest, RecordSectionSendsSwitchesThenTheWeek)
{
    EXPECT_EQ(access.ApplyRecordSection(kLogonId, kChannel, RecordSection()), 1);
    // The switches go first (manual, alarm, timer), each followed by a pause. Then each day gets
    // an address read, its schedule and a pause, and one final pause ends the section.
    QStringList expected = {
        "GetLanParam(7,0,ptr)", "NetFileManualRecord(7,1,1)", "Pause(200)", "NetFileSetAlarmState(7,1,0)",
        "Pause(200)",           "NetFileSetTaskState(7,1,1)", "Pause(200)"};
    for (int day = 0; day < kScheduleDays; ++day)
        expected << "GetLanParam(7,0,ptr)" << QStringLiteral("NetFileSetTaskScheduleEx(7,1,%1,ptr)").arg(day)
                 << "Pause(200)";
    expected << "Pause(200)";
    EXPECT_EQ(Trace(), expected);

    // A day record is four 24-byte segments; the size replaces the template's first field and the
    // day-3 start hour is 3.
    RecordBytes day3(96);
    for (int segment = 0; segment < 4; ++segment)
        day3.Int(24 * segment, 24)
            .Int(24 * segment + 4, 3)
            .Int(24 * segment + 8, segment)
            .Int(24 * segment + 12, 20 + segment)
            .Int(24 * segment + 16, 10 * segment)
            .Int(24 * segment + 20, segment % 2);
    EXPECT_EQ(Data("NetFileSetTaskScheduleEx", 3), day3.Bytes());
    EXPECT_TRUE(pane.entries.isEmpty());
}

TEST_F(ParameterOperationsTest, RecordSectionFailuresNameTheSettingAndTheDay)
{
    SetResult("LastError", 5);
    for (const char* name : {"NetFileManualRecord", "NetFileSetAlarmState", "NetFileSetTaskState"})
        SetResult(name, -1);
    // Day 0 succeeds and day 1 (Monday) fails. Each failure is logged with "Save," and the setting
    // or day name, and the section still returns 1.
    QueueResult("NetFileSetTaskScheduleEx", 0);
    QueueResult("NetFileSetTaskScheduleEx", -1); // Monday
    EXPECT_EQ(access.ApplyRecordSection(kLogonId, kChannel, RecordSection()), 1);
    EXPECT_EQ(pane.entries, QStringList({Fail("Save,Manual Record"), Fail("Save,Alarm Record"),
                                         Fail("Save,Schedule Record"), Fail("Save,MonTime Period")}));
    // A failed day is not followed by its pause.
    const QStringList trace = Trace();
    // The failed day skips its pause, so the next day's address read follows at once.
    EXPECT_EQ(trace[trace.indexOf("NetFileSetTaskScheduleEx(7,1,1,ptr)") + 1], "GetLanParam(7,0,ptr)");
}

TEST_F(ParameterOperationsTest, RecordSectionNotToBeAppliedMakesNoCall)
{
    tRecordParam record = RecordSection();
    record.m_blSave = false;
    EXPECT_EQ(access.ApplyRecordSection(kLogonId, kChannel, record), 1);
    EXPECT_TRUE(Trace().isEmpty());
}

TEST_F(ParameterOperationsTest, ScheduleDayResults)
{
    const tRecordParam record = RecordSection();
    // Days outside 0–6 return 0 without touching the library.
    EXPECT_EQ(access.ApplyScheduleDay(kLogonId, kChannel, -1, record), 0);
    EXPECT_EQ(access.ApplyScheduleDay(kLogonId, kChannel, 7, record), 0);
    EXPECT_TRUE(Trace().isEmpty());
    EXPECT_EQ(access.ApplyScheduleDay(kLogonId, kChannel, 6, record), 1);
    SetResult("NetFileSetTaskScheduleEx", -1);
    SetResult("LastError", 5);
    // A failed day returns 0; day 0 is logged as Sunday.
    EXPECT_EQ(access.ApplyScheduleDay(kLogonId, kChannel, 0, record), 0);
    EXPECT_EQ(pane.entries, QStringList({Fail("Save,SunTime Period")}));
}

// ---- OSD section --------------------------------------------------------------

TEST_F(ParameterOperationsTest, OsdSectionWritesTextNameItemsAndDateFormat)
{
    // Output values from the double: the text read returns 9, and OSD item types 2 and 1 report
    // positions that are passed back unchanged to SetOsdType.
    SetResult("GetOsdText.out", 9);
    SetResult("GetOsdType.2.x", 40);
    SetResult("GetOsdType.2.y", 50);
    SetResult("GetOsdType.1.x", 60);
    SetResult("GetOsdType.1.y", 70);
    EXPECT_EQ(access.ApplyOsdSection(kLogonId, kChannel, OsdSection()), 1);
    // Order: channel text, name record (id 16), channel-name item (type 2, enable 1), date/time
    // format record (id 7), date item (type 1, enable 0). Every write is followed by a 200 ms
    // pause.
    EXPECT_EQ(Trace(), QStringList({
                           "GetLanParam(7,0,ptr)",
                           "GetOsdText(7,1,ptr,ptr)",
                           "SetOsdText(7,1,Gate/North,9)",
                           "Pause(200)",
                           "SetDevConfig(7,16,1,ptr,76)",
                           "Pause(200)",
                           "GetOsdType(7,1,2,ptr,ptr,ptr)",
                           "SetOsdType(7,1,40,50,2,1)",
                           "Pause(200)",
                           "SetDevConfig(7,7,1,ptr,20)",
                           "Pause(200)",
                           "GetOsdType(7,1,1,ptr,ptr,ptr)",
                           "SetOsdType(7,1,60,70,1,0)",
                           "Pause(200)",
                       }));
    // The name record is 76 bytes, with its size at offset 0 and the text from offset 8.
    EXPECT_EQ(Data("SetDevConfig", 0), RecordBytes(76).Int(0, 76).Text(8, "Gate/North").Bytes());
    EXPECT_EQ(Data("SetDevConfig", 1), RecordBytes(20).Int(0, 20).Int(4, 2).Text(8, "-").Int(12, 1).Int(16, 1).Bytes());
    EXPECT_TRUE(pane.entries.isEmpty());
}

TEST_F(ParameterOperationsTest, OsdSectionFailuresNameTheirSettings)
{
    SetResult("LastError", 5);
    // Each failed write logs its own setting names. The text call and the name record both log as
    // "Channel Name", and the format record lists three names.
    for (const char* name : {"SetOsdText", "SetDevConfig", "SetOsdType"})
        SetResult(name, -1);
    access.ApplyOsdSection(kLogonId, kChannel, OsdSection());
    EXPECT_EQ(pane.entries,
              QStringList({Fail("Save,Channel Name"), Fail("Save,Channel Name"), Fail("Save,Enable Channel Name"),
                           Fail("Save,Display Week,Date Format,Time Format"), Fail("Save,Date&Time")}));
}

TEST_F(ParameterOperationsTest, LongChannelNameIsCutWithItsTerminator)
{
    tOSDParam osd = OsdSection();
    // The name fills 100 bytes with no terminator inside them.
    std::memset(osd.m_cOSDText, 'c', 100);
    access.ApplyOsdSection(kLogonId, kChannel, osd);
    const QByteArray name = Data("SetDevConfig", 0);
    ASSERT_EQ(name.size(), 76);
    // The record copy keeps 63 characters and a NUL in its 64-byte slot, while SetOsdText receives
    // all 100 characters.
    EXPECT_EQ(name.mid(8, 64), QByteArray(63, 'c') + QByteArray(1, '\0'));
    EXPECT_TRUE(CallLines().contains("SetOsdText(7,1," + QString(100, 'c') + ",0)"));
}

TEST_F(ParameterOperationsTest, OsdSectionNotToBeAppliedMakesNoCall)
{
    tOSDParam osd = OsdSection();
    osd.m_blSave = false;
    EXPECT_EQ(access.ApplyOsdSection(kLogonId, kChannel, osd), 1);
    EXPECT_TRUE(Trace().isEmpty());
}

// ---- Streams ------------------------------------------------------------------

TEST_F(ParameterOperationsTest, StreamZeroSendsEverySettingWithTheBitRateInKiloBytes)
{
    EXPECT_EQ(access.ApplyStream(kLogonId, kChannel, 0, VideoSection()), 1);
    // The bit rate 2048 is sent as 256, i.e. divided by 8.
    EXPECT_EQ(Trace(), kStreamCallsOfStream0);
}

TEST_F(ParameterOperationsTest, StreamFourSendsOnlyResolutionFrameRateAndBitRate)
{
    tVideoParam video = VideoSection();
    // 2047 / 8 = 255.875, which is sent as 255.
    video.tStreamParam[4].m_iBitRate = 2047; // truncated toward zero
    EXPECT_EQ(access.ApplyStream(kLogonId, kChannel, 4, video), 1);
    // Stream 4 sends only size, frame rate and bit rate, each with its pause; the first argument
    // after the channel is the stream index.
    EXPECT_EQ(Trace(),
              QStringList({"Pause(200)", "GetLanParam(7,0,ptr)", "SetVideoSize(7,1,7,4)", "Pause(200)",
                           "SetFrameRate(7,1,25,4)", "Pause(200)", "SetMaxKByteRate(7,1,255,4)", "Pause(200)"}));
}

TEST_F(ParameterOperationsTest, StreamsNotToBeAppliedOrOutOfRange)
{
    tVideoParam video = VideoSection();
    // A stream is skipped when its own save flag or the whole video section's flag is clear, and
    // both cases return 1. Indexes outside 0–4 return 0 without calls.
    video.tStreamParam[2].m_blSave = false;
    EXPECT_EQ(access.ApplyStream(kLogonId, kChannel, 2, video), 1);
    video.m_blSave = false;
    EXPECT_EQ(access.ApplyStream(kLogonId, kChannel, 0, video), 1);
    EXPECT_EQ(access.ApplyStream(kLogonId, kChannel, 5, VideoSection()), 0);
    EXPECT_EQ(access.ApplyStream(kLogonId, kChannel, -1, VideoSection()), 0);
    EXPECT_TRUE(Trace().isEmpty());
}

TEST_F(ParameterOperationsTest, StreamFailuresNameTheStreamAndTheSetting)
{
    SetResult("LastError", 5);
    SetResult("SetFrameRate", -1);
    SetResult("SetPreferMode", -1);
    const tVideoParam video = VideoSection();
    // Streams 0, 2 and 3 are logged as Mainstream, 1 as Substream and 4 as 3rd-stream. Stream 4
    // fails only on frame rate because it sends no priority mode.
    for (int stream = 0; stream < kStreamCount; ++stream)
        access.ApplyStream(kLogonId, kChannel, stream, video);
    EXPECT_EQ(pane.entries, QStringList({
                                Fail("SaveMainstream,Frame Rate"),
                                Fail("SaveMainstream,Priority Mode"),
                                Fail("SaveSubstream,Frame Rate"),
                                Fail("SaveSubstream,Priority Mode"),
                                Fail("SaveMainstream,Frame Rate"),
                                Fail("SaveMainstream,Priority Mode"),
                                Fail("SaveMainstream,Frame Rate"),
                                Fail("SaveMainstream,Priority Mode"),
                                Fail("Save3rd-stream,Frame Rate"),
                            }));
}

// ---- Channel section ----------------------------------------------------------

TEST_F(ParameterOperationsTest, ChannelSectionAppliesRecordOsdThenStreamsWithPausesBetween)
{
    tChannelParam channel;
    channel.tRecordParam = RecordSection();
    channel.tOSDParam = OsdSection();
    channel.tVideoParam = VideoSection();
    // Only stream 0 is applied, so the streams part matches kStreamCallsOfStream0.
    for (int s = 1; s < kStreamCount; ++s)
        channel.tVideoParam.tStreamParam[s].m_blSave = false;
    EXPECT_EQ(access.ApplyChannelSection(kLogonId, kChannel, channel), 1);
    const QStringList trace = Trace();
    const qsizetype lastSchedule = trace.indexOf("NetFileSetTaskScheduleEx(7,1,6,ptr)");
    const qsizetype osdStart = trace.indexOf("GetOsdText(7,1,ptr,ptr)");
    ASSERT_GT(lastSchedule, 0);
    // Record section's own pauses, then the one between the sections.
    EXPECT_EQ(trace.mid(lastSchedule + 1, 4),
              QStringList({"Pause(200)", "Pause(200)", "Pause(200)", "GetLanParam(7,0,ptr)"}));
    // The OSD text read comes five entries after the last schedule: that day's pause, the record
    // section's final pause, the pause between sections, and the address read.
    EXPECT_EQ(osdStart, lastSchedule + 5);
    // With no positions set on the double, SetOsdType sends coordinates 0,0; the date item is the
    // last OSD call.
    const qsizetype lastOsd = trace.lastIndexOf("SetOsdType(7,1,0,0,1,0)");
    EXPECT_EQ(trace.mid(lastOsd + 1, 2), QStringList({"Pause(200)", "Pause(200)"}));
    EXPECT_EQ(trace.mid(lastOsd + 3), kStreamCallsOfStream0 + QStringList({"Pause(200)"}));
}

TEST_F(ParameterOperationsTest, ChannelSectionWithNothingToApplyOnlyPauses)
{
    // Default sections have nothing to apply, leaving only the pause after each of the three
    // sections.
    EXPECT_EQ(access.ApplyChannelSection(kLogonId, kChannel, tChannelParam{}), 1);
    EXPECT_EQ(Trace(), QStringList({"Pause(200)", "Pause(200)", "Pause(200)"}));
}

// ---- Reads --------------------------------------------------------------------

TEST_F(ParameterOperationsTest, ReadStreamAsksEverySettingAndScalesTheBitRate)
{
    // ".out" values are what the double writes back through each getter's pointer.
    SetResult("GetStreamType.out", 2);
    SetResult("GetVideoSizeEx.out", 1040);
    SetResult("GetFrameRate.out", 25);
    SetResult("GetIFrameRate.out", 50);
    SetResult("GetMaxKByteRate.out", 256);
    SetResult("GetPreferMode.out", 1);
    SetResult("GetVideoQuality.out", 3);
    SetResult("GetVideoNPModeEx.out", 1);
    tVideoParam video;
    video.tStreamParam[2].m_iBitStreamType = 6;
    // The bit rate read as 256 is stored as 2048 (multiplied by 8). m_iBitStreamType is not read
    // and keeps 6, and stream 5 returns 0.
    EXPECT_EQ(access.ReadStream(kLogonId, kChannel, 2, video), 1);
    EXPECT_EQ(Trace(),
              QStringList({"GetStreamType(7,1,ptr,2)", "GetVideoSizeEx(7,1,ptr,2)", "GetFrameRate(7,1,ptr,2)",
                           "GetIFrameRate(7,1,ptr,2)", "GetMaxKByteRate(7,1,ptr,2)", "GetPreferMode(7,1,2,ptr)",
                           "GetVideoQuality(7,1,ptr,2)", "GetVideoNPModeEx(7,1,ptr)"}));
    const tStreamParam& s = video.tStreamParam[2];
    EXPECT_EQ(s.m_iStreamType, 2);
    EXPECT_EQ(s.m_iVideoSize, 1040);
    EXPECT_EQ(s.m_iFrameRate, 25);
    EXPECT_EQ(s.m_iIiFrameRate, 50);
    EXPECT_EQ(s.m_iBitRate, 2048);
    EXPECT_EQ(s.m_iPreferMode, 1);
    EXPECT_EQ(s.m_iVideoQuality, 3);
    EXPECT_EQ(s.m_iNPMode, 1);
    EXPECT_EQ(s.m_iBitStreamType, 6);
    EXPECT_EQ(access.ReadStream(kLogonId, kChannel, 5, video), 0);
}

TEST_F(ParameterOperationsTest, ReadStreamLeavesFieldsTheLibraryDoesNotFill)
{
    // A failed getter leaves its field untouched, while the other fields are still overwritten.
    SetResult("GetMaxKByteRate", -1);
    tVideoParam video = VideoSection();
    access.ReadStream(kLogonId, kChannel, 0, video);
    EXPECT_EQ(video.tStreamParam[0].m_iBitRate, 2048);
    EXPECT_EQ(video.tStreamParam[0].m_iFrameRate, 25);
}

TEST_F(ParameterOperationsTest, ReadScheduleDayDisablesSegmentsThatCannotRecord)
{
    const DevLinkScheduleSegment segments[4] = {
        {24, 10, 30, 10, 30, 1}, // empty
        {24, 23, 0, 1, 0, 1},    // stops before it starts
        {24, 8, 0, 17, 30, 1},
        {24, 9, 15, 9, 45, 0},
    };
    // Output segments for day 2 only. Segments whose stop is not after their start are stored with
    // recording disabled, and their times are kept.
    SetOutData("NetFileGetTaskScheduleEx.2", segments, sizeof segments);
    tRecordParam record;
    EXPECT_EQ(access.ReadScheduleDay(kLogonId, kChannel, 2, record), 1);
    EXPECT_EQ(Trace(), QStringList({"NetFileGetTaskScheduleEx(7,1,2,ptr)"}));
    const tRecordTime(&day)[4] = record.tRecordTime[2];
    EXPECT_EQ(day[0].m_iStartHour, 10);
    EXPECT_EQ(day[0].m_iStopMin, 30);
    EXPECT_EQ(day[0].m_iRecordEnable, 0);
    EXPECT_EQ(day[1].m_iStartHour, 23);
    EXPECT_EQ(day[1].m_iStopHour, 1);
    EXPECT_EQ(day[1].m_iRecordEnable, 0);
    EXPECT_EQ(day[2].m_iRecordEnable, 1);
    EXPECT_EQ(day[2].m_iStopMin, 30);
    EXPECT_EQ(day[3].m_iStartMin, 15);
    EXPECT_EQ(day[3].m_iRecordEnable, 0);
}

TEST_F(ParameterOperationsTest, ReadScheduleDayKeepsTheTemplateOnFailureOrBadDay)
{
    // A non-zero result means failure, yet the read returns 1 and the template times stay, e.g.
    // 20+2 = 22. Day 7 returns 0 without a call.
    SetResult("NetFileGetTaskScheduleEx", 1);
    tRecordParam record = RecordSection();
    EXPECT_EQ(access.ReadScheduleDay(kLogonId, kChannel, 3, record), 1);
    EXPECT_EQ(record.tRecordTime[3][2].m_iStopHour, 22);
    EXPECT_EQ(access.ReadScheduleDay(kLogonId, kChannel, 7, record), 0);
    EXPECT_EQ(CallLines().size(), 1);
}

TEST_F(ParameterOperationsTest, ReadRecordSectionSkipsSwitchesOnRecorders)
{
    // With the switches read back as 1, record status, manual and alarm state are all 1. The
    // schedule days are read between the record state and the alarm and task states.
    SetResult("NetFileGetRecordState.out", 1);
    SetResult("NetFileGetAlarmState.out", 1);
    SetResult("NetFileGetTaskState.out", 1);
    tRecordParam record;
    EXPECT_EQ(access.ReadRecordSection(kLogonId, kChannel, record), 1);
    QStringList expected = {"NetFileGetRecordState(7,1,ptr)"};
    for (int day = 0; day < kScheduleDays; ++day)
        expected << QStringLiteral("NetFileGetTaskScheduleEx(7,1,%1,ptr)").arg(day);
    EXPECT_EQ(Trace(), expected + QStringList({"NetFileGetAlarmState(7,1,ptr)", "NetFileGetTaskState(7,1,ptr)"}));
    EXPECT_EQ(record.m_iRecordStatus, 1);
    EXPECT_EQ(record.m_iRecordiManualState, 1);
    EXPECT_EQ(record.m_iRecordiAlarmState, 1);

    // Clears the double's recorded calls and canned results so capability detection can start
    // afresh.
    Control<void (*)()>("DevLinkDouble_Reset")();
    // After detection with this product type value, the alarm state is not read and the manual and
    // alarm switches stay 0 even though the record state is 2.
    SetResult("ProductTypeValue", 0x0150);
    access.DetectCapabilities(kLogonId);
    SetResult("NetFileGetRecordState.out", 2);
    tRecordParam recorder;
    access.ReadRecordSection(kLogonId, kChannel, recorder);
    EXPECT_FALSE(CallLines().contains("NetFileGetAlarmState(7,1,ptr)"));
    EXPECT_EQ(recorder.m_iRecordiManualState, 0);
    EXPECT_EQ(recorder.m_iRecordiAlarmState, 0);
}

TEST_F(ParameterOperationsTest, ReadOsdSectionTakesTheChannelNameAndDateFormat)
{
    DevLinkChannelNameConfig name{};
    std::strcpy(name.name, "Lobby");
    SetOutRecord("GetDevConfig.16", name);
    // Format record: size 20, date mode 3, separator characters, then two ints that are read into
    // week enable and time mode.
    DevLinkDateTimeFormat format{20, 3, {'.', 'x', 0, 0}, 1, 1};
    SetOutRecord("GetDevConfig.7", format);
    SetResult("GetOsdType.2.enable", 1);
    SetResult("GetOsdType.1.enable", 0);
    tOSDParam osd;
    osd.m_iDateEnable = 9;
    std::strcpy(osd.m_cSeparate, "ab");
    // The item enables come from GetOsdType (the channel item is type 2, the date item type 1) and
    // overwrite the preset 9. Only the separator's first character is kept.
    EXPECT_EQ(access.ReadOsdSection(kLogonId, kChannel, osd), 1);
    EXPECT_EQ(Trace(), QStringList({"GetOsdType(7,1,2,ptr,ptr,ptr)", "GetDevConfig(7,16,1,ptr,76,ptr)",
                                    "GetOsdType(7,1,1,ptr,ptr,ptr)", "GetDevConfig(7,7,1,ptr,20,ptr)"}));
    // Each request record carries only its size at offset 0.
    EXPECT_EQ(Data("GetDevConfig", 0), RecordBytes(76).Int(0, 76).Bytes());
    EXPECT_EQ(Data("GetDevConfig", 1), RecordBytes(20).Int(0, 20).Bytes());
    EXPECT_STREQ(osd.m_cOSDText, "Lobby");
    EXPECT_EQ(osd.m_iChannelEnable, 1);
    EXPECT_EQ(osd.m_iDateEnable, 0);
    EXPECT_EQ(osd.m_iDateMode, 3);
    EXPECT_EQ(osd.m_iWeekEnable, 1);
    EXPECT_EQ(osd.m_iTimeMode, 1);
    EXPECT_STREQ(osd.m_cSeparate, ".");
}

TEST_F(ParameterOperationsTest, ReadOsdSectionFallsBackToTheOsdText)
{
    DevLinkOsdTextInfo info{};
    std::strcpy(info.text, "Door");
    // With no name in the channel-name record, the text is taken from GetOsdTextEx with a 72-byte
    // buffer.
    SetOutRecord("GetOsdTextEx", info);
    tOSDParam osd;
    std::strcpy(osd.m_cOSDText, "old");
    access.ReadOsdSection(kLogonId, kChannel, osd);
    EXPECT_TRUE(CallLines().contains("GetOsdTextEx(7,1,ptr,72)"));
    EXPECT_STREQ(osd.m_cOSDText, "Door");

    Control<void (*)()>("DevLinkDouble_Reset")();
    // When the config reads fail, there is no fallback and the name and date mode keep their prior
    // values.
    SetResult("GetDevConfig", -1);
    SetOutRecord("GetOsdTextEx", info);
    std::strcpy(osd.m_cOSDText, "old");
    osd.m_iDateMode = 4;
    access.ReadOsdSection(kLogonId, kChannel, osd);
    EXPECT_FALSE(CallLines().contains("GetOsdTextEx(7,1,ptr,72)"));
    EXPECT_STREQ(osd.m_cOSDText, "old");
    EXPECT_EQ(osd.m_iDateMode, 4);
}

TEST_F(ParameterOperationsTest, ReadChannelSectionReadsOsdStreamsThenRecording)
{
    tChannelParam channel;
    // Reads OSD first, then the streams, then the recording settings; logon 3 is passed through.
    EXPECT_EQ(access.ReadChannelSection(3, kChannel, channel), 1);
    QStringList names;
    for (const QString& line : CallLines())
        names << line.left(line.indexOf(u'('));
    names.removeDuplicates();
    EXPECT_EQ(names, QStringList({"GetOsdType", "GetDevConfig", "GetOsdTextEx", "GetStreamType", "GetVideoSizeEx",
                                  "GetFrameRate", "GetIFrameRate", "GetMaxKByteRate", "GetPreferMode",
                                  "GetVideoQuality", "GetVideoNPModeEx", "NetFileGetRecordState",
                                  "NetFileGetTaskScheduleEx", "NetFileGetAlarmState", "NetFileGetTaskState"}));
}

TEST(ResolutionCodes, CodesMapBackToListIndexes)
{
    // Sampled codes 0–99 map to themselves, and 256 to 1024 in steps of 256 map to 14–17. 1040 and
    // 1056 map to 18 and 19. Negative codes, 100, 300 and large codes map to 0.
    const std::pair<int, int> cases[] = {{-5, 0},    {0, 0},    {13, 13},    {99, 99},   {100, 0},
                                         {256, 14},  {512, 15}, {768, 16},   {1024, 17}, {1040, 18},
                                         {1056, 19}, {300, 0},  {1048576, 0}};
    for (const auto& [code, index] : cases)
        EXPECT_EQ(DeviceAccess::ResolutionCodeToIndex(code), index) << code;
}
