#pragma once

#include "common/BusyWork.h"
#include "common/CLS_BasePage.h"
#include "devices/DeviceLogonRecord.h"
#include "devices/TempletParam.h"

#include <QHash>

#include <functional>

class CLS_Decrypt;
class CVideoArea;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The camera sub-page: live video of one channel and that camera's image
// settings. Brightness, contrast, gain, target brightness, colour-to-black
// and the PTZ day/night mode go to the device as soon as they change; Save
// sends exposure, day/night and gain together on a worker thread and waits
// for the device to confirm, the page busy meanwhile. Also fills the camera
// section of a template.
class CLS_ProDevParamConfig : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 136;
    // Controls.
    static constexpr int kVideoArea = 1096;
    static constexpr int kBoxSaveToTemplate = 1005;
    static constexpr int kListCameraType = 1134;
    static constexpr int kSliderBrightness = 1012;
    static constexpr int kSliderContrast = 1015;
    static constexpr int kSliderGainStep = 1014;
    static constexpr int kSliderPtzGain = 1133;
    static constexpr int kListColorToGray = 1009;
    static constexpr int kListDayNight = 1010;
    static constexpr int kListSensitivity = 1104;
    static constexpr int kListExposure = 1011;
    static constexpr int kSliderTargetBrightness = 1102;
    static constexpr int kBoxBitrate = 1115;
    static constexpr int kEditResolution = 1001;
    static constexpr int kEditChannelIp = 1002;
    static constexpr int kButtonSave = 1004;
    static constexpr int kGroupImage = 1013;
    static constexpr int kLabelBrightnessValue = 1111;
    static constexpr int kLabelContrastValue = 1112;
    static constexpr int kLabelGainText = 1113;
    static constexpr int kLabelPtzGainValue = 1135;
    static constexpr int kLabelTargetBrightnessValue = 1108;
    // Parameter types of the device's image template record.
    static constexpr int kTypeGain = 5;
    static constexpr int kTypeTargetBrightness = 12;
    static constexpr int kTypeExposure = 18;
    static constexpr int kTypeDayNight = 22;
    static constexpr int kLiveTemplateIndex = 255;
    static constexpr int kExposureAuto = 3;
    static constexpr int kExposureManual = 4;
    static constexpr int kSaveWaitMs = 5000;

    explicit CLS_ProDevParamConfig(QWidget* parent);
    ~CLS_ProDevParamConfig() override;

    void OnDeviceNotice(const DeviceEvents::Notice& notice) override;
    void OnParamChanged(int sessionId, int channel, int paramType, void* data) override;
    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;
    // Takes the channel, stops any video and starts this channel's.
    void SetDeviceSession(DeviceLogonRecord* record) override;

    int ConnectionId() const { return m_connectionId; }
    const DeviceLogonRecord& Record() const { return m_record; }
    // True when stopped or nothing ran; the connection is kept on failure.
    bool StopVideo();
    void ClearCameraControls();
    void ResetCameraType() { m_cameraType = kUpdateDevTypeIpCamera; }
    // Forgets the device: its record and the camera values last read.
    void ForgetDevice();
    void FillCameraTemplate(tTempletParam& record);
    void Save();
    // True while a save runs.
    bool Saving() const { return IsBusy(this); }
    CVideoArea* VideoArea() const { return m_video; }

    // How the key dialog is run; tests answer it themselves. True for OK.
    void SetDecryptRunner(std::function<bool(CLS_Decrypt&)> runner) { m_runDecrypt = std::move(runner); }

private:
    void BuildControls();
    void ConnectControls();
    void StartVideo();
    // Tells the device the video area's size (protocols without the call
    // present full-size pictures, which the area scales).
    void SendPictureSize();
    void RefreshCameraPage();
    bool ReadCameraParams();
    void ShowCameraParams();
    void OnCameraTypeChanged();
    void ShowGainValue(int value);
    int CurrentGain() const;
    int SendLive(int type, int enable, int param1, int param2);
    void SetImageControlsEnabled(bool enabled);
    QList<QWidget*> ImageControls() const;
    void OnPictureSliderMoved(QSlider* moved);
    void OnGainMoved(int value);
    void OnTargetBrightnessMoved(int position);
    void OnDayNightChanged();
    void OnExposureChanged();
    void OnColorToGrayChanged();
    void OnSliderReleased(unsigned textId);
    void OnBitrateClicked(bool checked);
    void RestartRendering();
    void AskForVideoKey();
    QString DeviceName() const;
    int ListData(const QComboBox* list) const;
    bool SelectListData(QComboBox* list, int data);
    QLabel* Caption(int id, QWidget* buddy);
    QLabel* ValueLabel(int id);
    QSlider* Slider(int id);
    QComboBox* List(int id);

    DeviceLogonRecord m_record{};
    int m_connectionId = -1;
    tTempletParam m_cameraTemplate{};
    int m_lastSetResult = -1;
    int m_cameraType = kUpdateDevTypeIpCamera;
    bool m_askingForKey = false;
    std::function<bool(CLS_Decrypt&)> m_runDecrypt;

    CVideoArea* m_video = nullptr;
    QGroupBox* m_group = nullptr;
    QCheckBox* m_saveBox = nullptr;
    QCheckBox* m_bitrateBox = nullptr;
    QComboBox* m_cameraTypeList = nullptr;
    QComboBox* m_colorList = nullptr;
    QComboBox* m_dayNightList = nullptr;
    QComboBox* m_sensitivityList = nullptr;
    QComboBox* m_exposureList = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_contrast = nullptr;
    QSlider* m_gainStep = nullptr;
    QSlider* m_ptzGain = nullptr;
    QSlider* m_targetBrightness = nullptr;
    QLabel* m_brightnessValue = nullptr;
    QLabel* m_contrastValue = nullptr;
    QLabel* m_gainText = nullptr;
    QLabel* m_ptzGainValue = nullptr;
    QLabel* m_targetValue = nullptr;
    QLineEdit* m_resolution = nullptr;
    QLineEdit* m_channelIp = nullptr;
    QPushButton* m_saveButton = nullptr;
    QHash<int, QLabel*> m_captions;
};
