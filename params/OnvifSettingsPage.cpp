/*
 * Builds one sub-page according to its kind: one SettingsPanel per section and a save button, plus
 * a clock button on the common page and a live video area on the camera page. SetDeviceSession
 * stores the session, channel and address, reads every panel through Reload and may open video.
 * Save collects each panel's changes, sends them section by section through Apply and then reads
 * the device again. An m_session of -1 means no device, and device calls are skipped then; an
 * m_video of -1 means no open stream.
 */
#include "params/OnvifSettingsPage.h"

#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "devices/DeviceResultWords.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "devices/DeviceAccess.h"
#include "devices/DeviceLogonRecord.h"
#include "params/CVideoArea.h"
#include "params/OnvifSettingRules.h"
#include "params/SettingsPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

namespace {

constexpr unsigned kTextLiveVideo = 41104;
constexpr unsigned kTextClockFromPc = 41224;
constexpr unsigned kTextSave = 41225;
constexpr unsigned kTextSaved = 41234;
constexpr unsigned kTextImage = 41235;
constexpr unsigned kTextEncoder = 41236;
constexpr unsigned kTextOsd = 41237;
constexpr unsigned kTextTime = 41238;
constexpr unsigned kTextCannotRead = 41241;
constexpr unsigned kTextPageTitle = 41242;
constexpr unsigned kTextNote = 40032;
constexpr int kMainStream = 0;

int TemplateIdOf(OnvifSettingsPage::Kind kind)
{
    switch (kind) {
    case OnvifSettingsPage::Kind::Camera:
        return OnvifSettingsPage::kCameraTemplateId;
    case OnvifSettingsPage::Kind::Channel:
        return OnvifSettingsPage::kChannelTemplateId;
    case OnvifSettingsPage::Kind::Common:
        break;
    }
    return OnvifSettingsPage::kCommonTemplateId;
}

// Each pair is a panel's section and the text number of its title, in the order the panels are
// stacked.
std::vector<std::pair<SettingsSection, unsigned>> SectionsOf(OnvifSettingsPage::Kind kind)
{
    switch (kind) {
    case OnvifSettingsPage::Kind::Camera:
        return {{SettingsSection::Imaging, kTextImage}};
    case OnvifSettingsPage::Kind::Channel:
        return {{SettingsSection::Encoder, kTextEncoder}, {SettingsSection::Osd, kTextOsd}};
    case OnvifSettingsPage::Kind::Common:
        break;
    }
    return {{SettingsSection::Time, kTextTime}};
}

} // namespace

OnvifSettingsPage::OnvifSettingsPage(Kind kind, QWidget* parent)
    : CLS_BasePage(TemplateIdOf(kind), parent), m_kind(kind)
{
    setObjectName(QString::number(TemplateIdOf(kind)));
    // The controls must exist before ApplyTexts runs, because it sets the save button's text
    // without a null check.
    BuildControls();
    ApplyTexts();
}

OnvifSettingsPage::~OnvifSettingsPage()
{
    StopVideo();
}

void OnvifSettingsPage::BuildControls()
{
    auto* settings = new QVBoxLayout;
    for (const auto& [section, title] : SectionsOf(m_kind)) {
        auto* panel = new SettingsPanel(section, title, this);
        m_panels.push_back(panel);
        settings->addWidget(panel);
    }
    settings->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (m_kind == Kind::Common) {
        m_clockButton = NewControl<QPushButton>(this, kButtonClockFromPc);
        m_clockButton->setAutoDefault(false);
        buttons->addWidget(m_clockButton);
        connect(m_clockButton, &QPushButton::clicked, this, &OnvifSettingsPage::SetClockFromPc);
    }
    m_saveButton = NewControl<QPushButton>(this, kButtonSave);
    m_saveButton->setAutoDefault(false);
    buttons->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &OnvifSettingsPage::Save);
    settings->addLayout(buttons);

    auto* root = new QHBoxLayout(this);
    if (m_kind == Kind::Camera) {
        m_videoArea = new CVideoArea(this);
        SetControlId(m_videoArea, kVideoArea);
        root->addWidget(m_videoArea, 3);
        // Resizing the area sends the new picture size to the open stream; SendPictureSize ignores
        // it while nothing plays.
        connect(m_videoArea, &CVideoArea::SizeChanged, this, &OnvifSettingsPage::SendPictureSize);
        // Image settings go to the camera as soon as a control is let go:
        // the installer watches the picture follow.
        connect(m_panels.front(), &SettingsPanel::Edited, this, &OnvifSettingsPage::Save);
    }
    root->addLayout(settings, 2);
}

void OnvifSettingsPage::ApplyTexts()
{
    setWindowTitle(GetText(kTextPageTitle));
    for (SettingsPanel* panel : m_panels)
        panel->ApplyTexts();
    m_saveButton->setText(GetText(kTextSave));
    if (m_clockButton)
        m_clockButton->setText(GetText(kTextClockFromPc));
    if (m_videoArea)
        m_videoArea->setAccessibleName(GetText(kTextLiveVideo));
}

SettingsPanel* OnvifSettingsPage::Panel(SettingsSection section) const
{
    for (SettingsPanel* panel : m_panels) {
        if (panel->Section() == section)
            return panel;
    }
    return nullptr;
}

QString OnvifSettingsPage::DeviceName() const
{
    return m_address;
}

void OnvifSettingsPage::SetDeviceSession(DeviceLogonRecord* record)
{
    if (!record)
        return;
    // Must run before m_session is replaced, because StopVideo closes the stream through the
    // session it was opened on.
    StopVideo();
    m_session = record->logonId;
    m_channel = record->channel;
    // The address is a fixed-size char array; strnlen stops at its end when there is no
    // terminating zero.
    m_address = QString::fromUtf8(record->ip, static_cast<qsizetype>(strnlen(record->ip, sizeof record->ip)));
    Reload();
    if (m_kind == Kind::Camera && record->itemKind == 1)
        StartVideo();
}

void OnvifSettingsPage::Reload()
{
    if (m_session < 0)
        return;
    for (SettingsPanel* panel : m_panels) {
        Settings settings;
        DeviceResult result;
        const int session = m_session;
        const int channel = m_channel;
        const SettingsSection section = panel->Section();
        // The lambda works on locals copied before the call, so the session, channel and section
        // it uses stay fixed even if the members change while it runs.
        RunWithMessages([&] { result = DeviceAccess::Instance().ReadSettings(session, section, channel, settings); });
        // A section that fails to read empties its panel and is logged, and the remaining panels
        // are still read.
        if (!result.Ok()) {
            panel->Clear();
            WriteLogEntry(kLogFail, DeviceName(), GetText(kTextCannotRead) + DeviceResultWords::ResultWords(result), 0);
            continue;
        }
        panel->Show(settings);
    }
}

bool OnvifSettingsPage::Save()
{
    // A control let go while a save still waits is sent after it.
    if (m_saving) {
        // The nested call reports false. The outer Save sends the newer edits once its own pass
        // ends.
        m_saveAgain = true;
        return false;
    }
    m_saving = true;
    bool saved = SaveChanges();
    // std::exchange reads and resets the flag in one step, so any number of requests made during a
    // pass collapse into one more pass. SaveChanges is on the left of && so that it still runs
    // after an earlier failure.
    while (std::exchange(m_saveAgain, false))
        saved = SaveChanges() && saved;
    m_saving = false;
    return saved;
}

bool OnvifSettingsPage::SaveChanges()
{
    bool changed = false;
    for (SettingsPanel* panel : m_panels) {
        const std::vector<SettingChange> changes = panel->Changes();
        if (changes.empty())
            continue;
        changed = true;
        // The first refused section stops the save. Later panels keep their edits unsent, and all
        // panels are read again to show what the device now holds.
        if (!Apply(panel->Section(), changes)) {
            Reload();
            return false;
        }
    }
    // When nothing changed, nothing is logged or read again, and the result is still true.
    if (changed) {
        WriteLogEntry(kLogSucc, DeviceName(), GetText(kTextSaved), 0);
        Reload();
    }
    return true;
}

bool OnvifSettingsPage::Apply(SettingsSection section, const std::vector<SettingChange>& changes)
{
    // Without a session nothing is sent and no message appears.
    if (m_session < 0)
        return false;
    DeviceResult result;
    const int session = m_session;
    const int channel = m_channel;
    RunWithMessages([&] { result = DeviceAccess::Instance().ApplySettings(session, section, channel, changes); });
    if (result.Ok())
        return true;
    const QString words = DeviceResultWords::ResultWords(result);
    WriteLogEntry(kLogFail, DeviceName(), words, 0);
    Prompt::Message(this, words, GetText(kTextNote), QMessageBox::Warning);
    return false;
}

void OnvifSettingsPage::SetClockFromPc()
{
    // Asks the device to take the PC's clock through one Time setting, time_from_pc set to true,
    // then reads again to show the new time.
    if (Apply(SettingsSection::Time, {{QStringLiteral("time_from_pc"), QStringLiteral("true")}})) {
        WriteLogEntry(kLogSucc, DeviceName(), GetText(kTextClockFromPc), 0);
        Reload();
    }
}

void OnvifSettingsPage::StartVideo()
{
    if (!m_videoArea || m_session < 0)
        return;
    const VideoSink sink = m_videoArea->Sink();
    int video = -1;
    const int session = m_session;
    const int channel = m_channel;
    // OpenVideo returns a stream handle; a negative handle means failure and leaves m_video at -1.
    RunWithMessages([&] { video = DeviceAccess::Instance().OpenVideo(session, channel, kMainStream, sink); });
    if (video < 0) {
        WriteLogEntry(kLogFail, DeviceName(), GetText(kTextLiveVideo), 0);
        return;
    }
    m_video = video;
    // The area's current size is sent right away instead of waiting for its next SizeChanged.
    SendPictureSize();
}

void OnvifSettingsPage::SendPictureSize()
{
    if (m_video < 0)
        return;
    const QSize size = m_videoArea->PictureSize();
    DeviceAccess::Instance().ResizeVideo(m_session, m_video, size.width(), size.height());
}

void OnvifSettingsPage::StopVideo()
{
    if (m_video < 0)
        return;
    DeviceAccess::Instance().CloseVideo(m_session, m_video);
    // Resetting to -1 makes later StopVideo calls do nothing and makes IsPlaying report false.
    m_video = -1;
    if (m_videoArea)
        m_videoArea->Clear();
}

void OnvifSettingsPage::Forget()
{
    // Runs before the session is reset, for the same reason as in SetDeviceSession.
    StopVideo();
    m_session = -1;
    m_address.clear();
    for (SettingsPanel* panel : m_panels)
        panel->Clear();
}
