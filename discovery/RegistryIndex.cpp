/*
 * Keeps hash lookups beside the registry's list so an answer is checked without walking the list.
 * ExactKey strings detect repeats. The ClassKey maps hold record pointers by MAC and by IP,
 * prefixed by device class, and m_place gives each record its position in list order, which
 * ConflictFor compares. Append, Renumber and Clear must follow every push_back, reorder and clear
 * of the list, because the pointers and places are valid only while they do.
 */
#include "discovery/RegistryIndex.h"

#include "discovery/DiscoveryEngine.h"

#include <cstring>

namespace {

template <std::size_t N> std::string Text(const char (&field)[N])
{
    // Stops at the first NUL or after N characters, so a field filled to the end without a
    // terminator gives at most N characters.
    return std::string(field, strnlen(field, N));
}

} // namespace

std::string RegistryIndex::ExactKey(const DeviceSearchInfo& info)
{
    return std::to_string(info.deviceType) + '|' + Text(info.mac) + '|' + Text(info.ip);
}

std::string RegistryIndex::ClassKey(const DeviceSearchInfo& info, const char* field, std::size_t size)
{
    // Type 19 gets one prefix and every other type the other, the same two classes SameDeviceClass
    // tells apart.
    return (info.deviceType == 19 ? "o|" : "d|") + std::string(field, strnlen(field, size));
}

bool RegistryIndex::IsRepeat(const DeviceSearchInfo& info) const
{
    return m_exact.count(ExactKey(info)) != 0;
}

std::int32_t RegistryIndex::ConflictFor(const DeviceSearchInfo& info) const
{
    if (info.mac[0] == '\0')
        return 0;
    std::int32_t state = 0;
    std::uint64_t latest = 0;
    const auto consider = [&](const auto& index, const std::string& key, auto differs, std::int32_t mark) {
        const auto found = index.find(key);
        if (found == index.end())
            return;
        for (const DeviceRecord* record : found->second) {
            const std::uint64_t place = m_place.at(record);
            // The highest place wins across both lookups: a same-MAC record at place 3 and a
            // same-IP record at place 5 give 1.
            if (differs(*record) && place > latest) {
                latest = place;
                state = mark;
            }
        }
    };
    const std::string ip = Text(info.ip);
    const std::string mac = Text(info.mac);
    consider(
        m_byMac, ClassKey(info, info.mac, sizeof info.mac),
        [&](const DeviceRecord& r) { return Text(r.info.ip) != ip; }, 2);
    consider(
        m_byIp, ClassKey(info, info.ip, sizeof info.ip), [&](const DeviceRecord& r) { return Text(r.info.mac) != mac; },
        1);
    return state;
}

void RegistryIndex::Append(const DeviceRecord& record)
{
    m_exact.insert(ExactKey(record.info));
    m_byMac[ClassKey(record.info, record.info.mac, sizeof record.info.mac)].push_back(&record);
    m_byIp[ClassKey(record.info, record.info.ip, sizeof record.info.ip)].push_back(&record);
    m_place[&record] = ++m_last;
}

void RegistryIndex::Renumber(const std::list<DeviceRecord>& list)
{
    // Places restart at 1 in the new order, and Append continues from the last one.
    m_last = 0;
    for (const DeviceRecord& record : list)
        m_place[&record] = ++m_last;
}

void RegistryIndex::Clear()
{
    m_exact.clear();
    m_byMac.clear();
    m_byIp.clear();
    m_place.clear();
    m_last = 0;
}
