#pragma once

#include "common/CLS_BasePage.h"
#include "calc/ChannelEntry.h"
#include "calc/RecordCapacityMath.h"

#include <cstdint>
#include <vector>

class CLS_AddChannel;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The record capacity calculator page: a list of planned channels with their
// bit rates, and either the disk capacity (to learn the recording time) or
// the recording time (to learn the capacity and the number of disks).
class CLS_RecordCapacityCalc : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 129;

    // Control ids (object names).
    static constexpr int kListChannels = 1000;
    static constexpr int kBtnAdd = 1039;
    static constexpr int kBtnModify = 1050;
    static constexpr int kBtnDelete = 1051;
    static constexpr int kBoxSelectAll = 1106;
    static constexpr int kLblHours = 1040;
    static constexpr int kEditHours = 1041;
    static constexpr int kGroupCalculation = 1139;
    static constexpr int kBoxRaid5 = 1069;
    static constexpr int kBtnKnownCapacity = 1003;
    static constexpr int kBtnKnownTime = 1028;
    static constexpr int kBtnCalculate = 1031;
    static constexpr int kLblDiskSize = 1042;
    static constexpr int kEditTotalTb = 1035;
    static constexpr int kLblTbUnit = 1049;
    static constexpr int kEditTotalGb = 1029;
    static constexpr int kLblGbUnit = 1043;
    static constexpr int kEditDiskSize = 1005;
    static constexpr int kLblDiskSizeUnit = 1115;
    static constexpr int kEditDisks = 1021;
    static constexpr int kLblDisksUnit = 1044;
    static constexpr int kLblRecordTime = 1045;
    static constexpr int kEditMonths = 1032;
    static constexpr int kLblMonthsUnit = 1046;
    static constexpr int kEditWeeks = 1033;
    static constexpr int kLblWeeksUnit = 1047;
    static constexpr int kEditDays = 1034;
    static constexpr int kLblDaysUnit = 1048;
    using Mode = RecordCapacityMath::Mode;

    explicit CLS_RecordCapacityCalc(QWidget* parent);

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    void AddChannels();
    void ModifyChannel();
    void DeleteChannels();
    void SwitchMode(Mode mode);
    void Calculate();

    Mode CurrentMode() const { return m_mode; }
    int SelectedRow() const { return m_selectedRow; }
    const ChannelEntry& CurrentEntry() const { return m_entry; }

protected:
    // Runs the channel dialog, set up for add or modify; true on confirm.
    // Tests answer it without a modal loop.
    virtual bool RunChannelDialog(CLS_AddChannel& dialog);

private:
    void BuildControls();
    void BuildCalculationGroup();
    void ConnectEdits();
    void FitColumns();
    void PlaceGroups();
    void ApplyModeState();
    void WriteRow(QTreeWidgetItem* item, int row, const ChannelEntry& entry);
    void WriteRowNumber(QTreeWidgetItem* item, int row);
    ChannelEntry EntryOfRow(const QTreeWidgetItem* item) const;
    void OnSelectionChanged();
    void OnRowChanged();
    void TickAll(bool ticked);
    void UpdateSelectAll();

    // Input handling. Each handler works out every edit it affects itself, so
    // writing one edit never sets off the handler of another.
    void OnHoursChanged();
    void OnTotalTbChanged();
    void OnTotalGbChanged();
    void OnDiskSizeChanged();
    void OnMonthsChanged();
    void OnWeeksChanged();
    void OnDaysChanged();
    void TakeTotalTb(std::int64_t tb);
    void ApplyGbState();
    void RecomputeDisks();
    void TakeDays(std::int64_t days);
    std::int64_t AcceptedTotalTb(std::int64_t tb);
    // The edit's value; a text with other characters than digits is reported
    // and replaced by 0.
    std::int64_t DigitsOrZero(QLineEdit* edit);
    static std::int64_t ValueOf(const QLineEdit* edit);
    // Writes a value when the edit does not already hold it.
    void Sync(QLineEdit* edit, std::int64_t value);
    std::int64_t TotalBitRate() const;

    Mode m_mode = Mode::KnownDiskCapacity;
    int m_selectedRow = -1;
    ChannelEntry m_entry;
    bool m_tickingAll = false;
    bool m_updating = false; // an input handler is at work

    QPushButton* m_addButton = nullptr;
    QPushButton* m_modifyButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_hoursLabel = nullptr;
    QLineEdit* m_hoursEdit = nullptr;
    QGroupBox* m_group = nullptr;
    QGridLayout* m_groupGrid = nullptr;
    QCheckBox* m_raid5 = nullptr;
    QPushButton* m_knownCapacity = nullptr;
    QPushButton* m_knownTime = nullptr;
    QPushButton* m_calculate = nullptr;

    QLabel* m_diskSizeLabel = nullptr;
    QLineEdit* m_tbEdit = nullptr;
    QLabel* m_tbUnit = nullptr;
    QLineEdit* m_gbEdit = nullptr;
    QLabel* m_gbUnit = nullptr;
    QLineEdit* m_diskEdit = nullptr;
    QLabel* m_diskUnit = nullptr;
    QLineEdit* m_disksEdit = nullptr;
    QLabel* m_disksUnit = nullptr;

    QLabel* m_timeLabel = nullptr;
    QLineEdit* m_monthsEdit = nullptr;
    QLabel* m_monthsUnit = nullptr;
    QLineEdit* m_weeksEdit = nullptr;
    QLabel* m_weeksUnit = nullptr;
    QLineEdit* m_daysEdit = nullptr;
    QLabel* m_daysUnit = nullptr;

    std::vector<QWidget*> m_capacityGroup;
    std::vector<QWidget*> m_timeGroup;
};
