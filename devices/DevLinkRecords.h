#pragma once

#include "DevLinkSDK.h"

#include "devices/DeviceParams.h"

#include <QByteArray>

#include <optional>
#include <vector>

// The device client library's records for live video, video keys and disks,
// made from and turned into the door's own values. No call is made, so all of
// it is tested without a library.
namespace DevLinkRecords {

// Stream 4 is asked for as stream 254 with the extra value 256.
inline constexpr int kThirdStream = 4;
DevLinkVideoClientInfo MakeVideoClientInfo(int logonId, int channel, int stream, const QByteArray& address);

// The key field holds 16 characters and a terminator.
inline constexpr int kVideoKeyMaxLength = 16;
// False, and nothing filled, when the key does not fit.
bool MakeVideoDecryptInfo(int channel, const QByteArray& key, DevLinkVideoDecryptInfo& info);

// The disks of a slot set in the order a list shows them: SATA 1 to 16, USB
// 1 to 4, SD 1, VD 1 to 16, IPSAN 1 to 8. Empty slotSet are left out.
std::vector<DeviceDisk> DisksOfSlots(const DevLinkDiskInfoSet& slotSet);
// The number a format of the disk is sent with; none for an index outside
// its kind.
std::optional<int> DiskNumber(DiskType kind, int index);

} // namespace DevLinkRecords
