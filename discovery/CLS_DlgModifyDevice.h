#pragma once

#include "common/CLS_BasePage.h"
#include "batch/UpgradeTask.h"

class CIpAddressEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes one device's IP and service port by its MAC and reboots it. The
// batch upgrade page opens it with a copy of the device's task.
class CLS_DlgModifyDevice : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 40003;
    // Sent with a changed service port.
    static constexpr int kClientPort = 6000;
    static constexpr int kHttpPort = 80;

    // Control ids (object names).
    static constexpr int kEditIp = 40007;
    static constexpr int kEditGateway = 40020;
    static constexpr int kBtnModify = 40021;
    static constexpr int kEditPort = 40022;
    static constexpr int kEditMask = 40028;

    explicit CLS_DlgModifyDevice(QWidget* parent = nullptr);

    void SetTask(const UpgradeTask& task) { m_task = task; }
    const UpgradeTask& Task() const { return m_task; }

    // The modify button: sends what changed, reboots, closes.
    void Apply();

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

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
    QLabel* m_ipLabel = nullptr;
    QLabel* m_maskLabel = nullptr;
    QLabel* m_gatewayLabel = nullptr;
    QLabel* m_portLabel = nullptr;
};
