/*
 * Shows a device channel's live video next to the camera's image settings. Each control change is
 * sent to the device at once, and the whole set can be saved into the device's image template.
 * SetDeviceSession copies the logon record, reopens video and calls RefreshCameraPage, which goes
 * through OnCameraTypeChanged to ShowCameraParams and ReadCameraParams, so the controls mirror the
 * values held in m_cameraTemplate. The live handlers write into that same template, and Save
 * copies it to a worker thread that waits on a WaitEvent. OnParamChanged sets that event from the
 * library thread. m_connectionId of -1 means no video is open.
 */
#include "params/CLS_ProDevParamConfig.h"

#include "common/BusyWork.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/GuiDispatch.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "common/WaitEvent.h"
#include "devices/DeviceAccess.h"
#include "params/CLS_Decrypt.h"
#include "params/CVideoArea.h"
#include "params/CameraImageMath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace CameraImageMath;

namespace {

// Ids passed to GetText for messages, titles and list items.
constexpr unsigned kTextCameraConfig = 126;
constexpr unsigned kTextOnlyOnCamera = 48018;
constexpr unsigned kTextSaveToTemplate = 105;
constexpr unsigned kTextBrightness = 110;
constexpr unsigned kTextContrast = 111;
constexpr unsigned kTextGain = 112;
constexpr unsigned kTextIpcDayNight = 244;
constexpr unsigned kTextPtzDayNight = 108;
constexpr unsigned kTextSensitivity = 143;
constexpr unsigned kTextExposure = 109;
constexpr unsigned kTextTargetBrightness = 150;
constexpr unsigned kTextShowBitrate = 186;
constexpr unsigned kTextResolution = 102;
constexpr unsigned kTextChannelIp = 104;
constexpr unsigned kTextSave = 115;
constexpr unsigned kTextGeneralConfig = 116;
constexpr unsigned kTextGetParameter = 243;
constexpr unsigned kTextGetParameterFailed = 1111;
constexpr unsigned kTextGetDayNight = 245;
constexpr unsigned kTextBrightnessSetup = 193;
constexpr unsigned kTextContrastSetup = 194;
constexpr unsigned kTextGainSetup = 195;
constexpr unsigned kTextDayNightSetup = 196;
constexpr unsigned kTextBitrateOn = 188;
constexpr unsigned kTextBitrateOff = 192;
constexpr unsigned kTextBitrateDisplay = 268;
constexpr unsigned kTextSaveDone = 197;
constexpr unsigned kTextTemplateIndexFailed = 151;
constexpr unsigned kTextPlay = 209;
constexpr unsigned kTextLoginStatus = 40030;
constexpr unsigned kTextCameraType = 41105;
constexpr unsigned kTextLiveVideo = 41104;

// Caption labels of the controls.
constexpr int kLabelBrightness = 1077;
constexpr int kLabelContrast = 1078;
constexpr int kLabelGain = 1079;
constexpr int kLabelIpcDayNight = 1073;
constexpr int kLabelPtzDayNight = 1075;
constexpr int kLabelSensitivity = 1105;
constexpr int kLabelExposure = 1076;
constexpr int kLabelTargetBrightness = 1110;
constexpr int kLabelResolution = 1072;
constexpr int kLabelChannelIp = 1003;
// List items.
constexpr unsigned kTextIpc = 155;
constexpr unsigned kTextPtz = 264;
constexpr unsigned kTextInternalSync = 246;
constexpr unsigned kTextExternalSync = 247;
constexpr unsigned kTextBlackWhite = 107;
constexpr unsigned kTextColor = 152;
constexpr unsigned kTextSchedule = 248;
constexpr unsigned kTextAuto = 141;
constexpr unsigned kTextDay = 145;
constexpr unsigned kTextNight = 146;
constexpr unsigned kTextManual = 142;
constexpr unsigned kTextHigh = 147;
constexpr unsigned kTextMedium = 148;
constexpr unsigned kTextLow = 149;

// Logon states compared with m_record.logonState. Only the first two allow video, and StopVideo
// leaves the record idle.
constexpr int kLogonStateLoggedIn = DeviceEvents::kLoggedIn;
constexpr int kLogonStateVideo = DeviceEvents::kVideoOpen;
constexpr int kLogonStateIdle = DeviceEvents::kIdleChannel;

// Parameter-change types that confirm a save of the image template.
bool IsImageTemplateChange(int type)
{
    // OnParamChanged wakes a waiting save only for these types; it ignores all others.
    return type == 116 || type == 169 || type == 251;
}

struct ListItem {
    unsigned text;
    int data;
};

void FillList(QComboBox* list, std::initializer_list<ListItem> items)
{
    // Signals are blocked so that refilling a list never reaches the change handlers, which would
    // send a setting to the device. The first item ends up selected.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const ListItem& item : items)
        list->addItem(GetText(item.text), item.data);
    list->setCurrentIndex(0);
}

void SetQuietly(QSlider* slider, int value)
{
    // Blocks valueChanged so that showing a value read from the device does not send it back live.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

void Log(int level, const QString& name, const QString& message)
{
    // The current errno goes with every entry, which is why callers reset or restore errno before
    // logging.
    WriteLogEntry(level, name, message, errno);
}

DeviceAccess& Door()
{
    return DeviceAccess::Instance();
}

// What a save did, taken back to the GUI thread.
struct SaveOutcome {
    bool noTemplate = false; // the device did not tell its image template
    QString failures;        // names of the settings the device refused
    bool confirmed = false;  // the device confirmed the template's change
    int error = 0;
};

// Sends the section's image settings one by one into the device's image
// template and waits for the device to confirm; runs on a worker thread.
SaveOutcome SaveCameraSection(const QString& device, int session, int channel, const tProParam& camera,
                              WaitEvent* confirmation)
{
    SaveOutcome outcome;
    // Without a template index nothing is sent, and the worker thread's errno is carried back to
    // the GUI thread.
    if (Door().ImageTemplateIndex(session, channel) < 0) {
        outcome.noTemplate = true;
        outcome.error = errno;
        return outcome;
    }
    // A template index the device refuses is a failure of that setting:
    // nothing of it reached the device.
    auto step = [&](unsigned text, int type, int enable, int param1, int param2) {
        // A return of -1 counts as refused, and the setting's name is added to failures.
        if (Door().SetCameraImageParam(device, session, channel, type, enable, param1, param2, -1, -1) == -1)
            outcome.failures += GetText(text);
    };
    using Page = CLS_ProDevParamConfig;
    // A PTZ camera also gets day/night with sensitivity, exposure and, under auto exposure only,
    // target brightness. Gain is sent for either camera type.
    if (camera.m_iUpdateDevType == kUpdateDevTypePtzCamera) {
        step(kTextPtzDayNight, Page::kTypeDayNight, 1, camera.m_iDayAndNightMode, camera.m_iDayAndNightModeSensitivity);
        step(kTextExposure, Page::kTypeExposure, 0, camera.m_iExposureMode, -1);
        if (camera.m_iExposureMode == Page::kExposureAuto)
            step(kTextTargetBrightness, Page::kTypeTargetBrightness, 1, camera.m_iDstLiumin, 255);
    }
    step(kTextGain, Page::kTypeGain, camera.m_iAutoEnableGain, camera.m_iGainParam1, camera.m_iGainParam2);
    // errno is taken before the wait so that it reflects the last setting sent.
    outcome.error = errno;
    // Confirmed only when the wait returns 0, which happens once OnParamChanged sets the event.
    outcome.confirmed = WaitWithMessages(confirmation, Page::kSaveWaitMs) == 0;
    return outcome;
}

} // namespace

CLS_ProDevParamConfig::CLS_ProDevParamConfig(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setObjectName(QString::number(kTemplateId));
    // The key dialog is run through this member, so AskForVideoKey only sees whether it was
    // accepted.
    m_runDecrypt = [](CLS_Decrypt& dialog) { return dialog.exec() == QDialog::Accepted; };
    // BuildControls must come first: ApplyTexts reads the captions it registers.
    BuildControls();
    ConnectControls();
    ApplyTexts();
}

CLS_ProDevParamConfig::~CLS_ProDevParamConfig()
{
    // No picture may reach the video area once it is gone.
    if (m_connectionId != -1)
        Door().CloseVideo(m_logonId, m_connectionId);
}

QLabel* CLS_ProDevParamConfig::Caption(int id, QWidget* buddy)
{
    // The caption is kept in m_captions under its id so that ApplyTexts can retext it. The buddy
    // passes focus to the control.
    auto* label = new QLabel(this);
    SetControlId(label, id);
    label->setBuddy(buddy);
    m_captions.insert(id, label);
    return label;
}

QLabel* CLS_ProDevParamConfig::ValueLabel(int id)
{
    auto* label = new QLabel(QStringLiteral("0"), this);
    SetControlId(label, id);
    // Room for the text "0000X" is reserved so that changing values do not resize the grid column.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000X")));
    return label;
}

QSlider* CLS_ProDevParamConfig::Slider(int id)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    SetControlId(slider, id);
    slider->setMinimumWidth(150);
    return slider;
}

QComboBox* CLS_ProDevParamConfig::List(int id)
{
    auto* list = new QComboBox(this);
    SetControlId(list, id);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

void CLS_ProDevParamConfig::BuildControls()
{
    m_video = new CVideoArea(this);
    SetControlId(m_video, kVideoArea);
    m_video->setMinimumSize(320, 240);
    m_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_group = new QGroupBox(this);
    SetControlId(m_group, kGroupImage);
    auto* grid = new QGridLayout(m_group);
    grid->setVerticalSpacing(2);
    m_cameraTypeList = List(kListCameraType);
    m_saveBox = new QCheckBox(this);
    SetControlId(m_saveBox, kBoxSaveToTemplate);
    m_brightness = Slider(kSliderBrightness);
    m_contrast = Slider(kSliderContrast);
    m_gainStep = Slider(kSliderGainStep);
    m_ptzGain = Slider(kSliderPtzGain);
    m_targetBrightness = Slider(kSliderTargetBrightness);
    m_brightnessValue = ValueLabel(kLabelBrightnessValue);
    m_contrastValue = ValueLabel(kLabelContrastValue);
    m_gainText = ValueLabel(kLabelGainText);
    m_ptzGainValue = ValueLabel(kLabelPtzGainValue);
    m_targetValue = ValueLabel(kLabelTargetBrightnessValue);
    m_colorList = List(kListColorToGray);
    m_dayNightList = List(kListDayNight);
    m_sensitivityList = List(kListSensitivity);
    m_exposureList = List(kListExposure);
    m_resolution = new QLineEdit(this);
    SetControlId(m_resolution, kEditResolution);
    m_channelIp = new QLineEdit(this);
    SetControlId(m_channelIp, kEditChannelIp);
    m_bitrateBox = new QCheckBox(this);
    SetControlId(m_bitrateBox, kBoxBitrate);
    m_saveButton = new QPushButton(this);
    SetControlId(m_saveButton, kButtonSave);
    m_saveButton->setAutoDefault(false);

    // Slider ranges: brightness and contrast 0–100, gain steps 1–9 with one step per page, PTZ
    // gain and target brightness 0–255.
    m_brightness->setRange(0, 100);
    m_contrast->setRange(0, 100);
    m_gainStep->setRange(1, 9);
    m_gainStep->setPageStep(1);
    m_ptzGain->setRange(0, 255);
    m_targetBrightness->setRange(0, 255);
    MarkReadOnly(m_resolution);
    MarkReadOnly(m_channelIp);

    int row = 0;
    grid->addWidget(m_cameraTypeList, row, 1);
    grid->addWidget(m_saveBox, row++, 2, Qt::AlignLeft);
    // Each call fills caption, slider and value in columns 0–2 of the current row, then moves to
    // the next row.
    auto sliderRow = [&](int captionId, QSlider* slider, QLabel* value) {
        grid->addWidget(Caption(captionId, slider), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(value, row++, 2);
    };
    sliderRow(kLabelBrightness, m_brightness, m_brightnessValue);
    sliderRow(kLabelContrast, m_contrast, m_contrastValue);
    sliderRow(kLabelGain, m_gainStep, m_gainText);
    // The PTZ gain slider and its value sit where the IP camera's are; one
    // pair is shown at a time.
    grid->addWidget(m_ptzGain, row - 1, 1);
    grid->addWidget(m_ptzGainValue, row - 1, 2);
    m_ptzGain->hide();
    m_ptzGainValue->hide();
    // List rows and read-only fields span columns 1 and 2.
    auto listRow = [&](int captionId, QWidget* field) {
        grid->addWidget(Caption(captionId, field), row, 0);
        grid->addWidget(field, row++, 1, 1, 2);
    };
    listRow(kLabelIpcDayNight, m_colorList);
    listRow(kLabelPtzDayNight, m_dayNightList);
    listRow(kLabelSensitivity, m_sensitivityList);
    listRow(kLabelExposure, m_exposureList);
    sliderRow(kLabelTargetBrightness, m_targetBrightness, m_targetValue);
    listRow(kLabelResolution, m_resolution);
    listRow(kLabelChannelIp, m_channelIp);
    grid->addWidget(m_bitrateBox, row, 0, 1, 2);
    grid->addWidget(m_saveButton, row++, 2);
    grid->setColumnStretch(1, 1);
    // The stretch in the empty last row keeps the controls packed at the top.
    grid->setRowStretch(row, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Video and settings share the width 3:2.
    layout->addWidget(m_video, 3);
    layout->addWidget(m_group, 2);
}

void CLS_ProDevParamConfig::ConnectControls()
{
    connect(m_video, &CVideoArea::SizeChanged, this, &CLS_ProDevParamConfig::SendPictureSize);
    // Both sliders go to one handler, because the device takes brightness and contrast together.
    connect(m_brightness, &QSlider::valueChanged, this, [this] { OnPictureSliderMoved(m_brightness); });
    connect(m_contrast, &QSlider::valueChanged, this, [this] { OnPictureSliderMoved(m_contrast); });
    connect(m_gainStep, &QSlider::valueChanged, this, [this](int step) {
        // The step is converted to a device value. ShowGainValue then snaps the slider quietly to
        // the step that value maps back to.
        OnGainMoved(GainStepToValue(step));
        ShowGainValue(GainStepToValue(step));
    });
    connect(m_ptzGain, &QSlider::valueChanged, this, [this](int value) {
        OnGainMoved(value);
        m_ptzGainValue->setText(QString::number(value));
    });
    connect(m_targetBrightness, &QSlider::valueChanged, this, &CLS_ProDevParamConfig::OnTargetBrightnessMoved);
    // Release logs the result of the last live send, not the result of the release itself.
    connect(m_brightness, &QSlider::sliderReleased, this, [this] { OnSliderReleased(kTextBrightnessSetup); });
    connect(m_contrast, &QSlider::sliderReleased, this, [this] { OnSliderReleased(kTextContrastSetup); });
    connect(m_gainStep, &QSlider::sliderReleased, this, [this] { OnSliderReleased(kTextGainSetup); });
    connect(m_dayNightList, &QComboBox::currentIndexChanged, this, &CLS_ProDevParamConfig::OnDayNightChanged);
    connect(m_exposureList, &QComboBox::currentIndexChanged, this, &CLS_ProDevParamConfig::OnExposureChanged);
    connect(m_colorList, &QComboBox::currentIndexChanged, this, &CLS_ProDevParamConfig::OnColorToGrayChanged);
    connect(m_cameraTypeList, &QComboBox::currentIndexChanged, this, [this] {
        // m_cameraType is stored before OnCameraTypeChanged, which reads it.
        m_cameraType = ListData(m_cameraTypeList);
        OnCameraTypeChanged();
    });
    connect(m_bitrateBox, &QCheckBox::clicked, this, &CLS_ProDevParamConfig::OnBitrateClicked);
    connect(m_saveButton, &QPushButton::clicked, this, &CLS_ProDevParamConfig::Save);
}

void CLS_ProDevParamConfig::RefreshTexts(int)
{
    ApplyTexts();
    // ApplyTexts zeroes the sliders and refills the lists, so the device values must be read
    // again.
    RefreshCameraPage();
}

void CLS_ProDevParamConfig::ApplyTexts()
{
    static const std::pair<int, unsigned> kCaptions[] = {
        {kLabelBrightness, kTextBrightness},
        {kLabelContrast, kTextContrast},
        {kLabelGain, kTextGain},
        {kLabelIpcDayNight, kTextIpcDayNight},
        {kLabelPtzDayNight, kTextPtzDayNight},
        {kLabelSensitivity, kTextSensitivity},
        {kLabelExposure, kTextExposure},
        {kLabelTargetBrightness, kTextTargetBrightness},
        {kLabelResolution, kTextResolution},
        {kLabelChannelIp, kTextChannelIp},
    };
    for (const auto& [id, text] : kCaptions)
        m_captions.value(id)->setText(GetText(text));
    m_group->setTitle(GetText(kTextGeneralConfig));
    m_saveBox->setText(GetText(kTextSaveToTemplate));
    m_bitrateBox->setText(GetText(kTextShowBitrate));
    m_saveButton->setText(GetText(kTextSave));
    m_video->setAccessibleName(GetText(kTextLiveVideo));
    m_cameraTypeList->setAccessibleName(GetText(kTextCameraType));
    m_ptzGain->setAccessibleName(GetText(kTextGain));

    {
        const QSignalBlocker quiet(m_cameraTypeList);
        m_cameraTypeList->clear();
        m_cameraTypeList->addItem(GetText(kTextIpc), kUpdateDevTypeIpCamera);
        m_cameraTypeList->addItem(GetText(kTextPtz), kUpdateDevTypePtzCamera);
        // Keeps the chosen type across a language change; if the type is not in the list, findData
        // gives -1 and nothing is selected.
        m_cameraTypeList->setCurrentIndex(m_cameraTypeList->findData(m_cameraType));
    }
    FillList(
        m_colorList,
        {{kTextInternalSync, 0}, {kTextExternalSync, 3}, {kTextBlackWhite, 1}, {kTextColor, 2}, {kTextSchedule, 5}});
    FillList(m_dayNightList, {{kTextAuto, 0}, {kTextDay, 2}, {kTextNight, 1}});
    FillList(m_exposureList, {{kTextAuto, kExposureAuto}, {kTextManual, kExposureManual}});
    FillList(m_sensitivityList, {{kTextHigh, 2}, {kTextMedium, 1}, {kTextLow, 0}});

    for (QSlider* slider : {m_brightness, m_contrast, m_targetBrightness, m_gainStep, m_ptzGain})
        SetQuietly(slider, 0);
    for (QLabel* label : {m_brightnessValue, m_contrastValue, m_targetValue, m_gainText})
        label->setText(QStringLiteral("0"));
    m_ptzGainValue->clear();
}

QString CLS_ProDevParamConfig::DeviceName() const
{
    // The address array need not end in a zero byte, so strnlen stops at its size.
    return QString::fromLatin1(m_record.ip, static_cast<qsizetype>(strnlen(m_record.ip, sizeof m_record.ip)));
}

int CLS_ProDevParamConfig::ListData(const QComboBox* list) const
{
    // Returns -1 when nothing is selected, for example after SelectListData found no match.
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

bool CLS_ProDevParamConfig::SelectListData(QComboBox* list, int data)
{
    const QSignalBlocker quiet(list);
    const int index = list->findData(data);
    // An index of -1 clears the selection, and the result reports that case as false.
    list->setCurrentIndex(index);
    return index >= 0;
}

void CLS_ProDevParamConfig::SetDeviceSession(DeviceLogonRecord* record)
{
    if (!record)
        return;
    // The record is replaced even when the state check below rejects it.
    m_record = *record;
    m_logonId = m_record.logonId;
    m_streamIndex = m_record.stream;
    if (m_record.logonState != kLogonStateLoggedIn && m_record.logonState != kLogonStateVideo) {
        // Clears errno so that the log entry cites no unrelated system error.
        errno = 0;
        Log(kLogFail, DeviceName(), GetText(kTextLoginStatus));
        return;
    }
    // The old stream is closed before the new one opens. A failed close is not checked here.
    StopVideo();
    StartVideo();
    RefreshCameraPage();
}

void CLS_ProDevParamConfig::StartVideo()
{
    const QSize size = m_video->PictureSize();
    const int video = Door().OpenVideo(m_record.logonId, m_record.channel, m_record.stream, m_video->Sink(),
                                       size.width(), size.height());
    // On failure m_connectionId is left as it was.
    if (video >= 0)
        m_connectionId = video;
}

void CLS_ProDevParamConfig::SendPictureSize()
{
    if (m_connectionId == -1)
        return;
    const QSize size = m_video->PictureSize();
    Door().ResizeVideo(m_logonId, m_connectionId, size.width(), size.height());
}

bool CLS_ProDevParamConfig::StopVideo()
{
    if (m_connectionId == -1)
        return true;
    // The bitrate overlay is turned off before closing, and its box is unchecked.
    Door().ShowBitrate(m_logonId, m_connectionId, false);
    m_bitrateBox->setChecked(false);
    // When the close fails, the connection id, the picture and the controls stay as they are.
    if (Door().CloseVideo(m_logonId, m_connectionId) != 0)
        return false;
    m_connectionId = -1;
    m_video->Clear();
    m_video->repaint();
    ClearCameraControls();
    // Idle makes OnBitrateClicked refuse until a new session is set.
    m_record.logonState = kLogonStateIdle;
    return true;
}

void CLS_ProDevParamConfig::RefreshCameraPage()
{
    m_channelIp->setText(DeviceName());

    const std::optional<VideoFormat> format =
        Door().ReadVideoFormat(m_record.logonId, m_record.channel, m_record.stream);
    // The resolution field is left blank when the format cannot be read.
    m_resolution->setText(format ? ResolutionName(format->videoMode, format->sizeCode) : QString());

    const bool camera = DeviceAccess::Instance().Features(m_record.logonId).cameraImage;
    // Greyed controls say why: a recorder's channel only shows video here.
    for (QWidget* control : ImageControls())
        control->setToolTip(camera ? QString() : GetText(kTextOnlyOnCamera));
    // Channels without camera image support keep only video and the read-only fields.
    if (!camera) {
        SetImageControlsEnabled(false);
        return;
    }
    m_cameraTypeList->setEnabled(true);
    // OnCameraTypeChanged also reads and shows the device values.
    OnCameraTypeChanged();
}

QList<QWidget*> CLS_ProDevParamConfig::ImageControls() const
{
    // The twelve controls that are greyed together. The bitrate box and the read-only fields are
    // not among them.
    return {m_ptzGain,      m_gainStep,        m_brightness,   m_contrast,       m_targetBrightness, m_colorList,
            m_dayNightList, m_sensitivityList, m_exposureList, m_cameraTypeList, m_saveBox,          m_saveButton};
}

void CLS_ProDevParamConfig::SetImageControlsEnabled(bool enabled)
{
    for (QWidget* control : ImageControls())
        control->setEnabled(enabled);
}

bool CLS_ProDevParamConfig::ReadCameraParams()
{
    // With no session nothing is read and the controls keep their values.
    if (m_record.logonId < 0)
        return false;
    tProParam& camera = m_cameraTemplate.tProParam;
    const CameraImageRead read = Door().ReadCameraImage(m_record.logonId, m_record.channel, camera);
    // A missing template returns silently; a failed template read is logged.
    if (read.stage == CameraImageRead::NoTemplate)
        return false;
    if (read.stage == CameraImageRead::TemplateFailed) {
        Log(kLogFail, DeviceName(), GetText(kTextGetParameterFailed));
        return false;
    }
    // The page's chosen type, not anything read from the device, decides which controls the
    // template describes.
    camera.m_iUpdateDevType = m_cameraType;
    // A failed color-to-gray read is logged but the other values still count as read.
    if (!read.colorToGray)
        Log(kLogFail, DeviceName(), GetText(kTextGetDayNight));
    return true;
}

int CLS_ProDevParamConfig::CurrentGain() const
{
    const tProParam& camera = m_cameraTemplate.tProParam;
    // Auto gain keeps its value in m_iGainParam2 and manual gain in m_iGainParam1;
    // FillCameraTemplate writes back to the same field.
    return camera.m_iAutoEnableGain != 0 ? camera.m_iGainParam2 : camera.m_iGainParam1;
}

void CLS_ProDevParamConfig::ShowCameraParams()
{
    if (!ReadCameraParams())
        return;
    const tProParam& camera = m_cameraTemplate.tProParam;
    if (m_cameraType == kUpdateDevTypePtzCamera) {
        SelectListData(m_exposureList, camera.m_iExposureMode);
        // Index 0 is the auto item, the first one ApplyTexts adds.
        const bool autoExposure = m_exposureList->currentIndex() == 0;
        // Manual exposure shows 0 and greys the slider.
        SetQuietly(m_targetBrightness, autoExposure ? camera.m_iDstLiumin : 0);
        m_targetBrightness->setEnabled(autoExposure);
        m_targetValue->setText(QString::number(m_targetBrightness->value()));
        if (!SelectListData(m_dayNightList, camera.m_iDayAndNightMode)) {
            errno = 0;
            Log(kLogFail, QString(), GetText(kTextPtzDayNight) + GetText(kTextGetParameter));
        }
        // Sensitivity only applies to the first day/night item, which has data 0.
        m_sensitivityList->setEnabled(ListData(m_dayNightList) == 0);
        SelectListData(m_sensitivityList, camera.m_iDayAndNightModeSensitivity);
    } else {
        SelectListData(m_colorList, camera.m_tColor2GrayParam.m_iColor2Gray);
    }
    SetQuietly(m_brightness, BrightnessToPosition(camera.m_strVideoParam.m_u16Brightness));
    SetQuietly(m_contrast, ContrastToPosition(camera.m_strVideoParam.m_u16Contrast));
    m_brightnessValue->setText(QString::number(m_brightness->value()));
    m_contrastValue->setText(QString::number(m_contrast->value()));
    if (m_cameraType == kUpdateDevTypePtzCamera) {
        SetQuietly(m_ptzGain, CurrentGain());
        m_ptzGainValue->setText(QString::number(CurrentGain()));
    } else {
        ShowGainValue(CurrentGain());
    }
}

void CLS_ProDevParamConfig::ShowGainValue(int value)
{
    // Maps a device value to the nearest slider step and its text, and sets the slider quietly so
    // nothing is re-sent.
    const GainStep shown = GainValueToStep(value);
    SetQuietly(m_gainStep, shown.step);
    m_gainText->setText(QString::fromLatin1(shown.text));
}

void CLS_ProDevParamConfig::OnCameraTypeChanged()
{
    {
        // Brings the list back in line with m_cameraType when this is called from
        // RefreshCameraPage.
        const QSignalBlocker quiet(m_cameraTypeList);
        m_cameraTypeList->setCurrentIndex(m_cameraTypeList->findData(m_cameraType));
    }
    const bool ptz = m_cameraType == kUpdateDevTypePtzCamera;
    // An unknown type leaves visibility and enabling untouched and only reloads values.
    if (m_cameraType == kUpdateDevTypePtzCamera || m_cameraType == kUpdateDevTypeIpCamera) {
        // The IP camera's step slider and the PTZ gain slider share one grid cell; exactly one
        // pair is visible.
        m_gainStep->setVisible(!ptz);
        m_gainText->setVisible(!ptz);
        m_ptzGain->setVisible(ptz);
        m_ptzGainValue->setVisible(ptz);
        m_colorList->setEnabled(!ptz);
        m_dayNightList->setEnabled(ptz);
        m_sensitivityList->setEnabled(ptz && ListData(m_dayNightList) == 0);
        m_exposureList->setEnabled(ptz);
        if (ptz) {
            OnExposureChanged();
            SetQuietly(m_ptzGain, CurrentGain());
            m_ptzGainValue->setText(QString::number(CurrentGain()));
        } else {
            ShowGainValue(CurrentGain());
            m_targetBrightness->setEnabled(false);
        }
        // Undoes an earlier SetImageControlsEnabled(false) for controls that both types use.
        for (QWidget* control :
             std::initializer_list<QWidget*>{m_saveBox, m_saveButton, m_ptzGain, m_gainStep, m_brightness, m_contrast})
            control->setEnabled(true);
    }
    // Always rereads from the device, so a type switch shows the values stored for that type.
    ShowCameraParams();
}

int CLS_ProDevParamConfig::SendLive(int type, int enable, int param1, int param2)
{
    return Door().SetCameraImageLive(m_record.logonId, m_record.channel, type, enable, param1, param2);
}

void CLS_ProDevParamConfig::OnPictureSliderMoved(QSlider* moved)
{
    const int brightness = std::clamp(m_brightness->value(), 0, 100);
    const int contrast = std::clamp(m_contrast->value(), 0, 100);
    (moved == m_brightness ? m_brightnessValue : m_contrastValue)->setText(QString::number(moved->value()));
    // The whole picture struct is sent, so the other slider's current value goes along with it.
    tCameraVideoParam& picture = m_cameraTemplate.tProParam.m_strVideoParam;
    picture.m_u16Brightness = static_cast<std::uint16_t>(BrightnessToDevice(brightness));
    picture.m_u16Contrast = static_cast<std::uint16_t>(ContrastToDevice(contrast));
    m_lastSetResult = Door().SetCameraPicture(m_record.logonId, m_record.channel, picture);
}

void CLS_ProDevParamConfig::OnGainMoved(int value)
{
    const bool manual = ListData(m_exposureList) == kExposureManual;
    // Manual exposure sends the value as param1 with enable 0; otherwise it goes as param2 with
    // enable 1. For example, auto exposure and gain 40 send (kTypeGain, 1, 0, 40).
    m_lastSetResult = manual ? SendLive(kTypeGain, 0, value, 0) : SendLive(kTypeGain, 1, 0, value);
}

void CLS_ProDevParamConfig::OnTargetBrightnessMoved(int position)
{
    const int value = std::clamp(position, 0, 255);
    m_targetValue->setText(QString::number(value));
    // The result is not kept, and releasing this slider logs nothing.
    SendLive(kTypeTargetBrightness, 1, value, 0);
}

void CLS_ProDevParamConfig::OnDayNightChanged()
{
    const int mode = ListData(m_dayNightList);
    m_sensitivityList->setEnabled(mode == 0);
    // The current sensitivity is sent even when its list is greyed.
    SendLive(kTypeDayNight, 1, mode, ListData(m_sensitivityList));
}

void CLS_ProDevParamConfig::OnExposureChanged()
{
    // Only enables or disables the slider; nothing is sent to the device.
    m_targetBrightness->setEnabled(ListData(m_exposureList) == kExposureAuto);
}

void CLS_ProDevParamConfig::OnColorToGrayChanged()
{
    tProParam& camera = m_cameraTemplate.tProParam;
    // The mode is written into the template before the whole template is sent.
    camera.m_tColor2GrayParam.m_iColor2Gray = ListData(m_colorList);
    const int result = Door().SetColorToGray(m_record.logonId, m_record.channel, camera);
    Log(result < 0 ? kLogFail : kLogSucc, DeviceName(), GetText(kTextDayNightSetup));
}

void CLS_ProDevParamConfig::OnSliderReleased(unsigned textId)
{
    // Silent when there is no session.
    if (m_record.logonId < 0)
        return;
    Log(m_lastSetResult == 0 ? kLogSucc : kLogFail, DeviceName(), GetText(textId));
}

void CLS_ProDevParamConfig::OnBitrateClicked(bool checked)
{
    // Only an open video stream can show a bitrate; otherwise a failure is logged with errno
    // cleared.
    if (m_record.logonState == kLogonStateVideo) {
        Door().ShowBitrate(m_logonId, m_connectionId, checked);
        Log(kLogSucc, DeviceName(), GetText(checked ? kTextBitrateOn : kTextBitrateOff));
    } else {
        errno = 0;
        Log(kLogFail, QString(), GetText(kTextBitrateDisplay));
    }
}

void CLS_ProDevParamConfig::ClearCameraControls()
{
    for (QSlider* slider : {m_brightness, m_contrast, m_gainStep, m_targetBrightness, m_ptzGain})
        SetQuietly(slider, 0);
    // Lists go back to their first item quietly, so nothing is sent.
    for (QComboBox* list : {m_colorList, m_dayNightList, m_sensitivityList, m_exposureList}) {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(0);
    }
    const bool ptz = m_cameraType == kUpdateDevTypePtzCamera;
    // Enabling follows the same rules as ShowCameraParams, applied to the reset first items.
    m_sensitivityList->setEnabled(ListData(m_dayNightList) == 0 && ptz);
    m_targetBrightness->setEnabled(ListData(m_exposureList) == kExposureAuto && ptz);
    for (QLabel* label : {m_brightnessValue, m_contrastValue, m_gainText, m_targetValue, m_ptzGainValue})
        label->setText(QStringLiteral("0"));
    m_channelIp->clear();
    m_resolution->clear();
    m_bitrateBox->setChecked(false);
}

void CLS_ProDevParamConfig::ForgetDevice()
{
    m_record = DeviceLogonRecord{};
    // A logon id of -1 makes Save and ReadCameraParams refuse until a new session is set.
    m_logonId = -1;
    m_cameraTemplate.tProParam = tProParam{};
}

void CLS_ProDevParamConfig::Save()
{
    // Returns at once while Saving() reports true.
    if (Saving())
        return;
    if (m_record.logonId < 0) {
        Prompt::Message(this, GetText(kTextGetParameterFailed), QString(), QMessageBox::Warning);
        return;
    }
    WaitEvent* confirmation = GetWaitEvent();
    // Reset before anything is sent, so a notice from an earlier save cannot count as this save's
    // confirmation.
    confirmation->Reset();
    // The template is filled from the controls. Its parts are then copied into locals, so the
    // worker thread reads no page members.
    FillCameraTemplate(m_cameraTemplate);
    const QString device = DeviceName();
    const int session = m_record.logonId;
    const int channel = m_record.channel;
    const tProParam camera = m_cameraTemplate.tProParam;
    SaveOutcome outcome;
    // The lambda captures by reference; outcome is only read after RunWhileBusy returns.
    RunWhileBusy(this, m_saveButton,
                 [&] { outcome = SaveCameraSection(device, session, channel, camera, confirmation); });
    // Restores the worker thread's errno so the log entries cite it.
    errno = outcome.error;
    if (outcome.noTemplate) {
        Log(kLogFail, device, GetText(kTextSaveDone));
        return;
    }
    if (outcome.failures.isEmpty())
        Log(kLogSucc, device, GetText(kTextSaveDone));
    else
        Log(kLogFail, device, outcome.failures);
    // The confirmation is logged separately from the sends, so a save can log success for its
    // settings and failure for its confirmation.
    Log(outcome.confirmed ? kLogSucc : kLogFail, device, GetText(kTextCameraConfig));
}

void CLS_ProDevParamConfig::FillCameraTemplate(tTempletParam& record)
{
    // Save passes m_cameraTemplate itself, so out and read are then the same struct and fields not
    // written here keep their read values.
    tProParam& out = record.tProParam;
    const tProParam& read = m_cameraTemplate.tProParam;
    out.m_blSave = m_saveBox->isChecked();
    // -1 when no type is selected.
    out.m_iUpdateDevType = ListData(m_cameraTypeList);
    out.m_iAutoEnableGain = read.m_iAutoEnableGain;
    out.m_strVideoParam = read.m_strVideoParam;
    out.m_strVideoParam.m_u16Brightness = static_cast<std::uint16_t>(BrightnessToDevice(m_brightness->value()));
    out.m_strVideoParam.m_u16Contrast = static_cast<std::uint16_t>(ContrastToDevice(m_contrast->value()));
    out.m_tColor2GrayParam.m_iColor2Gray = ListData(m_colorList);
    out.m_iDayAndNightMode = ListData(m_dayNightList);
    out.m_iDayAndNightModeSensitivity =
        out.m_iDayAndNightMode == 0 ? ListData(m_sensitivityList) : read.m_iDayAndNightModeSensitivity;
    out.m_iExposureMode = ListData(m_exposureList);
    // Under auto exposure the target brightness comes from the slider with 255 as its second
    // parameter; manual exposure leaves it unchanged.
    if (out.m_iExposureMode == kExposureAuto) {
        out.m_iDstLiuminParam2 = 255;
        out.m_iDstLiumin = m_targetBrightness->value();
        out.m_iAutoExposure = 1;
    } else {
        out.m_iAutoExposure = 0;
    }
    // The IP camera's step is turned into a device value; for example, step 5 stores
    // GainStepToValue(5).
    const int gain =
        m_cameraType == kUpdateDevTypePtzCamera ? m_ptzGain->value() : GainStepToValue(m_gainStep->value());
    (read.m_iAutoEnableGain != 0 ? out.m_iGainParam2 : out.m_iGainParam1) = gain;
}

void CLS_ProDevParamConfig::OnDeviceNotice(const DeviceEvents::Notice& notice)
{
    // Library thread: the work moves to the GUI thread.
    const int code = notice.code;
    // Both encrypted-video notices lead to the same key question.
    if (code == DeviceEvents::kNoticeRestartVideo)
        GuiDispatch::Post(this, [this] { RestartRendering(); });
    else if (code == DeviceEvents::kNoticeVideoEncrypted || code == DeviceEvents::kNoticeVideoKeyWrong)
        GuiDispatch::Post(this, [this] { AskForVideoKey(); });
}

void CLS_ProDevParamConfig::RestartRendering()
{
    // Without an open stream there is nothing to restart; failures are not logged.
    if (m_connectionId == -1)
        return;
    if (Door().RestartVideo(m_logonId, m_connectionId) >= 0)
        Log(kLogSucc, DeviceName(), GetText(kTextPlay));
}

void CLS_ProDevParamConfig::AskForVideoKey()
{
    // One question at a time: a wrong key is reported while the dialog may
    // still be open.
    if (m_askingForKey)
        return;
    // The flag is cleared whatever the dialog's answer.
    m_askingForKey = true;
    CLS_Decrypt dialog(this);
    dialog.SetServerIp(DeviceName());
    const bool confirmed = m_runDecrypt(dialog);
    m_askingForKey = false;
    if (!confirmed)
        return;
    const QByteArray key = dialog.Key().toUtf8();
    // The length is counted in UTF-8 bytes, so three two-byte characters count as 6. A longer key
    // is dropped without a message.
    if (key.size() > kVideoKeyMaxLength)
        return;
    if (Door().SetVideoKey(m_record.logonId, m_record.channel, key) < 0)
        Log(kLogFail, DeviceName(), QStringLiteral("Set Video Decrypt Failed"));
}

void CLS_ProDevParamConfig::OnParamChanged(int, int, int paramType, void* data)
{
    // A null payload or another parameter type leaves any waiting save unwoken.
    if (!data || !IsImageTemplateChange(paramType))
        return;
    // Library thread: the event wakes the save that waits for it.
    GetWaitEvent()->Set();
}
