// ONVIF cameras on the parameter configuration page, end to end: the page
// logs in through the device door and the ONVIF protocol over the real
// client library to the simulator's cameras on loopback, shows decoded
// pictures, and writes settings the cameras keep.
#include "DevsimRunner.h"
#include "PictureLuma.h"
#include "common/CommonUiFun.h"
#include "devices/CredentialStore.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifProtocol.h"
#include "discovery/DiscoveryEngine.h"
#include "net/TextCopy.h"
#include "params/CLS_ParamConfig.h"
#include "params/CVideoArea.h"
#include "params/OnvifSettingsPage.h"
#include "params/SettingsPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>

namespace {

constexpr int kHttpPort = 8080;
// Contains &, < and >, characters that XML treats as special.
constexpr const char* kPassword = "Pa55&<cam>";
const char* const kAuths[] = {"none", "wsse", "digest", "both"};
// The default wait for PumpUntil, in milliseconds.
constexpr int kWaitMs = 20000;

// Addresses of this test process's own, clear of every other suite's:
// 127.B.C.host from the pid, B in 240..244.
QString Ip(int host)
{
    // For pid 1234: 240 + 1234 % 5 = 244 and 1234 / 5 % 256 = 246, giving 127.244.246.host.
    const int pid = static_cast<int>(getpid());
    return QStringLiteral("127.%1.%2.%3").arg(240 + pid % 5).arg(pid / 5 % 256).arg(host);
}

QString Mac(int index)
{
    // The index becomes two hex digits and the whole MAC is upper-cased: 3 → 02:62:00:00:00:03.
    return QStringLiteral("02:62:00:00:00:%1").arg(index, 2, 16, QLatin1Char('0')).toUpper();
}

std::string Fleet()
{
    std::string devices;
    for (int auth = 0; auth < 4; ++auth) {
        // One ONVIF-only camera per auth mode, at hosts 1..4. All share the HTTP port and the
        // ONVIF password, and each has two channels.
        devices += (QStringLiteral(R"({"mac":"%1","ip":"%2","mask":"255.0.0.0","gateway":"127.0.0.1",)"
                                   R"("onvif_only":true,"http_port":%3,"password":"1234","onvif_password":"%4",)"
                                   R"("onvif_auth":"%5","onvif_channels":2})")
                        .arg(Mac(auth), Ip(1 + auth))
                        .arg(kHttpPort)
                        .arg(QString::fromLatin1(kPassword), QString::fromLatin1(kAuths[auth])))
                       .toStdString();
        // Commas go only between entries.
        devices += auth < 3 ? "," : "";
    }
    return R"({"devices":[)" + devices + "]}";
}

// The page the protocol's notices go to; notices arrive on its threads.
std::atomic<CLS_ParamConfig*> g_page{nullptr};

void Deliver(const DeviceEvents::Notice& notice)
{
    // Notices that arrive with no page set are dropped.
    if (CLS_ParamConfig* page = g_page.load())
        page->OnDeviceNotice(notice);
}

// Lets the GUI thread run until the condition holds; false when it did not
// within the wait.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(milliseconds))
            return false;
        // Posted events are sent explicitly, then events are processed in 20 ms slices.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

class OnvifPageE2ETest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_sim = new DevsimRunner;
        // One simulator and one protocol serve the whole suite. A failed start is recorded in
        // s_started and reported by each test's SetUp.
        s_started = s_sim->Start(s_folder->path().toStdString(), Fleet());
        auto protocol = std::make_unique<OnvifProtocol>();
        protocol->SetTimeouts(1000, 3000);
        // Deliver is the protocol's notice callback; the protocol then goes to DeviceAccess.
        protocol->Start({}, {&Deliver, {}});
        ApplyLanguageChoice(kLanguageEnglish);
        DeviceAccess::Instance().SetOnvifProtocol(std::move(protocol));
    }
    static void TearDownTestSuite()
    {
        // The protocol is removed before the simulator is deleted.
        DeviceAccess::Instance().SetOnvifProtocol(nullptr);
        delete s_sim;
        delete s_folder;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_sim->Error();
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
        // Discovery is seeded with one answer per camera, in auth order; Device(auth) relies on
        // the tree listing them in that order.
        DiscoveryEngine::Instance().ResetForTest();
        for (int auth = 0; auth < 4; ++auth) {
            DeviceSearchInfo info{};
            const QByteArray ip = Ip(1 + auth).toLatin1();
            const QByteArray mac = Mac(auth).toLatin1();
            CopyTextCut(info.ip, ip.constData(), static_cast<std::size_t>(ip.size()));
            CopyTextCut(info.mac, mac.constData(), static_cast<std::size_t>(mac.size()));
            info.deviceType = CLS_ParamConfig::kOnvifDeviceType;
            info.httpPort = kHttpPort;
            DiscoveryEngine::Instance().AddAnswer(info);
        }
        page = std::make_unique<CLS_ParamConfig>();
        page->resize(1100, 700);
        page->show();
        // Called directly so the tree is filled now, and only then is the page published to
        // Deliver.
        page->OnRefreshTimer();
        g_page.store(page.get());
    }
    void TearDown() override
    {
        // Cleared before the page is destroyed, so a late notice from a protocol thread cannot
        // reach a deleted page.
        g_page.store(nullptr);
        page.reset();
        DiscoveryEngine::Instance().ResetForTest();
        DeviceAccess::Instance().ResetForTest();
    }

    QTreeWidgetItem* Device(int auth) const { return page->Tree()->topLevelItem(auth); }
    static int State(const QTreeWidgetItem* item) { return CLS_ParamConfig::RecordOf(item)->work.logonState; }
    // Logs the camera of the auth mode in with the password; true when it
    // reached a final state.
    bool LogIn(int auth, const QString& password = QString::fromLatin1(kPassword))
    {
        // Sets the default credential, selects the camera and logs in. It then pumps until the
        // state is logged in or failed, returning false only on timeout.
        CredentialStore::Instance().SetDefault({QStringLiteral("admin"), SecretText(password)});
        page->Tree()->setCurrentItem(Device(auth));
        page->Login();
        return PumpUntil([&] {
            const int state = State(Device(auth));
            return state == DeviceEvents::kLoggedIn || state == DeviceEvents::kLoginFailed;
        });
    }
    QByteArray StateFile(int auth) const
    {
        // The simulator keeps each camera's state in state/<MAC without colons>.json.
        QFile file(s_folder->path() + QStringLiteral("/state/") + Mac(auth).remove(u':') + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<CLS_ParamConfig> page;
    static inline QTemporaryDir* s_folder = nullptr;
    static inline DevsimRunner* s_sim = nullptr;
    static inline bool s_started = false;
};

TEST_F(OnvifPageE2ETest, EveryLoginSchemeLogsInFromThePageAndListsTheProfiles)
{
    for (int auth = 0; auth < 4; ++auth) {
        SCOPED_TRACE(kAuths[auth]);
        ASSERT_TRUE(LogIn(auth));
        EXPECT_EQ(State(Device(auth)), DeviceEvents::kLoggedIn);
        // Logging out leaves the next camera's login on its own.
        EXPECT_EQ(Device(auth)->childCount(), 4); // two sources, a main and a sub profile each
        EXPECT_NE(page->OnvifCameraSubPage()->findChild<QSlider*>(QStringLiteral("brightness")), nullptr);
        page->Logout();
    }
}

TEST_F(OnvifPageE2ETest, AWrongPasswordShowsTheWords)
{
    // The camera's own credentials are offered: the dialog names the reason.
    QString reason;
    // Collects every label text of the dialog shown, then rejects it.
    Prompt::QueueDialogAnswer([&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            reason += label->text() + u'\n';
        dialog.reject();
    });
    ASSERT_TRUE(LogIn(2, QStringLiteral("not-the-password")));
    EXPECT_EQ(State(Device(2)), DeviceEvents::kLoginFailed);
    // The reason may arrive after the state changes, so events run up to 2 s longer.
    PumpUntil([&] { return !reason.isEmpty(); }, 2000);
    EXPECT_TRUE(reason.contains(QStringLiteral("Wrong user name or password"))) << reason.toStdString();
    // The typed password is never echoed back.
    EXPECT_FALSE(reason.contains(QStringLiteral("not-the-password")));
}

TEST_F(OnvifPageE2ETest, LivePictureFollowsTheBrightnessAndEncoderAndNtpAreKept)
{
    ASSERT_TRUE(LogIn(1));
    ASSERT_EQ(State(Device(1)), DeviceEvents::kLoggedIn);
    // The first profile of the wsse camera.
    page->Tree()->setCurrentItem(Device(1)->child(0));
    page->ConnectVideo();
    OnvifSettingsPage* camera = page->OnvifCameraSubPage();
    CVideoArea* area = camera->VideoArea();
    ASSERT_TRUE(PumpUntil([&] { return !area->Picture().isNull(); })) << "no decoded picture";

    // The simulator's stream takes the imaging values when it opens: the
    // picture is played again after each change.
    const auto lumaAfter = [&](int level) {
        // Returns -1 when there is no slider, which fails the comparison below.
        auto* brightness = camera->findChild<QSlider*>(QStringLiteral("brightness"));
        if (!brightness)
            return -1.0;
        brightness->setValue(level);
        // The stream is reopened, since the simulator applies imaging values only when it opens.
        // More than five new frames are then awaited, so the picture comes from the new stream.
        page->DisconnectVideo();
        page->ConnectVideo();
        const int shown = area->ShownCount();
        PumpUntil([&] { return area->ShownCount() > shown + 5; });
        return MeanLuma(area->Picture());
    };
    const double dark = lumaAfter(10);
    const double bright = lumaAfter(90);
    EXPECT_GT(bright, dark + 40) << "dark " << dark << ", bright " << bright;

    page->ShowChannelSubPage();
    OnvifSettingsPage* channel = page->OnvifChannelSubPage();
    const SettingsPanel* encoder = channel->Panel(SettingsSection::Encoder);
    // A value different from the current one, so the save can be seen: 1024 becomes 2048, anything
    // else becomes 1024.
    const QString wanted = encoder->ValueOf(QStringLiteral("bit_rate")) == u"1024" ? "2048" : "1024";
    if (auto* spin = channel->findChild<QSpinBox*>(QStringLiteral("bit_rate")))
        spin->setValue(wanted.toInt());
    else if (auto* edit = channel->findChild<QLineEdit*>(QStringLiteral("bit_rate")))
        edit->setText(wanted);
    FindControl<QPushButton>(channel, OnvifSettingsPage::kButtonSave)->click();
    // Reload reads the camera again, so the value checked is the one the camera kept.
    channel->Reload();
    EXPECT_EQ(encoder->ValueOf(QStringLiteral("bit_rate")), wanted);

    page->ShowCommonSubPage();
    OnvifSettingsPage* common = page->OnvifCommonSubPage();
    auto* ntp = common->findChild<QLineEdit*>(QStringLiteral("ntp"));
    ASSERT_NE(ntp, nullptr);
    ntp->setText(QStringLiteral("127.0.0.1"));
    FindControl<QPushButton>(common, OnvifSettingsPage::kButtonSave)->click();
    common->Reload();
    EXPECT_EQ(common->findChild<QLineEdit*>(QStringLiteral("ntp"))->text(), "127.0.0.1");
    // The state file shows that the simulator kept the NTP server.
    EXPECT_TRUE(StateFile(1).contains("127.0.0.1")) << StateFile(1).toStdString();
    // No prompt appeared anywhere in the test.
    EXPECT_TRUE(Prompt::History().empty()) << Prompt::LastText().toStdString();
}
