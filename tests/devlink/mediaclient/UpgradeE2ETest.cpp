// Firmware upgrade through the real library against simulated devices on
// loopback: files with and without the restart flag, refused files that
// change nothing, a connection dropped in mid-transfer and a device that
// never comes back.
#include "devlink/MediaLab.h"

#include "sim/media/FirmwareMaker.h"

#include <QTemporaryDir>

#include <fstream>

using namespace MediaLab;

namespace {

// Fixture that adds a temporary directory for generated firmware files on top of MediaE2E;
// QTemporaryDir removes the directory and its files when the fixture is destroyed.
class UpgradeE2E : public MediaE2E {
protected:
    void SetUp() override
    {
        MediaE2E::SetUp();
        // Every path that File builds lies inside this directory, so the test stops here if it
        // could not be created.
        ASSERT_TRUE(dir.isValid());
    }
    // Fills a header from the arguments, writes a generated firmware file of size bytes into the
    // temporary directory and returns its path. noRestart maps to kFlagNoRestart or to no flags at
    // all. A write failure is only a non-fatal expectation carrying the generator's error text, so
    // the path comes back even when nothing was written.
    std::string File(const char* name, FirmwareHeader::Kind kind, bool noRestart, FirmwareHeader::Target target,
                     const char* version, std::vector<uint16_t> types, uint64_t size)
    {
        FirmwareHeader fields;
        fields.kind = kind;
        fields.flags = noRestart ? FirmwareHeader::kFlagNoRestart : 0;
        fields.target = target;
        fields.version = version;
        fields.deviceTypes = std::move(types);
        const std::string path = dir.filePath(name).toStdString();
        std::string error;
        EXPECT_TRUE(FirmwareMaker::WriteGenerated(path, fields, size, 5, error)) << error;
        return path;
    }
    std::string Box(const char* name, const char* version, uint64_t size = 256 * 1024)
    {
        // A package for the system target and device type 208 that leaves the restart flag clear,
        // 256 KiB unless the caller gives a size.
        return File(name, FirmwareHeader::Kind::Package, false, FirmwareHeader::Target::System, version, {208}, size);
    }
    // Bit 0 of the word at byte 20, as the batch upgrade page reads it.
    static bool NoRestartBit(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // head starts zeroed, so a file shorter than 32 bytes, or a failed read, leaves the
        // missing bytes as zero and the bit reads as clear.
        char head[32] = {};
        in.read(head, sizeof head);
        uint32_t word = 0;
        // memcpy avoids an unaligned read; the word is taken in the machine's byte order.
        std::memcpy(&word, head + 20, sizeof word);
        return word & 1;
    }
    // Waits for the upgrade's one completion and returns it.
    int Completion(int id, size_t index = 0)
    {
        // Waits until the login has at least index + 1 completions. index counts every completion
        // of the login, so a second upgrade's result is at index 1.
        EXPECT_TRUE(completions.WaitCount(id, index + 1));
        const auto all = completions.For(id);
        // 99 is returned when the wait timed out, which makes the caller's EXPECT_EQ fail instead
        // of reading past the end of the list.
        return all.size() > index ? all[index] : 99;
    }
    static bool LogsIn(const LabDevice& device)
    {
        // Opens a separate session that does not touch the test's own login.
        const int id = MediaLab::Logon(device);
        const bool ok = Recorder::Instance().WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 2s);
        // Logs off whatever the result, so the probe leaves no session behind.
        DevLink().Logoff(id);
        return ok;
    }

    QTemporaryDir dir;
    // A reference to a process-wide record, the same one that the Completions::Done callback
    // fills.
    Completions& completions = Completions::Instance();
};

} // namespace

TEST_F(UpgradeE2E, TwoFilesWithAndWithoutRestart)
{
    MediaDeviceConfig config;
    // After its restart the device stays away for this long, so a logon straight after the restart
    // must fail.
    config.restartSilence = 800ms;
    LabDevice& device = fleet.Add("IPC-208", config);
    const int id = Login(device);
    errno = 0;
    EXPECT_EQ(DevLink().GetUpgradePercent(id), -1); // nothing started yet

    // An image for the plugin target with the no-restart flag set, listing device types 90 and
    // 208, 300000 bytes long.
    const std::string plugin =
        File("web.bin", FirmwareHeader::Kind::Image, true, FirmwareHeader::Target::Plugin, "P2.0.0", {90, 208}, 300000);
    const std::string system = Box("system.box", "V2.0.0", 3 * 1024 * 1024);
    // Checks the header bit before any upload, so a later failure points at the library and not at
    // the generator.
    EXPECT_TRUE(NoRestartBit(plugin));
    EXPECT_FALSE(NoRestartBit(system));

    // The third argument is the file type: 1 for this image, 2 for the packages below.
    ASSERT_EQ(DevLink().Upgrade_V4(id, plugin.c_str(), 1, &Completions::Done), 0);
    EXPECT_EQ(Completion(id, 0), 0);
    EXPECT_EQ(DevLink().GetUpgradePercent(id), 100);
    EXPECT_EQ(device.media->Firmware().Versions().plugin, "P2.0.0");
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_OK); // no restart: still logged in
    EXPECT_EQ(device.restarts, 0);

    ASSERT_EQ(DevLink().Upgrade_V4(id, system.c_str(), 2, &Completions::Done), 0);
    // The transfer runs in the background, so a reading taken right after the start may be
    // anywhere from 0 to 100.
    const int percent = DevLink().GetUpgradePercent(id);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_EQ(Completion(id, 1), 0);
    EXPECT_EQ(DevLink().GetUpgradePercent(id), 100);
    // The device restarts: the session drops, the device is away for a while,
    // then it answers again with the new system version.
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    EXPECT_EQ(device.restarts, 1);
    // Straight after the restart the device is still away and a new logon fails.
    EXPECT_FALSE(LogsIn(device));
    // Polls every 20 ms for up to 5 s, so the test does not depend on the exact length of the
    // restart.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (device.away && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(LogsIn(device));
    EXPECT_EQ(device.media->Firmware().Versions().kernel, "V2.0.0");
    EXPECT_EQ(completions.For(id).size(), 2u); // once per file
}

TEST_F(UpgradeE2E, RefusedFilesChangeNothing)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    // Variants below start from a valid package, so each one differs in a single way.
    const std::string good = Box("good.box", "V3.0.0");
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes content as a file in the temporary directory; the ofstream is a temporary, so it is
    // flushed and closed at the end of the statement, before the path is used.
    const auto write = [&](const char* name, std::vector<uint8_t> content) {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    };
    auto damaged = bytes;
    // Flips the lowest bit of the byte halfway through the file, which leaves the file length
    // unchanged.
    damaged[damaged.size() / 2] ^= 0x01;
    auto truncated = bytes;
    truncated.resize(truncated.size() - 1000);
    // 4096 bytes of 0x5a and no firmware header at all.
    std::vector<uint8_t> junk(4096, 0x5a);
    struct Case {
        const char* name;
        std::string path;
        int type;
    };
    // Each start must be accepted (0) and must then complete with -1. Every case is sent as type 2
    // except the last, which sends the valid package as type 1.
    const Case cases[] = {
        {"damaged payload", write("damaged.box", damaged), 2},
        {"truncated", write("short.box", truncated), 2},
        {"not a firmware file", write("junk.box", junk), 2},
        {"for other devices",
         File("other.box", FirmwareHeader::Kind::Package, false, FirmwareHeader::Target::System, "V3.0.0", {90, 209},
              100000),
         2},
        {"package sent as image", good, 1},
    };
    // done counts the completions seen so far, so each case waits for its own completion and not
    // for an earlier one.
    size_t done = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(DevLink().Upgrade_V4(id, c.path.c_str(), c.type, &Completions::Done), 0) << c.name;
        EXPECT_EQ(Completion(id, done++), -1) << c.name;
        // V1.0.0 is the simulated device's starting version; it must survive every refused file.
        EXPECT_EQ(device.media->Firmware().Versions().kernel, "V1.0.0") << c.name;
        EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_OK) << c.name;
    }
    EXPECT_EQ(device.restarts, 0);
    // A refused file must not cost the session: no lost-connection notice at all.
    EXPECT_TRUE(recorder.Details(id, DEVLINK_NOTIFY_CONNECTION_LOST).empty());

    errno = 0;
    // Type 3 is refused before any transfer starts and sets errno to EINVAL.
    EXPECT_EQ(DevLink().Upgrade_V4(id, good.c_str(), 3, &Completions::Done), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(DevLink().Upgrade_V4(id, dir.filePath("missing.box").toUtf8().constData(), 2, &Completions::Done), -1);
    EXPECT_EQ(DevLink().Upgrade_V4(id, nullptr, 2, &Completions::Done), -1);
    // 9999 is a login id that was never issued.
    EXPECT_EQ(DevLink().Upgrade_V4(9999, good.c_str(), 2, &Completions::Done), -1);
    EXPECT_EQ(completions.For(id).size(), done); // refused starts report no completion
}

TEST_F(UpgradeE2E, ConnectionDroppedInMidTransfer)
{
    MediaDeviceConfig config;
    // The simulated device cuts the upload halfway through the transfer.
    config.dropUploadAtPercent = 50;
    LabDevice& device = fleet.Add("IPC-208", config);
    const int id = Login(device);
    const std::string file = Box("system.box", "V4.0.0", 4 * 1024 * 1024);
    ASSERT_EQ(DevLink().Upgrade_V4(id, file.c_str(), 2, &Completions::Done), 0);
    // The transfer fails, and the library reports it once through the callback.
    EXPECT_EQ(Completion(id), -1);
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    EXPECT_EQ(device.media->Firmware().Versions().kernel, "V1.0.0");
    // The percentage stays where the drop left it and never reaches 100.
    EXPECT_LT(DevLink().GetUpgradePercent(id), 100);
    EXPECT_EQ(device.restarts, 0);
    EXPECT_TRUE(LogsIn(device)); // still there, still the old firmware
}

TEST_F(UpgradeE2E, DeviceThatNeverComesBack)
{
    MediaDeviceConfig config;
    config.restartSilence = 300ms;
    // The device goes away on its restart and stays away.
    config.neverReturns = true;
    LabDevice& device = fleet.Add("IPC-208", config);
    const int id = Login(device);
    const std::string file = Box("system.box", "V5.0.0");
    ASSERT_EQ(DevLink().Upgrade_V4(id, file.c_str(), 2, &Completions::Done), 0);
    // The transfer itself succeeds; only the return after the restart fails.
    EXPECT_EQ(Completion(id), 0);
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    std::this_thread::sleep_for(600ms); // twice the restart time
    EXPECT_FALSE(LogsIn(device));
    // Still away after twice the restart time, so the library must not report the device as back.
    EXPECT_TRUE(device.away);
}

TEST_F(UpgradeE2E, OneUploadAtATimePerLogin)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    // 24 MiB keeps the first transfer running long enough for the second call to find it busy.
    const std::string big = Box("big.box", "V6.0.0", 24 * 1024 * 1024);
    ASSERT_EQ(DevLink().Upgrade_V4(id, big.c_str(), 2, &Completions::Done), 0);
    errno = 0;
    // A second start on the same login while the upload runs is refused with EBUSY and adds no
    // completion.
    EXPECT_EQ(DevLink().Upgrade_V4(id, big.c_str(), 2, &Completions::Done), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(Completion(id), 0);
    EXPECT_EQ(completions.For(id).size(), 1u);
}
