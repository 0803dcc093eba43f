// The batch upgrade page in the network lab, with the real libraries: 16
// devices on one segment, three of them sharing the factory default IP, one
// package. The three are moved to free reserved addresses one after another
// (the first reserved address is taken), upgraded there and moved back;
// afterwards discovery reports every device with the new version.
#include "LabFixture.h"

#include "app/CQuellmarkDlg.h"
#include "devices/DeviceAccess.h"
#include "batch/CLS_BatchUpdate.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/IniFile.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "batch/UpgradeTestSupport.h"
#include "sim/media/FirmwareMaker.h"

#include <QLineEdit>
#include <QPushButton>

#include <set>

using Id = CLS_BatchUpdate::Id;

namespace {

constexpr const char* kDefaultIp = "10.71.200.2";
// Device 0 is put on this address, so it is in use when the page starts choosing reserved
// addresses.
constexpr const char* kTaken = "10.71.100.100"; // the first reserved address answers ARP

class BatchUpgradeLab : public LabFixture {
protected:
    int DeviceCount() const override { return 32; } // 16 of them on segment A

    // The page goes before the lab fixture tears down, and the configuration variable is restored
    // first.
    void TearDown() override
    {
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        page.reset();
        qputenv("XDG_CONFIG_HOME", previousConfig);
        LabFixture::TearDown();
    }
    // A row past the end of the list gives an empty string, so waits can poll safely.
    QString Cell(int row, int column) const
    {
        auto* list = FindControl<CDataTipListCtrl>(page.get(), Id::kIdList);
        return row < list->topLevelItemCount() ? list->topLevelItem(row)->text(column) : QString();
    }

    QByteArray previousConfig;
    std::unique_ptr<CLS_BatchUpdate> page;
};

} // namespace

TEST_F(BatchUpgradeLab, SixteenDevicesThreeOnTheDefaultIpOnePackage)
{
    const std::vector<LabDevice> segment = Segment("a");
    ASSERT_EQ(segment.size(), 16u);
    std::set<std::string> onDefault;
    std::vector<std::string> entries;
    for (size_t i = 0; i < segment.size(); ++i) {
        std::string extra = R"("product_code":208,"kernel_version":"V1.0.0 IPC","password":"1234",)"
                            R"("media":{"restart_ms":1500})";
        // Devices 3, 7 and 11 share the default address, and their MACs are kept for the checks at
        // the end. Device 0 occupies the first reserved address.
        if (i == 3 || i == 7 || i == 11) {
            extra += std::string(R"(,"ip":")") + kDefaultIp + '"';
            onDefault.insert(segment[i].mac);
        } else if (i == 0) {
            extra += std::string(R"(,"ip":")") + kTaken + '"';
        }
        entries.push_back(Entry(segment[i], extra));
    }
    // The variable is set before RememberedAddressesPath is read, so the page finds these
    // remembered addresses. The range starts at the taken address, which the moves must skip.
    previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    IniFile remembered(CLS_BatchUpdate::RememberedAddressesPath());
    remembered.CreateEmpty();
    remembered.WriteString(QStringLiteral("Backup"), QStringLiteral("StartIPAddress"), QString::fromLatin1(kTaken));
    remembered.WriteString(QStringLiteral("Backup"), QStringLiteral("DefaultIPAddress"),
                           QString::fromLatin1(kDefaultIp));

    StartLab(Fleet(entries, 1500));
    // The library is reloaded after the lab has started and started again, and its notices go to
    // the main dialog.
    UnloadDevLinkSDKForTest();
    ASSERT_EQ(LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)), 0);
    DevLink().Startup();
    DeviceAccess::Instance().Listen({&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange});
    // Waits for up to 10 s until discovery holds at least 16 records. On failure it prints how
    // many it found.
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() >= 16; }, 10000)) << Registry().size();

    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Package;
    fields.target = FirmwareHeader::Target::System;
    fields.version = "V2.0.0 IPC";
    fields.deviceTypes = {208};
    const std::string package = m_dir.filePath(QStringLiteral("system.box")).toStdString();
    std::string error;
    ASSERT_TRUE(FirmwareMaker::WriteGenerated(package, fields, 1024 * 1024, 3, error)) << error;

    ApplyLanguageChoice(kLanguageEnglish);
    Prompt::SetScripted(true);
    DiscoveryTest::LogCapture log;
    page = std::make_unique<CLS_BatchUpdate>();
    CQuellmarkDlg::SetCurrentPageForTest(page.get());
    page->show();
    auto* list = FindControl<CDataTipListCtrl>(page.get(), Id::kIdList);
    // The page lists the 16 discovered devices as soon as it is shown.
    ASSERT_EQ(list->topLevelItemCount(), 16);
    ASSERT_TRUE(UpgradeTest::WaitFor([&] { return !page->ProgressDialog()->isVisible(); }, 10000));
    for (int row = 0; row < 16; ++row)
        list->topLevelItem(row)->setCheckState(0, Qt::Checked);
    FindControl<QLineEdit>(page.get(), Id::kIdPath)->setText(QString::fromStdString(package));
    Prompt::QueueAnswer(true);
    FindControl<QPushButton>(page.get(), Id::kIdStart)->click();
    ASSERT_TRUE(page->Engine().IsRunning()) << Prompt::LastText().toStdString();
    // Allows three minutes for 16 devices, including the three moves out and back.
    ASSERT_TRUE(UpgradeTest::WaitFor([&] { return !page->Engine().IsRunning(); }, 180000));

    std::set<QString> reserved;
    for (int row = 0; row < 16; ++row) {
        const UpgradeTask* task = page->TaskOfRow(row);
        EXPECT_EQ(Cell(row, 5), QStringLiteral("All upgrade complete.")) << row << " " << task->ip.toStdString();
        // The three rows on the default address show it again after the run, both in column 2 and
        // in the task.
        if (onDefault.count(task->mac.toStdString())) {
            EXPECT_EQ(Cell(row, 2), QString::fromLatin1(kDefaultIp));
            EXPECT_EQ(task->ip, QString::fromLatin1(kDefaultIp));
        }
    }
    // Moved one after another to the free reserved addresses, in row order.
    for (const char* address : {"10.71.100.101", "10.71.100.102", "10.71.100.103"}) {
        int moves = 0;
        for (const QString& line : log.lines)
            moves += line.contains(QStringLiteral("Modified as %1,").arg(QLatin1String(address))) ? 1 : 0;
        EXPECT_EQ(moves, 1) << address;
        int backs = 0;
        for (const QString& line : log.lines)
            backs += line.contains(
                         QStringLiteral("%1 Modified as %2,").arg(QLatin1String(address), QLatin1String(kDefaultIp)))
                         ? 1
                         : 0;
        // The line for the move back names the reserved address and then the default one. One such
        // line per address means each device returned once.
        EXPECT_EQ(backs, 1) << address;
    }
    // Every device reports the new version in discovery, the three on the
    // default IP again.
    const bool reported = SearchUntil(
        [&](const std::vector<DeviceRecord>& records) {
            // A set of MACs, so several records of one device count as one upgraded device.
            std::set<std::string> upgraded;
            int backOnDefault = 0;
            for (const DeviceRecord& r : records) {
                if (std::string(r.info.kernelVersion) == "V2.0.0 IPC")
                    upgraded.insert(r.info.mac);
                // Each record of one of the three MACs that shows the default address adds one.
                // That is why the sum is compared with at least 3.
                backOnDefault += onDefault.count(r.info.mac) && std::string(r.info.ip) == kDefaultIp ? 1 : 0;
            }
            // Needs 16 distinct MACs with the new kernel.
            return upgraded.size() == 16 && backOnDefault >= 3;
        },
        30000);
    EXPECT_TRUE(reported);
    // And the rows show it beside the old one.
    EXPECT_TRUE(
        UpgradeTest::WaitFor([&] { return Cell(1, 3) == QStringLiteral("V1.0.0 IPC \u2192 V2.0.0 IPC"); }, 20000))
        << Cell(1, 3).toStdString();
}
