#pragma once

#include "LanProbe.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct DeviceRecord;

// Lookups for the registry's list so that an answer costs the same with
// five thousand devices listed as with five: repeats by (type, MAC, IP),
// and the records a newcomer's conflict mark depends on, by MAC and by IP
// within a device class, each with its place in the list's current order.
// The answers are exactly those of a walk over the list.
class RegistryIndex {
public:
    bool IsRepeat(const DeviceSearchInfo& info) const;
    // The conflict mark the newcomer gets: from the last record in list
    // order of its class with its MAC and another IP (2), or with its IP
    // and another MAC (1); 0 when none, or when its MAC is empty.
    std::int32_t ConflictFor(const DeviceSearchInfo& info) const;
    // The record was appended at the end of the list.
    void Append(const DeviceRecord& record);
    // The list was reordered (sorted): places follow the new order.
    void Renumber(const std::list<DeviceRecord>& list);
    void Clear();

private:
    static std::string ExactKey(const DeviceSearchInfo& info);
    static std::string ClassKey(const DeviceSearchInfo& info, const char* field, std::size_t size);

    std::unordered_set<std::string> m_exact;
    std::unordered_map<std::string, std::vector<const DeviceRecord*>> m_byMac;
    std::unordered_map<std::string, std::vector<const DeviceRecord*>> m_byIp;
    std::unordered_map<const DeviceRecord*, std::uint64_t> m_place;
    std::uint64_t m_last = 0;
};
