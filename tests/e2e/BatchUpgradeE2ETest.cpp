// The batch upgrade page end to end on loopback: the page, driven through its
// controls, with the real device client library against simulated devices
// (sessions and media side in this process): a package for several devices,
// a device dropped in mid-upload, a damaged package, a mixed fleet of our
// devices and ONVIF cameras (devsim) in one run.
#include "devlink/MediaLab.h"
#include "DevsimRunner.h"

#include "batch/UpgradeTestSupport.h"

#include "app/CQuellmarkDlg.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifProtocol.h"
#include "batch/CLS_BatchUpdate.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CIpAddressEdit.h"
#include "common/CredentialsDialog.h"
#include "common/CommonUiFun.h"
#include "common/IniFile.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/CredentialStore.h"
#include "discovery/DiscoveryEngine.h"
#include "sim/media/FirmwareMaker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <unistd.h>

#include <fstream>

using namespace MediaLab;
using Id = CLS_BatchUpdate::Id;

namespace {

using UpgradeTest::WaitFor;

// Zeroes the whole field first, then copies at most N-1 bytes, so the last byte is always zero and
// the field stays terminated even when the text is too long. For example, with N=16 and a
// 20-character text, the first 15 characters are kept.
template <std::size_t N> void Put(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Each test adds its simulated devices to fleet, lists them with the discovery engine through
// List, and then opens the page through MakePageAndLogIn, which logs in to every listed device.
// TearDown takes the page away before it resets discovery and the stored credentials.
class BatchUpgradeE2E : public ::testing::Test {
protected:
    // Runs once for the whole suite. The library is unloaded first, so the load that follows
    // starts from a fresh state. A return of 0 from LoadDevLinkSDK is the success the assertion
    // requires. Device notices and parameter changes are then routed to the main dialog's delivery
    // functions.
    static void SetUpTestSuite()
    {
        UnloadDevLinkSDKForTest();
        ASSERT_EQ(LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)), 0);
        DevLink().Startup();
        DeviceAccess::Instance().Listen({&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange});
    }
    void SetUp() override
    {
        // XDG_CONFIG_HOME must point at the temporary folder before RememberedAddressesPath is
        // asked, so that the remembered addresses are written there and not into the user's own
        // settings.
        ASSERT_TRUE(dir.isValid());
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        IniFile file(CLS_BatchUpdate::RememberedAddressesPath());
        file.CreateEmpty();
        file.WriteString(QStringLiteral("Backup"), QStringLiteral("StartIPAddress"), QStringLiteral("127.0.0.200"));
        file.WriteString(QStringLiteral("Backup"), QStringLiteral("DefaultIPAddress"), QStringLiteral("192.168.1.2"));
        // Each test starts with no discovery answers, and prompts are answered from the queue.
        // English is chosen because the assertions compare English cell texts.
        DiscoveryEngine::Instance().ResetForTest();
        Prompt::SetScripted(true);
        ApplyLanguageChoice(kLanguageEnglish);
    }
    void TearDown() override
    {
        // The page stops being the current page before it is destroyed. Deliveries that arrive
        // during the logoffs then find no page.
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        page.reset(); // logs every device off
        DiscoveryEngine::Instance().ResetForTest();
        CredentialStore::Instance().ForgetAllOwn();
        // Puts back the variable saved in SetUp, so later suites read the settings they had
        // before.
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }
    // What discovery would report of a simulated device.
    void List(LabDevice& device, int index, const char* kernel)
    {
        // The MAC is built from the index. Index 0 gives 02:00:00:00:02:10 and index 1 gives
        // 02:00:00:00:02:11, which the password test looks up in the credential store.
        DeviceSearchInfo info{};
        Put(info.ip, device.ip);
        Put(info.mac, "02:00:00:00:02:" + std::to_string(10 + index));
        Put(info.mask, "255.0.0.0");
        Put(info.gateway, "127.0.0.1");
        Put(info.dns, "127.0.0.1");
        Put(info.kernelVersion, kernel);
        info.servicePort = device.port;
        info.clientPort = 0;
        info.deviceType = 1;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    void MakePageAndLogIn(int devices)
    {
        page = std::make_unique<CLS_BatchUpdate>();
        // The probe answers false for every address, so the page never sees an address as taken.
        page->SetAddressProbe([](const QString&) { return false; });
        CQuellmarkDlg::SetCurrentPageForTest(page.get());
        page->show();
        // Polls for up to 10 s until each of the first devices rows shows "Logged in" in column 1.
        // A missing row reads as empty, so the wait simply goes on.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (int row = 0; row < devices; ++row)
                    if (Cell(row, 1) != QStringLiteral("Logged in"))
                        return false;
                return true;
            },
            10000));
        // The refresh notice goes after its time; the page is usable again.
        ASSERT_TRUE(WaitFor([&] { return !page->ProgressDialog()->isVisible(); }, 5000));
    }
    // A row past the end of the list gives an empty string instead of failing, so waits can poll
    // before the rows exist.
    QString Cell(int row, int column) const
    {
        auto* list = FindControl<CDataTipListCtrl>(page.get(), Id::kIdList);
        return row < list->topLevelItemCount() ? list->topLevelItem(row)->text(column) : QString();
    }
    // Writes a generated package for device type 208 of the given size into the temporary folder.
    // If writing fails, the maker's error is reported, but the path is still returned.
    QString Package(const char* name, const char* version, uint64_t size)
    {
        FirmwareHeader fields;
        fields.kind = FirmwareHeader::Kind::Package;
        fields.target = FirmwareHeader::Target::System;
        fields.version = version;
        fields.deviceTypes = {208};
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        std::string error;
        EXPECT_TRUE(FirmwareMaker::WriteGenerated(path, fields, size, 7, error)) << error;
        return QString::fromStdString(path);
    }
    void StartWith(const QString& path, int rows)
    {
        auto* list = FindControl<CDataTipListCtrl>(page.get(), Id::kIdList);
        // Only the first rows are checked, so a test can leave the other rows unchecked.
        for (int row = 0; row < rows; ++row)
            list->topLevelItem(row)->setCheckState(0, Qt::Checked);
        FindControl<QLineEdit>(page.get(), Id::kIdPath)->setText(path);
        // The answer is queued before the click, because the click raises the confirmation prompt.
        Prompt::QueueAnswer(true);
        FindControl<QPushButton>(page.get(), Id::kIdStart)->click();
        // If the engine did not start, the message shows the last prompt text and cells 5 and 4 of
        // the first row, which tell why.
        ASSERT_TRUE(page->Engine().IsRunning()) << Prompt::LastText().toStdString() << " / " << Cell(0, 5).toStdString()
                                                << " / " << Cell(0, 4).toStdString();
    }
    bool RunEnds(int milliseconds)
    {
        // True as soon as the engine stops within the time given, and false if it is still running
        // when the time runs out.
        return WaitFor([&] { return !page->Engine().IsRunning(); }, milliseconds);
    }

    // Holds the test's configuration and packages, and is removed when the fixture is destroyed.
    QTemporaryDir dir;
    QByteArray previousConfig;
    MediaFleet fleet;
    std::unique_ptr<CLS_BatchUpdate> page;
};

} // namespace

TEST_F(BatchUpgradeE2E, SeveralDevicesTakeOnePackageAndOneDroppedInMidUploadFails)
{
    constexpr int kDevices = 4;
    std::vector<LabDevice*> devices;
    for (int i = 0; i < kDevices; ++i) {
        MediaDeviceConfig config;
        // Only the third device, at index 2, is set to break off its upload. The others take the
        // package normally.
        if (i == 2)
            config.dropUploadAtPercent = 40; // drops every connection half-way
        devices.push_back(&fleet.Add("IPC-208", config));
        List(*devices.back(), i, "V1.0.0 IPC");
    }
    MakePageAndLogIn(kDevices);
    // 2 MiB, large enough that a drop at 40 percent falls well inside the upload.
    const QString package = Package("system.box", "V2.0.0", 2 * 1024 * 1024);
    StartWith(package, kDevices);
    ASSERT_TRUE(RunEnds(60000));
    for (int row = 0; row < kDevices; ++row) {
        LabDevice& device = *devices[static_cast<size_t>(row)];
        // The test relies on rows appearing in the order the devices were listed. The failed row
        // keeps the package path in column 4 and its old kernel.
        if (row == 2) {
            EXPECT_EQ(Cell(row, 5), QStringLiteral("Upgrade Failed"));
            EXPECT_EQ(Cell(row, 4), package);
            EXPECT_EQ(device.media->Firmware().Versions().kernel, "V1.0.0");
            continue;
        }
        EXPECT_EQ(Cell(row, 5), QStringLiteral("All upgrade complete.")) << row;
        EXPECT_EQ(Cell(row, 6), QStringLiteral("0"));
        EXPECT_EQ(device.media->Firmware().Versions().kernel, "V2.0.0");
        // Exactly one restart, the one that follows a successful upgrade.
        EXPECT_EQ(device.restarts, 1);
        // The device restarted and the library logged it in again by itself.
        EXPECT_EQ(Cell(row, 1), QStringLiteral("Logged in"));
    }
    // Discovery now reports the new version: the row shows it beside the old.
    DiscoveryEngine::Instance().ResetForTest();
    // Answers again as discovery would after the run: the new kernel for each device except index
    // 2.
    for (int i = 0; i < kDevices; ++i)
        List(*devices[static_cast<size_t>(i)], i, i == 2 ? "V1.0.0 IPC" : "V2.0.0 IPC");
    // Column 3 joins the old and the new kernel with an arrow, for example "V1.0.0 IPC → V2.0.0
    // IPC".
    EXPECT_TRUE(WaitFor([&] { return Cell(0, 3) == QStringLiteral("V1.0.0 IPC \u2192 V2.0.0 IPC"); }, 5000));
    // A row whose version did not change shows the single version, without an arrow.
    EXPECT_EQ(Cell(2, 3), QStringLiteral("V1.0.0 IPC"));
}

TEST_F(BatchUpgradeE2E, DamagedPackageIsRefusedByTheDeviceAndReported)
{
    LabDevice& device = fleet.Add("IPC-208");
    List(device, 0, "V1.0.0 IPC");
    MakePageAndLogIn(1);
    // 512 KiB.
    const QString good = Package("good.box", "V3.0.0", 512 * 1024);
    std::vector<char> bytes;
    {
        std::ifstream in(good.toStdString(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Flips the lowest bit of the middle byte, so the length stays the same and only a check of
    // the content can find the damage.
    bytes[bytes.size() / 2] ^= 0x01;
    const QString damaged = dir.filePath(QStringLiteral("damaged.box"));
    std::ofstream(damaged.toStdString(), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    StartWith(damaged, 1);
    ASSERT_TRUE(RunEnds(30000));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("Upgrade Failed"));
    EXPECT_EQ(device.media->Firmware().Versions().kernel, "V1.0.0");
    // No restart, because the device refused the package before any restart could follow.
    EXPECT_EQ(device.restarts, 0);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Logged in")); // refused: nothing restarted
}

// A device with a password of its own: its row says the password was wrong,
// in words, and the credentials entered for it log it in; the other device
// logs in with the main window's password.
TEST_F(BatchUpgradeE2E, AWrongPasswordSaysSoAndTheDevicesOwnPasswordLogsItIn)
{
    LabDevice& usual = fleet.Add("IPC-208");
    LabDevice& own = fleet.Add("IPC-208");
    // Only this device expects a password other than the default one, so only its login fails at
    // first.
    own.session->SetPassword("other-secret");
    List(usual, 0, "V1.0.0 IPC");
    List(own, 1, "V1.0.0 IPC");
    QString progressWhenAsked;
    // Queued before the page exists, because the failed login raises the credentials dialog while
    // MakePageAndLogIn is waiting. The progress cell is read at that moment.
    Prompt::QueueDialogAnswer([&](QDialog& dialog) {
        progressWhenAsked = Cell(1, UpgradeEngine::kColProgress);
        FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditPassword)->setText(QStringLiteral("other-secret"));
        dialog.accept();
    });
    MakePageAndLogIn(2);
    EXPECT_EQ(progressWhenAsked, QStringLiteral("Wrong user name or password"));
    // The MAC is the one List built for index 1, the device with its own password.
    EXPECT_EQ(CredentialStore::Instance().For(QStringLiteral("02:00:00:00:02:11")).password.Utf8(), "other-secret");
    // The device that logged in with the default password gets no credential of its own.
    EXPECT_FALSE(CredentialStore::Instance().HasOwn(QStringLiteral("02:00:00:00:02:10")));
}

namespace {

// A simulated ONVIF camera of the mixed run on an address of this test
// process's own (127.B.C.host from the pid; hosts from 100 on).
std::string CameraAddress(int host)
{
    // For example, pid 1234 gives 1234 % 5 = 4, so 254, and 1234 / 5 % 256 = 246. Host 0 then
    // becomes 127.254.246.100.
    const int pid = static_cast<int>(getpid());
    return "127." + std::to_string(250 + pid % 5) + "." + std::to_string(pid / 5 % 256) + "." +
           std::to_string(100 + host);
}

constexpr int kCameraHttpPort = 8080;

// Builds the JSON list of two cameras that share one HTTP port and the given credentials. Only the
// second camera, i == 1, has its firmware fault set. The first entry has no leading comma.
std::string CameraFleet(const std::string& user, const std::string& password)
{
    std::string devices;
    for (int i = 0; i < 2; ++i) {
        devices += std::string(i == 0 ? "" : ",") + R"({"mac":"02:62:00:00:00:0)" + std::to_string(i) + R"(","ip":")" +
                   CameraAddress(i) + R"(","mask":"255.0.0.0","gateway":"127.0.0.1","onvif_only":true,"http_port":)" +
                   std::to_string(kCameraHttpPort) + R"(,"product_code":256,"onvif_reboot_ms":300,)" +
                   R"("onvif_auth":"digest","onvif_firmware":"1.0.0","onvif_user":")" + user + R"(","password":")" +
                   password + R"(","onvif_firmware_fault":)" + (i == 1 ? "true" : "false") + "}";
    }
    return R"({"devices":[)" + devices + "]}";
}

} // namespace

TEST_F(BatchUpgradeE2E, AMixedFleetTakesOneImageInOneRunAndACameraThatRefusesItSaysWhy)
{
    // The cameras are given the default credential, so the page logs in to them without asking.
    const DeviceCredential credential = CredentialStore::Instance().Default();
    const std::string user = credential.userName.toStdString();
    const std::string password(credential.password.Utf8());
    QTemporaryDir simFolder;
    DevsimRunner cameras;
    ASSERT_TRUE(cameras.Start(simFolder.path().toStdString(), CameraFleet(user, password))) << cameras.Error();
    // The ONVIF protocol is set, and the listeners are then set again, as in SetUpTestSuite.
    DeviceAccess::Instance().SetOnvifProtocol(std::make_unique<OnvifProtocol>());
    DeviceAccess::Instance().Listen({&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange});

    std::vector<LabDevice*> ours;
    for (int i = 0; i < 2; ++i) {
        ours.push_back(&fleet.Add("IPC-208"));
        List(*ours.back(), i, "V1.0.0 IPC");
    }
    for (int i = 0; i < 2; ++i) {
        // The camera answers carry an address, the HTTP port and the ONVIF device type, but no MAC
        // and no service port.
        DeviceSearchInfo info{};
        Put(info.ip, CameraAddress(i));
        Put(info.kernelVersion, "HW-1"); // what WS-Discovery tells: the hardware
        info.httpPort = kCameraHttpPort;
        info.deviceType = DeviceEvents::kOnvifDeviceType;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    // Four rows: the two devices in fleet and the two cameras.
    MakePageAndLogIn(4);

    // One image for both kinds of device.
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.target = FirmwareHeader::Target::System;
    fields.version = "V2.0.0";
    // Both device types in one image, so a single run covers the whole mixed fleet.
    fields.deviceTypes = {208, 256};
    const std::string image = dir.filePath(QStringLiteral("system.bin")).toStdString();
    std::string error;
    ASSERT_TRUE(FirmwareMaker::WriteGenerated(image, fields, 1024 * 1024, 7, error)) << error;
    StartWith(QString::fromStdString(image), 4);
    ASSERT_TRUE(RunEnds(90000));

    // Rows are found by the address in column 2, so this test does not rely on their order.
    std::map<QString, int> rowOf;
    for (int row = 0; row < 4; ++row)
        rowOf[Cell(row, 2)] = row;
    for (LabDevice* device : ours) {
        const int row = rowOf.at(QString::fromStdString(device->ip));
        EXPECT_EQ(Cell(row, 5), QStringLiteral("All upgrade complete.")) << row;
        EXPECT_EQ(device->media->Firmware().Versions().kernel, "V2.0.0");
    }
    const int good = rowOf.at(QString::fromStdString(CameraAddress(0)));
    EXPECT_EQ(Cell(good, 5), QStringLiteral("All upgrade complete."));
    // The old version is the camera's "1.0.0" as it stands, and the new one is the image's
    // "V2.0.0".
    EXPECT_EQ(Cell(good, 3), QStringLiteral("1.0.0 \u2192 V2.0.0"))
        << "the version the camera reports after its restart";
    EXPECT_EQ(Cell(good, 6), QStringLiteral("0"));
    const int refusing = rowOf.at(QString::fromStdString(CameraAddress(1)));
    EXPECT_TRUE(Cell(refusing, 5).startsWith(QStringLiteral("Upgrade Failed: "))) << Cell(refusing, 5).toStdString();
    // The refusing camera's status carries its reason, which must contain 500.
    EXPECT_TRUE(Cell(refusing, 5).contains(QStringLiteral("500"))) << "the camera's reason is shown";
    EXPECT_EQ(Cell(refusing, 3), QString()) << "no version change is shown for a camera that refused";

    // The page is destroyed while the ONVIF protocol is still set, so the cameras are logged off
    // through it.
    page.reset();
    DeviceAccess::Instance().SetOnvifProtocol(nullptr);
}
