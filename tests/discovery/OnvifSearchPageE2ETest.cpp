// ONVIF cameras on the search page, end to end: reboot and address change
// log in through the device door and the ONVIF protocol to the simulator's
// cameras on loopback, then find the camera again where it answers.
#include "DevsimRunner.h"
#include "SearchPageFixture.h"
#include "common/CredentialsDialog.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifProtocol.h"

#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Port that every simulated camera is given and every listed answer carries, so the page reaches
// the simulator at the port the camera listens on.
constexpr int kHttpPort = 8080;
// ONVIF password of both simulated cameras, kept apart from the device password 1234 that the
// stored default holds; Camera puts it into the JSON unescaped, so it must never hold a quote or a
// backslash.
constexpr const char* kPassword = "Net&Cam<9>";

// Addresses of this test process's own, clear of every other suite's:
// 127.B.C.host from the pid, B in 235..239.
QString Ip(int host)
{
    const int pid = static_cast<int>(getpid());
    return QStringLiteral("127.%1.%2.%3").arg(235 + pid % 5).arg(pid / 5 % 256).arg(host);
}

std::string Camera(const QString& ip, int index)
{
    // One simulated camera as a JSON object; index is zero-padded to two digits, so index 1 ends
    // the MAC in 01 and cameras 1 and 2 get different MACs.
    return QStringLiteral(R"({"mac":"02:63:00:00:00:%1","ip":"%2","mask":"255.0.0.0","gateway":"127.0.0.1",)"
                          R"("onvif_only":true,"http_port":%3,"password":"1234","onvif_password":"%4",)"
                          R"("onvif_auth":"digest","onvif_reboot_ms":300})")
        .arg(index, 2, 10, QLatin1Char('0'))
        .arg(ip)
        .arg(kHttpPort)
        .arg(QString::fromLatin1(kPassword))
        .toStdString();
}

} // namespace

class OnvifSearchPageE2ETest : public SearchPageFixture {
protected:
    static void SetUpTestSuite()
    {
        // The simulator runs once for the whole suite from a temporary folder; its start result is
        // kept rather than asserted here, so each test's SetUp fails with the simulator's error
        // text.
        s_folder = new QTemporaryDir;
        s_sim = new DevsimRunner;
        s_started = s_sim->Start(s_folder->path().toStdString(),
                                 R"({"devices":[)" + Camera(Ip(1), 1) + "," + Camera(Ip(2), 2) + "]}");
        // The ONVIF protocol is given its timeouts and started before being moved into the
        // DeviceAccess singleton, which then holds it for every test in the suite.
        auto protocol = std::make_unique<OnvifProtocol>();
        protocol->SetTimeouts(1000, 3000);
        protocol->Start({}, {});
        DeviceAccess::Instance().SetOnvifProtocol(std::move(protocol));
    }
    static void TearDownTestSuite()
    {
        // The protocol is taken out of DeviceAccess before the simulator and its folder are
        // deleted, the reverse of the setup order.
        DeviceAccess::Instance().SetOnvifProtocol(nullptr);
        delete s_sim;
        delete s_folder;
    }
    void SetUp() override
    {
        SearchPageFixture::SetUp();
        // A failed simulator start ends each test here, after the base SetUp has run, so TearDown
        // still restores the fixture.
        ASSERT_TRUE(s_started) << s_sim->Error();
        // The default credential is saved because ListCamera overwrites it; TearDown puts it back
        // and forgets the credentials the test stored, so no login carries into the next test.
        m_default = CredentialStore::Instance().Default();
    }
    void TearDown() override
    {
        CredentialStore::Instance().SetDefault(m_default);
        CredentialStore::Instance().ForgetAllOwn();
        SearchPageFixture::TearDown();
    }
    // The camera listed alone, checked, with the ONVIF devices shown.
    void ListCamera(const QString& ip, const QString& password)
    {
        // The stored default holds the device password, not the ONVIF one: the dialog is prefilled
        // with its user name, and the password typed there is the one the camera checks.
        CredentialStore::Instance().SetDefault({QStringLiteral("admin"), SecretText(QStringLiteral("1234"))});
        const QByteArray address = ip.toLatin1();
        DiscoveryTest::Answer answer;
        answer.ip = address.constData();
        answer.mac = "";
        answer.type = DeviceEvents::kOnvifDeviceType;
        DeviceSearchInfo info = DiscoveryTest::MakeInfo(answer);
        info.httpPort = kHttpPort;
        Add(info);
        MakePage();
        // MakePage installs a no-op pause; end to end the page must really wait, so milliseconds
        // are turned into microseconds for usleep, 300 ms becoming 300000.
        page->SetPause([](int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); });
        page->SetOnvifComebackMs(20000);
        // ONVIF devices show only with this box ticked, and the list is built on the refresh
        // timer, so the box is ticked before the explicit refresh.
        Box(CLS_LanProbe::kBoxOnvif)->setChecked(true);
        page->OnRefreshTimer();
        // A fatal assertion in this helper returns only from ListCamera; the calling test then
        // goes on and fails on its own checks.
        ASSERT_EQ(Rows(), 1);
        Check(0);
        // History is cleared so that Prompt::LastText and History().back() in the tests see only
        // what the operation showed.
        Prompt::ClearHistory();
        // Queued answers are used in order: the confirmation first, then the credentials dialog.
        Prompt::QueueAnswer(true); // the confirmation
        // The camera's credentials are asked for, prefilled with the stored
        // user name; the installer types the password.
        Prompt::QueueDialogAnswer([password](QDialog& dialog) {
            EXPECT_EQ(FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditUserName)->text(), "admin");
            FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditPassword)->setText(password);
            dialog.accept();
        });
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline DevsimRunner* s_sim = nullptr;
    static inline bool s_started = false;

private:
    DeviceCredential m_default;
};

TEST_F(OnvifSearchPageE2ETest, RebootLogsInAndFindsTheCameraAgain)
{
    ListCamera(Ip(1), QString::fromLatin1(kPassword));
    // The result message must name the camera's address again after the reboot and carry the
    // information icon.
    page->RebootDevice();
    EXPECT_TRUE(Prompt::LastText().contains(QStringLiteral("answers again at ") + Ip(1)))
        << Prompt::LastText().toStdString();
    EXPECT_EQ(Prompt::History().back().icon, QMessageBox::Information);
}

TEST_F(OnvifSearchPageE2ETest, AWrongPasswordChangesNothingAndSaysWhy)
{
    // Any password other than kPassword must fail the login, reported with a warning icon.
    ListCamera(Ip(1), QStringLiteral("wrong"));
    page->RebootDevice();
    EXPECT_TRUE(Prompt::LastText().contains(QStringLiteral("Wrong user name or password")))
        << Prompt::LastText().toStdString();
    EXPECT_EQ(Prompt::History().back().icon, QMessageBox::Warning);
}

TEST_F(OnvifSearchPageE2ETest, AddressChangeMovesTheCameraAndFindsItAtItsNewAddress)
{
    // Camera 2 is used, so the move to Ip(20) leaves camera 1, which the reboot tests share
    // through the one suite-wide simulator, at its address.
    ListCamera(Ip(2), QString::fromLatin1(kPassword));
    Edit(CLS_LanProbe::kEditBeginIp)->setText(Ip(20));
    Edit(CLS_LanProbe::kEditMask)->setText(QStringLiteral("255.0.0.0"));
    Edit(CLS_LanProbe::kEditGateway)->setText(QStringLiteral("127.0.0.1"));
    Edit(CLS_LanProbe::kEditDns)->setText(QStringLiteral("127.0.0.1"));
    page->BatchModifyIp();
    EXPECT_TRUE(Prompt::LastText().contains(QStringLiteral("answers again at ") + Ip(20)))
        << Prompt::LastText().toStdString();
}
