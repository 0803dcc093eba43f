#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the key with which the live video of an encrypting device is
// decrypted; shows the device's address for reference. Talks to no device.
class CLS_Decrypt : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 300;
    static constexpr int kEditServerIp = 302;
    static constexpr int kEditKey = 303;
    static constexpr int kLabelServerIp = 305;
    static constexpr int kLabelKey = 306;
    static constexpr int kButtonConfirm = 1092;

    explicit CLS_Decrypt(QWidget* parent);

    // Shown in the read-only address field; at most 15 characters are kept.
    void SetServerIp(const QString& ip);
    // The key entered; valid after the dialog ended with Accepted.
    QString Key() const { return m_key; }

    // Takes the key and ends the dialog with Accepted; a key longer than the
    // device library's record holds is refused with a note instead of being
    // cut short.
    void Confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyTexts();

    QString m_serverIp;
    QString m_key;
    QLabel* m_ipLabel = nullptr;
    QLineEdit* m_ipEdit = nullptr;
    QLabel* m_keyLabel = nullptr;
    QLineEdit* m_keyEdit = nullptr;
    QPushButton* m_confirm = nullptr;
};
