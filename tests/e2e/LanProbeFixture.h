// Fixture for end-to-end discovery tests: a devsim fleet, the real
// libLanProbe.so loaded by file name as the program loads it, and the
// discovery engine's registry.
#pragma once

#include "DevsimRunner.h"
#include "devices/LanProbeSdk.h"
#include "discovery/DiscoveryEngine.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What every discovery end-to-end test needs: the registry, waiting, and
// the library's operation results.
class DiscoveryHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        std::lock_guard lock(ResultsMutex());
        Results().clear();
    }

    // Loads the library once per process, (re)starts it with the registry.
    static void StartLibrary()
    {
        static bool loaded = LoadLanProbe(QStringLiteral(QM_BIN_DIR));
        ASSERT_TRUE(loaded);
        DiscoveryEngine::Instance().ResetForTest();
        ASSERT_EQ(DiscoveryEngine::Instance().Start(), 0);
        LanProbe().SetCommonNotify(LANPROBE_NOTIFY_RESULT, &OnResult);
    }

    static void StopLibrary()
    {
        DiscoveryEngine::Instance().ResetForTest();
        if (LanProbe().Closeup)
            LanProbe().Closeup();
    }

    // A loopback subnet of this process, so tests running side by side do
    // not share addresses: "127.N.S." with N from the process ID.
    static std::string Net(int subnet = 0)
    {
        return "127." + std::to_string(100 + getpid() % 100) + "." + std::to_string(subnet) + ".";
    }

    static std::string Fleet(const std::vector<std::string>& devices, int rebootMs = 400)
    {
        std::string list;
        for (const std::string& d : devices)
            list += (list.empty() ? "" : ",") + d;
        return R"({"options":{"reboot_silence_ms":)" + std::to_string(rebootMs) + R"(},"devices":[)" + list + "]}";
    }

    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static std::vector<DeviceRecord> Registry()
    {
        int count = 0;
        DiscoveryEngine::Instance().GetDeviceCount(&count);
        std::vector<DeviceRecord> records(static_cast<size_t>(count));
        const int copied = count ? DiscoveryEngine::Instance().CopyDevices(records.data(), count) : 0;
        records.resize(static_cast<size_t>(copied > 0 ? copied : 0));
        return records;
    }

    static std::vector<DeviceRecord> Find(const std::vector<DeviceRecord>& records, const std::string& mac,
                                          int deviceType = -1)
    {
        std::vector<DeviceRecord> found;
        for (const DeviceRecord& r : records) {
            if (mac == r.info.mac && (deviceType < 0 || r.info.deviceType == deviceType))
                found.push_back(r);
        }
        return found;
    }

    // Searches (as a search tick does) until the predicate holds.
    static bool SearchUntil(const std::function<bool(const std::vector<DeviceRecord>&)>& done, int timeoutMs = 3000)
    {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        return WaitFor(
            [&] {
                if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(300)) {
                    LanProbe().SeekServers();
                    last = std::chrono::steady_clock::now();
                }
                return done(Registry());
            },
            timeoutMs);
    }

    // Empties the registry once answers to earlier probes have landed.
    static void Purge()
    {
        WaitFor([] { return false; }, 150);
        DiscoveryEngine::Instance().PurgeTick();
    }

    static std::vector<OperationResultInfo> TakeResults()
    {
        std::lock_guard lock(ResultsMutex());
        return Results();
    }

    QTemporaryDir m_dir;
    DevsimRunner m_sim;

    static std::mutex& ResultsMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<OperationResultInfo>& Results()
    {
        static std::vector<OperationResultInfo> results;
        return results;
    }
    static void OnResult(void* data)
    {
        std::lock_guard lock(ResultsMutex());
        Results().push_back(*static_cast<const OperationResultInfo*>(data));
    }
};

// Loopback: devsim on 127.x addresses, the library confined to lo.
class LanProbeFixture : public DiscoveryHarness {
protected:
    void SetUp() override
    {
        DiscoveryHarness::SetUp();
        // The library must never be started unconfined in this namespace.
        const char* confine = std::getenv("QUELLMARK_CONFINE");
        ASSERT_TRUE(confine && std::string(confine) == "lo");
    }

    void TearDown() override
    {
        StopLibrary();
        m_sim.Stop();
    }

    // Starts the simulator and the library with the registry.
    void StartAll(const std::string& fleet)
    {
        ASSERT_TRUE(m_sim.Start(m_dir.path().toStdString(), fleet)) << m_sim.Error();
        StartLibrary();
    }

    void RestartSim(const std::string& fleet)
    {
        m_sim.Stop();
        ASSERT_TRUE(m_sim.Start(m_dir.path().toStdString(), fleet)) << m_sim.Error();
        // The library keeps its ports; point it at the new ones.
        StopLibrary();
        StartLibrary();
    }

    static std::string Device(const std::string& mac, const std::string& ip, const std::string& extra = {})
    {
        return R"({"mac":")" + mac + R"(","ip":")" + ip + R"(","mask":"255.0.0.0","gateway":"127.0.0.1")" +
               (extra.empty() ? "" : "," + extra) + "}";
    }
};
