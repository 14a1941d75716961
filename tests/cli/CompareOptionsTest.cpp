// The options of the file decision on the command line, on the cases they
// serve: a target filled by a copy tool (other creation times), a file
// touched without a change, and an edit that kept size and times.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

using Lines = std::vector<std::string>;

namespace {

constexpr int64_t kOldTime = 1500000000;

class CompareOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"born.txt", "touched.txt", "same-size.txt", "plain.txt"}) {
            tree.File(std::string("T/") + name, std::string("content of ") + name);
            tree.SetModified(std::string("T/") + name, kOldTime);
        }
        // The snapshot as a copy tool leaves it: born.txt came into being later.
        JobFixture worker;
        RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("T"));
        for (CAttributes& item : worker.state.m_SnapshotItems) {
            if (item.GetName() == CString(u"born.txt"))
                item.m_tCreated += 1000;
        }
        RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("snap.fsi"));
        ASSERT_EQ(worker.state.m_SnapshotFile.m_nError, 0);

        tree.SetModified("T/touched.txt", kOldTime + 60);
        tree.File("T/same-size.txt", "CONTENT OF same-size.txt");
        tree.SetModified("T/same-size.txt", kOldTime);
    }
    // The files the comparison lists for copying, by name.
    Lines Copies(std::vector<std::string> options)
    {
        std::vector<std::string> args = {"compare"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(tree.Path("snap.fsi"));
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const Lines lines = result.Lines();
        Lines copies;
        for (size_t i = 4; i < lines.size() && !lines[i].starts_with("Необходимо удалить"); ++i)
            copies.push_back(lines[i].substr(lines[i].rfind('/') + 1));
        std::sort(copies.begin(), copies.end());
        return copies;
    }
    TempTree tree;
};

}  // namespace

TEST_F(CompareOptionsTest, EachOptionServesItsCase)
{
    const struct {
        std::vector<std::string> options;
        Lines copies;
    } cases[] = {
        {{}, {"born.txt", "touched.txt"}},
        {{"--digest-threads=1"}, {"born.txt", "touched.txt"}},
        {{"--ignore-creation-time"}, {"touched.txt"}},
        {{"--short-digests"}, {}},
        {{"--ignore-creation-time", "--short-digests"}, {}},
        {{"--by-content"}, {"same-size.txt"}},
        {{"--ignore-creation-time", "--short-digests", "--by-content"}, {"same-size.txt"}},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& option : c.options)
            trace += option + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(Copies(c.options), c.copies);
    }
}
