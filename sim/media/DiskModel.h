// The storage of a simulated recorder: SATA, USB, SD, virtual and IP-SAN
// disks in the slots of the disk information record, their formatting with
// progress, and faults (a disk another user is formatting, an invalid or
// read-only disk, a format that breaks off). Thread-safe.
#pragma once

#include "DevLinkSDK.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum class DiskKind { Sata, Usb, Sd, Virtual, IpSan };
enum class DiskFault { None, OtherUser, Invalid, ReadOnly, Fails };

struct SimDisk {
    DiskKind kind = DiskKind::Sata;
    int number = 1; // 1-based within its kind (SATA 1 to 16)
    uint32_t totalMB = 0;
    uint32_t freeMB = 0;
    uint16_t status = 2;  // 1 unformatted, 2 formatted, 3 mounted, 4 reading/writing
    uint16_t purpose = 0; // 0 record, 1 backup, 2 redundant, 3 read only
    DiskFault fault = DiskFault::None;
};

class DiskModel {
public:
    // (notification code, value): 24 with a percentage, then 25 with 101 or
    // a failure value; 26 with a value for a format that could not run.
    using Report = std::function<void(int code, int value)>;

    explicit DiskModel(std::vector<SimDisk> disks);
    // The disks a model carries (recorders: several kinds; cameras: an SD card).
    static std::vector<SimDisk> ForModel(uint16_t typeCode, bool hasDisks);

    // The 752-byte record: 47 slots at their fixed places.
    DevLinkDiskInfoSet InfoSet() const;
    // Slot index (0 to 46) of a disk, -1 for none.
    static int SlotOf(DiskKind kind, int number);
    // The disk that a format call's disk number names; false for a number
    // that names no slot.
    static bool Locate(int diskNumber, DiskKind& kind, int& number);
    // "SATA10", "USB2", "SD1", "VD3", "IPSAN1".
    static std::string RowName(DiskKind kind, int number);
    static bool ParseRowName(const std::string& name, DiskKind& kind, int& number);

    // True when a disk sits in the slot that the number names.
    bool Exists(int diskNumber) const;
    void SetFault(DiskKind kind, int number, DiskFault fault);
    // Formats the disk, reporting as it goes (blocking, `step` between
    // progress reports). A second format while one runs reports 26 with 150.
    void Format(int diskNumber, std::chrono::milliseconds step, const Report& report);

private:
    SimDisk* Find(int diskNumber);

    mutable std::mutex m_mutex;
    std::vector<SimDisk> m_disks;
    bool m_formatting = false;
};
