// A write and a read-back of every parameter call, the parameter-change
// notice each write brings, and refused values, through the real library.
#include "devlink/DevLinkLab.h"

#include <cerrno>
#include <cstring>
#include <functional>

using namespace DevLinkLab;

namespace {

// All tests share one library load, one IPC-208 and one logon made once for the suite. SetUp fails
// each test when that logon did not succeed, and TearDown logs off before deleting the fleet.
class DevLinkRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadLibrary();
        s_fleet = new Fleet;
        s_device = s_fleet->Add("IPC-208");
        s_id = LogonAndWait(*s_device);
    }
    static void TearDownTestSuite()
    {
        DevLink().Logoff(s_id);
        delete s_fleet;
        s_device.reset();
    }
    void SetUp() override { ASSERT_GE(s_id, 1); }

    // Held through a pointer so the fleet is built after LoadLibrary and destroyed in
    // TearDownTestSuite.
    static Fleet* s_fleet;
    static std::shared_ptr<SessionDevice> s_device;
    static int s_id;
};

Fleet* DevLinkRoundTrip::s_fleet = nullptr;
std::shared_ptr<SessionDevice> DevLinkRoundTrip::s_device;
int DevLinkRoundTrip::s_id = -1;

// One parameter call: the write, the change notice it must bring (type and data), and a read-back
// that is true when the device returns the written value.
struct Case {
    const char* name;
    std::function<int(int id)> write;
    int changeType;
    int changeData;
    std::function<bool(int id)> readBack;
};

template <class Get> bool IntIs(Get get, int expected)
{
    // The sentinel makes a getter that returns 0 without writing fail, unless -12345 is expected.
    int value = -12345;
    return get(&value) == 0 && value == expected;
}

DevLinkScheduleSegment Seg(int sh, int sm, int eh, int em, int on)
{
    // The struct's own size goes first; the schedule read-back expects 24 there.
    return {sizeof(DevLinkScheduleSegment), sh, sm, eh, em, on};
}

} // namespace

TEST_F(DevLinkRoundTrip, EveryWriteIsReadBackAndAnnounced)
{
    const int ch = 0;
    // Cases run in order against one device, so later ones see earlier writes. For encoder
    // settings the change data is the stream argument, e.g. 1 for the frame rate on stream 1.
    // Prefer mode alone takes the stream before the value, so its data is 2 and its value 1.
    const Case cases[] = {
        {"frame rate", [&](int id) { return DevLink().SetFrameRate(id, ch, 12, 1); }, 44, 1,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetFrameRate(id, ch, v, 1); }, 12); }},
        {"I-frame rate", [&](int id) { return DevLink().SetIFrameRate(id, ch, 80, 0); }, 44, 0,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetIFrameRate(id, ch, v, 0); }, 80); }},
        {"bit rate", [&](int id) { return DevLink().SetMaxKByteRate(id, ch, 256, 4); }, 44, 4,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetMaxKByteRate(id, ch, v, 4); }, 256); }},
        {"stream type", [&](int id) { return DevLink().SetStreamType(id, ch, 3, 0); }, 44, 0,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetStreamType(id, ch, v, 0); }, 3); }},
        {"quality", [&](int id) { return DevLink().SetVideoQuality(id, ch, 12, 1); }, 44, 1,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetVideoQuality(id, ch, v, 1); }, 12); }},
        {"prefer mode", [&](int id) { return DevLink().SetPreferMode(id, ch, 2, 1); }, 44, 2,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetPreferMode(id, ch, 2, v); }, 1); }},
        {"resolution", [&](int id) { return DevLink().SetVideoSize(id, ch, 1040, 0); }, 44, 0,
         [&](int id) { return IntIs([&](int* v) { return DevLink().GetVideoSizeEx(id, ch, v, 0); }, 1040); }},
        {"manual record", [&](int id) { return DevLink().NetFileManualRecord(id, ch, 1); }, 55, 1,
         [&](int id) { return IntIs([&](int* v) { return DevLink().NetFileGetRecordState(id, ch, v); }, 1); }},
        {"alarm record", [&](int id) { return DevLink().NetFileSetAlarmState(id, ch, 1); }, 55, 1,
         [&](int id) { return IntIs([&](int* v) { return DevLink().NetFileGetAlarmState(id, ch, v); }, 1); }},
        {"schedule record", [&](int id) { return DevLink().NetFileSetTaskState(id, ch, 1); }, 55, 1,
         [&](int id) { return IntIs([&](int* v) { return DevLink().NetFileGetTaskState(id, ch, v); }, 1); }},
        {"schedule",
         [&](int id) {
             // The zeroed, disabled third segment must come back as written, as must 18:30 and
             // 22:00; the 5 given to set and get is also the change data.
             DevLinkScheduleSegment s[4] = {Seg(8, 0, 12, 0, 1), Seg(12, 0, 18, 30, 1), Seg(0, 0, 0, 0, 0),
                                            Seg(22, 0, 23, 0, 1)};
             DevLinkScheduleSegment* p[4] = {&s[0], &s[1], &s[2], &s[3]};
             return DevLink().NetFileSetTaskScheduleEx(id, ch, 5, p);
         },
         154, 5,
         [&](int id) {
             // Segments start zeroed, so a size of 24 in the first must come from the library.
             DevLinkScheduleSegment s[4] = {};
             DevLinkScheduleSegment* p[4] = {&s[0], &s[1], &s[2], &s[3]};
             return DevLink().NetFileGetTaskScheduleEx(id, ch, 5, p) == 0 && s[1].stopMinute == 30 &&
                    s[3].startHour == 22 && s[2].enabled == 0 && s[0].size == 24;
         }},
        {"osd text", [&](int id) { return DevLink().SetOsdText(id, ch, "Front door", 7); }, 25, 0,
         [&](int id) {
             char text[DEVLINK_OSD_TEXT_LEN] = {};
             int extra = 0;
             DevLinkOsdTextInfo info{};
             // The text is read both ways; extra must be the 7 given to SetOsdText.
             return DevLink().GetOsdText(id, ch, text, &extra) == 0 && std::string(text) == "Front door" &&
                    extra == 7 && DevLink().GetOsdTextEx(id, ch, &info, sizeof info) == 0 &&
                    std::string(info.text) == "Front door";
         }},
        {"osd item", [&](int id) { return DevLink().SetOsdType(id, ch, 40, 60, 2, 0); }, 32, 2,
         [&](int id) {
             // enable starts at 1, so only a read that writes 0 passes.
             int x = 0, y = 0, enable = 1;
             return DevLink().GetOsdType(id, ch, 2, &x, &y, &enable) == 0 && x == 40 && y == 60 && enable == 0;
         }},
        {"date format",
         [&](int id) {
             // The first field carries the record size: 20 here, and got must report 20 back; the
             // getter's record is prefilled with it too.
             DevLinkDateTimeFormat f{20, 2, {'.'}, 0, 1};
             return DevLink().SetDevConfig(id, DEVLINK_CMD_DATE_FORMAT, ch, &f, sizeof f);
         },
         32, 0,
         [&](int id) {
             DevLinkDateTimeFormat f{20};
             int got = 0;
             return DevLink().GetDevConfig(id, DEVLINK_CMD_DATE_FORMAT, ch, &f, sizeof f, &got) == 0 && got == 20 &&
                    f.dateMode == 2 && f.separator[0] == '.' && f.weekEnable == 0 && f.timeMode == 1;
         }},
        {"channel name",
         [&](int id) {
             DevLinkChannelNameConfig n{76, 0, "Lobby", 0};
             return DevLink().SetDevConfig(id, DEVLINK_CMD_CHANNEL_NAME, ch, &n, sizeof n);
         },
         25, 0,
         [&](int id) {
             DevLinkChannelNameConfig n{76};
             int got = 0;
             return DevLink().GetDevConfig(id, DEVLINK_CMD_CHANNEL_NAME, ch, &n, sizeof n, &got) == 0 &&
                    std::string(n.name) == "Lobby";
         }},
        {"ntp",
         [&](int id) {
             // The fifth value, 5400, must come back in the field named reserved.
             DevLinkNtpBlock n{48, "10.0.0.1", 1123, 2, 5400};
             return DevLink().SetDevConfig(id, DEVLINK_CMD_NTP, 0, &n, sizeof n);
         },
         269, 1,
         [&](int id) {
             DevLinkNtpBlock n{48};
             int got = 0;
             return DevLink().GetDevConfig(id, DEVLINK_CMD_NTP, 0, &n, sizeof n, &got) == 0 &&
                    std::string(n.server) == "10.0.0.1" && n.port == 1123 && n.interval == 2 && n.reserved == 5400;
         }},
        {"clock", [&](int id) { return DevLink().SetTime(id, 2031, 7, 4, 10, 20, 30); }, 269, 0,
         [&](int) { return s_device->Settings().ClockOffset() > 86400LL * 365; }},
        {"colour to black",
         [&](int id) {
             // The read-back checks only the second and seventh values, 5 and 4.
             DevLinkColorToGray g{32, 5, 60, 30, 0, 3, 4, 0};
             return DevLink().SetDevConfig(id, DEVLINK_CMD_COLOR_TO_GRAY, ch, &g, sizeof g);
         },
         251, 0,
         [&](int id) {
             DevLinkColorToGray g{32};
             int got = 0;
             return DevLink().GetDevConfig(id, DEVLINK_CMD_COLOR_TO_GRAY, ch, &g, sizeof g, &got) == 0 &&
                    g.color2Gray == 5 && g.grayDelay == 4;
         }},
        {"video para",
         [&](int id) {
             // The read-back checks the first, third and eighth values: 192, 255 and 4.
             DevLinkVideoParam p{192, 100, 255, 90, 1, 2, 3, 4, 0};
             return DevLink().SetVideoPara(id, ch, &p);
         },
         169, 0,
         [&](int id) {
             DevLinkVideoParam p{};
             return DevLink().GetVideoPara(id, ch, &p) == 0 && p.brightness == 192 && p.contrast == 255 &&
                    p.stopMinute == 4;
         }},
        {"image template",
         [&](int id) {
             DevLinkHDParam h{};
             // Commas chain the assignments. Only slot 22 of template 3 is set; slot 5 must keep
             // 70, which the next case then changes.
             h.paramType = 22, h.enable[22] = 1, h.param1[22] = 1, h.param2[22] = 0;
             return DevLink().SetHDTimeRangeParam(id, ch, 3, &h, sizeof h);
         },
         116, 3,
         [&](int id) {
             DevLinkHDParam h{};
             return DevLink().GetHDTimeRangeParam(id, ch, 3, &h, sizeof h) == 0 && h.param1[22] == 1 &&
                    h.param2[22] == 0 && h.param1[5] == 70; // other slots untouched
         }},
        {"live image",
         [&](int id) {
             DevLinkHDParam h{};
             h.paramType = 5, h.enable[5] = 0, h.param1[5] = 202;
             // Written with index 255, the value appears in the template GetHDTemplateIndex
             // reports, 0, and the change notice differs from that of template 3.
             return DevLink().SetHDTimeRangeParam(id, ch, 255, &h, sizeof h);
         },
         169, 0,
         [&](int id) {
             DevLinkHDParam h{};
             int index = -1;
             return DevLink().GetHDTemplateIndex(id, ch, &index) == 0 && index == 0 &&
                    DevLink().GetHDTimeRangeParam(id, ch, index, &h, sizeof h) == 0 && h.param1[5] == 202 &&
                    h.enable[5] == 0;
         }},
    };
    // SCOPED_TRACE tags each failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked before each write so a notice from the previous case cannot pass for this one;
        // the ASSERT ends the whole loop.
        ASSERT_EQ(Recorder::Instance().PendingChanges(s_id), 0u);
        EXPECT_EQ(c.write(s_id), 0);
        const auto change = Recorder::Instance().NextChange(s_id);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->type, c.changeType);
        EXPECT_EQ(change->data, c.changeData);
        EXPECT_EQ(change->channel, ch);
        EXPECT_TRUE(c.readBack(s_id));
    }
}

// The size list is fetched twice: a null buffer returns only the count, then a buffer of that size
// is filled and must match the profile. lan starts with its record size, 156.
TEST_F(DevLinkRoundTrip, ReadOnlyAnswersOfTheModel)
{
    int mode = -1;
    EXPECT_EQ(DevLink().GetVideoNPModeEx(s_id, 0, &mode), 0);
    EXPECT_EQ(mode, 0);
    int count = 0;
    ASSERT_EQ(DevLink().GetVideoSzList(s_id, 0, 0, nullptr, &count), 0);
    const auto& codes = s_device->Settings().Profile().sizeCodes[0];
    ASSERT_EQ(count, static_cast<int>(codes.size()));
    std::vector<int> list(static_cast<size_t>(count));
    ASSERT_EQ(DevLink().GetVideoSzList(s_id, 0, 0, list.data(), &count), 0);
    EXPECT_EQ(list, std::vector<int>(codes.begin(), codes.end()));
    DevLinkLanParam lan{156};
    ASSERT_EQ(DevLink().GetLanParam(s_id, 0, &lan), 0);
    EXPECT_EQ(std::string(lan.ip), s_device->Identity().ip);
    EXPECT_EQ(lan.servicePort, s_device->Identity().servicePort);
}

// Each refused call must return -1 with its errno; after 100 ms no change notice may be pending
// and the frame rate must be unchanged.
TEST_F(DevLinkRoundTrip, RefusedValuesFailAndChangeNothing)
{
    int before = 0;
    ASSERT_EQ(DevLink().GetFrameRate(s_id, 0, &before, 0), 0);
    // The lambdas need no captures, since s_id is static.
    struct Bad {
        const char* name;
        std::function<int()> call;
        int error;
    } cases[] = {
        {"frame rate 99", [] { return DevLink().SetFrameRate(s_id, 0, 99, 0); }, ERANGE},
        {"stream 7", [] { return DevLink().SetFrameRate(s_id, 0, 10, 7); }, EINVAL},
        {"channel 3", [] { return DevLink().SetFrameRate(s_id, 3, 10, 0); }, EINVAL},
        {"osd text too long", [] { return DevLink().SetOsdText(s_id, 0, std::string(70, 'x').c_str(), 0); }, EINVAL},
        {"null value", [] { return DevLink().GetFrameRate(s_id, 0, nullptr, 0); }, EINVAL},
        {"record length",
         [] {
             // The record says 48 bytes but the call passes 40, so the mismatch is refused with
             // EINVAL.
             DevLinkNtpBlock n{48, "x", 1, 1, 0};
             return DevLink().SetDevConfig(s_id, DEVLINK_CMD_NTP, 0, &n, 40);
         },
         EINVAL},
        {"unknown command", [] { return DevLink().SetDevConfig(s_id, 77, 0, nullptr, 0); }, ENOTSUP},
        {"unknown logon", [] { return DevLink().SetFrameRate(987654, 0, 10, 0); }, ENOENT},
    };
    for (const Bad& b : cases) {
        errno = 0;
        EXPECT_EQ(b.call(), -1) << b.name;
        EXPECT_EQ(errno, b.error) << b.name;
    }
    // Gives any notice from a wrongly accepted call time to arrive.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Recorder::Instance().PendingChanges(s_id), 0u);
    int after = 0;
    ASSERT_EQ(DevLink().GetFrameRate(s_id, 0, &after, 0), 0);
    EXPECT_EQ(after, before);
}
