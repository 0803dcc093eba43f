/*
 * Counts each non-empty IP among the listed devices, reports those seen more than once, names the
 * checked devices on them, and formats the question asked before a run.
 */
#include "batch/SharedAddresses.h"

#include "common/LanguageManager.h"

#include <QHash>

namespace SharedAddresses {

namespace {

constexpr unsigned kTxtSharedAddressQuestion = 46005;

} // namespace

QSet<QString> Shared(const std::vector<ListedDevice>& devices)
{
    QHash<QString, int> listed;
    // Devices without an IP are never counted, so they never show as shared.
    for (const ListedDevice& device : devices)
        if (!device.ip.isEmpty())
            ++listed[device.ip];
    QSet<QString> shared;
    for (auto it = listed.cbegin(); it != listed.cend(); ++it)
        if (it.value() > 1)
            shared.insert(it.key());
    return shared;
}

QStringList CheckedOnShared(const std::vector<ListedDevice>& devices)
{
    const QSet<QString> shared = Shared(devices);
    QStringList names;
    for (const ListedDevice& device : devices)
        if (device.checked && shared.contains(device.ip))
            names << (device.mac.isEmpty() ? device.ip : device.ip + u' ' + device.mac);
    return names;
}

QString Question(const QStringList& checkedOnShared)
{
    // The question receives the count, then the names one per line.
    return GetText(kTxtSharedAddressQuestion).arg(checkedOnShared.size()).arg(checkedOnShared.join(QLatin1Char('\n')));
}

} // namespace SharedAddresses
