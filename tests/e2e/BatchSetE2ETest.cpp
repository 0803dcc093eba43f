// The batch setup page end to end on loopback: the real discovery and device
// client libraries, devsim playing the fleet, one template applied to every
// device and read back; a device that ignores a section and one that drops
// off mid-run end as "Setup Failed"; the reboot option restarts the devices.
#include "BatchSetPageDriver.h"
#include "LanProbeFixture.h"
#include "common/BuildSettings.h"
#include "common/CredentialsDialog.h"
#include "common/LanguageManager.h"
#include "devices/DevLinkSdk.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "discovery/DiscoveryTestSupport.h"
#include "support/TemplateSamples.h"

using namespace TemplateSamples;

namespace {

std::string Mac(int index)
{
    char text[18];
    std::snprintf(text, sizeof text, "02:51:4D:00:13:%02X", index);
    return text;
}

class BatchSetE2E : public LanProbeFixture {
protected:
    void SetUp() override
    {
        LanProbeFixture::SetUp();
        static const bool loaded = [] {
            if (LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)) != 0)
                return false;
            DevLink().Startup();
            DeviceAccess::Instance().Listen({&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange});
            return true;
        }();
        ASSERT_TRUE(loaded);
        ApplyLanguageChoice(kLanguageEnglish);
        Prompt::SetScripted(true);
        // The library answers each write itself; the settle pauses only slow the test.
        DeviceAccess::SetPauseFunctionForTest([](int) {});
    }
    void TearDown() override
    {
        driver.Close();
        CredentialStore::Instance().ForgetAllOwn();
        DeviceAccess::SetPauseFunctionForTest({});
        LanProbeFixture::TearDown();
    }

    // A simulated IPC-208 listed by the page, with the build's password.
    static std::string Camera(int index, const std::string& faults = {})
    {
        return Device(Mac(index), Net() + std::to_string(10 + index),
                      std::string(R"("device_type":0,"product_code":208,"channels":1,"password":")") +
                          BuildSettings::kDefaultDevicePassword + "\"" +
                          (faults.empty() ? "" : R"(,"faults":{)" + faults + "}"));
    }
    // Starts the fleet, shows the page and waits until every row is logged in.
    void Start(const std::vector<std::string>& devices, int rebootMs = 400)
    {
        StartAll(Fleet(devices, rebootMs));
        const size_t count = devices.size();
        ASSERT_TRUE(SearchUntil([count](const auto& r) { return r.size() == count; })) << Registry().size();
        driver.Open();
        ASSERT_EQ(driver.Rows(), static_cast<int>(count));
        ASSERT_TRUE(WaitFor([this] { return driver.AllLoggedIn(); }, 8000));
        driver.ShortenSectionPauses();
    }
    // Applies the template to every row.
    void Run(const tTempletParam& record, bool reboot = false)
    {
        driver.CheckAll();
        ASSERT_TRUE(driver.Run(m_dir.filePath(QStringLiteral("site.json")), record, reboot));
    }
    QString Setup(int index) const { return driver.SetupOf(Mac(index)); }
    int LogonIdOf(int index) const { return driver.LogonIdOf(Mac(index)); }

    DiscoveryTest::LogCapture log;
    BatchSetPageDriver driver;
};

} // namespace

TEST_F(BatchSetE2E, TemplateIsAppliedToEveryDeviceAndFaultedDevicesFail)
{
    constexpr int kIgnoresChannel = 2;
    constexpr int kDrops = 4;
    std::vector<std::string> devices;
    for (int i = 0; i < 6; ++i)
        devices.push_back(Camera(i, i == kIgnoresChannel ? R"("ignore_section":"channel")"
                                    : i == kDrops        ? R"("drop_after_writes":3)"
                                                         : ""));
    Start(devices);
    const tTempletParam record = FullTemplate();
    Run(record);

    for (int i = 0; i < 6; ++i) {
        const bool faulted = i == kIgnoresChannel || i == kDrops;
        EXPECT_EQ(Setup(i), faulted ? QStringLiteral("Setup Failed") : QStringLiteral("Setup Succeeded")) << i;
    }
    // Each device set up holds the template, read back over its session.
    for (int i : {0, 1, 3, 5}) {
        tChannelParam channel = record.tChannelParam;
        Scribble(channel);
        EXPECT_EQ(DeviceAccess::Instance().ReadChannelSection(LogonIdOf(i), 0, channel), 1);
        EXPECT_TRUE(SameChannel(channel, record.tChannelParam)) << i;
        DevLinkVideoParam picture{};
        ASSERT_EQ(DevLink().GetVideoPara(LogonIdOf(i), 0, &picture), 0);
        EXPECT_EQ(picture.brightness, record.tProParam.m_strVideoParam.m_u16Brightness);
        DevLinkNtpBlock ntp{48};
        int returned = 0;
        ASSERT_EQ(DevLink().GetDevConfig(LogonIdOf(i), DEVLINK_CMD_NTP, 0, &ntp, sizeof ntp, &returned), 0);
        EXPECT_STREQ(ntp.server, record.tComParam.m_strNTPDomain);
    }
    // The device that ignored its channel section kept its own settings.
    tChannelParam ignored = record.tChannelParam;
    Scribble(ignored);
    DeviceAccess::Instance().ReadChannelSection(LogonIdOf(kIgnoresChannel), 0, ignored);
    EXPECT_STRNE(ignored.tOSDParam.m_cOSDText, record.tChannelParam.tOSDParam.m_cOSDText);
    // The dropped device's session was lost; the row no longer shows it
    // logged in (the library may already be logging it in again).
    EXPECT_TRUE(WaitFor([&] { return driver.LogonOf(Mac(kDrops)) != QStringLiteral("Logged in"); }))
        << driver.LogonOf(Mac(kDrops)).toStdString() << " " << DevLink().GetLogonStatus(LogonIdOf(kDrops));
    int failures = 0;
    for (const QString& line : log.lines)
        failures += line.contains(QStringLiteral("Setup Failed")) && line.contains(QStringLiteral("  FAIL  ")) ? 1 : 0;
    EXPECT_EQ(failures, 2);
}

TEST_F(BatchSetE2E, RebootOptionRestartsTheDevicesSetUp)
{
    Start({Camera(0), Camera(1)}, 2500);
    tTempletParam record{};
    record.tComParam.m_blSave = true;
    std::strcpy(record.tComParam.m_strNTPDomain, "ntp.site.example");
    record.tComParam.m_iNTPPort = 123;
    record.tComParam.m_iNTPInterval = 2;
    Run(record, true);
    EXPECT_EQ(Setup(0), QStringLiteral("Setup Succeeded"));
    EXPECT_EQ(Setup(1), QStringLiteral("Setup Succeeded"));
    int rebooting = 0;
    for (const QString& line : log.lines)
        rebooting += line.contains(QStringLiteral("Setup Succeeded, Device rebooting, please wait.")) ? 1 : 0;
    EXPECT_EQ(rebooting, 2);
    // The devices vanish from discovery while they restart, then come back.
    Purge();
    EXPECT_TRUE(SearchUntil([](const auto& r) { return r.size() < 2; }, 1500));
    Purge();
    EXPECT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }, 8000));
}

// A device with a password of its own: its row says the password was wrong,
// in words, and the credentials entered for it log it in; the other device
// logs in with the main window's password.
TEST_F(BatchSetE2E, AWrongPasswordSaysSoAndTheDevicesOwnPasswordLogsItIn)
{
    StartAll(Fleet({Camera(1), Device(Mac(2), Net() + "12",
                                      R"("device_type":0,"product_code":208,"channels":1,"password":"other-secret")")},
                   400));
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; })) << Registry().size();
    QString rowWhenAsked;
    Prompt::QueueDialogAnswer([&](QDialog& dialog) {
        rowWhenAsked = driver.LogonOf(Mac(2));
        FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditPassword)->setText(QStringLiteral("other-secret"));
        dialog.accept();
    });
    driver.Open();
    ASSERT_TRUE(WaitFor([this] { return driver.AllLoggedIn(); }, 10000))
        << driver.LogonOf(Mac(1)).toStdString() << " / " << driver.LogonOf(Mac(2)).toStdString();
    EXPECT_EQ(rowWhenAsked, QStringLiteral("Wrong user name or password"));
    EXPECT_EQ(log.Count("FAIL", QString::fromStdString(Net() + "12"), QStringLiteral("Wrong user name or password")),
              1);
    EXPECT_EQ(CredentialStore::Instance().For(QString::fromStdString(Mac(2))).password.Utf8(), "other-secret");
    EXPECT_FALSE(CredentialStore::Instance().HasOwn(QString::fromStdString(Mac(1))));
}
