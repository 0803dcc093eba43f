#pragma once

#include "common/CLS_BasePage.h"
#include "batch/UpgradeTask.h"

class CIpAddressEdit;
class QLineEdit;
class QPushButton;

// Changes one device's IP and service port by its MAC and reboots it. The
// batch upgrade page opens it with a copy of the device's task. Its captions
// are fixed (Chinese) and not looked up.
class CLS_DlgModifyDevice : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 40003;
    // Sent with a changed service port.
    static constexpr int kClientPort = 6000;
    static constexpr int kHttpPort = 80;

    explicit CLS_DlgModifyDevice(QWidget* parent = nullptr);

    void SetTask(const UpgradeTask& task) { m_task = task; }
    const UpgradeTask& Task() const { return m_task; }

    // Button 40021: sends what changed, reboots, closes.
    void Apply();

protected:
    void showEvent(QShowEvent* event) override;
    // The close box ends the dialog without any call.
    void reject() override { QDialog::reject(); }

private:
    UpgradeTask m_task;
    CIpAddressEdit* m_ip = nullptr;
    CIpAddressEdit* m_mask = nullptr;
    CIpAddressEdit* m_gateway = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_modify = nullptr;
};
