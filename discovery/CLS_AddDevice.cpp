/*
 * A modal dialog that turns a beginning IP, a count and a channel count into UpgradeTask objects
 * for the target page. The constructor builds and lays out the controls. showEvent refills them at
 * each opening through PrepareOpening, from DeviceIP.ini or the defaults. Add runs from the button
 * or from Return/Enter; it creates one task per address, stores the beginning IP back to the file
 * and accepts the dialog.
 */
#include "discovery/CLS_AddDevice.h"

#include "common/BuildSettings.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonUiFun.h"
#include "common/IniFile.h"
#include "common/LanguageManager.h"
#include "discovery/AddDeviceTarget.h"
#include "discovery/DeviceAddressing.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Indexed like m_labels: entry i is the control id of m_labels[i], and ApplyTexts and the layout
// table below rely on that order.
constexpr int kLabelIds[6] = {CLS_AddDevice::kLblBeginIp,  CLS_AddDevice::kLblNumber,   CLS_AddDevice::kLblPort,
                              CLS_AddDevice::kLblUserName, CLS_AddDevice::kLblPassword, CLS_AddDevice::kLblChannels};

// UI texts.
constexpr unsigned kTxtNumber = 281;
constexpr unsigned kTxtPort = 282;
constexpr unsigned kTxtTitle = 283;
constexpr unsigned kTxtUserName = 2006;
constexpr unsigned kTxtPassword = 2007;
constexpr unsigned kTxtChannels = 3006;
constexpr unsigned kTxtBeginIp = 3015;
constexpr unsigned kTxtAdd = 40057;
const QString kSection = QStringLiteral("Device");
const QString kKey = QStringLiteral("IPAddress");

// digitsOnly allows only ASCII digits, including the empty text; maxLength caps the characters, so
// the count field (length 1) admits 0 to 9.
QLineEdit* MakeEdit(QWidget* parent, int id, int maxLength, bool digitsOnly)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaxLength(maxLength);
    if (digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

CLS_AddDevice::CLS_AddDevice(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    for (int i = 0; i < 6; ++i) {
        m_labels[i] = new QLabel(this);
        SetControlId(m_labels[i], kLabelIds[i]);
    }
    m_beginIp = new CIpAddressEdit(this);
    SetControlId(m_beginIp, kEditBeginIp);
    m_number = MakeEdit(this, kEditNumber, 1, true);
    m_channels = MakeEdit(this, kEditChannels, 32767, false);
    m_port = MakeEdit(this, kEditPort, 5, true);
    m_userName = MakeEdit(this, kEditUserName, 10, false);
    m_password = MakeEdit(this, kEditPassword, 10, false);
    m_password->setEchoMode(QLineEdit::Password);
    m_addButton = new QPushButton(this);
    SetControlId(m_addButton, kBtnAdd);
    m_addButton->setAutoDefault(false);
    connect(m_addButton, &QPushButton::clicked, this, &CLS_AddDevice::Add);

    // Port, user name and password are kept but not shown: the add uses the port only.
    auto* grid = new QGridLayout(this);
    // Rows differ from the label order: the channels row (m_labels[5]) comes third, ahead of the
    // rows hidden below.
    const struct {
        QLabel* label;
        QWidget* field;
    } rows[] = {{m_labels[0], m_beginIp}, {m_labels[1], m_number},   {m_labels[5], m_channels},
                {m_labels[2], m_port},    {m_labels[3], m_userName}, {m_labels[4], m_password}};
    int row = 0;
    for (const auto& r : rows) {
        r.label->setBuddy(r.field); // the caption names its field for screen readers
        grid->addWidget(r.label, row, 0);
        grid->addWidget(r.field, row, 1);
        ++row;
    }
    for (QWidget* hidden :
         {static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_userName), static_cast<QWidget*>(m_password),
          static_cast<QWidget*>(m_labels[2]), static_cast<QWidget*>(m_labels[3]), static_cast<QWidget*>(m_labels[4])})
        hidden->hide();
    // The button goes on row 6, after the three hidden rows that still take indices 3 to 5.
    grid->addWidget(m_addButton, row, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    ApplyTexts();
}

QString CLS_AddDevice::RememberedIpPath()
{
    return IniFile::ConfigFilePath(QStringLiteral("DeviceIP.ini"));
}

void CLS_AddDevice::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_AddDevice::ApplyTexts()
{
    setWindowTitle(GetText(kTxtTitle));
    m_labels[0]->setText(GetText(kTxtBeginIp));
    m_labels[1]->setText(GetText(kTxtNumber));
    m_labels[2]->setText(GetText(kTxtPort));
    m_labels[3]->setText(GetText(kTxtUserName));
    m_labels[4]->setText(GetText(kTxtPassword));
    m_addButton->setText(GetText(kTxtAdd));
}

void CLS_AddDevice::PrepareOpening()
{
    const QString remembered = IniFile(RememberedIpPath()).ReadString(kSection, kKey, QString());
    Ipv4Octets octets{};
    // A missing or unparsable remembered address falls back to kDefaultIp.
    if (remembered.isEmpty() || !DeviceAddressing::SplitOctets(remembered, octets))
        DeviceAddressing::SplitOctets(QString::fromLatin1(kDefaultIp), octets);
    m_beginIp->SetAddress(octets);
    // Every opening resets the fields, so values typed before a cancel are not kept.
    m_number->setText(QStringLiteral("1"));
    m_port->setText(QString::number(kDefaultPort));
    m_userName->setText(QString::fromLatin1(BuildSettings::kDefaultUserName));
    m_password->setText(QString::fromLatin1(BuildSettings::kDefaultDevicePassword));
    m_channels->setText(QStringLiteral("1"));
    // The channels caption is set here at each opening, not in ApplyTexts.
    m_labels[5]->setText(GetText(kTxtChannels));
    m_beginIp->setFocus();
}

void CLS_AddDevice::showEvent(QShowEvent* event)
{
    // The fields are filled before the base class shows the page.
    PrepareOpening();
    CLS_BasePage::showEvent(event);
}

void CLS_AddDevice::Add()
{
    Ipv4Octets begin{};
    m_beginIp->GetAddress(begin);
    const int count = DeviceAddressing::ReadInteger(m_number->text());
    const int port = DeviceAddressing::ReadInteger(m_port->text());
    const int channels = DeviceAddressing::ReadInteger(m_channels->text());
    // Each address becomes its own task with the same port and channel count.
    for (const QString& address : DeviceAddressing::AddedDeviceAddresses(begin, count)) {
        auto task = std::make_unique<UpgradeTask>();
        task->ip = address;
        task->port = port;
        task->channelCount = channels;
        // Without a target, the task is destroyed at the end of the iteration and that device is
        // not listed anywhere.
        if (m_target)
            m_target->OnDeviceAdded(std::move(task));
    }
    // The beginning IP is saved even when no task was handed on.
    IniFile remembered(RememberedIpPath());
    remembered.CreateEmpty();
    remembered.WriteString(kSection, kKey, m_beginIp->AddressText());
    accept();
}

void CLS_AddDevice::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter add directly, Escape closes without adding, and other keys go to the base
    // page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Add();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    CLS_BasePage::keyPressEvent(event);
}
