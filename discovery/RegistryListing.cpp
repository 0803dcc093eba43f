#include "discovery/RegistryListing.h"

#include "discovery/DeviceListRows.h"
#include "discovery/DiscoveryEngine.h"

#include <QTimer>

#include <cstdio>
#include <vector>

void RegistryListing::StartIfAsked(QObject* parent)
{
    if (!qEnvironmentVariableIsEmpty(kVariable))
        new RegistryListing(parent);
}

RegistryListing::RegistryListing(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &RegistryListing::Print);
    m_timer->start(kIntervalMs);
}

QString RegistryListing::Describe()
{
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
    int count = 0;
    engine.GetDeviceCount(&count);
    std::vector<DeviceRecord> records(static_cast<size_t>(count));
    const int copied = count > 0 ? engine.CopyDevices(records.data(), count) : 0;
    QString text = QStringLiteral("registry: %1 device(s)\n").arg(copied);
    for (int i = 0; i < copied; ++i) {
        const DeviceSearchInfo& info = records[static_cast<size_t>(i)].info;
        text += QStringLiteral("  %1 %2 type %3 port %4 http %5 conflict %6 %7\n")
                    .arg(DeviceListRows::FieldText(info.ip), -15)
                    .arg(DeviceListRows::FieldText(info.mac), -17)
                    .arg(info.deviceType)
                    .arg(info.servicePort)
                    .arg(info.httpPort)
                    .arg(records[static_cast<size_t>(i)].conflictState)
                    .arg(DeviceListRows::FieldText(info.factoryId));
    }
    return text;
}

void RegistryListing::Print()
{
    const QString text = Describe();
    if (text == m_last)
        return;
    m_last = text;
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}
