#pragma once

#include "common/CLS_BasePage.h"
#include "devices/DeviceLogonRecord.h"
#include "devices/TempletParam.h"
#include "params/ChannelParamRules.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class MVFilterEdit;

// The channel sub-page: the on-screen display, the encoding of the selected
// stream and the recording switches and weekly schedule of one channel of
// the logged-in device, each section with its own Save and its own
// save-to-template box. The parameter configuration page creates it, hands
// it the device's record and fills a template's channel section from it.
class CLS_ChnParamConfig : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 135;

    // OSD section
    static constexpr int kLblOsdTitle = 1099;
    static constexpr int kChkOsdTemplate = 1019;
    static constexpr int kChkChannelName = 1001;
    static constexpr int kEdtChannelName = 1004;
    static constexpr int kLblChannelName = 1050;
    static constexpr int kChkWeek = 1007;
    static constexpr int kChkDateTime = 1005;
    static constexpr int kCboDateFormat = 1006;
    static constexpr int kLblDateFormat = 1051;
    static constexpr int kCboTimeFormat = 1009;
    static constexpr int kLblTimeFormat = 1052;
    static constexpr int kBtnSaveOsd = 1037;
    // Encoding section
    static constexpr int kLblEncodingTitle = 1100;
    static constexpr int kChkEncodingTemplate = 1020;
    static constexpr int kCboStream = 1016;
    static constexpr int kLblStream = 1056;
    static constexpr int kCboStreamType = 1010;
    static constexpr int kLblStreamType = 1054;
    static constexpr int kCboFrameRate = 1013;
    static constexpr int kLblFrameRate = 1055;
    static constexpr int kEdtIFrame = 1093;
    static constexpr int kLblIFrame = 1059;
    static constexpr int kEdtBitRate = 1094;
    static constexpr int kLblBitRate = 1060;
    static constexpr int kCboResolution = 1011;
    static constexpr int kLblResolution = 1057;
    static constexpr int kCboPriority = 1015;
    static constexpr int kLblPriority = 1061;
    static constexpr int kCboQuality = 1018;
    static constexpr int kLblQuality = 1062;
    static constexpr int kCboVideoSystem = 1014;
    static constexpr int kLblVideoSystem = 1058;
    static constexpr int kBtnSaveEncoding = 1003;
    // Recording section
    static constexpr int kLblRecordTitle = 1101;
    static constexpr int kChkRecordTemplate = 1028;
    static constexpr int kCboRecordStatus = 1036;
    static constexpr int kLblRecordStatus = 1068;
    static constexpr int kChkManual = 1095;
    static constexpr int kChkAlarm = 1096;
    static constexpr int kChkSchedule = 1097;
    static constexpr int kLblRecordType = 1066;
    static constexpr int kCboDay = 1038;
    static constexpr int kLblDay = 1065;
    static constexpr std::array<int, kSegmentsPerDay> kChkPeriod = {1023, 1024, 1025, 1026};
    static constexpr std::array<int, kSegmentsPerDay> kTimStart = {1029, 1032, 1027, 1031};
    static constexpr std::array<int, kSegmentsPerDay> kTimEnd = {1033, 1030, 1034, 1035};
    static constexpr int kCboCopyTo = 1022;
    static constexpr int kLblCopyTo = 1067;
    static constexpr int kBtnCopyDay = 1098;
    static constexpr int kBtnSaveRecord = 1002;

    static constexpr int kConfirmWaitMs = 5000;
    static constexpr int kMaxNameLength = 32;

    explicit CLS_ChnParamConfig(QWidget* parent);

    void SetDeviceSession(DeviceLogonRecord* record) override;
    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;
    // Library thread: a confirmation of this page's writes ends a Save's wait.
    void OnParamChanged(int sessionId, int channel, int paramType, void* data) override;

    // The channel section of a template, from the controls and the values
    // read and edited since.
    void FillChannelTemplate(tChannelParam& section);

    // Reads the whole channel again and shows it.
    void RefreshChannelPage();
    void SaveOsd();
    void SaveEncoding();
    void SaveRecord();
    // Copies the shown day's periods to the day of the copy list and sends it.
    void CopyDay();

    const tChannelParam& ChannelParams() const { return m_channelParams; }
    int CurrentStream() const;

private:
    void BuildControls();
    QWidget* BuildOsdSection();
    QWidget* BuildEncodingSection();
    QWidget* BuildRecordSection();
    void ConnectControls();
    QLabel* NewLabel(int id, QWidget* buddy);
    void FillDateFormats();
    void FillStreams();
    void FillResolutions(bool ntsc);
    void ShowOsd();
    void ShowStream();
    void ShowRecord();
    void ShowPeriods(int day);
    void SetFrameRates(bool ntsc);
    tStreamParam& Stream();
    tRecordTime& Segment(int segment);
    void OnStreamChosen();
    void OnFrameRateTyped(const QString& text);
    void OnDayChosen();
    void OnPeriodClicked(int segment);
    void OnPeriodTimeChanged(int segment);
    bool CheckShownPeriods();
    tOSDParam OsdFromControls() const;
    void UpdateRecordSwitches();
    // Waits for the device's confirmation of a sent section and logs the outcome.
    // Sends a section on a worker thread, the page busy meanwhile, then
    // waits for the device to confirm and logs the outcome.
    void SendAndLog(int saveButton, unsigned saveText, const std::function<int()>& send);

    DeviceLogonRecord m_record{};
    tChannelParam m_channelParams{};
    ChannelParamRules::DateFormat m_dateFormat{};
    int m_shownDay = 0;
    bool m_filling = false; // controls are being filled: change handlers store nothing

    QCheckBox* m_osdTemplate = nullptr;
    QCheckBox* m_showName = nullptr;
    MVFilterEdit* m_name = nullptr;
    QCheckBox* m_week = nullptr;
    QCheckBox* m_dateTime = nullptr;
    QComboBox* m_dateFormatList = nullptr;
    QComboBox* m_timeFormat = nullptr;
    QCheckBox* m_encodingTemplate = nullptr;
    QComboBox* m_stream = nullptr;
    QComboBox* m_streamType = nullptr;
    QComboBox* m_frameRate = nullptr;
    QLineEdit* m_iFrame = nullptr;
    QLineEdit* m_bitRate = nullptr;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_priority = nullptr;
    QComboBox* m_quality = nullptr;
    QComboBox* m_videoSystem = nullptr;
    QCheckBox* m_recordTemplate = nullptr;
    QComboBox* m_recordStatus = nullptr;
    QCheckBox* m_manual = nullptr;
    QCheckBox* m_alarm = nullptr;
    QCheckBox* m_schedule = nullptr;
    QComboBox* m_day = nullptr;
    QComboBox* m_copyTo = nullptr;
    std::array<QCheckBox*, kSegmentsPerDay> m_periods{};
    std::array<QTimeEdit*, kSegmentsPerDay> m_starts{};
    std::array<QTimeEdit*, kSegmentsPerDay> m_ends{};
};
