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

CLS_DlgModifyDevice::CLS_DlgModifyDevice(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowTitle(QStringLiteral("修改设备"));
    auto makeIp = [this](int id) {
        auto* edit = new CIpAddressEdit(this);
        SetControlId(edit, id);
        return edit;
    };
    m_ip = makeIp(40007);
    m_mask = makeIp(40028);
    m_gateway = makeIp(40020);
    m_port = new QLineEdit(this);
    SetControlId(m_port, 40022);
    m_port->setMaxLength(5);
    m_modify = new QPushButton(QStringLiteral("修改"), this);
    SetControlId(m_modify, 40021);
    m_modify->setAutoDefault(false);
    connect(m_modify, &QPushButton::clicked, this, &CLS_DlgModifyDevice::Apply);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("设备IP"), m_ip);
    form->addRow(QStringLiteral("掩码"), m_mask);
    form->addRow(QStringLiteral("网关"), m_gateway);
    form->addRow(QStringLiteral("服务端口"), m_port);
    form->addRow(m_modify);
}

void CLS_DlgModifyDevice::showEvent(QShowEvent* event)
{
    m_ip->setText(m_task.ip);
    m_mask->setText(m_task.mask);
    m_gateway->setText(m_task.gateway);
    m_port->setText(QString::number(m_task.port));
    CLS_BasePage::showEvent(event);
}

void CLS_DlgModifyDevice::Apply()
{
    const QString ip = m_ip->text();
    const bool ipChanged = ip != m_task.ip;
    // A half-typed address would reach the device as it is: refuse it here.
    if (ipChanged && !(DeviceAddressing::IsDottedIpv4(ip) && DeviceAddressing::IsDottedIpv4(m_mask->text()) &&
                       DeviceAddressing::IsDottedIpv4(m_gateway->text()))) {
        Prompt::Message(this, GetText(218), GetText(40032));
        return;
    }
    LanProbeSdk& sdk = LanProbe();
    const QByteArray mac = m_task.mac.toUtf8();
    const int port = DeviceAddressing::ReadInteger(m_port->text());
    if (port != m_task.port && sdk.ChangePort)
        sdk.ChangePort(mac.constData(), port, kClientPort, kHttpPort);
    if (ipChanged && sdk.ChangeIP)
        sdk.ChangeIP(mac.constData(), ip.toUtf8().constData(), m_mask->text().toUtf8().constData(),
                     m_gateway->text().toUtf8().constData(), m_task.dns.toUtf8().constData());
    if (sdk.RebootServer)
        sdk.RebootServer(mac.constData());
    accept();
}
