#pragma once

#include "common/CLS_BasePage.h"
#include "calc/ChannelEntry.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modal dialog that describes one or more identical channels for the
// record capacity calculator: device type, channel count, video system,
// resolution (with its recommended bit rate) and bit rate.
class CLS_AddChannel : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;

    // Control ids (object names).
    static constexpr int kEditBitRate = 1001;
    static constexpr int kEditCount = 1002;
    static constexpr int kEditRecommended = 1003;
    static constexpr int kComboType = 1082;
    static constexpr int kLblType = 1083;
    static constexpr int kLblCount = 1084;
    static constexpr int kLblResolution = 1085;
    static constexpr int kLblRecommended = 1086;
    static constexpr int kComboResolution = 1088;
    static constexpr int kLblBitRate = 1091;
    static constexpr int kBtnConfirm = 1092;
    static constexpr int kLblBitRateUnit = 1119;
    static constexpr int kRadioPal = 1132;
    static constexpr int kRadioNtsc = 1133;
    enum class Mode { Add, Modify };

    explicit CLS_AddChannel(QWidget* parent);

    void SetMode(Mode mode) { m_mode = mode; }
    Mode GetMode() const { return m_mode; }
    void SetEntry(const ChannelEntry& entry) { m_entry = entry; }
    ChannelEntry Entry() const { return m_entry; }

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    // Takes the controls' values and ends the dialog with the confirm result;
    // a count or bit rate out of range is refused as on leaving its edit.
    void Confirm();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void ShowEntry();
    void FillResolutions(int videoSystem);
    void ShowRecommendedBitRate();
    // The recommended rate of the chosen resolution; 0 when none is chosen.
    int RecommendedBitRate() const;
    void TickVideoSystem(int videoSystem);
    int CheckedVideoSystem() const;
    bool CheckChannelCount();
    bool CheckBitRate();

    Mode m_mode = Mode::Add;
    ChannelEntry m_entry;
    // The user has typed a bit rate (or the row came with one of its own):
    // a change of resolution leaves it alone. Until then the bit rate
    // follows the recommended rate, so a channel is never planned at 64 kbit/s
    // by accident.
    bool m_bitRateChosen = false;

    QLabel* m_typeLabel = nullptr;
    QComboBox* m_typeBox = nullptr;
    QLabel* m_countLabel = nullptr;
    QLineEdit* m_countEdit = nullptr;
    QRadioButton* m_pal = nullptr;
    QRadioButton* m_ntsc = nullptr;
    QButtonGroup* m_systems = nullptr;
    QLabel* m_resolutionLabel = nullptr;
    QComboBox* m_resolutionBox = nullptr;
    QLabel* m_recommendedLabel = nullptr;
    QLineEdit* m_recommendedEdit = nullptr;
    QLabel* m_bitRateLabel = nullptr;
    QLineEdit* m_bitRateEdit = nullptr;
    QLabel* m_bitRateUnit = nullptr;
    QPushButton* m_confirm = nullptr;
};
