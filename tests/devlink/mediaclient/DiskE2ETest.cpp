// Disks and digital channels through the real library against simulated
// recorders on loopback: the disk information record, formatting with its
// progress and each result, the digital channel calls and the codes of
// cameras that are disabled or disconnected.
#include "devlink/MediaLab.h"

using namespace MediaLab;

namespace {

// The disk information record of a logged-in device.
DevLinkDiskInfoSet Disks(int id)
{
    DevLinkDiskInfoSet disks{};
    EXPECT_EQ(DevLink().NetFileGetDiskInfoEx(id, &disks, sizeof disks), 0);
    return disks;
}

using DiskE2E = MediaE2E;
using DigitalE2E = MediaE2E;

// The slot at a byte offset of the 752-byte record.
DevLinkDiskInfo SlotAt(const DevLinkDiskInfoSet& disks, size_t offset)
{
    DevLinkDiskInfo info{};
    std::memcpy(&info, reinterpret_cast<const uint8_t*>(&disks) + offset, sizeof info);
    return info;
}

} // namespace

TEST_F(DiskE2E, InfoRecordCarriesEachKindAtItsPlace)
{
    LabDevice& recorderDevice = fleet.Add("NVR-379");
    const int id = Login(recorderDevice);
    const DevLinkDiskInfoSet disks = Disks(id);
    struct Slot {
        const char* name;
        size_t offset;
        uint32_t totalMB;
        uint16_t status;
        uint16_t purpose;
    };
    // Sizes are in MB: 2048 * 1024 is 2097152 MB. The slot at 224 is expected to be all zero.
    // Every slot with status 1 must also report 0 free.
    const Slot expected[] = {
        {"SATA1", 0, 2048 * 1024, 3, 0},    {"SATA2", 16, 1024 * 1024, 1, 0},   {"USB1", 128, 32 * 1024, 2, 1},
        {"SATA9", 240, 4096 * 1024, 3, 0},  {"SATA10", 256, 4096 * 1024, 1, 0}, {"VD1", 368, 500 * 1024, 2, 0},
        {"IPSAN1", 624, 4096 * 1024, 3, 2}, {"IPSAN2", 640, 8192 * 1024, 1, 0}, {"SD1", 224, 0, 0, 0},
    };
    for (const Slot& s : expected) {
        const DevLinkDiskInfo info = SlotAt(disks, s.offset);
        EXPECT_EQ(info.totalMB, s.totalMB) << s.name;
        EXPECT_EQ(info.status, s.status) << s.name;
        EXPECT_EQ(info.purpose, s.purpose) << s.name;
        if (s.status == 1) {
            EXPECT_EQ(info.freeMB, 0u) << s.name;
        }
    }
    DevLinkDiskInfoSet small{};
    // One byte short of the 752-byte record is refused, and so is an unknown ID.
    EXPECT_EQ(DevLink().NetFileGetDiskInfoEx(id, &small, 751), -1);
    EXPECT_EQ(DevLink().NetFileGetDiskInfoEx(9999, &small, sizeof small), -1);
}

TEST_F(DiskE2E, FormatReportsProgressThenSuccess)
{
    LabDevice& device = fleet.Add("NVR-379");
    const int id = Login(device);
    ASSERT_EQ(DevLink().DiskPart(id, 1009, 1, 1), 0); // SATA10: numbers 1008 and up name SATA9 to SATA16
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_FORMAT_RESULT, 101, 5s));
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_FORMAT_PROGRESS),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_FORMAT_RESULT), std::vector<int>{101});
    // After a successful format, SATA10 reports status 2 with all its space free.
    const DevLinkDiskInfo sata10 = SlotAt(Disks(id), 256);
    EXPECT_EQ(sata10.status, 2);
    EXPECT_EQ(sata10.freeMB, sata10.totalMB);
}

TEST_F(DiskE2E, EachFailureReportsItsResultValue)
{
    struct Case {
        const char* disk;
        int number;
        DiskFault fault;
        int result;
        std::vector<int> progress;
    };
    // Each disk gets one fault on its own fresh NVR-378. Only the failing IPSAN disk sends
    // progress (0 to 40) before its result; the others send a result alone.
    const Case cases[] = {
        {"SATA1", 0, DiskFault::OtherUser, 150, {}},
        {"USB1", 8, DiskFault::Invalid, 110, {}},
        {"VD1", 2000, DiskFault::ReadOnly, 104, {}},
        {"IPSAN1", 3000, DiskFault::Fails, 147, {0, 10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        LabDevice& device = fleet.Add("NVR-378");
        DiskKind kind{};
        int number = 0;
        // Turns the row name into the simulator's kind and number; c.number is the separate number
        // the library call takes.
        ASSERT_TRUE(DiskModel::ParseRowName(c.disk, kind, number));
        device.media->Disks().SetFault(kind, number, c.fault);
        const int id = Login(device);
        ASSERT_EQ(DevLink().DiskPart(id, c.number, 1, 1), 0) << c.disk;
        EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_FORMAT_RESULT, c.result, 5s)) << c.disk;
        EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_FORMAT_PROGRESS), c.progress) << c.disk;
    }
}

TEST_F(DiskE2E, SecondFormatWhileOneRunsAndUnknownDisks)
{
    MediaDeviceConfig slow;
    // A 60 ms step slows the first format enough for the second request to arrive while it runs.
    // The second is refused with 150, and the first still ends with a single 101.
    slow.formatStep = 60ms;
    LabDevice& device = fleet.Add("NVR-378", slow);
    const int id = Login(device);
    ASSERT_EQ(DevLink().DiskPart(id, 0, 1, 1), 0);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_FORMAT_PROGRESS, 10, 5s));
    ASSERT_EQ(DevLink().DiskPart(id, 1, 1, 1), 0);
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_FORMAT_FAILED, 150, 5s));
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_FORMAT_RESULT, 101, 5s));
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_FORMAT_RESULT), std::vector<int>{101});

    errno = 0;
    // Only the empty-slot case is checked for EINVAL; the other two calls are only checked for -1.
    EXPECT_EQ(DevLink().DiskPart(id, 7, 1, 1), -1); // SATA8: empty slot
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(DevLink().DiskPart(id, 99, 1, 1), -1); // names no slot
    EXPECT_EQ(DevLink().DiskPart(9999, 0, 1, 1), -1);
}

TEST_F(DigitalE2E, ChannelKindsAndConfiguration)
{
    LabDevice& nvr = fleet.Add("NVR-378");
    LabDevice& dvr = fleet.Add("DVR-336");
    const int nvrId = Login(nvr);
    const int dvrId = Login(dvr);
    int32_t kind = 0;
    ASSERT_EQ(DevLink().GetChannelProperty(nvrId, 0, 1, &kind, 4), 0);
    EXPECT_EQ(kind, 2);
    ASSERT_EQ(DevLink().GetChannelProperty(dvrId, 0, 1, &kind, 4), 0);
    EXPECT_EQ(kind, 1); // a local input
    ASSERT_EQ(DevLink().GetChannelProperty(dvrId, 3, 1, &kind, 4), 0);
    EXPECT_EQ(kind, 2); // the hybrid recorder's upper half
    // Channel 8 is refused on the NVR-378, and so is a 2-byte buffer for the 4-byte kind.
    EXPECT_EQ(DevLink().GetChannelProperty(nvrId, 8, 1, &kind, 4), -1);
    EXPECT_EQ(DevLink().GetChannelProperty(nvrId, 0, 1, &kind, 2), -1);

    DevLinkDigitalChannelConfig config{};
    config.channel = 0;
    ASSERT_EQ(DevLink().GetDigitalChannelConfig(nvrId, 0, 0, &config, sizeof config), 0);
    // Reads the raw record: the enabled flag is a 32-bit value at byte 4, and the camera address
    // is a zero-ended string at byte 32.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&config);
    int32_t enabled = 0;
    std::memcpy(&enabled, bytes + 4, 4);
    EXPECT_EQ(enabled, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 32), "127.0.1.10");
    ASSERT_EQ(DevLink().GetDigitalChannelConfig(nvrId, 7, 0, &config, sizeof config), 0);
    EXPECT_EQ(config.enabled, 0);
    // The DVR's channel 0 is a local input and has no digital configuration; a buffer of 511 bytes
    // is too small.
    EXPECT_EQ(DevLink().GetDigitalChannelConfig(dvrId, 0, 0, &config, sizeof config), -1);
    EXPECT_EQ(DevLink().GetDigitalChannelConfig(nvrId, 0, 0, &config, 511), -1);
}

TEST_F(DigitalE2E, DisabledAndDisconnectedCamerasSendTheirCodes)
{
    LabDevice& nvr = fleet.Add("NVR-378");
    const int id = Login(nvr);
    VideoScreen& disabled = NewScreen();
    VideoScreen& disconnected = NewScreen();
    VideoScreen& live = NewScreen();
    // Channel 7 must send the disabled code and channel 6 the disconnected code, and neither may
    // show a frame; channel 0 must show at least two.
    for (auto [channel, screen] : {std::pair{7, &disabled}, {6, &disconnected}, {0, &live}})
        ASSERT_GE(Play(id, channel, *screen), 1);
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_DIGITAL_DISABLED, 0, 5s));
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_DIGITAL_DISCONNECTED, 0, 5s));
    ASSERT_TRUE(live.WaitPresents(2));

    // The camera of channel 0 goes away while it plays, then comes back.
    DigitalChannel camera{true, true, false, "127.0.1.10"};
    // Applying this setting cuts channel 0's camera while it plays. The disconnected notices then
    // reach two, one for channel 6 and one for channel 0.
    nvr.media->Channels().Set(0, camera);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (recorder.Details(id, DEVLINK_NOTIFY_DIGITAL_DISCONNECTED).size() < 2 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_DIGITAL_DISCONNECTED).size(), 2u);
    camera.connected = true;
    nvr.media->Channels().Set(0, camera);
    // Once the camera is connected again, channel 0 must show three more frames.
    EXPECT_TRUE(live.WaitPresents(live.Presents() + 3));
    EXPECT_EQ(disabled.Presents(), 0);
    EXPECT_EQ(disconnected.Presents(), 0);
    // Stops each stream the fixture opened.
    for (int connection : connections)
        EXPECT_EQ(DevLink().StopRecv(connection), 0);
    connections.clear();
}
