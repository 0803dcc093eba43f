// The batch setup page end to end on loopback: the real discovery and device
// client libraries, devsim playing the fleet, one template applied to every
// device and read back; a device that ignores a section and one that drops
// off mid-run end as "Setup Failed"; the reboot option restarts the devices.
#include "LanProbeFixture.h"
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchSet.h"
#include "batch/CLS_StartBatchSet.h"
#include "batch/TemplateFile.h"
#include "common/BuildSettings.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "discovery/DiscoveryTestSupport.h"
#include "support/TemplateSamples.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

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
            DevLink().SetNotifyFunctionEx(&CQuellmarkDlg::DeviceMessageCallback, nullptr,
                                          &CQuellmarkDlg::ParamChangeCallback, nullptr);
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
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        page.reset();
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
        page = std::make_unique<CLS_BatchSet>();
        CQuellmarkDlg::SetCurrentPageForTest(page.get());
        page->show();
        page->OnReloadTimer();
        page->OnAutoLogonTimer();
        page->OnNoticeTimer();
        ASSERT_EQ(Rows(), static_cast<int>(count));
        ASSERT_TRUE(WaitFor(
            [this] {
                for (int row = 0; row < Rows(); ++row)
                    if (Cell(row, CLS_BatchSet::kColLogon) != QStringLiteral("Logged in"))
                        return false;
                return true;
            },
            8000));
        // Short section pauses; the wait for the change reports keeps its full time.
        page->SetRunWaits({[](int ms) { WaitWithMessages(nullptr, std::min(ms, 100)); }, {}});
    }
    // Applies the template to every row.
    void Run(const tTempletParam& record, bool reboot = false)
    {
        const QString path = m_dir.filePath(QStringLiteral("site.json"));
        ASSERT_TRUE(SaveTemplate(path, record));
        FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->setText(path);
        FindControl<QCheckBox>(page.get(), CLS_BatchSet::kRebootBox)->setChecked(reboot);
        FindControl<QCheckBox>(page.get(), CLS_BatchSet::kSelectAllBox)->click();
        Prompt::QueueAnswer(true); // the IP camera question
        FindControl<QPushButton>(page.get(), CLS_BatchSet::kConfigButton)->click();
    }
    int RowOf(int index) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, CLS_BatchSet::kColMac) == QString::fromStdString(Mac(index)))
                return row;
        return -1;
    }
    CDataTipListCtrl* List() const { return FindControl<CDataTipListCtrl>(page.get(), CLS_BatchSet::kDeviceList); }
    int Rows() const { return List()->topLevelItemCount(); }
    QString Cell(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    QString Setup(int index) const { return Cell(RowOf(index), CLS_BatchSet::kColSetup); }
    int LogonIdOf(int index) const { return page->RecordOfRow(RowOf(index))->work.logonId; }

    DiscoveryTest::LogCapture log;
    std::unique_ptr<CLS_BatchSet> page;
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
    ASSERT_FALSE(page->IsRunning());

    for (int i = 0; i < 6; ++i) {
        const bool faulted = i == kIgnoresChannel || i == kDrops;
        EXPECT_EQ(Setup(i), faulted ? QStringLiteral("Setup Failed") : QStringLiteral("Setup Successed")) << i;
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
    EXPECT_TRUE(WaitFor([&] { return Cell(RowOf(kDrops), CLS_BatchSet::kColLogon) != QStringLiteral("Logged in"); }))
        << Cell(RowOf(kDrops), CLS_BatchSet::kColLogon).toStdString() << " "
        << DevLink().GetLogonStatus(LogonIdOf(kDrops));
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
    EXPECT_EQ(Setup(0), QStringLiteral("Setup Successed"));
    EXPECT_EQ(Setup(1), QStringLiteral("Setup Successed"));
    int rebooting = 0;
    for (const QString& line : log.lines)
        rebooting += line.contains(QStringLiteral("Setup Successed,Device rebooting, please wait?")) ? 1 : 0;
    EXPECT_EQ(rebooting, 2);
    // The devices vanish from discovery while they restart, then come back.
    Purge();
    EXPECT_TRUE(SearchUntil([](const auto& r) { return r.size() < 2; }, 1500));
    Purge();
    EXPECT_TRUE(SearchUntil([](const auto& r) { return r.size() == 2; }, 8000));
}
