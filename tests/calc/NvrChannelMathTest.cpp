/*
 * Unit tests of the pure channel arithmetic, with no widgets. They cover the camera total for
 * recorders, recorder counts for a camera total, how typed counts are read, and the two count
 * limits.
 */
#include "calc/NvrChannelMath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NvrChannelMath;

TEST(NvrChannelMath, CamerasForRecorders)
{
    EXPECT_EQ(CamerasForRecorders({{64, 2}, {16, 3}}), 176);
    EXPECT_EQ(CamerasForRecorders({}), 0);
    // 99999 × (64 + 32 + 16 + 8 + 4) = 99999 × 124 = 12399876.
    EXPECT_EQ(CamerasForRecorders({{64, 99999}, {32, 99999}, {16, 99999}, {8, 99999}, {4, 99999}}), 12399876);
}

TEST(NvrChannelMath, RecordersForCameras)
{
    struct Case {
        const char* name;
        long long cameras;
        std::vector<int> sizes;
        std::vector<std::int64_t> expected;
    };
    // The result has one entry per given size, in the given order. 84: 64 leaves 20, which is
    // above 16 (half of 32), so one 32. 74: 64 leaves 10, below 16, so it carries on; 10 is above
    // 8, so one 16. 2 carries down to the smallest size, which takes any remainder. 99999 is 1562
    // × 64 plus 31, so with only size 64 the result is 1563.
    const Case cases[] = {
        {"remainder left after the smallest size", 200, {64, 16}, {3, 1}},
        {"remainder above half a size", 230, {64}, {4}},
        {"above half of the largest size", 33, {64, 32}, {1, 0}},
        {"exactly half is carried on", 32, {64, 32}, {0, 1}},
        {"one camera", 1, {4}, {1}},
        {"exact fit", 128, {64}, {2}},
        {"carried past a size", 80, {64, 32, 16, 8, 4}, {1, 0, 1, 0, 0}},
        {"above half after a carry", 74, {64, 32, 16, 8, 4}, {1, 0, 1, 0, 0}},
        {"above half of the second size", 84, {64, 32, 16, 8, 4}, {1, 1, 0, 0, 0}},
        {"carried through all sizes", 2, {64, 32, 16, 8, 4}, {0, 0, 0, 0, 1}},
        {"largest count", 99999, {64}, {1563}},
        {"no cameras", 0, {64}, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordersForCameras(c.cameras, c.sizes), c.expected) << c.name;
    // No sizes gives an empty result, whatever the camera count.
    EXPECT_TRUE(RecordersForCameras(10, {}).empty());
}

TEST(NvrChannelMath, ReadsCountsAsSignedDecimals)
{
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // Only a whole string of decimal digits, with an optional sign, is read. Anything else reads
    // as 0. An overlong string reads as 10^15, so every range check refuses it instead of taking
    // it as zero.
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-5", -5},
        {"-", 0},
        {"abc", 0},
        {"12a", 0},
        {"1 2", 0},
        {"99999", 99999},
        {"100000", 100000},
        {"99999999999999999999999", 1'000'000'000'000'000}, // too long: beyond every limit, not 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCount(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(NvrChannelMath, CountLimits)
{
    // A typed count may be 0 to 99999; a ticked recorder's count must be 1 to 99999.
    EXPECT_TRUE(IsTypedCountAllowed(0));
    EXPECT_TRUE(IsTypedCountAllowed(99999));
    EXPECT_FALSE(IsTypedCountAllowed(100000));
    EXPECT_FALSE(IsTypedCountAllowed(-1));
    EXPECT_FALSE(IsRecorderCountValid(0));
    EXPECT_TRUE(IsRecorderCountValid(1));
    EXPECT_TRUE(IsRecorderCountValid(99999));
    EXPECT_FALSE(IsRecorderCountValid(100000));
}
