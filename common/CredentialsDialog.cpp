/*
 * Builds a form of a reason label, user name and password fields, a remember box and a hidden
 * refusal note. When OK is pressed, accept checks the sizes of both texts. Refusing an over-long
 * password or user name shows the note and keeps the dialog open; otherwise accept copies the
 * password into m_taken before the dialog closes. done clears the password field on every close,
 * so after exec the caller reads UserName and Remember and takes the password once through
 * TakePassword.
 */
#include "common/CredentialsDialog.h"

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "net/TextCopy.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace {

// Numbers of UI texts in the language tables, looked up through GetText.
constexpr unsigned kTxtUserName = 2006;
constexpr unsigned kTxtPassword = 2007;
constexpr unsigned kTxtTitle = 47002;
constexpr unsigned kTxtEnterFor = 47003;
constexpr unsigned kTxtRemember = 47004;
constexpr unsigned kTxtPasswordTooLong = 47005;
constexpr unsigned kTxtUserNameTooLong = 47006;

// Measures the UTF-8 encoding, so the limit is checked against bytes rather than characters; a
// Chinese character takes three bytes.
bool Fits(const QString& text, std::size_t maxBytes)
{
    const QByteArray bytes = text.toUtf8();
    return FitsField(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), maxBytes + 1);
}

} // namespace

CredentialsDialog::CredentialsDialog(QWidget* parent, const QString& deviceName, const QString& reason,
                                     const QString& userName, bool remember)
    : QDialog(parent)
{
    setWindowTitle(GetText(kTxtTitle));
    auto* form = new QFormLayout(this);
    // With an empty reason the label holds only the prompt naming the device; otherwise the reason
    // comes first, on its own line.
    auto* reasonLabel = new QLabel(reason.isEmpty() ? GetText(kTxtEnterFor).arg(deviceName)
                                                    : reason + u'\n' + GetText(kTxtEnterFor).arg(deviceName),
                                   this);
    SetControlId(reasonLabel, kLblReason);
    reasonLabel->setWordWrap(true);
    form->addRow(reasonLabel);

    m_userName = new QLineEdit(userName, this);
    SetControlId(m_userName, kEditUserName);
    auto* userLabel = new QLabel(GetText(kTxtUserName), this);
    SetControlId(userLabel, kLblUserName);
    userLabel->setBuddy(m_userName);
    form->addRow(userLabel, m_userName);

    m_password = new QLineEdit(this);
    SetControlId(m_password, kEditPassword);
    m_password->setEchoMode(QLineEdit::Password);
    auto* passwordLabel = new QLabel(GetText(kTxtPassword), this);
    SetControlId(passwordLabel, kLblPassword);
    passwordLabel->setBuddy(m_password);
    form->addRow(passwordLabel, m_password);

    m_remember = new QCheckBox(GetText(kTxtRemember), this);
    SetControlId(m_remember, kChkRemember);
    m_remember->setChecked(remember);
    form->addRow(m_remember);

    m_refusal = new QLabel(this);
    SetControlId(m_refusal, kLblRefusal);
    m_refusal->setWordWrap(true);
    // Stays hidden until accept refuses a text.
    m_refusal->hide();
    form->addRow(m_refusal);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CredentialsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CredentialsDialog::reject);
    form->addRow(buttons);
    m_password->setFocus();
}

QString CredentialsDialog::UserName() const
{
    return m_userName->text();
}

QString CredentialsDialog::TakePassword()
{
    // Leaves m_taken empty, so a second call returns an empty text.
    return std::exchange(m_taken, QString());
}

bool CredentialsDialog::Remember() const
{
    return m_remember->isChecked();
}

void CredentialsDialog::accept()
{
    // The password is checked first, so when both texts are too long only the password's note
    // shows.
    const unsigned refusal = !Fits(m_password->text(), kMaxPasswordBytes)   ? kTxtPasswordTooLong
                             : !Fits(m_userName->text(), kMaxUserNameBytes) ? kTxtUserNameTooLong
                                                                            : 0;
    if (refusal != 0) {
        m_refusal->setText(GetText(refusal));
        m_refusal->show();
        return;
    }
    // Copied before the base accept, which ends in done and clears the field.
    m_taken = m_password->text();
    QDialog::accept();
}

void CredentialsDialog::done(int result)
{
    // Runs for accept, reject and Escape alike, so no password stays in the field of a dialog
    // object kept after closing.
    m_password->clear();
    QDialog::done(result);
}
