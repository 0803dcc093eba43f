// A full template applied to a simulated camera through the real device
// client library, then every section read back.
#include "batch/TemplateFile.h"
#include "common/LanguageManager.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "devices/DeviceAccess.h"
#include "devlink/DevLinkLab.h"
#include "support/TemplateSamples.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

using namespace DevLinkLab;
using namespace TemplateSamples;

namespace {

// Log pane that keeps only each line's text, so the test can search all logged output afterwards.
class Entries : public LogPane {
public:
    int RowCount() const override { return static_cast<int>(lines.size()); }
    void DeleteAllRows() override { lines.clear(); }
    void AddRow(int, const QString&, const QString& line) override { lines << line; }
    QStringList lines;
};

class ParametersEndToEnd : public ::testing::Test {
protected:
    // The log is pointed at the temporary folder and at entries before any device call, so every
    // line the apply calls log ends up in entries.lines.
    void SetUp() override
    {
        LoadLibrary();
        ApplyLanguageChoice(kLanguageEnglish);
        OperationLog::Instance().ResetForTest(logFolder.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        OperationLog::Instance().SetLogPane(&entries);
        DeviceAccess::SetPauseFunctionForTest([](int) {}); // the library answers each call itself
        // fleet is declared before device, so the shared pointer is released before the server
        // that serves it.
        device = fleet.Add("IPC-208");
    }
    void TearDown() override
    {
        // Undoes the SetUp replacements so the singletons hold no pause stub after this test.
        DeviceAccess::SetPauseFunctionForTest({});
        OperationLog::Instance().ResetForTest(logFolder.path());
    }
    // Returns the logon ID, or -1 when LogonDevice refuses or no logged-in notification arrives
    // within 5 s.
    int Login()
    {
        DeviceLogonRecord record;
        std::strcpy(record.ip, device->Identity().ip.c_str());
        record.port = device->Identity().servicePort;
        const int id = access.LogonDevice(record, {QStringLiteral("Admin"), SecretText::FromUtf8(kPassword)});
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
    // DeviceAccess calls report success as 1. The IPC-208 model is expected to offer sub and third
    // streams but no recorder.
    ASSERT_EQ(access.DetectCapabilities(id), 1);
    const SessionFeatures features = access.Features(id);
    EXPECT_TRUE(features.subStream);
    EXPECT_TRUE(features.thirdStream);
    EXPECT_TRUE(features.thirdStreamChoice);
    EXPECT_FALSE(features.recorder);

    // The template travels through its file as batch setup takes it.
    const QString path = logFolder.filePath(QStringLiteral("full.json"));
    // The template goes through a file round trip. memset zeroes padding bytes too, so the
    // byte-wise memcmp compares only what LoadTemplate wrote against FullTemplate.
    ASSERT_TRUE(SaveTemplate(path, FullTemplate()));
    tTempletParam t;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    ASSERT_TRUE(LoadTemplate(path, t));
    const tTempletParam original = FullTemplate();
    ASSERT_EQ(std::memcmp(&t, &original, sizeof t), 0);
    // Taken just before the common section, which sets the clock, to bound the clock offset
    // checked below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(access.ApplyCommonSection(id, t.tComParam), 1);
    EXPECT_EQ(access.ApplyCameraSection(id, 0, t.tProParam), 1);
    EXPECT_EQ(access.ApplyChannelSection(id, 0, t.tChannelParam), 1);
    // Any log line carrying the failure marker fails the test and is printed.
    for (const QString& line : entries.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("  FAIL  "))) << line.toStdString();

    tChannelParam channel = t.tChannelParam;
    // The copy passes through Scribble before the read, so SameChannel judges what
    // ReadChannelSection left in it.
    Scribble(channel);
    EXPECT_EQ(access.ReadChannelSection(id, 0, channel), 1);
    EXPECT_TRUE(SameChannel(channel, t.tChannelParam));
    EXPECT_STREQ(channel.tOSDParam.m_cOSDText, "Gate North");
    EXPECT_EQ(channel.tVideoParam.tStreamParam[1].m_iBitRate, 1200);

    // The camera and common sections have no read operation of their own:
    // the pages read them with these calls.
    const tProParam& camera = t.tProParam;
    DevLinkVideoParam picture{};
    // Raw DevLink calls report success as 0, unlike DeviceAccess.
    ASSERT_EQ(DevLink().GetVideoPara(id, 0, &picture), 0);
    EXPECT_EQ(picture.brightness, camera.m_strVideoParam.m_u16Brightness);
    EXPECT_EQ(picture.hue, camera.m_strVideoParam.m_u16Hue);
    EXPECT_EQ(picture.contrast, camera.m_strVideoParam.m_u16Contrast);
    EXPECT_EQ(picture.saturation, camera.m_strVideoParam.m_u16Saturation);
    EXPECT_EQ(picture.stopMinute, camera.m_strVideoParam.strctTempletTime.iStopMin);
    // Brace initialisation sets the first member to 32 and zeroes the rest before the call fills
    // it.
    DevLinkColorToGray color{32};
    int returned = 0;
    ASSERT_EQ(DevLink().GetDevConfig(id, DEVLINK_CMD_COLOR_TO_GRAY, 0, &color, sizeof color, &returned), 0);
    const tColor2GrayParam& c = camera.m_tColor2GrayParam;
    // Comparing as vectors prints all seven values when any differs.
    EXPECT_EQ((std::vector<int>{color.size, color.color2Gray, color.dayRange, color.nightRange, color.timeRange,
                                color.colorDelay, color.grayDelay}),
              (std::vector<int>{c.m_isize, c.m_iColor2Gray, c.m_iDayRange, c.m_iNightRange, c.m_iTimeRange,
                                c.m_iColorDelay, c.m_iGrayDelay}));
    int index = -1;
    ASSERT_EQ(DevLink().GetHDTemplateIndex(id, 0, &index), 0);
    DevLinkHDParam image{};
    // The time range chosen by the template index is read; element 5 of its arrays is compared
    // with the gain fields.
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
    // The offset may not exceed the seconds elapsed since before plus 2; for example, after 3 s an
    // offset of 5 s still passes.
    EXPECT_LE(std::llabs(offset), QDateTime::currentSecsSinceEpoch() - before + 2);

    EXPECT_EQ(access.LogoffDevice(id), 0);
    // A closed session's features come back empty.
    EXPECT_FALSE(access.Features(id).thirdStreamChoice); // forgotten with the session
}
