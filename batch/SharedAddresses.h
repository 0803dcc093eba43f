#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// Devices a batch page lists on an address another listed device has too
// (common after a factory reset). Which of them answers a login there is
// chance: the pages mark them, ask before a run, and check each login.
namespace SharedAddresses {

// The conflict state a device record keeps when another MAC uses its IP; the
// pages draw its IP cell as a conflict.
inline constexpr int kSameIpConflict = 1;

struct ListedDevice {
    QString ip;
    QString mac;
    bool checked = false;
};

// Every address listed more than once.
QSet<QString> Shared(const std::vector<ListedDevice>& devices);
// "IP MAC" of each checked device on a shared address, in list order.
QStringList CheckedOnShared(const std::vector<ListedDevice>& devices);
// The question a page asks before a run of those devices.
QString Question(const QStringList& checkedOnShared);

} // namespace SharedAddresses
