// The registry's index must decide exactly as the walk over the list that
// defines the rules: random answers, copies (which sort) and purges, the
// engine against a plain walk.
#include "discovery/DiscoveryEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// The rules as a walk: repeats dropped, the last matching record decides.
class ReferenceRegistry {
public:
    // Walks every earlier record and drops an exact repeat (same type, MAC and IP) at once.
    // Otherwise it looks at each record of the same device class, but only when the new MAC is
    // non-empty. A record with the same MAC and another IP sets conflict 2, and one with another
    // MAC and the same IP sets conflict 1. The last such record decides.
    void Add(const DeviceSearchInfo& info)
    {
        DeviceRecord fresh;
        for (const DeviceRecord& e : m_list) {
            // strncmp is bounded by the field size, so the comparison stops at the end of the
            // fixed array.
            const bool sameMac = std::strncmp(e.info.mac, info.mac, sizeof info.mac) == 0;
            const bool sameIp = std::strncmp(e.info.ip, info.ip, sizeof info.ip) == 0;
            if (e.info.deviceType == info.deviceType && sameMac && sameIp)
                return;
            if (SameDeviceClass(e.info.deviceType, info.deviceType) && info.mac[0] != '\0') {
                if (sameMac && !sameIp)
                    fresh.conflictState = 2;
                else if (!sameMac && sameIp)
                    fresh.conflictState = 1;
            }
        }
        fresh.info = info;
        m_list.push_back(fresh);
    }
    void Sort()
    {
        // std::list::sort is stable, so records sharing a last octet keep their insertion order.
        m_list.sort([](const DeviceRecord& a, const DeviceRecord& b) {
            return LastOctetOf(a.info.ip) < LastOctetOf(b.info.ip);
        });
    }
    void Clear() { m_list.clear(); }
    const std::list<DeviceRecord>& List() const { return m_list; }

private:
    std::list<DeviceRecord> m_list;
};

// CopyDevices returns how many records it wrote, and the vector is cut to that number.
std::vector<DeviceRecord> EngineCopy()
{
    int count = 0;
    DiscoveryEngine::Instance().GetDeviceCount(&count);
    std::vector<DeviceRecord> copy(static_cast<size_t>(count) + 1);
    copy.resize(static_cast<size_t>(DiscoveryEngine::Instance().CopyDevices(copy.data(), count)));
    return copy;
}

} // namespace

TEST(RegistryIndex, DecidesAsTheWalkOverTheList)
{
    // A fixed seed, so a failing step reproduces with the same sequence.
    std::mt19937 random(12345);
    // The pools are small so that repeats and conflicts are frequent. The empty MAC covers the
    // case that never sets a conflict, and "bad" is no address at all.
    const char* macs[] = {"", "02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03"};
    const char* ips[] = {"10.0.0.1", "10.0.1.1", "10.0.0.2", "192.168.1.3", "bad"};
    const int types[] = {1, 2, 19};
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
    engine.ResetForTest();
    ReferenceRegistry reference;
    for (int step = 0; step < 20000; ++step) {
        // Roughly 3% of steps purge, 7% compare copies and 90% add an answer.
        const int action = static_cast<int>(random() % 100);
        if (action < 3) {
            engine.PurgeTick();
            reference.Clear();
            continue;
        }
        if (action < 10) {
            const std::vector<DeviceRecord> copy = EngineCopy();
            // The reference is sorted in place, just as copies reorder the engine's list. Later
            // conflict decisions therefore start from the same order on both sides.
            reference.Sort();
            ASSERT_EQ(copy.size(), reference.List().size());
            size_t i = 0;
            for (const DeviceRecord& r : reference.List()) {
                // Both records start from {}, so comparing the whole struct also covers the bytes
                // past each string's end.
                ASSERT_EQ(std::memcmp(&copy[i].info, &r.info, sizeof r.info), 0) << step;
                ASSERT_EQ(copy[i].conflictState, r.conflictState) << step;
                ++i;
            }
            continue;
        }
        DeviceSearchInfo info{};
        std::strcpy(info.mac, macs[random() % 4]);
        std::strcpy(info.ip, ips[random() % 5]);
        info.deviceType = types[random() % 3];
        engine.AddAnswer(info);
        reference.Add(info);
    }
    // Resets the singleton so its records do not leak into other tests.
    engine.ResetForTest();
}
