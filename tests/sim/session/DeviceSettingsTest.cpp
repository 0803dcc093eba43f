/*
 * Exercises DeviceSettings, the parameter store of a session profile. Set validates a raw byte
 * value for a Param, channel and index, and reports a Change; Get returns raw bytes. Accepted
 * changes reach a save callback whose text can rebuild the store. The tests cover refusals that
 * keep old values, stream limits per model, record state from manual and schedule settings,
 * restart from saved text, rejection of corrupt or out-of-range saves, and calendar checks in
 * SetTime.
 */
#include "sim/session/DeviceSettings.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace SessionProtocol;

namespace {

// Copies an integer or plain struct byte for byte into the raw form that Set expects, so T must be
// trivially copyable.
template <class T> std::vector<uint8_t> Bytes(const T& v)
{
    std::vector<uint8_t> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

ParamRequest Req(Param p, int channel, int index, std::vector<uint8_t> value = {})
{
    return ParamRequest{p, channel, index, std::move(value)};
}

// Copies at most four bytes, so a shorter reply fills only the first bytes and leaves the rest
// zero.
int32_t GetInt(const DeviceSettings& s, Param p, int channel = 0, int index = 0)
{
    std::vector<uint8_t> value;
    EXPECT_EQ(s.Get(Req(p, channel, index), value), Status::Ok);
    int32_t v = 0;
    std::memcpy(&v, value.data(), std::min(value.size(), sizeof v));
    return v;
}

DevLinkScheduleSegment Segment(int sh, int sm, int eh, int em, int enabled)
{
    return {sizeof(DevLinkScheduleSegment), sh, sm, eh, em, enabled};
}

} // namespace

// Each case breaks one rule, and Set must answer the listed status. Afterwards the frame rate
// stays 25, the NTP server stays the default and the index-18 value of template 0 stays 3, so no
// refused Set changed anything.
TEST(DeviceSettings, RefusesOutOfRangeValuesAndKeepsTheOldOnes)
{
    DeviceSettings s(*SessionProfile::Find("IPC-208"));
    DevLinkNtpBlock ntp{48, "ntp.example", 123, 24, 0};
    // badServer puts an '@' in the host name, and badPort uses port 0.
    DevLinkNtpBlock badServer = ntp;
    std::strcpy(badServer.server, "a@b");
    DevLinkNtpBlock badPort = ntp;
    badPort.port = 0;
    DevLinkDateTimeFormat badMode{20, 5, {'/'}, 0, 0};
    DevLinkDateTimeFormat badSeparator{20, 0, {'x'}, 0, 0};
    DevLinkHDParam badExposure{};
    badExposure.paramType = 18;
    badExposure.param1[18] = 5;
    DevLinkHDParam badType{};
    badType.paramType = 43;
    DevLinkVideoParam badBrightness{256, 0, 0, 0, 0, 0, 0, 0, 0};
    // A segment starting at hour 24 makes day 1's schedule invalid.
    std::array<DevLinkScheduleSegment, 4> badDay{Segment(24, 0, 1, 0, 1), Segment(0, 0, 0, 0, 0),
                                                 Segment(0, 0, 0, 0, 0), Segment(0, 0, 0, 0, 0)};
    // OutOfRange marks a bad value. BadChannel marks a bad channel or index: OSD item 3, day 7,
    // channel 1 on IPC-208, template 4. A value too short gives BadLength, and read-only and
    // unknown parameters get their own statuses.
    struct Case {
        const char* what;
        ParamRequest request;
        Status expected;
    } cases[] = {
        {"frame rate 0", Req(Param::FrameRate, 0, 0, Bytes(int32_t(0))), Status::OutOfRange},
        {"frame rate 61", Req(Param::FrameRate, 0, 0, Bytes(int32_t(61))), Status::OutOfRange},
        {"bit rate 3", Req(Param::MaxKByteRate, 0, 1, Bytes(int32_t(3))), Status::OutOfRange},
        {"quality odd", Req(Param::VideoQuality, 0, 0, Bytes(int32_t(7))), Status::OutOfRange},
        {"size not listed", Req(Param::VideoSize, 0, 0, Bytes(int32_t(5))), Status::OutOfRange},
        {"prefer 2", Req(Param::PreferMode, 0, 0, Bytes(int32_t(2))), Status::OutOfRange},
        {"manual 2", Req(Param::ManualRecord, 0, 0, Bytes(int32_t(2))), Status::OutOfRange},
        {"ntp server", Req(Param::Ntp, 0, 0, Bytes(badServer)), Status::OutOfRange},
        {"ntp port", Req(Param::Ntp, 0, 0, Bytes(badPort)), Status::OutOfRange},
        {"date mode", Req(Param::DateFormat, 0, 0, Bytes(badMode)), Status::OutOfRange},
        {"separator", Req(Param::DateFormat, 0, 0, Bytes(badSeparator)), Status::OutOfRange},
        {"exposure", Req(Param::HDParam, 0, 0, Bytes(badExposure)), Status::OutOfRange},
        {"hd type", Req(Param::HDParam, 0, 255, Bytes(badType)), Status::OutOfRange},
        {"brightness", Req(Param::VideoPara, 0, 0, Bytes(badBrightness)), Status::OutOfRange},
        {"schedule hour", Req(Param::Schedule, 0, 1, Bytes(badDay)), Status::OutOfRange},
        {"osd item 3", Req(Param::OsdType, 0, 3, Bytes(std::array<int32_t, 3>{0, 0, 1})), Status::BadChannel},
        {"day 7", Req(Param::Schedule, 0, 7, std::vector<uint8_t>(96)), Status::BadChannel},
        {"channel 1", Req(Param::FrameRate, 1, 0, Bytes(int32_t(10))), Status::BadChannel},
        {"template 4", Req(Param::HDParam, 0, 4, std::vector<uint8_t>(864)), Status::BadChannel},
        {"short value", Req(Param::FrameRate, 0, 0, {1, 0}), Status::BadLength},
        {"read only", Req(Param::NPMode, 0, 0, Bytes(int32_t(1))), Status::ReadOnly},
        {"unknown", Req(Param(99), 0, 0, Bytes(int32_t(1))), Status::Unsupported},
    };
    for (const Case& c : cases) {
        DeviceSettings::Change change;
        EXPECT_EQ(s.Set(c.request, change), c.expected) << c.what;
    }
    EXPECT_EQ(GetInt(s, Param::FrameRate), 25);
    EXPECT_STREQ(s.Ntp().server, "pool.ntp.org");
    EXPECT_EQ(s.ChannelCopy(0).templates[0].param1[18], 3);
}

// IPC-90 accepts frame-rate index 1, reported as an encoding change with data 1, but refuses index
// 4 for both Set and the VideoSizeList Get. IPC-208 accepts index 4 in SurvivesARestart.
TEST(DeviceSettings, StreamsFollowTheModel)
{
    DeviceSettings camera(*SessionProfile::Find("IPC-90")); // substream, no third stream
    DeviceSettings::Change change;
    EXPECT_EQ(camera.Set(Req(Param::FrameRate, 0, 1, Bytes(int32_t(15))), change), Status::Ok);
    EXPECT_EQ(change.type, kChangeEncoding);
    EXPECT_EQ(change.data, 1);
    EXPECT_EQ(camera.Set(Req(Param::FrameRate, 0, 4, Bytes(int32_t(15))), change), Status::BadChannel);
    std::vector<uint8_t> value;
    EXPECT_EQ(camera.Get(Req(Param::VideoSizeList, 0, 4), value), Status::BadChannel);
}

// Channel 2's RecordState is 0 when idle. With TaskState on and an all-day schedule for all seven
// days it becomes 2, and ManualRecord 1 turns it to 1.
TEST(DeviceSettings, RecordStateFollowsManualAndSchedule)
{
    DeviceSettings s(*SessionProfile::Find("NVR-378"));
    DeviceSettings::Change change;
    EXPECT_EQ(GetInt(s, Param::RecordState, 2), 0);
    ASSERT_EQ(s.Set(Req(Param::TaskState, 2, 0, Bytes(int32_t(1))), change), Status::Ok);
    const std::array<DevLinkScheduleSegment, 4> allDay{Segment(0, 0, 23, 59, 1), Segment(0, 0, 0, 0, 0),
                                                       Segment(0, 0, 0, 0, 0), Segment(0, 0, 0, 0, 0)};
    for (int day = 0; day < 7; ++day)
        ASSERT_EQ(s.Set(Req(Param::Schedule, 2, day, Bytes(allDay)), change), Status::Ok);
    EXPECT_EQ(change.type, kChangeSchedule);
    // change holds the last accepted Set, the schedule for day 6.
    EXPECT_EQ(change.data, 6);
    // 23:59 itself is outside the last minute's segment end; skip that minute.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (!(local.tm_hour == 23 && local.tm_min == 59)) {
        EXPECT_EQ(GetInt(s, Param::RecordState, 2), 2);
    }
    ASSERT_EQ(s.Set(Req(Param::ManualRecord, 2, 0, Bytes(int32_t(1))), change), Status::Ok);
    EXPECT_EQ(GetInt(s, Param::RecordState, 2), 1);
}

// Four accepted changes mean four writes, and saved holds only the last text. That text alone
// restores the frame rate on index 4, the channel name and gain template 2, so each write carries
// the whole state. The clock offset passes 365 days because SetTime moved the clock far ahead of
// now.
TEST(DeviceSettings, SurvivesARestart)
{
    std::string saved;
    int writes = 0;
    DeviceSettings::Change change;
    {
        DeviceSettings s(*SessionProfile::Find("IPC-208"), {}, [&](const std::string& text) {
            saved = text;
            ++writes;
        });
        ASSERT_EQ(s.Set(Req(Param::FrameRate, 0, 4, Bytes(int32_t(12))), change), Status::Ok);
        DevLinkChannelNameConfig name{76, 0, "Gate", 0};
        ASSERT_EQ(s.Set(Req(Param::ChannelName, 0, 0, Bytes(name)), change), Status::Ok);
        DevLinkHDParam gain{};
        gain.paramType = 5;
        gain.enable[5] = 0, gain.param1[5] = 201;
        ASSERT_EQ(s.Set(Req(Param::HDParam, 0, 2, Bytes(gain)), change), Status::Ok);
        EXPECT_EQ(change.type, kChangeImageTemplate);
        EXPECT_EQ(change.data, 2);
        ASSERT_EQ(s.SetTime(TimeRequest{2030, 2, 28, 12, 0, 0}, change), Status::Ok);
    }
    EXPECT_EQ(writes, 4);
    DeviceSettings again(*SessionProfile::Find("IPC-208"), saved);
    EXPECT_EQ(GetInt(again, Param::FrameRate, 0, 4), 12);
    EXPECT_EQ(again.ChannelCopy(0).name, "Gate");
    EXPECT_EQ(again.ChannelCopy(0).templates[2].param1[5], 201);
    EXPECT_GT(again.ClockOffset(), 86400LL * 365);
}

// Unparsable text, an object with only a version field, and a JSON array all fall back to the
// profile defaults, with frame rate 25, rather than failing construction.
TEST(DeviceSettings, CorruptSavedStateGivesDefaults)
{
    for (const char* text : {"{ not json", "{\"version\": 2}", "[]"}) {
        DeviceSettings s(*SessionProfile::Find("IPC-90"), text);
        EXPECT_EQ(GetInt(s, Param::FrameRate), 25) << text;
    }
}

TEST(DeviceSettings, SavedValuesAreValidatedAgain)
{
    DeviceSettings s(*SessionProfile::Find("IPC-90"));
    DeviceSettings::Change change;
    ASSERT_EQ(s.Set(Req(Param::FrameRate, 0, 0, Bytes(int32_t(10))), change), Status::Ok);
    std::string text = s.SavedText();
    // A hand-edited state with a frame rate of 99 (0x63) is not taken over.
    const std::string good = "\"param\":\"FrameRate\",\"channel\":0,\"index\":0,\"value\":\"0a000000\"";
    const auto at = text.find(good);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, good.size(), "\"param\":\"FrameRate\",\"channel\":0,\"index\":0,\"value\":\"63000000\"");
    DeviceSettings edited(*SessionProfile::Find("IPC-90"), text);
    // Loading validates again. The edited 99 is refused and the default 25 returns, not even the
    // 10 saved before the edit.
    EXPECT_EQ(GetInt(edited, Param::FrameRate), 25);
}

// SetTime checks the calendar: February 29 passes only in a leap year, April 31 is refused, and so
// is hour 24.
TEST(DeviceSettings, RefusesImpossibleDates)
{
    DeviceSettings s(*SessionProfile::Find("IPC-90"));
    DeviceSettings::Change change;
    EXPECT_EQ(s.SetTime(TimeRequest{2023, 2, 29, 0, 0, 0}, change), Status::OutOfRange);
    EXPECT_EQ(s.SetTime(TimeRequest{2024, 2, 29, 0, 0, 0}, change), Status::Ok);
    EXPECT_EQ(s.SetTime(TimeRequest{2024, 4, 31, 0, 0, 0}, change), Status::OutOfRange);
    EXPECT_EQ(s.SetTime(TimeRequest{2024, 1, 1, 24, 0, 0}, change), Status::OutOfRange);
}
