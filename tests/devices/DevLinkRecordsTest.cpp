// The device client library's records for video, video keys and disks,
// made from the door's values without a library.
#include "devices/DevLinkRecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace DevLinkRecords;

TEST(DevLinkRecords, VideoClientInfoAndTheThirdStream)
{
    const struct {
        int stream, sent, extra;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {4, 254, 256}};
    for (const auto& c : cases) {
        const DevLinkVideoClientInfo info = MakeVideoClientInfo(5, 3, c.stream, QByteArray("10.1.2.3"));
        EXPECT_EQ(info.logonId, 5);
        EXPECT_EQ(info.channel, 3);
        EXPECT_STREQ(info.ip, "10.1.2.3");
        EXPECT_EQ(info.mode, 1);
        EXPECT_EQ(info.bufferMs, 2000);
        EXPECT_EQ(info.bufferCount, 8);
        EXPECT_EQ(info.frameLimit, 20);
        EXPECT_EQ(info.autoReconnect, 1);
        EXPECT_EQ(info.stream, c.sent);
        EXPECT_EQ(info.streamFlags, c.extra);
    }
    // An address longer than the field is cut and stays terminated.
    const DevLinkVideoClientInfo longer = MakeVideoClientInfo(1, 0, 0, QByteArray("255.255.255.255.255"));
    // A length one below the field size shows that the address was cut and still ends in a
    // terminator.
    EXPECT_EQ(std::strlen(longer.ip), sizeof longer.ip - 1);
}

TEST(DevLinkRecords, DecryptKeyOfSixteenFitsLongerIsRefused)
{
    DevLinkVideoDecryptInfo info{};
    // Sixteen characters fit, with the terminator stored after them.
    ASSERT_TRUE(MakeVideoDecryptInfo(2, QByteArray("0123456789abcdef"), info));
    EXPECT_EQ(info.channel, 2);
    EXPECT_STREQ(info.key, "0123456789abcdef");
    // An empty key is accepted and leaves the key field empty.
    ASSERT_TRUE(MakeVideoDecryptInfo(0, QByteArray(), info));
    EXPECT_STREQ(info.key, "");
    info.channel = 9;
    // Seventeen characters are refused, and the record is left exactly as it was.
    EXPECT_FALSE(MakeVideoDecryptInfo(1, QByteArray("0123456789abcdefg"), info));
    EXPECT_EQ(info.channel, 9) << "nothing is filled for a refused key";
}

TEST(DevLinkRecords, DiskNumbers)
{
    struct Case {
        DiskType kind;
        int index;
        int number; // -1: none
    };
    // Each kind maps its indices into its own number range, and out-of-range indices give no
    // number. For example, SATA 0-7 map to 0-7 while SATA 8 jumps to 1008, USB 0 maps to 8, and SD
    // accepts only index 0.
    const Case cases[] = {
        {DiskType::Sata, 0, 0},       {DiskType::Sata, 7, 7},        {DiskType::Sata, 8, 1008},
        {DiskType::Sata, 9, 1009},    {DiskType::Sata, 15, 1015},    {DiskType::Usb, 0, 8},
        {DiskType::Usb, 1, 9},        {DiskType::Usb, 3, 11},        {DiskType::Sd, 0, 50},
        {DiskType::Virtual, 0, 2000}, {DiskType::Virtual, 15, 2015}, {DiskType::IpSan, 0, 3000},
        {DiskType::IpSan, 7, 3007},   {DiskType::Sata, -1, -1},      {DiskType::Sata, 16, -1},
        {DiskType::Usb, 4, -1},       {DiskType::Sd, 1, -1},         {DiskType::IpSan, 8, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskNumber(c.kind, c.index).value_or(-1), c.number) << static_cast<int>(c.kind) << ' ' << c.index;
}

TEST(DevLinkRecords, DisksInListOrderFromTheSlots)
{
    // The set starts zeroed; slots left untouched do not appear in the result.
    DevLinkDiskInfoSet slotSet{};
    const auto put = [&slotSet](int slot, unsigned total, unsigned free, int status, int purpose = 0) {
        slotSet.slot[slot].totalMB = total;
        slotSet.slot[slot].freeMB = free;
        slotSet.slot[slot].status = static_cast<uint16_t>(status);
        slotSet.slot[slot].purpose = static_cast<uint16_t>(purpose);
    };
    put(0, 2048, 512, 3);      // SATA1
    put(1, 4096, 0, 1);        // SATA2
    put(8, 1000, 200, 1, 1);   // USB1
    put(13, 999, 1, 2);        // slot not shown
    put(14, 500, 100, 2, 3);   // SD1
    put(16, 8192, 8192, 2);    // SATA10
    put(23, 300, 0, 1, 2);     // VD1
    // Values are copied as they are, even a free size above the total.
    put(39, 1024, 2048, 4, 7); // IPSAN1
    // Slot 16 becomes SATA index 9, and slot 13 gives no disk. The list is ordered by kind, SATA
    // first, and then by index; this differs from slot order, which would put SATA index 9 after
    // SD.
    const std::vector<DeviceDisk> disks = DisksOfSlots(slotSet);
    const struct {
        DiskType kind;
        int index;
        unsigned total, free;
        int status, purpose;
    } expected[] = {
        {DiskType::Sata, 0, 2048, 512, 3, 0},   {DiskType::Sata, 1, 4096, 0, 1, 0},
        {DiskType::Sata, 9, 8192, 8192, 2, 0},  {DiskType::Usb, 0, 1000, 200, 1, 1},
        {DiskType::Sd, 0, 500, 100, 2, 3},      {DiskType::Virtual, 0, 300, 0, 1, 2},
        {DiskType::IpSan, 0, 1024, 2048, 4, 7},
    };
    ASSERT_EQ(disks.size(), std::size(expected));
    for (size_t i = 0; i < disks.size(); ++i) {
        EXPECT_EQ(disks[i].kind, expected[i].kind) << i;
        EXPECT_EQ(disks[i].index, expected[i].index) << i;
        EXPECT_EQ(disks[i].totalMB, expected[i].total) << i;
        EXPECT_EQ(disks[i].freeMB, expected[i].free) << i;
        EXPECT_EQ(disks[i].status, expected[i].status) << i;
        EXPECT_EQ(disks[i].purpose, expected[i].purpose) << i;
    }
}
