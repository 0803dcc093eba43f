/*
 * Keeps a recorder's disk list and maps each disk between three addressings: kind plus 1-based
 * number, slot in the 47-slot information record, and the disk number a format call uses. The
 * static helpers do the mapping from kLayouts plus a separate block for SATA 9 to 16. InfoSet,
 * Exists and Format read or change the list under m_mutex, and Find expects that lock already
 * held. Format runs one format at a time and holds the lock only to start and finish, so progress
 * reports and sleeps happen unlocked.
 */
#include "sim/media/DiskModel.h"

#include "devlink/media/MediaProtocol.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

// One row per kind: record slots firstSlot to firstSlot+slots-1 and disk numbers firstNumber to
// firstNumber+slots-1, so SATA 1 to 8 take slots 0 to 7 and disk numbers 0 to 7.
struct KindLayout {
    DiskKind kind;
    const char* name;
    int firstSlot;
    int slots;
    int firstNumber; // disk number of number 1 in the format call
};

// SATA 9 to 16 live in a second block of slots and numbers.
constexpr KindLayout kLayouts[] = {
    {DiskKind::Sata, "SATA", 0, 8, 0},       {DiskKind::Usb, "USB", 8, 4, 8},         {DiskKind::Sd, "SD", 14, 1, 50},
    {DiskKind::Virtual, "VD", 23, 16, 2000}, {DiskKind::IpSan, "IPSAN", 39, 8, 3000},
};
// SATA 9 to 16 map to slots 15 to 22 and disk numbers 1008 to 1015; SATA 10, for example, is slot
// 16 and disk number 1009.
constexpr int kSecondSataSlot = 15;
constexpr int kSecondSataNumber = 1008;
constexpr int kSlotBytes = 16;

// Every DiskKind value has a row in kLayouts, so the search always finds one to dereference.
const KindLayout& LayoutOf(DiskKind kind)
{
    return *std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const KindLayout& l) { return l.kind == kind; });
}

constexpr uint32_t kGB = 1024;

// A disk that is not unformatted starts three quarters free (2,097,152 MB total gives 1,572,864 MB
// free); an unformatted one (status 1) has none.
SimDisk Disk(DiskKind kind, int number, uint32_t totalMB, uint16_t status, uint16_t purpose = 0)
{
    const bool unformatted = status == 1;
    return {kind, number, totalMB, unformatted ? 0 : totalMB * 3 / 4, status, purpose, DiskFault::None};
}

} // namespace

DiskModel::DiskModel(std::vector<SimDisk> disks) : m_disks(std::move(disks))
{
}

// Without disks, only types 208 and 209 get a 32 GB SD card; 336 and 257 stop after adding an SD
// card, and 379 and 388 also fill the second SATA block and a second IP-SAN disk.
std::vector<SimDisk> DiskModel::ForModel(uint16_t typeCode, bool hasDisks)
{
    if (!hasDisks)
        return typeCode == 208 || typeCode == 209 ? std::vector<SimDisk>{Disk(DiskKind::Sd, 1, 32 * kGB, 2)}
                                                  : std::vector<SimDisk>{};
    std::vector<SimDisk> disks = {Disk(DiskKind::Sata, 1, 2048 * kGB, 3), Disk(DiskKind::Sata, 2, 1024 * kGB, 1),
                                  Disk(DiskKind::Usb, 1, 32 * kGB, 2, 1)};
    if (typeCode == 336 || typeCode == 257) {
        disks.push_back(Disk(DiskKind::Sd, 1, 16 * kGB, 2, 1));
        return disks;
    }
    disks.push_back(Disk(DiskKind::Virtual, 1, 500 * kGB, 2));
    disks.push_back(Disk(DiskKind::IpSan, 1, 4096 * kGB, 3, 2));
    if (typeCode == 379 || typeCode == 388) {
        disks.push_back(Disk(DiskKind::Sata, 9, 4096 * kGB, 3));
        disks.push_back(Disk(DiskKind::Sata, 10, 4096 * kGB, 1));
        disks.push_back(Disk(DiskKind::IpSan, 2, 8192 * kGB, 1));
    }
    return disks;
}

int DiskModel::SlotOf(DiskKind kind, int number)
{
    const KindLayout& layout = LayoutOf(kind);
    if (kind == DiskKind::Sata && number >= 9 && number <= 16)
        return kSecondSataSlot + number - 9;
    return number >= 1 && number <= layout.slots ? layout.firstSlot + number - 1 : -1;
}

// Worked through: 1009 lies in 1008..1015 and gives SATA 10; 2003 lies in the virtual row and
// gives VD 4; 12 lies in no row and yields false.
bool DiskModel::Locate(int diskNumber, DiskKind& kind, int& number)
{
    if (diskNumber >= kSecondSataNumber && diskNumber < kSecondSataNumber + 8) {
        kind = DiskKind::Sata;
        number = diskNumber - kSecondSataNumber + 9;
        return true;
    }
    for (const KindLayout& layout : kLayouts) {
        if (diskNumber >= layout.firstNumber && diskNumber < layout.firstNumber + layout.slots) {
            kind = layout.kind;
            number = diskNumber - layout.firstNumber + 1;
            return true;
        }
    }
    return false;
}

std::string DiskModel::RowName(DiskKind kind, int number)
{
    return LayoutOf(kind).name + std::to_string(number);
}

// A kind prefix, then one or two decimal digits, then a number that maps to a slot: "SATA10" gives
// SATA 10, while "SATA0", "USB5", "SATA123" and a bare "SD" are refused.
bool DiskModel::ParseRowName(const std::string& name, DiskKind& kind, int& number)
{
    for (const KindLayout& layout : kLayouts) {
        const std::string prefix = layout.name;
        if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size())
            continue;
        const std::string digits = name.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 2)
            continue;
        kind = layout.kind;
        number = std::atoi(digits.c_str());
        return SlotOf(kind, number) >= 0;
    }
    return false;
}

// Disks without a slot are left out, and of two disks sharing a slot the later one's values
// remain. The static_assert ties the 16-byte slot to the 752-byte record (47 times 16).
DevLinkDiskInfoSet DiskModel::InfoSet() const
{
    DevLinkDiskInfoSet set{};
    std::lock_guard lock(m_mutex);
    for (const SimDisk& disk : m_disks) {
        const int slot = SlotOf(disk.kind, disk.number);
        if (slot < 0)
            continue;
        DevLinkDiskInfo& info = set.slot[slot];
        info.totalMB = disk.totalMB;
        info.freeMB = disk.freeMB;
        info.status = disk.status;
        info.purpose = disk.purpose;
    }
    static_assert(sizeof(DevLinkDiskInfo) == kSlotBytes);
    return set;
}

// Callers must hold m_mutex. A disk of size zero counts as absent, as does a number that Locate
// cannot place.
SimDisk* DiskModel::Find(int diskNumber)
{
    DiskKind kind{};
    int number = 0;
    if (!Locate(diskNumber, kind, number))
        return nullptr;
    const auto it = std::find_if(m_disks.begin(), m_disks.end(), [&](const SimDisk& d) {
        return d.kind == kind && d.number == number && d.totalMB > 0;
    });
    return it == m_disks.end() ? nullptr : &*it;
}

bool DiskModel::Exists(int diskNumber) const
{
    std::lock_guard lock(m_mutex);
    return const_cast<DiskModel*>(this)->Find(diskNumber) != nullptr;
}

void DiskModel::SetFault(DiskKind kind, int number, DiskFault fault)
{
    std::lock_guard lock(m_mutex);
    for (SimDisk& disk : m_disks)
        if (disk.kind == kind && disk.number == number)
            disk.fault = fault;
}

void DiskModel::Format(int diskNumber, std::chrono::milliseconds step, const Report& report)
{
    using namespace MediaProtocol;
    DiskFault fault = DiskFault::None;
    {
        std::lock_guard lock(m_mutex);
        SimDisk* disk = Find(diskNumber);
        if (m_formatting || !disk) {
            report(DEVLINK_NOTIFY_FORMAT_FAILED, disk ? kFormatOtherUser : kFormatInvalidDisk);
            return;
        }
        m_formatting = true;
        fault = disk->fault;
    }
    // Clears the busy flag and, on success, marks the disk formatted with all space free, finding
    // it again under the lock instead of keeping the earlier pointer; the result is reported after
    // the lock is released.
    const auto finish = [&](int value) {
        {
            std::lock_guard lock(m_mutex);
            m_formatting = false;
            SimDisk* disk = Find(diskNumber);
            if (disk && value == kFormatDone) {
                disk->status = 2;
                disk->freeMB = disk->totalMB;
            }
        }
        report(DEVLINK_NOTIFY_FORMAT_RESULT, value);
    };
    switch (fault) {
    case DiskFault::OtherUser:
        return finish(kFormatOtherUser);
    case DiskFault::Invalid:
        return finish(kFormatInvalidDisk);
    case DiskFault::ReadOnly:
        return finish(kFormatReadOnly);
    default:
        break;
    }
    // A normal format reports 0, 10, ..., 100 (eleven reports, each followed by one step of sleep)
    // and then the done value; a Fails disk reports 0 to 40 and ends with kFormatFailed on
    // reaching 50.
    for (int percent = 0; percent <= 100; percent += 10) {
        if (fault == DiskFault::Fails && percent > 40)
            return finish(kFormatFailed);
        report(DEVLINK_NOTIFY_FORMAT_PROGRESS, percent);
        std::this_thread::sleep_for(step);
    }
    finish(kFormatDone);
}
