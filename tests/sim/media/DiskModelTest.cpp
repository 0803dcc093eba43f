// The simulated recorder's disks, digital channels, firmware store and the
// fleet file's media object, without a network.
#include "devlink/media/MediaProtocol.h"
#include "sim/media/FirmwareMaker.h"
#include "sim/media/FirmwareStore.h"
#include "sim/media/MediaConfig.h"

#include <gtest/gtest.h>

// Each row name must parse to a kind and number, map to its slot, print back unchanged, and be
// reachable again from the number a format call sends. The table shows the jumps between kinds:
// SATA1–8 fill slots 0–7 with format numbers 0–7, but SATA9 sits at slot 15 with format number
// 1008.
TEST(DiskNumbering, RowNamesSlotsAndFormatNumbersAgree)
{
    struct Case {
        const char* row;
        int slot;       // of the 47 slots; the byte offset is slot * 16
        int diskNumber; // what the format call sends
    };
    const Case cases[] = {
        {"SATA1", 0, 0},    {"SATA8", 7, 7},      {"USB1", 8, 8},       {"USB2", 9, 9},       {"USB4", 11, 11},
        {"SD1", 14, 50},    {"SATA9", 15, 1008},  {"SATA10", 16, 1009}, {"SATA16", 22, 1015}, {"VD1", 23, 2000},
        {"VD16", 38, 2015}, {"IPSAN1", 39, 3000}, {"IPSAN8", 46, 3007},
    };
    for (const Case& c : cases) {
        DiskKind kind{};
        int number = 0;
        // ASSERT leaves the whole test at the first row that does not parse, because kind and
        // number would be meaningless for the checks below.
        ASSERT_TRUE(DiskModel::ParseRowName(c.row, kind, number)) << c.row;
        EXPECT_EQ(DiskModel::SlotOf(kind, number), c.slot) << c.row;
        EXPECT_EQ(DiskModel::RowName(kind, number), c.row);
        DiskKind located{};
        int locatedNumber = 0;
        // Locate runs the other way, from the number on the wire back to kind and number, and the
        // result is checked by printing the row name again.
        ASSERT_TRUE(DiskModel::Locate(c.diskNumber, located, locatedNumber)) << c.row;
        EXPECT_EQ(DiskModel::RowName(located, locatedNumber), c.row);
    }
    DiskKind kind{};
    int number = 0;
    // Refused here are numbers past each kind's range (SATA17, USB5, SD2, VD17, IPSAN9), a zero
    // number, an unknown prefix, and a missing or non-numeric suffix.
    for (const char* bad : {"SATA0", "SATA17", "USB5", "SD2", "VD17", "IPSAN9", "DISK1", "SATA", "SATAx"})
        EXPECT_FALSE(DiskModel::ParseRowName(bad, kind, number)) << bad;
    // Numbers in the gaps between ranges fail too. 12 comes right after USB4's 11, 49 and 51
    // straddle SD1's 50, and 1999 is one below VD1's 2000. 1016, 2016 and 3008 are each one past
    // the last SATA, VD and IPSAN number.
    for (int bad : {-1, 12, 49, 51, 1016, 2016, 3008, 1999})
        EXPECT_FALSE(DiskModel::Locate(bad, kind, number)) << bad;
}

// Formatting a disk without a fault produces a run of twelve reports: (24, 0) first, (24, 100) at
// index 10 and (25, 101) last. A disk with a fault yields a single report and keeps its figures.
TEST(DiskModelFormat, UnformattedDiskBecomesFormattedAndFaultsReportTheirValue)
{
    DiskModel disks(
        {{DiskKind::Sata, 2, 1000, 0, 1, 0, DiskFault::None}, {DiskKind::Usb, 1, 500, 400, 2, 1, DiskFault::ReadOnly}});
    std::vector<std::pair<int, int>> reports;
    const auto report = [&](int code, int value) { reports.emplace_back(code, value); };
    // Format number 1 is SATA2 by the numbering table. The zero duration keeps the test from
    // waiting between reports.
    disks.Format(1, std::chrono::milliseconds(0), report);
    ASSERT_EQ(reports.size(), 12u);
    EXPECT_EQ(reports.front(), std::make_pair(24, 0));
    EXPECT_EQ(reports[10], std::make_pair(24, 100));
    EXPECT_EQ(reports.back(), std::make_pair(25, 101));
    // Slot 1 is SATA2's slot, so InfoSet shows the result of the format: status 2 and 1000 MB
    // free.
    const DevLinkDiskInfo sata2 = disks.InfoSet().slot[1];
    EXPECT_EQ(sata2.status, 2);
    EXPECT_EQ(sata2.freeMB, 1000u);

    reports.clear();
    // Format number 8 is USB1. Its ReadOnly fault yields the single report (25, 104) and leaves
    // its 400 MB free as it was.
    disks.Format(8, std::chrono::milliseconds(0), report);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{25, 104}}));
    EXPECT_EQ(disks.InfoSet().slot[8].freeMB, 400u); // unchanged
    // Only the configured disks exist: nothing was given for SATA1 at 0, while SATA2 is at 1.
    EXPECT_FALSE(disks.Exists(0));
    EXPECT_TRUE(disks.Exists(1));
}

// ForModel builds a channel list from a model code and a channel count. For 378, channel 0 is
// digital and connected, 6 is disconnected and 7 is disabled. For 336, channel 1 is analog and 2
// is digital. For 208, channel 0 is analog.
TEST(DigitalChannelModels, RecordersCarryDigitalChannelsWithStates)
{
    DigitalChannels nvr(DigitalChannels::ForModel(378, 8));
    EXPECT_EQ(nvr.Kind(0), MediaProtocol::kChannelDigital);
    EXPECT_EQ(nvr.State(0), 0);
    EXPECT_EQ(nvr.State(6), DEVLINK_NOTIFY_DIGITAL_DISCONNECTED);
    EXPECT_EQ(nvr.State(7), DEVLINK_NOTIFY_DIGITAL_DISABLED);
    // Kind returns 0 for a channel at or past the count of 8.
    EXPECT_EQ(nvr.Kind(8), 0);
    DevLinkDigitalChannelConfig config{};
    ASSERT_TRUE(nvr.Config(3, config));
    EXPECT_EQ(config.channel, 3);
    EXPECT_STREQ(config.cameraIp, "127.0.1.13");

    DigitalChannels dvr(DigitalChannels::ForModel(336, 4));
    EXPECT_EQ(dvr.Kind(1), MediaProtocol::kChannelAnalog);
    EXPECT_EQ(dvr.Kind(2), MediaProtocol::kChannelDigital);
    // Config fails for an analog channel, so only digital channels have settings to read.
    EXPECT_FALSE(dvr.Config(1, config));
    DigitalChannels camera(DigitalChannels::ForModel(208, 1));
    EXPECT_EQ(camera.Kind(0), MediaProtocol::kChannelAnalog);
}

// Parse lays the fleet file's media object over the defaults for model 378 with 8 channels. Each
// key sets one field of config.device, the disk list or the channel list.
TEST(DiskMediaConfig, FleetFileObjectOverTheModelDefaults)
{
    MediaConfig config;
    std::string error;
    ASSERT_TRUE(MediaConfig::Parse(
        R"({"video_key":"k3y","restart_ms":1500,"never_returns":true,"drop_upload_at":40,"format_step_ms":20,
            "disk_faults":{"SATA2":"other-user","USB1":"fails"},
            "digital":[{"channel":0,"connected":false},{"channel":7,"enabled":true,"camera_ip":"127.0.1.99"}]})",
        378, 8, true, config, &error))
        << error;
    EXPECT_EQ(config.device.videoKey, "k3y");
    EXPECT_EQ(config.device.restartSilence, std::chrono::milliseconds(1500));
    EXPECT_TRUE(config.device.neverReturns);
    EXPECT_EQ(config.device.dropUploadAtPercent, 40);
    EXPECT_EQ(config.device.formatStep, std::chrono::milliseconds(20));
    // Only rows named in disk_faults change, with "other-user" mapping to OtherUser and "fails" to
    // Fails. Every other default disk keeps DiskFault::None.
    for (const SimDisk& disk : config.disks) {
        const std::string row = DiskModel::RowName(disk.kind, disk.number);
        EXPECT_EQ(disk.fault, row == "SATA2"  ? DiskFault::OtherUser
                              : row == "USB1" ? DiskFault::Fails
                                              : DiskFault::None)
            << row;
    }
    // Entries in the digital list override single channels. Channel 0 is forced to disconnected,
    // and channel 7, disabled by default for this model, is enabled and so reports state 0.
    DigitalChannels channels(config.channels);
    EXPECT_EQ(channels.State(0), DEVLINK_NOTIFY_DIGITAL_DISCONNECTED);
    EXPECT_EQ(channels.State(7), 0);

    // Each text breaks one rule: a root that is not an object, a string where a number belongs, a
    // percentage above 100, a video key of 17 characters, an unknown row, an unknown fault name, a
    // channel equal to the count, a string where a boolean belongs, and text that is not JSON.
    const char* bad[] = {
        "[1]",
        R"({"restart_ms":"soon"})",
        R"({"drop_upload_at":101})",
        R"({"video_key":"seventeen-chars!!"})",
        R"({"disk_faults":{"SATA99":"fails"}})",
        R"({"disk_faults":{"SATA1":"melts"}})",
        R"({"digital":[{"channel":8}]})",
        R"({"digital":[{"channel":1,"enabled":"no"}]})",
        "not json",
    };
    for (const char* text : bad) {
        // The error is cleared first so that a message left by an earlier case cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(MediaConfig::Parse(text, 378, 8, true, config, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Begin opens an upload for a type, Feed takes bytes and Finish checks the whole file, but only
// Apply changes the stored versions. Uploads of a wrong kind, a foreign device type, a flipped
// last byte, a file one byte short and a header of zeros all fail and leave the kernel at V1.
TEST(UpgradeFirmwareStore, ChecksKindTypeAndDigestBeforeAnythingChanges)
{
    FirmwareStore store(208, {"V1", "P1"});
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.version = "V2";
    fields.deviceTypes = {208};
    const std::vector<uint8_t> payload(5000, 7);
    const auto file = FirmwareMaker::Build(fields, payload);

    using R = MediaProtocol::UpgradeReason;
    // Finish runs only when Feed returned Taken, so the reason from either stage comes back. u is
    // destroyed at the end of each call, which lets the next Begin succeed.
    const auto upload = [&](const std::vector<uint8_t>& bytes, int type) {
        auto u = store.Begin(type);
        EXPECT_TRUE(u);
        R reason = u->Feed(bytes.data(), bytes.size());
        return reason == R::Taken ? u->Finish() : reason;
    };
    // The file is an Image built for type 208. Passing type 2 gives WrongKind, and every later
    // case uses type 1.
    EXPECT_EQ(upload(file, 2), R::WrongKind);
    auto foreignFields = fields;
    foreignFields.deviceTypes = {90};
    EXPECT_EQ(upload(FirmwareMaker::Build(foreignFields, payload), 1), R::Foreign);
    auto damaged = file;
    damaged.back() ^= 1;
    EXPECT_EQ(upload(damaged, 1), R::BadDigest);
    EXPECT_EQ(upload(std::vector<uint8_t>(file.begin(), file.end() - 1), 1), R::Truncated);
    EXPECT_EQ(upload(std::vector<uint8_t>(300, 0), 1), R::BadHeader);
    EXPECT_EQ(store.Versions().kernel, "V1");

    {
        auto first = store.Begin(1);
        ASSERT_TRUE(first);
        // A second Begin fails while the first upload is still alive.
        EXPECT_FALSE(store.Begin(1)); // one upload at a time
        ASSERT_EQ(first->Feed(file.data(), file.size()), R::Taken);
        ASSERT_EQ(first->Finish(), R::Taken);
        EXPECT_TRUE(store.Apply(first->Header())); // no flag: restart
    }
    EXPECT_EQ(store.Versions().kernel, "V2");
    EXPECT_EQ(store.Versions().plugin, "P1");
    fields.flags = FirmwareHeader::kFlagNoRestart;
    fields.target = FirmwareHeader::Target::Plugin;
    fields.version = "P2";
    // With kFlagNoRestart and the Plugin target, Apply returns false, yet it still moves the
    // plugin version to P2.
    EXPECT_FALSE(store.Apply(fields));
    EXPECT_EQ(store.Versions().plugin, "P2");
}
