// The progress line: drawn on a terminal for every job, never into a pipe
// or a file.

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.File("T/a.txt", "a");
        // The snapshot is taken before big.bin exists, so the copy has exactly that file to send:
        // 1 << 20 bytes, the "1.0 MiB" in the expected progress line.
        ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), tree.Path("snap.fsi")}).exitCode, 0);
        tree.File("T/big.bin", PatternContent(1 << 20, 7));
    }
    std::vector<std::string> Copy() const
    {
        // --update-snapshot is what brings in the last phase, "saving snapshot".
        return {"copy", "--update-snapshot", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("out")};
    }
    TempTree tree;
};

}  // namespace

TEST_F(ProgressTest, EveryPhaseOfACopyIsShownOnATerminalAndClearedAgain)
{
    const CliResult copy = RunCliOnTerminal(Copy());
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // Each phase begins with a carriage return, which draws it over the one before.
    for (const std::string phase : {"\rloading snapshot", "\rwalking folder", "\rcomparing",
                                    "\rcopying [........................] 0.0% 0 B of 1.0 MiB", "\rsaving snapshot"})
        EXPECT_TRUE(Contains(copy.err, phase)) << phase;
    // The carriage return goes back to the first column and the escape sequence erases from there
    // to the end of the line.
    EXPECT_TRUE(copy.err.ends_with("\r\033[K")) << "the line is cleared before the outcome";
    EXPECT_FALSE(Contains(copy.out, "\r"));
}

TEST_F(ProgressTest, NothingIsDrawnIntoAFileOrAPipe)
{
    const CliResult copy = RunCli(Copy());
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(copy.err, "");
    EXPECT_FALSE(Contains(copy.out, "\r"));
}
