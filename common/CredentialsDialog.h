#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks for one device's user name and password, and whether to remember
// them in the desktop's secret store. Refuses a text longer than the device
// protocols carry (net/TextCopy) with a note in the dialog, never cuts it.
class CredentialsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLblReason = 47101;
    static constexpr int kLblUserName = 47102;
    static constexpr int kEditUserName = 47103;
    static constexpr int kLblPassword = 47104;
    static constexpr int kEditPassword = 47105;
    static constexpr int kChkRemember = 47106;
    static constexpr int kLblRefusal = 47107;

    // reason: why the dialog is asked (e.g. the device refused the login).
    CredentialsDialog(QWidget* parent, const QString& deviceName, const QString& reason, const QString& userName,
                      bool remember);

    QString UserName() const;
    // Hands the accepted password over once: the caller wipes it after use.
    // The dialog's field is cleared when the dialog closes.
    QString TakePassword();
    bool Remember() const;

    void accept() override;
    void done(int result) override;

private:
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_refusal = nullptr;
    QString m_taken; // the password once accepted: the field is cleared then
};
