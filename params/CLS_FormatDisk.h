#pragma once

#include "common/CLS_BasePage.h"
#include "devices/DeviceLogonRecord.h"

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The disk sub-page: the disks of the logged-in recorder with size, used and
// free space, status and purpose, and the format of one ticked disk with its
// progress and result. The parameter configuration page creates it, hands it
// the device's record and shows it on Format Disk.
class CLS_FormatDisk : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 141;

    static constexpr int kLblTitle = 1105;
    static constexpr int kLstDisks = 1102;
    static constexpr int kBtnFormat = 1103;
    static constexpr int kPrgFormat = 1104;

    static constexpr int kColumnCount = 6;

    explicit CLS_FormatDisk(QWidget* parent);

    void SetDeviceSession(DeviceLogonRecord* record) override;
    // The MAC of the device whose disks are shown: the confirmation names it.
    void SetDeviceMac(const QString& mac) { m_mac = mac; }
    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;
    // Library thread: hands the notification to the page's own thread.
    void OnDeviceMessage(int logonId, unsigned message, int param, void* user) override;

    // Reads the device's disks into the list.
    void FillList();
    void Format();
    // A device notification, on the page's own thread.
    void OnFormatNotice(unsigned message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void FinishFormat();
    void Report(unsigned text, int level);
    // Handles the notices that arrived while the start note was open, in order.
    void HandleHeldNotices();

    DeviceLogonRecord m_record{};
    QString m_mac;
    // The start note is a modal box: notices that arrive while it is open wait,
    // so the user reads "started" before "complete", never the other way round.
    bool m_holdNotices = false;
    std::vector<unsigned> m_heldNotices;

    QLabel* m_title = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_formatButton = nullptr;
    QProgressBar* m_progress = nullptr;
};
