// ONVIF cameras on the parameter configuration page, over a stand-in of the
// ONVIF protocol behind the device door: the tree, login and its failure in
// words, the profiles as channels, controls built from the device's own
// ranges and choices, saves that wait for the device and show its reason,
// the live picture following the brightness, and a device that answers both
// protocols shown once.
#include "OnvifProtocolDouble.h"
#include "ParamPageFixture.h"

#include "devices/CredentialStore.h"
#include "net/TextCopy.h"
#include "params/CVideoArea.h"
#include "params/OnvifSettingsPage.h"
#include "params/SettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

constexpr int kWebPort = 8080;
constexpr const char* kCameraMac = "00:1A:2B:3C:4D:5E";

using Double = OnvifProtocolDouble;

} // namespace

class OnvifParamPageTest : public ParamPageTest {
protected:
    void SetUp() override
    {
        ParamPageTest::SetUp();
        // The default credential is saved here because one test replaces it, and TearDown puts it
        // back.
        m_default = CredentialStore::Instance().Default();
        auto protocol = std::make_unique<Double>();
        // A raw pointer is kept for the tests; ownership passes to the device door below, and the
        // pointer stays valid until TearDown removes the protocol.
        onvif = protocol.get();
        onvif->settings[SettingsSection::Imaging] = {Double::Number("brightness", 50, 0, 100),
                                                     Double::Number("contrast", 40, 0, 100),
                                                     Double::Choice("ir_cut", "AUTO", {"ON", "OFF", "AUTO"})};
        onvif->settings[SettingsSection::Encoder] = {
            Double::Choice("codec", "H264", {"H264", "H265"}),
            Double::Choice("resolution", "1920x1080", {"1920x1080", "1280x720"}),
            Double::Number("frame_rate", 25, 1, 30), Double::Number("bit_rate", 4096, 64, 8192),
            Double::Number("gop", 50, 1, 100)};
        onvif->settings[SettingsSection::Osd] = {Double::Text("text", "Gate"), Double::Text("show_time", "true")};
        onvif->settings[SettingsSection::Time] = {Double::Text("datetime", "2026-12-16T23:00:00Z"),
                                                  Double::Text("timezone", "UTC0"), Double::Text("ntp", ""),
                                                  Double::Text("ntp_from_dhcp", "false")};
        DeviceAccess::Instance().SetOnvifProtocol(std::move(protocol));
    }
    void TearDown() override
    {
        // The base TearDown destroys the page first, so no page is left using the protocol once it
        // is removed on the next line.
        ParamPageTest::TearDown();
        DeviceAccess::Instance().SetOnvifProtocol(nullptr);
        CredentialStore::Instance().SetDefault(m_default);
    }

    static void AddCamera(const char* ip, const char* mac = kCameraMac)
    {
        // A channel count of zero means the tree cannot take its channels from discovery; the two
        // profiles seen after login come from the protocol's ChannelCount.
        AddAnswer(ip, mac, CLS_ParamConfig::kOnvifDeviceType, 0);
    }
    static void AddAnswer(const char* ip, const char* mac, int type, int channels)
    {
        DeviceSearchInfo info{};
        CopyTextCut(info.ip, ip, std::strlen(ip));
        CopyTextCut(info.mac, mac, std::strlen(mac));
        info.deviceType = type;
        info.channelCount = channels;
        // The service port differs from the web port, so the login test can tell which one the
        // ONVIF logon uses.
        info.servicePort = 3000;
        info.httpPort = kWebPort;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    // Logs the only device in; the door hands out the double's session.
    void LogInCamera(int state = DeviceEvents::kLoggedIn, int reason = 0)
    {
        Select(Device(0));
        page->Login();
        // The session is computed after Login, from the count of logons the double has recorded,
        // so it matches the ID its Logon handed out for this login and the notice is taken as
        // belonging to it.
        const int session = DeviceAccess::kOnvifSessionBase + static_cast<int>(onvif->logons.size());
        // The notice comes from a thread of its own, as the library sends it; join returns before
        // Pump, so the by-reference capture never outlives this call.
        std::thread([&] { page->OnDeviceNotice({session, DeviceEvents::kNoticeLogonState, state, reason}); }).join();
        Pump();
    }
    OnvifSettingsPage* CameraPage() const { return page->OnvifCameraSubPage(); }
    template <class T> T* Control(OnvifSettingsPage* subPage, const char* key) const
    {
        return subPage->findChild<T*>(key);
    }
    QPushButton* PageButton(int id) const { return FindControl<QPushButton>(page.get(), id); }
    static QPushButton* SaveButton(OnvifSettingsPage* subPage)
    {
        return FindControl<QPushButton>(subPage, OnvifSettingsPage::kButtonSave);
    }
    static int MeanGrey(const QImage& picture)
    {
        // After conversion each pixel is one byte, so the mean falls between 0 and 255.
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        long long sum = 0;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                sum += grey.constScanLine(y)[x];
        // The 1LL factor keeps the width-times-height product in 64 bits, and max(1) keeps an
        // empty picture from dividing by zero.
        return static_cast<int>(sum / std::max(1LL, 1LL * grey.width() * grey.height()));
    }
    // Lets the video area take the picture the double presented.
    static void PumpPictures()
    {
        // Several rounds are run so that events posted while an earlier round ran are also
        // delivered.
        for (int i = 0; i < 5; ++i)
            Pump();
    }

    Double* onvif = nullptr;

private:
    DeviceCredential m_default;
};

TEST_F(OnvifParamPageTest, LoginUsesTheWebPortAndTheProfilesBecomeNamedChannels)
{
    CredentialStore::Instance().SetDefault({"operator", SecretText(QStringLiteral("camera-secret"))});
    AddCamera("127.0.0.31");
    MakePage();
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Device(0)->text(0), "127.0.0.31 (ONVIF)");
    LogInCamera();

    ASSERT_EQ(onvif->logons.size(), 1u);
    const DeviceTarget& target = onvif->logons.front();
    EXPECT_EQ(target.protocol, ProtocolKind::Onvif);
    EXPECT_EQ(target.address, "127.0.0.31");
    EXPECT_EQ(target.port, kWebPort);
    EXPECT_EQ(target.userName, "operator");
    EXPECT_EQ(target.password, SecretText(QStringLiteral("camera-secret")));
    EXPECT_EQ(State(Device(0)), DeviceEvents::kLoggedIn);
    // The names come from the double's ReadChannelName, which numbers channels from one.
    EXPECT_EQ(Labels(Device(0)), (QStringList{"Profile 1", "Profile 2"}));
    // No disks and no template records of ours on an ONVIF camera.
    EXPECT_TRUE(PageButton(CLS_ParamConfig::kButtonFormatDisk)->isHidden());
    EXPECT_FALSE(PageButton(CLS_ParamConfig::kButtonSaveTemplate)->isEnabled());
    EXPECT_EQ(page->CurrentSubPage(), CameraPage());

    // A second login does not add the profiles twice; logging out gives our
    // sub-pages back.
    page->Logout();
    // The cast gives both sides one pointer type for the comparison.
    EXPECT_EQ(page->CurrentSubPage(), static_cast<CLS_BasePage*>(page->CameraSubPage()));
    EXPECT_FALSE(PageButton(CLS_ParamConfig::kButtonFormatDisk)->isHidden());
    LogInCamera();
    // Logging in again after logout still leaves exactly the two profile children.
    EXPECT_EQ(Device(0)->childCount(), 2);
}

TEST_F(OnvifParamPageTest, FailedLoginSaysWhyInWords)
{
    // Reasons 5 to 7 each have their own wording; reason 0 falls back to the generic text.
    const struct {
        int reason;
        const char* words;
    } cases[] = {
        {5, "Wrong user name or password"},
        {6, "The device has no free session"},
        {7, "The device refuses logins for now"},
        {0, "Login Failed"},
    };
    AddCamera("127.0.0.31");
    MakePage();
    for (const auto& c : cases) {
        // Wrong credentials offer the camera's own: the dialog is cancelled.
        Prompt::QueueDialogAnswer([](QDialog& dialog) { dialog.reject(); });
        LogInCamera(DeviceEvents::kLoginFailed, c.reason);
        EXPECT_EQ(State(Device(0)), DeviceEvents::kLoginFailed);
        ASSERT_FALSE(pane.entries.isEmpty());
        EXPECT_TRUE(pane.entries.last().contains(c.words)) << pane.entries.last().toStdString();
        // A failed login adds no profile channels under the device.
        EXPECT_EQ(Device(0)->childCount(), 0);
    }
}

TEST_F(OnvifParamPageTest, CameraControlsTakeTheDeviceRangesAndHideWhatItLacks)
{
    // Brightness is replaced with a range of -10 to 10 and a value of 7, so the slider is shown to
    // take the device's range rather than 0 to 100.
    onvif->settings[SettingsSection::Imaging][0] = Double::Number("brightness", 7, -10, 10);
    AddCamera("127.0.0.31");
    MakePage();
    LogInCamera();

    auto* brightness = Control<QSlider>(CameraPage(), "brightness");
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->minimum(), -10);
    EXPECT_EQ(brightness->maximum(), 10);
    EXPECT_EQ(brightness->value(), 7);
    // The imaging section has no saturation or sharpness, so neither control exists.
    EXPECT_EQ(Control<QSlider>(CameraPage(), "saturation"), nullptr);
    EXPECT_EQ(Control<QSlider>(CameraPage(), "sharpness"), nullptr);
    // The IR cut filter is the day/night control, in words.
    auto* dayNight = Control<QComboBox>(CameraPage(), "ir_cut");
    ASSERT_NE(dayNight, nullptr);
    // The device's value "AUTO" is shown in words; the items follow the device's order ON, OFF,
    // AUTO.
    EXPECT_EQ(dayNight->currentText(), "Automatic");
    EXPECT_EQ(dayNight->itemText(0), "Day (filter on)");
    EXPECT_EQ(dayNight->itemText(1), "Night (filter off)");
    // Every control is named by its caption.
    for (QWidget* control : {static_cast<QWidget*>(brightness), static_cast<QWidget*>(dayNight)}) {
        bool named = false;
        for (const QLabel* caption : CameraPage()->findChildren<QLabel*>())
            named = named || caption->buddy() == control;
        EXPECT_TRUE(named) << control->objectName().toStdString();
    }

    // A choice goes to the device at once, as it is spelled there.
    dayNight->setCurrentIndex(1);
    emit dayNight->activated(1);
    Pump();
    ASSERT_FALSE(onvif->applied.empty());
    EXPECT_EQ(onvif->applied.back().section, SettingsSection::Imaging);
    ASSERT_EQ(onvif->applied.back().changes.size(), 1u);
    EXPECT_EQ(onvif->applied.back().changes[0].key, "ir_cut");
    // Index 1 maps back to the device's own spelling "OFF".
    EXPECT_EQ(onvif->applied.back().changes[0].value, "OFF");
}

TEST_F(OnvifParamPageTest, LivePictureOfAProfileFollowsTheBrightness)
{
    AddCamera("127.0.0.31");
    MakePage();
    LogInCamera();
    Select(Channel(0, 1));
    page->ConnectVideo();
    PumpPictures();

    ASSERT_EQ(onvif->videosOpened.size(), 1u);
    // Channel(0, 1) is the second profile, so the video is opened on channel 1.
    EXPECT_EQ(onvif->videosOpened[0].second, 1);
    EXPECT_EQ(State(Channel(0, 1)), DeviceEvents::kVideoOpen);
    CVideoArea* area = CameraPage()->VideoArea();
    // OpenVideo presents a picture at once at the starting brightness of 50, which gives a level
    // of 127.
    ASSERT_FALSE(area->Picture().isNull());
    const int before = MeanGrey(area->Picture());

    auto* brightness = Control<QSlider>(CameraPage(), "brightness");
    ASSERT_NE(brightness, nullptr);
    brightness->setValue(90); // as a key press does: no drag, sent at once
    PumpPictures();
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Imaging, "brightness"), "90");
    // Brightness 90 gives a level of 229 against 127 before, a rise of about 100, which clears the
    // margin of 60.
    EXPECT_GT(MeanGrey(area->Picture()), before + 60);

    page->DisconnectVideo();
    // Disconnecting closes the one open video exactly once.
    EXPECT_EQ(onvif->videosClosed, 1);
    EXPECT_FALSE(CameraPage()->IsPlaying());
}

TEST_F(OnvifParamPageTest, EncoderAndOsdSaveWaitForTheDeviceAndShowItsReason)
{
    AddCamera("127.0.0.31");
    MakePage();
    LogInCamera();
    Select(Channel(0, 1));
    page->ConnectVideo();
    page->ShowChannelSubPage();
    OnvifSettingsPage* channel = page->OnvifChannelSubPage();
    ASSERT_EQ(page->CurrentSubPage(), channel);

    auto* bitRate = Control<QSpinBox>(channel, "bit_rate");
    auto* codec = Control<QComboBox>(channel, "codec");
    auto* text = Control<QLineEdit>(channel, "text");
    ASSERT_TRUE(bitRate && codec && text);
    EXPECT_EQ(bitRate->maximum(), 8192);
    // The encoder section has no quality setting, so no spin box is built for it.
    EXPECT_EQ(Control<QSpinBox>(channel, "quality"), nullptr);
    // The show_time text "true" is shown as a check box.
    EXPECT_NE(Control<QCheckBox>(channel, "show_time"), nullptr);
    bitRate->setValue(2048);
    // The combo box holds the device's spelling as item data, so findData locates H265.
    codec->setCurrentIndex(codec->findData("H265"));
    text->setText("North gate");
    SaveButton(channel)->click();
    Pump();

    // Only what changed is sent, to the profile of the selected channel.
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Encoder, "bit_rate"), "2048");
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Encoder, "codec"), "H265");
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Osd, "text"), "North gate");
    // Every recorded apply, including ones made for other sections, targets channel 1, and none
    // carries the unchanged frame_rate.
    for (const Double::Applied& applied : onvif->applied) {
        EXPECT_EQ(applied.channel, 1);
        for (const SettingChange& change : applied.changes)
            EXPECT_NE(change.key, "frame_rate");
    }
    EXPECT_EQ(Control<QSpinBox>(channel, "bit_rate")->value(), 2048); // read back

    // A refusal shows the device's own words and the controls show what the
    // device kept.
    onvif->refusedKey = "gop";
    onvif->refusalWords = "GOV length not supported with H.265";
    Control<QSpinBox>(channel, "gop")->setValue(80);
    // The history is cleared so the warning read below can only come from this save.
    Prompt::ClearHistory();
    SaveButton(channel)->click();
    Pump();
    EXPECT_TRUE(Prompt::LastText().contains("GOV length not supported with H.265"));
    ASSERT_FALSE(Prompt::History().empty());
    EXPECT_EQ(Prompt::History().back().icon, QMessageBox::Warning);
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Encoder, "gop"), "50");
    EXPECT_EQ(Control<QSpinBox>(channel, "gop")->value(), 50);
}

TEST_F(OnvifParamPageTest, CommonSubPageSetsNtpTimeZoneAndTheClock)
{
    AddCamera("127.0.0.31");
    MakePage();
    LogInCamera();
    page->ShowCommonSubPage();
    OnvifSettingsPage* common = page->OnvifCommonSubPage();
    ASSERT_EQ(page->CurrentSubPage(), common);

    // The NTP field holds a comma-separated list, and the device stores it as typed.
    Control<QLineEdit>(common, "ntp")->setText("127.0.0.1,pool.invalid");
    Control<QLineEdit>(common, "timezone")->setText("CST-8");
    SaveButton(common)->click();
    Pump();
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Time, "ntp"), "127.0.0.1,pool.invalid");
    EXPECT_EQ(onvif->ValueOf(SettingsSection::Time, "timezone"), "CST-8");

    // Taking the clock from the PC sends a single time_from_pc change; the double accepts that key
    // even though it is not among the time settings.
    FindControl<QPushButton>(common, OnvifSettingsPage::kButtonClockFromPc)->click();
    Pump();
    ASSERT_FALSE(onvif->applied.empty());
    ASSERT_EQ(onvif->applied.back().changes.size(), 1u);
    EXPECT_EQ(onvif->applied.back().changes[0].key, "time_from_pc");
}

TEST_F(OnvifParamPageTest, ADeviceAnsweringBothProtocolsShowsOnceDrivenByOurs)
{
    // The proprietary answer at this address has type 0 and one channel; the ONVIF answer for the
    // same IP gives the same MAC in lowercase with dashes.
    AddAnswer("127.0.0.11", kCameraMac, 0, 1);
    AddCamera("127.0.0.11", "00-1a-2b-3c-4d-5e");
    AddCamera("127.0.0.32", "00:1A:2B:3C:4D:99");
    MakePage();
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(Device(0)->text(0), "127.0.0.11");
    // The merged entry is driven by the proprietary record, not the ONVIF one.
    EXPECT_FALSE(CLS_ParamConfig::IsOnvif(CLS_ParamConfig::RecordOf(Device(0))));
    EXPECT_TRUE(Device(0)->toolTip(0).contains("Also answers ONVIF"));
    EXPECT_EQ(Device(1)->text(0), "127.0.0.32 (ONVIF)");
    EXPECT_FALSE(Device(1)->toolTip(0).contains("Also answers ONVIF"));
    // The registry keeps both records.
    int count = 0;
    DiscoveryEngine::Instance().GetDeviceCount(&count);
    // The tree shows two devices, but the registry still holds all three answers.
    EXPECT_EQ(count, 3);
}
