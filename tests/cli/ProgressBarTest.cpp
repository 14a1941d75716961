// The copy's progress line on a clock the test moves: the rate and the time
// left appear once a second has passed, and the file's name gives way to
// them where the terminal is narrow.

#include <gtest/gtest.h>

#include "cli/ProgressBar.h"
#include "engine/Reports.h"
#include "engine/platform/Ticks.h"

namespace {

uint32_t g_now = 0;
uint32_t Now() { return g_now; }

class ProgressBarTest : public ::testing::Test {
protected:
    ProgressBarTest() { SetTickSourceForTests(Now); }
    ~ProgressBarTest() override { SetTickSourceForTests(nullptr); }

    // The copy at `thousandths` of its bytes at `ms` into it.
    void Report(int thousandths, uint32_t ms)
    {
        g_now = ms;
        bar.Show({WM_WORKER_COUNT, thousandths, 0, {}});
    }

    CProgressBar bar;
};

}  // namespace

TEST_F(ProgressBarTest, TheCopyShowsItsRateAndTheTimeLeft)
{
    g_now = 0;
    bar.Begin(OP_COPY, uint64_t{100} << 20);
    bar.Show({WM_WORKER_FILE, 0, 0, CString(u"photos/big.raw")});
    Report(5, 500);
    EXPECT_EQ(bar.Text(200), "copying [........................] 0.5% 512.0 KiB of 100.0 MiB photos/big.raw");
    Report(100, 2000);
    EXPECT_EQ(bar.Text(200),
              "copying [##......................] 10.0% 10.0 MiB of 100.0 MiB, 5.0 MiB/s, 0:18 left photos/big.raw");
    EXPECT_EQ(bar.Text(80),
              "copying [##......................] 10.0% 10.0 MiB of 100.0 MiB, 5.0 MiB/s, 0:18 left");
}
