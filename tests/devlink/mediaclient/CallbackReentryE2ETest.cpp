// An application may call back into the device client library from the
// library's own callbacks: logging off or cleaning up from the upgrade
// completion, and several upgrade calls racing on one login.
#include "devlink/MediaLab.h"

#include "sim/media/FirmwareMaker.h"

#include <QTemporaryDir>

#include <latch>

using namespace MediaLab;

namespace {

// Starts at 99 so a pass shows that CleanupWhenDone ran and stored Cleanup's return value.
std::atomic<int> g_cleanupResult{99};

// Logs off inside the library's own completion, before recording the result. When WaitCount
// returns, the logoff has therefore already happened, which the logon-status check relies on.
void LogoffWhenDone(int logonId, int result)
{
    DevLink().Logoff(logonId);
    Completions::Done(logonId, result);
}

// Shuts the library down from inside its own callback, then records the result.
void CleanupWhenDone(int logonId, int result)
{
    g_cleanupResult = DevLink().Cleanup();
    Completions::Done(logonId, result);
}

class CallbackReentry : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadLibrary();
        ASSERT_TRUE(dir.isValid());
    }
    // A package for product 208 with the no-restart flag, so the device stays connected after the
    // upgrade. Each call writes over the same path.
    std::string Box(uint64_t size = 256 * 1024)
    {
        FirmwareHeader fields;
        fields.kind = FirmwareHeader::Kind::Package;
        fields.target = FirmwareHeader::Target::System;
        fields.flags = FirmwareHeader::kFlagNoRestart;
        fields.version = "V7.0.0";
        fields.deviceTypes = {208};
        const std::string path = dir.filePath("system.box").toStdString();
        std::string error;
        EXPECT_TRUE(FirmwareMaker::WriteGenerated(path, fields, size, 5, error)) << error;
        return path;
    }

    QTemporaryDir dir;
    MediaFleet fleet;
    Completions& completions = Completions::Instance();
};

} // namespace

TEST_F(CallbackReentry, LogoffFromTheUpgradeCompletion)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = LogonTo(device);
    ASSERT_GE(id, 1);
    const std::string file = Box();
    ASSERT_EQ(DevLink().Upgrade_V4(id, file.c_str(), 2, &LogoffWhenDone), 0);
    ASSERT_TRUE(completions.WaitCount(id, 1));
    EXPECT_EQ(completions.For(id).front(), 0);
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_NONE);
    // The library goes on working.
    const int again = LogonTo(device);
    EXPECT_GE(again, 1);
    DevLink().Logoff(again);
}

TEST_F(CallbackReentry, CleanupFromTheUpgradeCompletion)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = LogonTo(device);
    ASSERT_GE(id, 1);
    const std::string file = Box();
    ASSERT_EQ(DevLink().Upgrade_V4(id, file.c_str(), 2, &CleanupWhenDone), 0);
    ASSERT_TRUE(completions.WaitCount(id, 1));
    EXPECT_EQ(g_cleanupResult, 0);
    // Started again, the library serves as before.
    ASSERT_EQ(DevLink().Startup(), 1);
    DevLink().SetNotifyFunctionEx(&Recorder::Main, nullptr, &Recorder::Param, &Recorder::Instance());
    const int again = LogonTo(device);
    EXPECT_GE(again, 1);
    DevLink().Logoff(again);
}

TEST_F(CallbackReentry, ConcurrentUploadsOnOneLoginLetExactlyOneThrough)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = LogonTo(device);
    ASSERT_GE(id, 1);
    // 8 MiB keeps the first upload running while the other callers try.
    const std::string file = Box(8 * 1024 * 1024);
    constexpr int kCallers = 4;
    std::latch start(kCallers);
    std::atomic<int> started{0};
    std::atomic<int> busy{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&] {
            // The latch lets all four threads call at once. Each thread has its own errno, cleared
            // first, so EBUSY counts only that caller's refusal.
            start.arrive_and_wait();
            errno = 0;
            if (DevLink().Upgrade_V4(id, file.c_str(), 2, &Completions::Done) == 0)
                ++started;
            else if (errno == EBUSY)
                ++busy;
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(busy, kCallers - 1);
    // Waits for the one admitted upload to finish before logging off.
    ASSERT_TRUE(completions.WaitCount(id, 1));
    DevLink().Logoff(id);
}
