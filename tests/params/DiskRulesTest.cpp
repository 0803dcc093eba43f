/*
 * Checks the page-free disk rules: size texts, the list rows built from a device's disks, and how
 * a notification word turns into progress, finish, a list refill and a logged message. Rows keeps
 * the device's order and derives each name from type and index + 1. It shows used as total minus
 * free, and the size texts depend on whether the device is a recorder. Interpret reads a code from
 * the low 16 bits and a value from the bits above, ignoring the top byte.
 */
#include "common/OperationLog.h"
#include "params/DiskRules.h"

#include <gtest/gtest.h>

using namespace DiskRules;

namespace {

// Appends one disk with fields in aggregate order; purpose defaults to 0.
void Put(std::vector<DeviceDisk>& disks, DiskType kind, int index, unsigned total, unsigned free, int status,
         int purpose = 0)
{
    disks.push_back({kind, index, total, free, status, purpose});
}

} // namespace

TEST(DiskRules, SizeTexts)
{
    struct Case {
        unsigned mb;
        bool recorder;
        const char* text;
    };
    // On a recorder, 1024 MB and above show as gigabytes with three decimals (1536 → 1.500(G)) and
    // smaller sizes stay in megabytes (1023(M)). A camera shows megabytes only, up to the largest
    // unsigned value.
    const Case cases[] = {
        {2048, true, "2.000(G)"}, {1536, true, "1.500(G)"},
        {512, true, "512(M)"},    {1023, true, "1023(M)"},
        {1024, true, "1.000(G)"}, {2048, false, "2048(M)"},
        {1536, false, "1536(M)"}, {4194304, true, "4096.000(G)"},
        {0, true, "0(M)"},        {4294967295u, false, "4294967295(M)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.mb, c.recorder), QString::fromLatin1(c.text)) << c.mb;
}

TEST(DiskRules, RowsInListOrderWithTheirTexts)
{
    // In the order the device lists them (its own slot order is the
    // protocol's to sort out).
    std::vector<DeviceDisk> disks;
    Put(disks, DiskType::Sata, 0, 2048, 512, 3);      // SATA1
    Put(disks, DiskType::Sata, 1, 4096, 0, 1);        // SATA2, unformatted
    Put(disks, DiskType::Sata, 9, 8192, 8192, 2);     // SATA10
    Put(disks, DiskType::Usb, 0, 1000, 200, 1, 1);    // USB1, unformatted: numbers all the same
    Put(disks, DiskType::Sd, 0, 500, 100, 2, 3);      // SD1
    Put(disks, DiskType::Virtual, 0, 300, 0, 1, 2);   // VD1, unformatted
    Put(disks, DiskType::IpSan, 0, 1024, 2048, 4, 7); // IPSAN1, more free than total
    // Names take index + 1 (index 9 → SATA10). Used is total − free: for SATA1, 2048 − 512 = 1536
    // MB → 1.500(G). For IPSAN1, where free exceeds total, used shows 0(M) rather than wrapping.
    // Status 1 shows "--" for SATA2 and VD1 but numbers for USB1.
    const std::vector<DiskRow> rows = Rows(disks, true);
    struct Expected {
        const char* name;
        int index;
        const char* size;
        const char* used;
        const char* free;
    };
    const Expected expected[] = {
        {"SATA1", 0, "2.000(G)", "1.500(G)", "512(M)"}, {"SATA2", 1, "4.000(G)", "--", "--"},
        {"SATA10", 9, "8.000(G)", "0(M)", "8.000(G)"},  {"USB1", 0, "1000(M)", "800(M)", "200(M)"},
        {"SD1", 0, "500(M)", "400(M)", "100(M)"},       {"VD1", 0, "300(M)", "--", "--"},
        {"IPSAN1", 0, "1.000(G)", "0(M)", "2.000(G)"},
    };
    // The size is asserted first, so the loop cannot index past either array.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(rows[i].index, expected[i].index) << i;
        EXPECT_EQ(rows[i].kind, disks[i].kind) << i;
        EXPECT_EQ(rows[i].size, QString::fromLatin1(expected[i].size)) << i;
        EXPECT_EQ(rows[i].used, QString::fromLatin1(expected[i].used)) << i;
        EXPECT_EQ(rows[i].free, QString::fromLatin1(expected[i].free)) << i;
    }
    EXPECT_EQ(rows.back().purpose, 7);
    // An unknown purpose gives text id 0.
    EXPECT_EQ(PurposeText(7), 0u);
    EXPECT_EQ(StatusText(1), 2033u);
    EXPECT_EQ(PurposeText(1), 2038u);

    // Not a recorder: megabytes throughout.
    const std::vector<DiskRow> camera = Rows(disks, false);
    EXPECT_EQ(camera[0].size, QStringLiteral("2048(M)"));
    EXPECT_EQ(camera[0].used, QStringLiteral("1536(M)"));
    EXPECT_EQ(camera[0].free, QStringLiteral("512(M)"));
}

TEST(DiskRules, NotificationEffects)
{
    const auto word = [](int code, int value) {
        // The code goes in the low 16 bits and the value is shifted in above them.
        return static_cast<unsigned>(code) | (static_cast<unsigned>(value) << 16);
    };
    struct Case {
        unsigned message;
        bool finish;
        int progress;
        bool refill;
        unsigned text;
        int level;
    };
    // Code 2 finishes. Code 24 carries progress 0..100: 250 changes nothing, 200 refills the list
    // with success text 2057, and 201 logs 2056. Codes 25 and 26 finish with a result text chosen
    // by value. Code 7 is ignored.
    const Case cases[] = {
        {word(2, 255), true, -1, false, 0, 0},
        {word(24, 0), false, 0, false, 0, 0},
        {word(24, 100), false, 100, false, 0, 0},
        {word(24, 250), false, -1, false, 0, 0}, // changes nothing
        {word(24, 200), false, -1, true, 2057, kLogSucc},
        {word(24, 201), false, -1, false, 2056, kLogMsg},
        {word(25, 101), true, -1, false, 2053, kLogSucc},
        {word(25, 110), true, -1, false, 2054, kLogFail},
        {word(25, 104), true, -1, false, 2054, kLogFail},
        {word(25, 150), true, -1, false, 2058, kLogFail},
        {word(25, 147), true, -1, false, 2055, kLogFail},
        {word(25, 199), true, -1, false, 2055, kLogFail},
        {word(26, 150), true, -1, false, 2058, kLogFail},
        {word(26, 199), true, -1, false, 2055, kLogFail},
        {word(7, 0), false, -1, false, 0, 0},
        {word(24, 50) | 0xFF000000u, false, 50, false, 0, 0}, // bits above the value are not read
    };
    for (const Case& c : cases) {
        const Notice notice = Interpret(c.message);
        EXPECT_EQ(notice.finish, c.finish) << std::hex << c.message;
        EXPECT_EQ(notice.progress, c.progress) << std::hex << c.message;
        EXPECT_EQ(notice.refill, c.refill) << std::hex << c.message;
        EXPECT_EQ(notice.text, c.text) << std::hex << c.message;
        // A level is checked only when the notice carries a text.
        if (c.text) {
            EXPECT_EQ(notice.level, c.level) << std::hex << c.message;
        }
    }
}
