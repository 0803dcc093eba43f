// Fixture for end-to-end tests in the network lab (scripts/lab): a lab of
// this test process's own (prefix qmt<pid>), devsim holding the devices'
// sockets in their namespaces, and this process's main thread moved into
// the lab's app namespace, where the library runs (its threads start there
// too). Skips without root or network namespaces; always takes the lab
// down again.
#pragma once

#include "LanProbeFixture.h"
#include "ProcessRunner.h"

#include <fcntl.h>
#include <sched.h>

#include <sstream>

struct LabDevice {
    std::string netns, interface, ip, mask, gateway, mac, segment;
};

class LabFixture : public DiscoveryHarness {
protected:
    static constexpr int kDevices = 12; // 6 in segment A, 3 in B, 3 in C (behind the router)
    static constexpr const char* kLabConfine = kLabNetworks;

    void SetUp() override
    {
        DiscoveryHarness::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "the lab needs root";
        m_prefix = "qmt" + std::to_string(getpid());
        setenv("QMLAB_PREFIX", m_prefix.c_str(), 1);
        if (std::string reason; Lab({"check"}, &reason) != 0)
            GTEST_SKIP() << "no network lab here: " << reason;
        m_labUp = true;
        ASSERT_EQ(Lab({"up", std::to_string(DeviceCount())}), 0);
        std::string text;
        ASSERT_EQ(Lab({"devices"}, &text), 0);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            LabDevice d;
            std::istringstream fields(line);
            std::getline(fields, d.netns, '\t');
            std::getline(fields, d.interface, '\t');
            std::getline(fields, d.ip, '\t');
            std::getline(fields, d.mask, '\t');
            std::getline(fields, d.gateway, '\t');
            std::getline(fields, d.mac, '\t');
            std::getline(fields, d.segment, '\t');
            m_devices.push_back(d);
        }
        ASSERT_EQ(m_devices.size(), static_cast<size_t>(DeviceCount()));
    }

    // How many devices the lab is built with; tests that need more say so.
    virtual int DeviceCount() const { return kDevices; }

    void TearDown() override
    {
        StopLibrary();
        LeaveApp();
        m_sim.Stop();
        if (m_labUp) {
            EXPECT_EQ(Lab({"down"}), 0);
        }
    }

    static int Lab(const std::vector<std::string>& args, std::string* output = nullptr)
    {
        std::vector<std::string> command = {"bash", QM_SOURCE_DIR "/scripts/lab"};
        command.insert(command.end(), args.begin(), args.end());
        return ProcessRunner::Run(command, output);
    }

    // Devices of a segment ("a", "b", "c").
    std::vector<LabDevice> Segment(const std::string& segment) const
    {
        std::vector<LabDevice> found;
        for (const LabDevice& d : m_devices) {
            if (d.segment == segment)
                found.push_back(d);
        }
        return found;
    }

    // A fleet entry for a lab device; extra JSON keys override (e.g. "ip":
    // the later of two equal keys counts).
    static std::string Entry(const LabDevice& d, const std::string& extra = {})
    {
        return R"({"mac":")" + d.mac + R"(","ip":")" + d.ip + R"(","mask":")" + d.mask + R"(","gateway":")" +
               d.gateway + R"(","netns":")" + d.netns + R"(","interface":")" + d.interface + R"(")" +
               (extra.empty() ? std::string() : "," + extra) + "}";
    }

    static std::vector<std::string> Entries(const std::vector<LabDevice>& devices)
    {
        std::vector<std::string> entries;
        for (const LabDevice& d : devices)
            entries.push_back(Entry(d));
        return entries;
    }

    // Starts devsim with the fleet, moves into the app namespace and
    // starts the library there.
    void StartLab(const std::string& fleet, const char* confine = kLabConfine)
    {
        ASSERT_TRUE(m_sim.Start(m_dir.path().toStdString(), fleet, {"--lab"})) << m_sim.Error();
        EnterApp(confine);
        StartLibrary();
    }

    void EnterApp(const char* confine)
    {
        m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int app = open(("/run/netns/" + m_prefix + "-app").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(m_home, 0);
        ASSERT_GE(app, 0);
        ASSERT_EQ(setns(app, CLONE_NEWNET), 0);
        close(app);
        setenv("QUELLMARK_CONFINE", confine, 1);
    }

    void LeaveApp()
    {
        // Back home, and confined to loopback again before anything else.
        setenv("QUELLMARK_CONFINE", "lo", 1);
        if (m_home >= 0) {
            setns(m_home, CLONE_NEWNET);
            close(m_home);
        }
        m_home = -1;
    }

    static std::string Fleet(const std::vector<std::string>& entries, int rebootMs = 800)
    {
        return DiscoveryHarness::Fleet(entries, rebootMs);
    }

    std::string m_prefix;
    std::vector<LabDevice> m_devices;
    bool m_labUp = false;
    int m_home = -1;
};
