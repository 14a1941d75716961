// tarvik-cli copy --limit: a change larger than the medium travels in
// several cycles, each one part that apply places whole, the snapshot true
// after each, the target equal to the source after the last.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

constexpr char kPartLine[] = "Partial transfer (--limit): ";
constexpr uint64_t kLimit = 3u << 20;

class PartialTransferTest : public ::testing::Test {
protected:
    // The target as its snapshot saw it, and the source: ten new files of
    // 1 MB, a changed one, a deleted one, a folder that became a file and a
    // file that became a folder of two.
    void MakeChange()
    {
        tree.File("T/keep.txt", "keep");
        tree.File("T/old.txt", "old");
        tree.File("T/changed.txt", "first");
        tree.File("T/kind/in.txt", "a folder that becomes a file");
        tree.File("T/flip", "a file that becomes a folder");
        ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), Snap()}).exitCode, 0);
        ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
        for (int k = 0; k < 10; ++k)
            tree.File("T/new/f" + std::to_string(k), PatternContent(1000000, static_cast<unsigned>(k + 1)));
        tree.Remove("T/old.txt");
        tree.File("T/changed.txt", PatternContent(900000, 20));
        tree.Remove("T/kind");
        tree.File("T/kind", PatternContent(1500000, 21));
        tree.Remove("T/flip");
        tree.File("T/flip/a", PatternContent(1000000, 22));
        tree.File("T/flip/b", PatternContent(1000000, 23));
    }
    CliResult CopyPart(const std::string& transfer)
    {
        return RunCli({"copy", "--limit=3M", "--update-snapshot", Snap(), tree.Path("T"), tree.Path(transfer)});
    }
    CliResult Apply(const std::string& transfer) { return RunCli({"apply", tree.Path(transfer), tree.Path("target")}); }
    // The snapshot describes the target (apply cannot give a file its birth time).
    void ExpectSnapshotTrue()
    {
        const CliResult compare = RunCli({"compare", "--ignore-creation-time", Snap(), tree.Path("target")});
        ASSERT_GE(compare.Lines().size(), 3u) << compare.err;
        EXPECT_EQ(compare.Lines()[1], "Необходимо скопировать: 0") << compare.out;
        EXPECT_EQ(compare.Lines()[2], "Необходимо удалить: 0") << compare.out;
    }
    uint64_t BytesCarried(const std::string& transfer) const
    {
        uint64_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path(transfer))) {
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("RemoveFiles."))
                bytes += entry.file_size();
        }
        return bytes;
    }
    bool SameAsSource() const
    {
        return Shell("diff -r --no-dereference '" + tree.Path("T") + "' '" + tree.Path("target") + "' >/dev/null") == 0;
    }
    std::string Snap() const { return tree.Path("snap.fsi"); }

    TempTree tree;
};

TEST_F(PartialTransferTest, AChangeLargerThanTheLimitTravelsInCyclesWithATrueSnapshotAfterEach)
{
    MakeChange();
    int cycles = 0;
    for (bool partial = true; partial && cycles < 10; ++cycles) {
        SCOPED_TRACE("cycle " + std::to_string(cycles + 1));
        const CliResult copy = CopyPart("transfer");
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
        partial = Contains(copy.out, kPartLine);
        const std::string manifest = tree.Read("transfer/RemoveFiles.tarvik-manifest");
        EXPECT_EQ(Contains(manifest, "\npartial\t1\n"), partial);
        EXPECT_LE(BytesCarried("transfer"), kLimit);
        const CliResult apply = Apply("transfer");
        ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
        // Each entry that changes kind stays as it was until its replacement arrives.
        EXPECT_TRUE(tree.Exists("target/kind")) << "the folder that a file replaces";
        EXPECT_TRUE(tree.Exists("target/flip")) << "the file that a folder replaces";
        EXPECT_EQ(tree.Exists("target/flip/a"), tree.Exists("target/flip/b")) << "a kind change travels whole";
        ExpectSnapshotTrue();
        EXPECT_EQ(SameAsSource(), !partial);
    }
    EXPECT_GE(cycles, 5);
    EXPECT_TRUE(SameAsSource());
    const CliResult next = RunCli({"compare", Snap(), tree.Path("T")});
    EXPECT_TRUE(Contains(next.out, "Необходимо скопировать: 0\nНеобходимо удалить: 0")) << next.out;
}

// Each part holds whole files and the records of what it replaces: one
// applied twice, or a later one before an earlier one, loses nothing, and
// once each was applied the target is the source.
TEST_F(PartialTransferTest, PartsAppliedTwiceOrOutOfOrderLoseNothing)
{
    MakeChange();
    std::vector<std::string> parts;
    for (bool partial = true; partial && parts.size() < 10;) {
        parts.push_back("part" + std::to_string(parts.size() + 1));
        const CliResult copy = CopyPart(parts.back());
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
        partial = Contains(copy.out, kPartLine);
    }
    ASSERT_GE(parts.size(), 3u);
    // Last first, then in order, the first one twice.
    std::vector<std::string> order{parts.back()};
    order.insert(order.end(), parts.begin(), parts.end());
    order.push_back(parts.front());
    for (const std::string& part : order) {
        SCOPED_TRACE(part);
        const CliResult apply = Apply(part);
        EXPECT_NE(apply.exitCode, 5) << apply.out << apply.err;
    }
    EXPECT_TRUE(SameAsSource());
}

TEST_F(PartialTransferTest, ALimitBelowTheFirstFileIsRefusedAndAWrongOneIsAUsageError)
{
    MakeChange();
    const CliResult small = RunCli({"copy", "--limit=100K", Snap(), tree.Path("T"), tree.Path("transfer")});
    EXPECT_EQ(small.exitCode, 4) << small.out << small.err;
    EXPECT_TRUE(Contains(small.err, "--limit")) << small.err;
    EXPECT_FALSE(tree.Exists("transfer"));
    for (const char* wrong : {"--limit=0", "--limit=3X", "--limit=", "--limit=M"}) {
        const CliResult usage = RunCli({"copy", wrong, Snap(), tree.Path("T"), tree.Path("transfer")});
        EXPECT_EQ(usage.exitCode, 2) << wrong;
    }
}

}  // namespace
