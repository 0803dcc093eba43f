#pragma once

#include "LanProbe.h"

#include "devices/DeviceLogonRecord.h"
#include "discovery/RegistryIndex.h"

#include <QObject>

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

class QTimer;

// What the registry keeps per answering device. Pages take copies and keep
// their own per-device state in the work area, row index and attachment.
struct DeviceRecord {
    std::int32_t recordSize = sizeof(DeviceRecord);
    DeviceSearchInfo info{};
    std::int32_t conflictState = 0; // 1 same IP other MAC, 2 same MAC other IP
    DeviceLogonRecord work{};
    std::int32_t rowIndex = 0;
    void* attachment = nullptr;
};

// Six integers: always 0, first last octet, third, second, first octet, end
// of the last octet (exclusive).
struct CrossSegmentRange {
    std::int32_t zero = 0;
    std::int32_t firstValue = 0;
    std::int32_t octet3 = 0;
    std::int32_t octet2 = 0;
    std::int32_t octet1 = 0;
    std::int32_t endValue = 0;
};

inline bool SameDeviceClass(std::int32_t typeA, std::int32_t typeB)
{
    return (typeA == 19) == (typeB == 19);
}

// The one registry of devices found on the LAN, filled by the discovery
// library's callback; purged every 12 s, searched every 2 s.
class DiscoveryEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kPurgeIntervalMs = 12000;
    static constexpr int kSearchIntervalMs = 2000;

    static DiscoveryEngine& Instance();

    // Starts the library and hands it the current credentials; 0, or -1
    // when the library does not start.
    int Start();
    // Stops searching and shuts the library down: no callback comes after.
    void Stop();
    int GetDeviceCount(int* count);
    // Sorts the list by the last octet (stable), copies at most capacity
    // records; the number copied, or -1 without a buffer.
    int CopyDevices(DeviceRecord* buffer, int capacity);
    // The whole list, sorted as CopyDevices sorts it, copied in one step (a
    // device found between a count and a copy is neither lost nor cut).
    std::vector<DeviceRecord> CopyAllDevices();
    int SetCrossSegmentRange(const CrossSegmentRange* range);
    CrossSegmentRange CurrentRange() const { return m_range; }

    // The library's kind-1 callback.
    static void OnDeviceFound(void* info);
    void AddAnswer(const DeviceSearchInfo& info);

    void PurgeTick();
    void SearchTick();
    // Tests start from an empty registry without timers.
    void ResetForTest();

private:
    DiscoveryEngine() = default;
    // The stable sort by last octet that CopyDevices leaves in the list; under the lock.
    void SortByLastOctet();

    mutable std::mutex m_mutex;
    std::list<DeviceRecord> m_devices;
    RegistryIndex m_index; // follows m_devices, under the same lock
    CrossSegmentRange m_range;
    QTimer* m_purgeTimer = nullptr;
    QTimer* m_searchTimer = nullptr;
};

// The last number of a dotted IPv4 text; 0 when it does not parse.
int LastOctetOf(const char* ip);
