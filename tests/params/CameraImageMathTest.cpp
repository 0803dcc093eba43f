// The camera page's value mappings and the ping summary, without a window.
#include "params/CameraImageMath.h"
#include "params/PingStats.h"

#include <gtest/gtest.h>

using namespace CameraImageMath;

// Positions 0..100 cover device values 64..192, 1.28 per step, rounded: position 1 gives 64 +
// 1.28, sent as 65; position 99 gives 64 + 126.72, sent as 191. Back the other way, values below
// 64 show as 0, values above 192 show as 100, and 65 gives 1 (100/128 rounded).
TEST(CameraImageMath, BrightnessBothWays)
{
    const struct {
        int position, sent;
    } toDevice[] = {{0, 64}, {50, 128}, {100, 192}, {1, 65}, {99, 191}};
    for (const auto& c : toDevice)
        EXPECT_EQ(BrightnessToDevice(c.position), c.sent) << c.position;
    const struct {
        int value, position;
    } toSlider[] = {{30, 0}, {64, 0}, {128, 50}, {191, 99}, {192, 100}, {250, 100}, {65, 1}};
    for (const auto& c : toSlider)
        EXPECT_EQ(BrightnessToPosition(c.value), c.position) << c.value;
}

// Positions 0..100 cover 0..255 with both ends exact; 1 is sent as 3 and 99 as 253. Device values
// above 255 show as 100.
TEST(CameraImageMath, ContrastBothWays)
{
    const struct {
        int position, sent;
    } toDevice[] = {{0, 0}, {1, 3}, {50, 128}, {99, 253}, {100, 255}};
    for (const auto& c : toDevice)
        EXPECT_EQ(ContrastToDevice(c.position), c.sent) << c.position;
    const struct {
        int value, position;
    } toSlider[] = {{0, 0}, {128, 50}, {255, 100}, {300, 100}, {3, 1}};
    for (const auto& c : toSlider)
        EXPECT_EQ(ContrastToPosition(c.value), c.position) << c.value;
}

// Steps 0 and 10 both give 1. The shown bands are 40 wide from 0 (0..39 is 1X, 40..79 is 2X, up to
// 199 for 16X); then 200, 201 and 202 each have a step of their own, and anything from 203 up is
// 256X.
TEST(CameraImageMath, GainStepsAndTexts)
{
    const int values[] = {1, 30, 70, 110, 150, 190, 200, 201, 202, 203, 1};
    for (int step = 0; step <= 10; ++step)
        EXPECT_EQ(GainStepToValue(step), values[step]) << step;
    const struct {
        int value, step;
        const char* text;
    } shown[] = {{0, 1, "1X"},    {39, 1, "1X"},    {40, 2, "2X"},    {45, 2, "2X"},   {79, 2, "2X"},   {80, 3, "4X"},
                 {119, 3, "4X"},  {120, 4, "8X"},   {159, 4, "8X"},   {160, 5, "16X"}, {199, 5, "16X"}, {200, 6, "32X"},
                 {201, 7, "64X"}, {202, 8, "128X"}, {203, 9, "256X"}, {255, 9, "256X"}};
    for (const auto& c : shown) {
        EXPECT_EQ(GainValueToStep(c.value).step, c.step) << c.value;
        EXPECT_STREQ(GainValueToStep(c.value).text, c.text) << c.value;
    }
    // Every step comes back as itself.
    for (int step = 1; step <= 9; ++step)
        EXPECT_EQ(GainValueToStep(GainStepToValue(step)).step, step);
}

// The same index gives a different height in modes 0 and 1 (576 against 480 for 4CIF). Index 19 or
// -1, and any mode other than 0 or 1, give an empty name.
TEST(CameraImageMath, ResolutionNamesByModeAndIndex)
{
    const struct {
        int mode, index;
        const char* name;
    } cases[] = {{0, 0, "QCIF(176x144)"},
                 {1, 0, "QCIF(176x120)"},
                 {0, 4, "4CIF(704x576)"},
                 {1, 4, "4CIF(704x480)"},
                 {0, 12, "1080P(1920x1080)"},
                 {1, 15, "960H(960x480)"},
                 {0, 18, "5.0MP(2560x2048)"},
                 {0, 19, ""},
                 {0, -1, ""},
                 {2, 4, ""},
                 {-1, 4, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ResolutionName(c.mode, c.index), QString::fromLatin1(c.name)) << c.mode << ' ' << c.index;
}

// The opening PING line counts for nothing. Sent follows the highest icmp_seq (5), not the number
// of lines, so the missing seq 4 and the unreachable seq 3 count as lost: 3 of 5 received is 40 %
// loss. The average is (0.040 + 0.100 + 0.060) / 3.
TEST(PingStats, CountsRepliesLossAndTimes)
{
    PingStats stats;
    const char* lines[] = {
        "PING 127.0.0.1 (127.0.0.1) 1460(1488) bytes of data.",
        "1468 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.040 ms",
        "1468 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=0.100 ms",
        "From 10.0.0.1 icmp_seq=3 Destination Host Unreachable",
        "1468 bytes from 127.0.0.1: icmp_seq=5 ttl=64 time=0.060 ms",
    };
    // Before any line, loss is 0 rather than a division by zero, and no times are reported.
    EXPECT_EQ(stats.LossPercent(), 0);
    EXPECT_FALSE(stats.HasTimes());
    for (const char* line : lines)
        stats.AddLine(QString::fromLatin1(line));
    EXPECT_EQ(stats.Sent(), 5);
    EXPECT_EQ(stats.Received(), 3);
    EXPECT_EQ(stats.LossPercent(), 40);
    ASSERT_TRUE(stats.HasTimes());
    EXPECT_DOUBLE_EQ(stats.MinMs(), 0.040);
    EXPECT_DOUBLE_EQ(stats.MaxMs(), 0.100);
    EXPECT_NEAR(stats.AverageMs(), 0.0666667, 1e-6);
}
