// The batch setup page in the network lab, with the real libraries: 30
// simulated cameras on the three segments (eight behind the router). One
// template goes to all of them through the page; what each device stored is
// then read from the simulator's state files and compared with the template.
// One device ignores its camera section and one drops off mid-run: both end
// "Setup Failed", every other "Setup Succeeded". A second run with the
// reboot option restarts the devices set up: they vanish from discovery and
// come back.
#include "BatchSetPageDriver.h"
#include "LabFixture.h"

#include "common/BuildSettings.h"
#include "common/LanguageManager.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "discovery/DiscoveryTestSupport.h"
#include "sim/session/DeviceSettings.h"
#include "sim/session/SessionProfile.h"
#include "support/TemplateSamples.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

constexpr int kGainSlot = 5;            // the gain's slot in the device's image parameter records
constexpr int kRebootSilenceMs = 15000; // the devices rebooted are all still silent after their run

// Field names where what the device stored differs from the template,
// prefixed with their section ("camera", "common", "channel").
std::vector<std::string> Differences(const DeviceSettings& stored, const tTempletParam& t)
{
    std::vector<std::string> found;
    const auto check = [&found](bool same, const std::string& name) {
        if (!same)
            found.push_back(name);
    };
    const DeviceSettings::Channel channel = stored.ChannelCopy(0);

    const tProParam& camera = t.tProParam;
    const tCameraVideoParam& picture = camera.m_strVideoParam;
    check(channel.video.brightness == picture.m_u16Brightness && channel.video.hue == picture.m_u16Hue &&
              channel.video.contrast == picture.m_u16Contrast && channel.video.saturation == picture.m_u16Saturation,
          "camera: picture");
    const tColor2GrayParam& colour = camera.m_tColor2GrayParam;
    check(channel.colorToGray.color2Gray == colour.m_iColor2Gray &&
              channel.colorToGray.dayRange == colour.m_iDayRange &&
              channel.colorToGray.nightRange == colour.m_iNightRange &&
              channel.colorToGray.timeRange == colour.m_iTimeRange &&
              channel.colorToGray.colorDelay == colour.m_iColorDelay &&
              channel.colorToGray.grayDelay == colour.m_iGrayDelay,
          "camera: colour to grey");
    const DevLinkHDParam& image = channel.templates.at(static_cast<size_t>(channel.templateIndex));
    check(image.enable[kGainSlot] == camera.m_iAutoEnableGain && image.param1[kGainSlot] == camera.m_iGainParam1 &&
              image.param2[kGainSlot] == camera.m_iGainParam2,
          "camera: gain");

    const DevLinkNtpBlock ntp = stored.Ntp();
    check(std::string(ntp.server) == t.tComParam.m_strNTPDomain && ntp.port == t.tComParam.m_iNTPPort &&
              ntp.interval == t.tComParam.m_iNTPInterval,
          "common: NTP");

    const tOSDParam& osd = t.tChannelParam.tOSDParam;
    check(channel.osdText == osd.m_cOSDText && channel.name == osd.m_cOSDText, "channel: OSD text");
    check(channel.osdItems[0].enable == osd.m_iDateEnable && channel.osdItems[1].enable == osd.m_iChannelEnable,
          "channel: OSD items");
    check(channel.dateFormat.dateMode == osd.m_iDateMode && channel.dateFormat.separator[0] == osd.m_cSeparate[0] &&
              channel.dateFormat.weekEnable == osd.m_iWeekEnable && channel.dateFormat.timeMode == osd.m_iTimeMode,
          "channel: date format");
    for (int s = 0; s < kStreamCount; ++s) {
        const tStreamParam& want = t.tChannelParam.tVideoParam.tStreamParam[s];
        const DeviceSettings::Stream& have = channel.streams[static_cast<size_t>(s)];
        check(have.size == want.m_iVideoSize && have.frameRate == want.m_iFrameRate &&
                  have.iFrameRate == want.m_iIiFrameRate && have.maxKByteRate * 8 == want.m_iBitRate &&
                  have.streamType == want.m_iStreamType && have.quality == want.m_iVideoQuality &&
                  have.preferMode == want.m_iPreferMode,
              "channel: stream " + std::to_string(s));
    }
    const tRecordParam& record = t.tChannelParam.tRecordParam;
    check(channel.manualRecord == record.m_iRecordiManualState && channel.taskState == record.m_iRecordiTimerState &&
              channel.alarmState == record.m_iRecordiAlarmState,
          "channel: recording switches");
    for (int day = 0; day < kScheduleDays; ++day) {
        for (int i = 0; i < kSegmentsPerDay; ++i) {
            const tRecordTime& want = record.tRecordTime[day][i];
            const DevLinkScheduleSegment& have = channel.schedule[static_cast<size_t>(day)][static_cast<size_t>(i)];
            check(have.startHour == want.m_iStartHour && have.startMinute == want.m_iStartMin &&
                      have.stopHour == want.m_iStopHour && have.stopMinute == want.m_iStopMin &&
                      have.enabled == want.m_iRecordEnable,
                  "channel: schedule day " + std::to_string(day));
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

bool AllIn(const std::vector<std::string>& names, const std::string& section)
{
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(section, 0) == 0; });
}

class BatchSetLab : public LabFixture {
protected:
    int DeviceCount() const override { return 30; } // 15 on segment A, 7 on B, 8 on C

    void TearDown() override
    {
        driver.Close();
        DeviceAccess::SetPauseFunctionForTest({});
        LabFixture::TearDown();
    }

    // What the simulator stored for the device, from its state file.
    DeviceSettings Stored(const LabDevice& device) const
    {
        QString name = QString::fromStdString(device.mac).remove(u':').toUpper();
        QFile file(m_dir.filePath(QStringLiteral("state/%1.json").arg(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object().value("settings").toObject();
        const QByteArray session = QJsonDocument(settings.value("session").toObject()).toJson(QJsonDocument::Compact);
        return DeviceSettings(SessionProfile::ForTypeCode(208), session.toStdString());
    }

    // Searches as the search page does (every segment, the range behind the
    // router too) until the predicate holds for the MACs found.
    static bool SearchUntilMacs(const std::function<bool(const std::set<std::string>&)>& done, int timeoutMs)
    {
        return WaitFor(
            [&] {
                DiscoveryEngine::Instance().SearchTick();
                WaitFor([] { return false; }, 300);
                std::set<std::string> macs;
                for (const DeviceRecord& r : Registry())
                    macs.insert(r.info.mac);
                return done(macs);
            },
            timeoutMs);
    }

    BatchSetPageDriver driver;
};

} // namespace

TEST_F(BatchSetLab, TemplateReachesThirtyDevicesFaultedOnesFailRebootRestarts)
{
    const LabDevice ignoresCamera = Segment("b")[2];
    const LabDevice drops = Segment("c")[3];
    std::vector<std::string> entries;
    for (const LabDevice& d : m_devices) {
        std::string extra = std::string(R"("device_type":0,"product_code":208,"channels":1,"password":")") +
                            BuildSettings::kDefaultDevicePassword + '"';
        if (d.mac == ignoresCamera.mac)
            extra += R"(,"faults":{"ignore_section":"camera"})";
        else if (d.mac == drops.mac)
            extra += R"(,"faults":{"drop_after_writes":12})"; // in the channel section
        entries.push_back(Entry(d, extra));
    }
    StartLab(Fleet(entries, kRebootSilenceMs));
    CrossSegmentRange range{0, 1, 1, 73, 10, 10}; // 10.73.1.1 .. 10.73.1.9
    DiscoveryEngine::Instance().SetCrossSegmentRange(&range);
    // The device library starts here, in the app's namespace, as the program's does.
    UnloadDevLinkSDKForTest();
    ASSERT_EQ(LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)), 0);
    DevLink().Startup();
    DevLink().SetNotifyFunctionEx(&CQuellmarkDlg::DeviceMessageCallback, nullptr, &CQuellmarkDlg::ParamChangeCallback,
                                  nullptr);
    ASSERT_TRUE(SearchUntilMacs([](const auto& macs) { return macs.size() == 30; }, 15000)) << Registry().size();

    ApplyLanguageChoice(kLanguageEnglish);
    Prompt::SetScripted(true);
    // The library answers each write itself; the settle pauses only slow the test.
    DeviceAccess::SetPauseFunctionForTest([](int) {});
    DiscoveryTest::LogCapture log;
    driver.Open();
    ASSERT_EQ(driver.Rows(), 30);
    // The first 23 rows log in by themselves, the rest on Login.
    driver.CheckRows([](int row) { return row >= 23; });
    FindControl<QPushButton>(driver.page.get(), CLS_BatchSet::kLoginButton)->click();
    ASSERT_TRUE(WaitFor([&] { return driver.AllLoggedIn(); }, 20000));
    driver.ShortenSectionPauses();

    const tTempletParam site = TemplateSamples::FullTemplate();
    driver.CheckAll();
    ASSERT_TRUE(driver.Run(m_dir.filePath(QStringLiteral("site.json")), site, false));

    for (const LabDevice& d : m_devices) {
        const bool faulted = d.mac == ignoresCamera.mac || d.mac == drops.mac;
        EXPECT_EQ(driver.SetupOf(d.mac), faulted ? QStringLiteral("Setup Failed") : QStringLiteral("Setup Succeeded"))
            << d.ip;
        if (!faulted) {
            EXPECT_EQ(Differences(Stored(d), site), std::vector<std::string>()) << d.ip;
        }
    }
    // The device that ignored its camera section stored everything else.
    const std::vector<std::string> ignored = Differences(Stored(ignoresCamera), site);
    EXPECT_FALSE(ignored.empty());
    EXPECT_TRUE(AllIn(ignored, "camera")) << testing::PrintToString(ignored);
    // The dropped device stored the writes before the drop, not the rest of
    // its channel section, and its row no longer shows it logged in.
    const std::vector<std::string> cut = Differences(Stored(drops), site);
    EXPECT_FALSE(cut.empty());
    EXPECT_TRUE(AllIn(cut, "channel")) << testing::PrintToString(cut);
    EXPECT_TRUE(WaitFor([&] { return driver.LogonOf(drops.mac) != QStringLiteral("Logged in"); }))
        << driver.LogonOf(drops.mac).toStdString();
    int failures = 0;
    for (const QString& line : log.lines)
        failures += line.contains(QStringLiteral("  FAIL  ")) && line.contains(QStringLiteral("Setup Failed")) ? 1 : 0;
    EXPECT_EQ(failures, 2);

    // Again with the reboot option, a new NTP server only, to two devices
    // of each segment: each restarts after its setup, and all of them are
    // still silent when the run ends.
    tTempletParam clock{};
    clock.tComParam.m_blSave = true;
    std::strcpy(clock.tComParam.m_strNTPDomain, "ntp2.site.example");
    clock.tComParam.m_iNTPPort = 123;
    clock.tComParam.m_iNTPInterval = 2;
    std::vector<LabDevice> rebooted;
    for (const char* segment : {"a", "b", "c"})
        for (int i : {0, 1})
            rebooted.push_back(Segment(segment)[static_cast<size_t>(i)]);
    std::set<std::string> rebootedMacs;
    for (const LabDevice& d : rebooted)
        rebootedMacs.insert(d.mac);
    driver.CheckRows([&](int row) {
        return rebootedMacs.count(driver.Cell(row, CLS_BatchSet::kColMac).toUpper().toStdString()) != 0;
    });
    log.lines.clear();
    ASSERT_TRUE(driver.Run(m_dir.filePath(QStringLiteral("clock.json")), clock, true));
    int rebooting = 0;
    for (const QString& line : log.lines)
        rebooting += line.contains(QStringLiteral("Setup Succeeded, Device rebooting, please wait.")) ? 1 : 0;
    EXPECT_EQ(rebooting, 6) << Prompt::LastText().toStdString();
    for (const LabDevice& d : rebooted)
        EXPECT_STREQ(Stored(d).Ntp().server, "ntp2.site.example") << d.ip;

    // A fresh search finds every device but the six; then they come back.
    Purge();
    const bool vanished = SearchUntilMacs(
        [&](const auto& macs) {
            return macs.size() == 24 && std::none_of(rebootedMacs.begin(), rebootedMacs.end(),
                                                     [&](const std::string& m) { return macs.count(m) != 0; });
        },
        3000);
    EXPECT_TRUE(vanished) << Registry().size();
    EXPECT_TRUE(SearchUntilMacs([&](const auto& macs) { return macs.size() == 30; }, kRebootSilenceMs + 10000))
        << Registry().size();
}
