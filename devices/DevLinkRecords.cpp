/*
 * Builds the client library's fixed-layout records from plain values and reads a disk slot set
 * back into DeviceDisk values, without calling the library. MakeVideoClientInfo and
 * MakeVideoDecryptInfo fill the records for opening and decrypting live video. DisksOfSlots walks
 * kBlocks to list the occupied slots, and DiskNumber uses kKinds to give the number a disk is
 * formatted under.
 */
#include "devices/DevLinkRecords.h"

#include <cstring>
#include <algorithm>

namespace DevLinkRecords {

namespace {

struct Kind {
    DiskType kind;
    int count;
    int firstNumber; // disk number of the kind's first disk
};
// Read only by DiskNumber: count bounds the index and firstNumber is added to it, though for SATA
// only the first kSataLowCount indexes use firstNumber.
constexpr Kind kKinds[] = {
    {DiskType::Sata, 16, 0},       {DiskType::Usb, 4, 8},      {DiskType::Sd, 1, 50},
    {DiskType::Virtual, 16, 2000}, {DiskType::IpSan, 8, 3000},
};
constexpr int kSataLowCount = 8;
// SATA index 10 becomes 1008 + 10 - 8 = 1010, while SATA index 3 stays 0 + 3 = 3.
constexpr int kSataHighFirstNumber = 1008;

// Runs of slotSet (16 bytes each) in the order the list shows them. SATA 9 to
// 16 sit after the SD slot and continue the SATA numbers.
struct Block {
    DiskType kind;
    int firstSlot;
    int count;
    int firstIndex; // within the kind
};
constexpr Block kBlocks[] = {
    {DiskType::Sata, 0, 8, 0}, {DiskType::Sata, 15, 8, 8},     {DiskType::Usb, 8, 4, 0},
    {DiskType::Sd, 14, 1, 0},  {DiskType::Virtual, 23, 16, 0}, {DiskType::IpSan, 39, 8, 0},
};

constexpr int kVideoMode = 1;
constexpr int kBufferMs = 2000;
constexpr int kBufferCount = 8;
constexpr int kFrameLimit = 20;
constexpr int kThirdStreamWire = 254;
constexpr int kThirdStreamFlags = 256;

} // namespace

DevLinkVideoClientInfo MakeVideoClientInfo(int logonId, int channel, int stream, const QByteArray& address)
{
    DevLinkVideoClientInfo info{};
    info.logonId = logonId;
    info.channel = channel;
    // Copies at most one byte fewer than the field holds, so the last byte keeps the zero of the
    // value-initialised record and the address stays terminated; a longer address is cut.
    std::memcpy(info.ip, address.constData(), std::min(sizeof info.ip - 1, static_cast<size_t>(address.size())));
    info.mode = kVideoMode;
    info.bufferMs = kBufferMs;
    info.bufferCount = kBufferCount;
    info.frameLimit = kFrameLimit;
    info.autoReconnect = 1;
    const bool third = stream == kThirdStream;
    info.stream = third ? kThirdStreamWire : stream;
    info.streamFlags = third ? kThirdStreamFlags : 0;
    return info;
}

bool MakeVideoDecryptInfo(int channel, const QByteArray& key, DevLinkVideoDecryptInfo& info)
{
    if (key.size() > kVideoKeyMaxLength)
        return false;
    // Reset only after the size check, so a refused key leaves the caller's record as it was; the
    // reset also zeroes the bytes after the key, which gives its terminator.
    info = DevLinkVideoDecryptInfo{};
    info.channel = channel;
    std::memcpy(info.key, key.constData(), static_cast<size_t>(key.size()));
    return true;
}

std::vector<DeviceDisk> DisksOfSlots(const DevLinkDiskInfoSet& slotSet)
{
    std::vector<DeviceDisk> disks;
    for (const Block& block : kBlocks) {
        for (int i = 0; i < block.count; ++i) {
            const DevLinkDiskInfo& slot = slotSet.slot[block.firstSlot + i];
            // A slot with zero total size counts as empty; indexes come from firstIndex + i, so
            // skipping one does not shift the disks after it.
            if (slot.totalMB == 0)
                continue;
            disks.push_back({block.kind, block.firstIndex + i, slot.totalMB, slot.freeMB, slot.status, slot.purpose});
        }
    }
    return disks;
}

std::optional<int> DiskNumber(DiskType kind, int index)
{
    for (const Kind& entry : kKinds) {
        if (entry.kind != kind)
            continue;
        if (index < 0 || index >= entry.count)
            return std::nullopt;
        if (kind == DiskType::Sata && index >= kSataLowCount)
            return kSataHighFirstNumber + index - kSataLowCount;
        return entry.firstNumber + index;
    }
    return std::nullopt;
}

} // namespace DevLinkRecords
