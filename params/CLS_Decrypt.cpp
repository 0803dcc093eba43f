/*
 * A modal prompt for a video decryption key. The constructor builds a grid with a read-only
 * address field, a masked key field and a default Confirm button wired to Confirm, then sets the
 * captions. Each showing re-applies the texts, restores the stored address and clears the previous
 * key, so Key() stays empty unless that showing ends through Confirm.
 */
#include "params/CLS_Decrypt.h"

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "params/CameraImageMath.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kTextTitle = 301;
constexpr int kTextServerIp = 297;
constexpr int kTextPassword = 298;
constexpr int kTextConfirm = 299;
constexpr int kTextNote = 40032;
constexpr int kTextKeyTooLong = 41102;
constexpr int kServerIpMaxLength = 15;

} // namespace

CLS_Decrypt::CLS_Decrypt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kTemplateId));
    auto* grid = new QGridLayout(this);
    m_ipLabel = new QLabel(this);
    SetControlId(m_ipLabel, kLabelServerIp);
    m_ipEdit = new QLineEdit(this);
    SetControlId(m_ipEdit, kEditServerIp);
    MarkReadOnly(m_ipEdit);
    m_ipLabel->setBuddy(m_ipEdit);
    m_keyLabel = new QLabel(this);
    SetControlId(m_keyLabel, kLabelKey);
    m_keyEdit = new QLineEdit(this);
    SetControlId(m_keyEdit, kEditKey);
    m_keyEdit->setEchoMode(QLineEdit::Password);
    m_keyLabel->setBuddy(m_keyEdit);
    m_confirm = new QPushButton(this);
    SetControlId(m_confirm, kButtonConfirm);
    // As the default button, Confirm is triggered by Enter in the key field.
    m_confirm->setDefault(true);
    grid->addWidget(m_ipLabel, 0, 0);
    grid->addWidget(m_ipEdit, 0, 1);
    grid->addWidget(m_keyLabel, 1, 0);
    grid->addWidget(m_keyEdit, 1, 1);
    grid->addWidget(m_confirm, 2, 1, Qt::AlignRight);
    grid->setColumnMinimumWidth(1, 180);
    connect(m_confirm, &QPushButton::clicked, this, &CLS_Decrypt::Confirm);
    ApplyTexts();
}

void CLS_Decrypt::SetServerIp(const QString& ip)
{
    // Only the first 15 characters are kept, both for the field and for later showings; shorter
    // text passes unchanged.
    m_serverIp = ip.left(kServerIpMaxLength);
    m_ipEdit->setText(m_serverIp);
}

void CLS_Decrypt::ApplyTexts()
{
    setWindowTitle(GetText(kTextTitle));
    m_ipLabel->setText(GetText(kTextServerIp));
    m_keyLabel->setText(GetText(kTextPassword));
    m_confirm->setText(GetText(kTextConfirm));
    m_ipEdit->setAccessibleName(GetText(kTextServerIp));
    m_keyEdit->setAccessibleName(GetText(kTextPassword));
}

void CLS_Decrypt::showEvent(QShowEvent* event)
{
    ApplyTexts();
    m_ipEdit->setText(m_serverIp);
    // A dialog closed without Confirm therefore leaves Key() empty instead of returning the key
    // from an earlier showing.
    m_key.clear();
    QDialog::showEvent(event);
}

void CLS_Decrypt::Confirm()
{
    const QString key = m_keyEdit->text();
    // The limit applies to UTF-8 bytes, not characters: ten three-byte characters count as 30.
    if (key.toUtf8().size() > CameraImageMath::kVideoKeyMaxLength) {
        Prompt::Message(this, GetText(kTextKeyTooLong), GetText(kTextNote), QMessageBox::Warning);
        m_keyEdit->setFocus();
        return;
    }
    m_key = key;
    accept();
}
