/*
 * A modal dialog that edits a device's IP, mask, gateway and port and sends the changes through
 * the LanProbe SDK. showEvent copies the current values from m_task into the fields. Apply checks
 * a changed address, sends the port and IP changes, then reboots the device and closes.
 */
#include "discovery/CLS_DlgModifyDevice.h"

#include "common/CIpAddressEdit.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/LanProbeSdk.h"
#include "discovery/DeviceAddressing.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr unsigned kTxtDataError = 218;
constexpr unsigned kTxtTitle = 4603;
constexpr unsigned kTxtIp = 4604;
constexpr unsigned kTxtMask = 4605;
constexpr unsigned kTxtGateway = 4606;
constexpr unsigned kTxtPort = 4607;
constexpr unsigned kTxtModify = 4608;
constexpr unsigned kTxtNote = 40032;

} // namespace

CLS_DlgModifyDevice::CLS_DlgModifyDevice(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto makeIp = [this](int id) {
        auto* edit = new CIpAddressEdit(this);
        SetControlId(edit, id);
        return edit;
    };
    m_ip = makeIp(kEditIp);
    m_mask = makeIp(kEditMask);
    m_gateway = makeIp(kEditGateway);
    m_port = new QLineEdit(this);
    SetControlId(m_port, kEditPort);
    m_port->setMaxLength(5);
    m_modify = new QPushButton(this);
    SetControlId(m_modify, kBtnModify);
    m_modify->setAutoDefault(false);
    connect(m_modify, &QPushButton::clicked, this, &CLS_DlgModifyDevice::Apply);

    auto* form = new QFormLayout(this);
    auto addRow = [this, form](QWidget* field) {
        auto* caption = new QLabel(this);
        caption->setBuddy(field); // the caption names its field for screen readers
        form->addRow(caption, field);
        return caption;
    };
    m_ipLabel = addRow(m_ip);
    m_maskLabel = addRow(m_mask);
    m_gatewayLabel = addRow(m_gateway);
    m_portLabel = addRow(m_port);
    form->addRow(m_modify);
    ApplyTexts();
}

void CLS_DlgModifyDevice::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_DlgModifyDevice::ApplyTexts()
{
    setWindowTitle(GetText(kTxtTitle));
    m_ipLabel->setText(GetText(kTxtIp));
    m_maskLabel->setText(GetText(kTxtMask));
    m_gatewayLabel->setText(GetText(kTxtGateway));
    m_portLabel->setText(GetText(kTxtPort));
    m_modify->setText(GetText(kTxtModify));
}

void CLS_DlgModifyDevice::showEvent(QShowEvent* event)
{
    // The fields are refilled from m_task at each opening, discarding earlier edits.
    m_ip->setText(m_task.ip);
    m_mask->setText(m_task.mask);
    m_gateway->setText(m_task.gateway);
    m_port->setText(QString::number(m_task.port));
    CLS_BasePage::showEvent(event);
}

void CLS_DlgModifyDevice::Apply()
{
    const QString ip = m_ip->text();
    // The addresses are checked only when the IP differs; with an unchanged IP, the mask and
    // gateway are neither validated nor sent.
    const bool ipChanged = ip != m_task.ip;
    // A half-typed address would reach the device as it is: refuse it here.
    if (ipChanged && !(DeviceAddressing::IsDottedIpv4(ip) && DeviceAddressing::IsDottedIpv4(m_mask->text()) &&
                       DeviceAddressing::IsDottedIpv4(m_gateway->text()))) {
        Prompt::Message(this, GetText(kTxtDataError), GetText(kTxtNote), QMessageBox::Warning);
        return;
    }
    LanProbeSdk& sdk = LanProbe();
    // Constructed before the SDK calls and kept until Apply returns.
    const LanProbeCredentialsOf credentials(m_task.CredentialKey());
    const QByteArray mac = m_task.mac.toUtf8();
    const int port = DeviceAddressing::ReadInteger(m_port->text());
    // Each SDK entry is a pointer that may be null, so every call is guarded; a port change is
    // sent on its own even when the IP is unchanged.
    if (port != m_task.port && sdk.ChangePort)
        sdk.ChangePort(mac.constData(), port, kClientPort, kHttpPort);
    if (ipChanged && sdk.ChangeIP)
        sdk.ChangeIP(mac.constData(), ip.toUtf8().constData(), m_mask->text().toUtf8().constData(),
                     m_gateway->text().toUtf8().constData(), m_task.dns.toUtf8().constData());
    // The reboot is issued whenever the SDK offers it, even if neither port nor IP changed.
    if (sdk.RebootServer)
        sdk.RebootServer(mac.constData());
    accept();
}
