// The rate and the time left of a copy, from reports at known times: none
// before a second has passed, the rate of the last seconds after a slow
// start or a stall, a clock that wraps, and the time as a clock shows it.

#include <gtest/gtest.h>

#include "engine/TransferRate.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

}  // namespace

TEST(TransferRateTest, TheRateOfTheLastSecondsGivesTheTimeLeft)
{
    CTransferRate rate;
    rate.Begin(100 * kMiB, 0);
    rate.Note(1 * kMiB, 500);
    EXPECT_FALSE(rate.BytesPerSecond()) << "not before a second has passed";
    EXPECT_FALSE(rate.SecondsLeft());
    rate.Note(2 * kMiB, 1000);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 2.0 * kMiB);
    EXPECT_EQ(rate.SecondsLeft(), 49u);

    // Slow at first (2 MiB a second), then 10 MiB a second: after a window
    // the early seconds no longer count.
    for (uint32_t second = 2; second <= 8; ++second)
        rate.Note(2 * kMiB + (second - 1) * 10 * kMiB, second * 1000);
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 10.0 * kMiB);
    EXPECT_EQ(rate.SecondsLeft(), 3u);  // 72 MiB done, 28 left
}

TEST(TransferRateTest, AStallWithoutBytesGivesNoRateAndAWrappedClockStillCounts)
{
    CTransferRate rate;
    const uint32_t start = 0xFFFFFC18u;  // a second before the clock wraps
    rate.Begin(10 * kMiB, start);
    rate.Note(0, start + 3000);
    EXPECT_FALSE(rate.BytesPerSecond()) << "nothing done yet";
    rate.Note(4 * kMiB, start + 4000);
    ASSERT_TRUE(rate.BytesPerSecond());
    EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 1.0 * kMiB);
    EXPECT_EQ(rate.SecondsLeft(), 6u);
    rate.Note(12 * kMiB, start + 5000);
    EXPECT_EQ(rate.SecondsLeft(), 0u) << "more than the total: nothing left";
}

TEST(TransferRateTest, TheTimeLeftReadsAsAClock)
{
    const struct {
        uint64_t seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {9, "0:09"}, {75, "1:15"}, {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ClockText(seconds), text) << seconds;
}
