/*
 * Prints the registry to standard error on a timer while the environment variable is set. Each
 * tick copies all records through the engine and builds one text with a count line and a line per
 * device. The text is printed only when it differs from the last text printed.
 */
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
    const std::vector<DeviceRecord> records = DiscoveryEngine::Instance().CopyAllDevices();
    QString text = QStringLiteral("registry: %1 device(s)\n").arg(records.size());
    for (const DeviceRecord& record : records) {
        const DeviceSearchInfo& info = record.info;
        // Negative widths pad the IP and MAC on the right to 15 and 17 characters so the columns
        // line up.
        text += QStringLiteral("  %1 %2 type %3 port %4 http %5 conflict %6 %7\n")
                    .arg(DeviceListRows::FieldText(info.ip), -15)
                    .arg(DeviceListRows::FieldText(info.mac), -17)
                    .arg(info.deviceType)
                    .arg(info.servicePort)
                    .arg(info.httpPort)
                    .arg(record.conflictState)
                    .arg(DeviceListRows::FieldText(info.factoryId));
    }
    return text;
}

void RegistryListing::Print()
{
    const QString text = Describe();
    // An unchanged registry prints nothing, so a quiet network gives no repeated output.
    if (text == m_last)
        return;
    m_last = text;
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}
