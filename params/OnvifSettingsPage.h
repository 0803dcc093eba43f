#pragma once

#include "common/CLS_BasePage.h"
#include "devices/DeviceSettings.h"

#include <QString>

#include <vector>

class CVideoArea;
class QPushButton;
class SettingsPanel;

// A sub-page of the parameter page for an ONVIF camera, one of three kinds:
// the camera (live picture and image settings, sent as soon as a control is
// let go), the channel (the profile's encoder and on-screen display) and the
// common settings (time, time zone, NTP). The controls are those the device
// tells, with its own ranges and choices. Reads and saves run on a worker
// while the window stays responsive; a save waits for the device's answer
// and shows the device's own reason when it refuses.
class OnvifSettingsPage : public CLS_BasePage {
    Q_OBJECT
public:
    enum class Kind { Camera, Channel, Common };
    static constexpr int kCameraTemplateId = 4120;
    static constexpr int kChannelTemplateId = 4121;
    static constexpr int kCommonTemplateId = 4122;
    // Controls.
    static constexpr int kVideoArea = 1096;
    static constexpr int kButtonSave = 1004;
    static constexpr int kButtonClockFromPc = 1200;

    OnvifSettingsPage(Kind kind, QWidget* parent);
    ~OnvifSettingsPage() override;

    // Takes the session and channel of the record and reads their settings;
    // the camera page also plays the channel when the record is a channel's.
    void SetDeviceSession(DeviceLogonRecord* record) override;
    void ApplyTexts() override;

    // Reads every section again.
    void Reload();
    // Sends what the user changed; true when the device took all of it.
    bool Save();
    void SetClockFromPc();
    void StopVideo();
    // Stops the video and forgets the session and its settings.
    void Forget();

    Kind PageKind() const { return m_kind; }
    int Session() const { return m_session; }
    int Channel() const { return m_channel; }
    bool IsPlaying() const { return m_video >= 0; }
    CVideoArea* VideoArea() const { return m_videoArea; }
    SettingsPanel* Panel(SettingsSection section) const;

private:
    void BuildControls();
    void StartVideo();
    void SendPictureSize();
    bool SaveChanges();
    // Runs ApplySettings on a worker; false (and the device's words shown)
    // when it was not done.
    bool Apply(SettingsSection section, const std::vector<SettingChange>& changes);
    QString DeviceName() const;

    Kind m_kind;
    int m_session = -1;
    int m_channel = 0;
    int m_video = -1;
    QString m_address;
    bool m_saving = false;
    bool m_saveAgain = false;
    std::vector<SettingsPanel*> m_panels;
    CVideoArea* m_videoArea = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_clockButton = nullptr;
};
