#pragma once

#include "common/BusyWork.h"
#include "common/CLS_BasePage.h"
#include "devices/DeviceLogonRecord.h"
#include "devices/DeviceParams.h"
#include "devices/TempletParam.h"

class QCheckBox;
class QLineEdit;

// The common sub-page: the device's time synchronisation (NTP server, port,
// interval and the manual-timing switch). Save sets the device clock from
// this PC's local time and sends the NTP settings on a worker thread, the
// page busy meanwhile. The parameter
// configuration page creates it, hands it the device's record and fills a
// template's common section from it.
class CLS_DlgComParamConfig : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 140;

    static constexpr int kGrpFrame = 1138;
    static constexpr int kLblTitle = 1128;
    static constexpr int kChkTemplate = 1107;
    static constexpr int kEdtServer = 1002;
    static constexpr int kLblServer = 1129;
    static constexpr int kEdtPort = 1001;
    static constexpr int kLblPort = 1130;
    static constexpr int kEdtInterval = 1003;
    static constexpr int kLblInterval = 1131;
    static constexpr int kChkManualTiming = 1106;
    static constexpr int kBtnSave = 1121;

    explicit CLS_DlgComParamConfig(QWidget* parent);

    void SetDeviceSession(DeviceLogonRecord* record) override;
    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    // The common section of a template from the controls, as typed.
    void FillCommonTemplate(tComParam& section);

    // Reads the device's NTP settings and shows them.
    void ReadNtp();
    void Save();

    const NtpSettings& Ntp() const { return m_ntp; }
    // True while a save runs.
    bool Saving() const { return IsBusy(this); }
    const tComParam& ComParam() const { return m_comParam; }

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();

    DeviceLogonRecord m_record{};
    NtpSettings m_ntp;
    tComParam m_comParam{};

    QCheckBox* m_template = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_interval = nullptr;
    QCheckBox* m_manualTiming = nullptr;
};
