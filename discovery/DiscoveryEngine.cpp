#include "discovery/DiscoveryEngine.h"

#include "devices/LanProbeSdk.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

DiscoveryEngine& DiscoveryEngine::Instance()
{
    static DiscoveryEngine* engine = new DiscoveryEngine; // lives until the process ends
    return *engine;
}

int LastOctetOf(const char* ip)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(ip, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4)
        return 0;
    return static_cast<int>(d);
}

int DiscoveryEngine::Start()
{
    LanProbeSdk& sdk = LanProbe();
    if (!sdk.Startup || sdk.Startup() == 0)
        return -1;
    HandCredentialsToLanProbe();
    {
        std::lock_guard lock(m_mutex);
        m_devices.clear();
        m_index.Clear();
    }
    if (sdk.SetCommonNotify)
        sdk.SetCommonNotify(LANPROBE_NOTIFY_DEVICE, &DiscoveryEngine::OnDeviceFound);
    if (sdk.SeekServers)
        sdk.SeekServers();
    if (!m_purgeTimer) {
        m_purgeTimer = new QTimer(this);
        m_searchTimer = new QTimer(this);
        connect(m_purgeTimer, &QTimer::timeout, this, &DiscoveryEngine::PurgeTick);
        connect(m_searchTimer, &QTimer::timeout, this, &DiscoveryEngine::SearchTick);
    }
    m_purgeTimer->start(kPurgeIntervalMs);
    m_searchTimer->start(kSearchIntervalMs);
    return 0;
}

void DiscoveryEngine::Stop()
{
    if (m_purgeTimer) {
        m_purgeTimer->stop();
        m_searchTimer->stop();
    }
    if (LanProbe().Closeup)
        LanProbe().Closeup();
}

int DiscoveryEngine::GetDeviceCount(int* count)
{
    if (!count)
        return -1;
    std::lock_guard lock(m_mutex);
    *count = static_cast<int>(m_devices.size());
    return *count;
}

int DiscoveryEngine::CopyDevices(DeviceRecord* buffer, int capacity)
{
    if (!buffer)
        return -1;
    std::lock_guard lock(m_mutex);
    SortByLastOctet();
    m_index.Renumber(m_devices);
    int copied = 0;
    for (const DeviceRecord& record : m_devices) {
        if (copied >= capacity)
            break;
        buffer[copied++] = record;
    }
    return copied;
}

std::vector<DeviceRecord> DiscoveryEngine::CopyAllDevices()
{
    std::lock_guard lock(m_mutex);
    SortByLastOctet();
    m_index.Renumber(m_devices);
    return {m_devices.begin(), m_devices.end()};
}

// Each address is parsed once, not at every comparison: with ten thousand
// devices that was most of a copy's time, all of it under the lock. The
// records' nodes move, the records do not (the index points at them).
void DiscoveryEngine::SortByLastOctet()
{
    std::vector<std::pair<int, std::list<DeviceRecord>::iterator>> order;
    order.reserve(m_devices.size());
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        order.emplace_back(LastOctetOf(it->info.ip), it);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order)
        m_devices.splice(m_devices.end(), m_devices, entry.second);
}

int DiscoveryEngine::SetCrossSegmentRange(const CrossSegmentRange* range)
{
    if (!range)
        return -1;
    m_range = *range;
    return 0;
}

void DiscoveryEngine::OnDeviceFound(void* info)
{
    if (!info)
        return;
    Instance().AddAnswer(*static_cast<const DeviceSearchInfo*>(info));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A walk over the list decides: an answer equal in type, MAC and IP to a
// listed one is a repeat; else the last listed record of its class with its
// MAC and another IP marks it 2, with its IP and another MAC 1. The index
// answers the same without the walk.
void DiscoveryEngine::AddAnswer(const DeviceSearchInfo& info)
{
    std::lock_guard lock(m_mutex);
    if (m_index.IsRepeat(info))
        return;
    DeviceRecord fresh;
    fresh.conflictState = m_index.ConflictFor(info);
    fresh.info = info;
    m_devices.push_back(fresh);
    m_index.Append(m_devices.back());
}

void DiscoveryEngine::PurgeTick()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
    m_index.Clear();
}

void DiscoveryEngine::SearchTick()
{
    LanProbeSdk& sdk = LanProbe();
    if (sdk.SeekServers)
        sdk.SeekServers();
    if (!sdk.SeekSpecificSer)
        return;
    const CrossSegmentRange range = m_range;
    for (int i = 0; i < range.endValue - range.firstValue; ++i) {
        char ip[32];
        std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", range.octet1, range.octet2, range.octet3, range.firstValue + i);
        sdk.SeekSpecificSer(ip);
    }
}

void DiscoveryEngine::ResetForTest()
{
    if (m_purgeTimer) {
        m_purgeTimer->stop();
        m_searchTimer->stop();
    }
    std::lock_guard lock(m_mutex);
    m_devices.clear();
    m_index.Clear();
    m_range = CrossSegmentRange{};
}
