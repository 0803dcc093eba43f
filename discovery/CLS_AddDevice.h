#pragma once

#include "common/CLS_BasePage.h"

class AddDeviceTarget;
class CIpAddressEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds devices by address: a beginning IP, a number of consecutive addresses
// and a channel count. Each new address goes to the target page as a task;
// the beginning IP is remembered in DeviceIP.ini for the next opening.
class CLS_AddDevice : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 40001;
    static constexpr const char* kDefaultIp = "192.168.1.2";
    static constexpr int kDefaultPort = 3000;

    // Control ids (object names).
    static constexpr int kEditChannels = 1001;
    static constexpr int kEditNumber = 1010;
    static constexpr int kLblBeginIp = 1140;
    static constexpr int kLblNumber = 1141;
    static constexpr int kLblPort = 1142;
    static constexpr int kLblUserName = 1143;
    static constexpr int kLblPassword = 1144;
    static constexpr int kLblChannels = 1145;
    static constexpr int kEditBeginIp = 40004;
    static constexpr int kEditUserName = 40008;
    static constexpr int kEditPassword = 40009;
    static constexpr int kEditPort = 40010;
    static constexpr int kBtnAdd = 40012;

    explicit CLS_AddDevice(QWidget* parent = nullptr);

    // The page the new devices go to; set by the owner before first use.
    void SetTargetWindow(AddDeviceTarget* target) { m_target = target; }
    AddDeviceTarget* TargetWindow() const { return m_target; }

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    // Hands the addresses to the target, remembers the beginning IP, closes.
    void Add();
    static QString RememberedIpPath();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The close box and Escape end the dialog without adding.
    void reject() override { QDialog::reject(); }

private:
    void PrepareOpening();

    AddDeviceTarget* m_target = nullptr;
    CIpAddressEdit* m_beginIp = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_channels = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_addButton = nullptr;
    QLabel* m_labels[6] = {};
};
