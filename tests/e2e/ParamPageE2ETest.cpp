// The parameter configuration page end to end: the real device client
// library against simulated devices with their media side on loopback.
// Login, live video into the video area (its pixels), a brightness change
// seen in the decoded picture, a wrong password, a device that goes away,
// and an encrypting device with its key.
#include "PictureLuma.h"
#include "devlink/MediaLab.h"

#include "app/CQuellmarkDlg.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/CredentialsDialog.h"
#include "common/Prompt.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "discovery/DiscoveryEngine.h"
#include "params/CLS_Decrypt.h"
#include "params/CLS_ParamConfig.h"
#include "params/CLS_ProDevParamConfig.h"
#include "params/CVideoArea.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTreeWidget>

using namespace MediaLab;

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 8000)
{
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ParamPageE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)), 0);
        DevLink().Startup();
        DeviceAccess::Instance().Listen({&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange});
    }
    void SetUp() override
    {
        ApplyLanguageChoice(kLanguageEnglish);
        Prompt::SetScripted(true);
        DiscoveryEngine::Instance().ResetForTest();
        DeviceAccess::Instance().ResetForTest();
    }
    void TearDown() override
    {
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        if (page)
            page->hide(); // logs every device off
        page.reset();
        DiscoveryEngine::Instance().ResetForTest();
        CredentialStore::Instance().ForgetAllOwn();
    }
    void List(const LabDevice& device, int channels = 1)
    {
        DeviceSearchInfo info{};
        std::snprintf(info.ip, sizeof info.ip, "%s", device.ip.c_str());
        std::snprintf(info.mac, sizeof info.mac, "%s", device.ip.c_str());
        info.channelCount = channels;
        info.servicePort = device.port;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    void MakePage()
    {
        page = std::make_unique<CLS_ParamConfig>();
        page->resize(1100, 700);
        page->show();
        page->OnRefreshTimer();
        CQuellmarkDlg::SetCurrentPageForTest(page.get());
    }
    QTreeWidgetItem* Device(int i) const { return page->Tree()->topLevelItem(i); }
    static int State(const QTreeWidgetItem* item) { return CLS_ParamConfig::RecordOf(item)->work.logonState; }
    bool LogIn(int device)
    {
        page->Tree()->setCurrentItem(Device(device));
        page->Login();
        return WaitUntil([&] { return State(Device(device)) == 0 && Device(device)->child(0)->text(0) != ""; });
    }
    void Connect(int device, int channel = 0)
    {
        page->Tree()->setCurrentItem(Device(device)->child(channel));
        page->ConnectVideo();
    }
    CVideoArea* Area() const { return page->CameraSubPage()->VideoArea(); }
    // Waits for `count` more pictures in the video area; the last one.
    QImage NextPictures(int count)
    {
        const int target = Area()->ShownCount() + count;
        EXPECT_TRUE(WaitUntil([&] { return Area()->ShownCount() >= target; })) << Area()->ShownCount();
        return Area()->Picture();
    }

    MediaFleet fleet;
    std::unique_ptr<CLS_ParamConfig> page;
};

} // namespace

TEST_F(ParamPageE2E, LiveVideoReachesTheVideoAreaAndFollowsTheBrightness)
{
    LabDevice& device = fleet.Add("IPC-208");
    List(device);
    MakePage();
    ASSERT_TRUE(LogIn(0));
    EXPECT_EQ(Device(0)->data(0, Qt::ForegroundRole).value<QColor>(), QColor(21, 105, 45));
    Connect(0);
    EXPECT_EQ(State(Device(0)->child(0)), 100);
    const QImage first = NextPictures(3);
    ASSERT_FALSE(first.isNull());
    EXPECT_GE(first.width(), 320);
    // A real picture, not a blank: the pixels differ.
    int distinct = 0;
    for (int x = 0; x < first.width(); x += first.width() / 16)
        distinct += first.pixel(x, first.height() / 2) != first.pixel(0, first.height() / 2);
    EXPECT_GT(distinct, 2);
    // The painted area shows the picture, not just black.
    const QImage painted = Area()->grab().toImage();
    EXPECT_GT(MeanLuma(painted), 5.0);

    auto* brightness = FindControl<QSlider>(page->CameraSubPage(), CLS_ProDevParamConfig::kSliderBrightness);
    brightness->setValue(0);
    const double dark = MeanLuma(NextPictures(8));
    brightness->setValue(100);
    const double bright = MeanLuma(NextPictures(8));
    EXPECT_GT(bright, dark + 20) << dark << " " << bright;
}

TEST_F(ParamPageE2E, LeavingThePageEndsTheVideoAndBlanksTheArea)
{
    LabDevice& device = fleet.Add("IPC-208");
    List(device);
    MakePage();
    ASSERT_TRUE(LogIn(0));
    Connect(0);
    ASSERT_FALSE(NextPictures(2).isNull());
    page->hide(); // logs the device off, which ends its streams in the library too
    EXPECT_EQ(page->CameraSubPage()->ConnectionId(), -1);
    EXPECT_TRUE(Area()->Picture().isNull());
    EXPECT_LT(MeanLuma(Area()->grab().toImage()), 1.0) << "no frozen picture of the device left behind";
}

TEST_F(ParamPageE2E, WrongPasswordShowsTheFailedColour)
{
    LabDevice& device = fleet.Add("IPC-208");
    device.session->SetPassword("other-secret");
    List(device);
    MakePage();
    page->Tree()->setCurrentItem(Device(0));
    page->Login();
    ASSERT_TRUE(WaitUntil([&] { return State(Device(0)) == 4; })) << State(Device(0));
    EXPECT_EQ(Device(0)->data(0, Qt::ForegroundRole).value<QColor>(), QColor(198, 40, 40));
}

// A refused password says so in words and offers to enter the device's own
// credentials; with them the device logs in, while another device still
// logs in with the main window's password.
TEST_F(ParamPageE2E, AWrongPasswordSaysSoAndTheDevicesOwnPasswordLogsItIn)
{
    LabDevice& own = fleet.Add("IPC-208");
    own.session->SetPassword("other-secret");
    LabDevice& usual = fleet.Add("IPC-208");
    List(own);
    List(usual);
    MakePage();
    QString reason;
    Prompt::QueueDialogAnswer([&reason](QDialog& dialog) {
        reason = FindControl<QLabel>(&dialog, CredentialsDialog::kLblReason)->text();
        FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditPassword)->setText(QStringLiteral("other-secret"));
        FindControl<QCheckBox>(&dialog, CredentialsDialog::kChkRemember)->setChecked(false);
        dialog.accept();
    });
    ASSERT_TRUE(LogIn(0)) << State(Device(0)); // refused, asked, then in with its own
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Wrong user name or password"))) << reason.toStdString();
    ASSERT_FALSE(Prompt::History().empty());
    EXPECT_EQ(Prompt::History().back().kind, QStringLiteral("dialog"));
    EXPECT_EQ(Prompt::History().back().text, QStringLiteral("Device credentials"));
    EXPECT_EQ(CredentialStore::Instance().For(QString::fromStdString(own.ip)).password.Utf8(), "other-secret");
    EXPECT_NE(CredentialStore::Instance().Default().password.Utf8(), "other-secret");

    page->Tree()->setCurrentItem(Device(0));
    page->Logout();
    Prompt::ClearHistory();
    EXPECT_TRUE(LogIn(1)) << State(Device(1));
    EXPECT_TRUE(Prompt::History().empty()); // nothing asked for the device with the usual password
}

// A password longer than the wire carries is refused with a message before
// anything is sent: the device stays "not logged in".
TEST_F(ParamPageE2E, ATooLongPasswordIsRefusedAndNothingIsSent)
{
    LabDevice& device = fleet.Add("IPC-208");
    List(device);
    MakePage();
    CredentialStore::Instance().SetOwn(QString::fromStdString(device.ip),
                                       {QStringLiteral("Admin"), SecretText::FromUtf8(std::string(64, 'p'))});
    page->Tree()->setCurrentItem(Device(0));
    page->Login();
    ASSERT_FALSE(Prompt::History().empty());
    EXPECT_EQ(Prompt::History().back().kind, QStringLiteral("message"));
    EXPECT_TRUE(
        Prompt::History().back().text.startsWith(QStringLiteral("The password is longer than a device accepts")));
    // The library was not asked: for this address and port it would have
    // answered with a logon ID at once, and reported the login's states.
    EXPECT_EQ(CLS_ParamConfig::RecordOf(Device(0))->work.logonId, -1);
    EXPECT_FALSE(WaitUntil([&] { return State(Device(0)) != CLS_ParamConfig::kStateNotLoggedIn; }, 1000));
}

TEST_F(ParamPageE2E, ADeviceThatGoesAwayDropsTheConnection)
{
    LabDevice& device = fleet.Add("IPC-208");
    List(device, 2);
    MakePage();
    ASSERT_TRUE(LogIn(0));
    Connect(0, 0);
    NextPictures(1);
    fleet.Server().SetFault(*device.session, SessionServer::Fault::Offline);
    fleet.Server().DropConnections(*device.session);
    ASSERT_TRUE(WaitUntil([&] { return State(Device(0)) == 6; })) << State(Device(0));
    EXPECT_EQ(State(Device(0)->child(0)), 107);
    EXPECT_EQ(Device(0)->child(0)->text(0), "Channel0");
}

TEST_F(ParamPageE2E, EncryptedVideoShowsAfterTheRightKeyOnly)
{
    MediaDeviceConfig config;
    config.videoKey = "k3y-123";
    LabDevice& device = fleet.Add("IPC-208", config);
    List(device);
    MakePage();
    ASSERT_TRUE(LogIn(0));
    QStringList keys{QStringLiteral("k3y-124"), QStringLiteral("k3y-123")};
    QStringList askedFor;
    page->CameraSubPage()->SetDecryptRunner([&](CLS_Decrypt& dialog) {
        askedFor << FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditServerIp)->text();
        if (keys.isEmpty())
            return false;
        FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditKey)->setText(keys.takeFirst());
        dialog.Confirm();
        return dialog.result() == QDialog::Accepted;
    });
    // The first key is wrong: the device says so and nothing is shown; the
    // second question gets the right key and the picture comes.
    Connect(0);
    ASSERT_TRUE(WaitUntil([&] { return askedFor.size() >= 2; })) << askedFor.size();
    EXPECT_EQ(askedFor.first(), QString::fromStdString(device.ip));
    const QImage shown = NextPictures(3);
    EXPECT_FALSE(shown.isNull());
    EXPECT_GT(MeanLuma(shown), 5.0);
}

TEST_F(ParamPageE2E, WrongKeyAloneShowsNothing)
{
    MediaDeviceConfig config;
    config.videoKey = "k3y-123";
    LabDevice& device = fleet.Add("IPC-208", config);
    List(device);
    MakePage();
    ASSERT_TRUE(LogIn(0));
    int asked = 0;
    page->CameraSubPage()->SetDecryptRunner([&](CLS_Decrypt& dialog) {
        if (asked++ > 0)
            return false;
        FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditKey)->setText(QStringLiteral("wrong"));
        dialog.Confirm();
        return true;
    });
    Connect(0);
    ASSERT_TRUE(WaitUntil([&] { return asked >= 2; }));
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(Area()->ShownCount(), 0);
    EXPECT_TRUE(Area()->Picture().isNull());
}
