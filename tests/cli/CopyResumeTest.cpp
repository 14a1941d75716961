// tarvik-cli copy run again into the transfer folder of a copy that was
// killed or stopped on its way: the files that arrived whole stay, only the
// rest is copied, and the target ends as the source.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

constexpr int kFiles = 12;
constexpr char kKeptLine[] = "Из них оставлено от прерванного копирования (не копировались заново): ";

class CopyResumeTest : public ::testing::Test {
protected:
    // A target with one file, its snapshot, and a source with kFiles more in T/d.
    void MakeCycle()
    {
        tree.File(base + "T/keep.txt", "keep");
        ASSERT_EQ(RunCli({"snapshot", Path("T"), Snap()}).exitCode, 0);
        ASSERT_EQ(Shell("cp -a '" + Path("T") + "' '" + Path("target") + "'"), 0);
        for (int k = 0; k < kFiles; ++k)
            tree.File(base + "T/d/f" + std::to_string(k), PatternContent(size_t{1} << 20, static_cast<unsigned>(k + 1)));
    }
    CliResult Copy() { return RunCli({"copy", Snap(), Path("T"), Path("transfer")}); }
    // The inode of each file that stands under its own name in transfer/d.
    std::map<std::string, ino_t> FilesInTransfer() const
    {
        std::map<std::string, ino_t> inodes;
        for (int k = 0; k < kFiles; ++k) {
            struct stat facts {};
            const std::string name = "d/f" + std::to_string(k);
            if (::lstat(Path("transfer/" + name).c_str(), &facts) == 0)
                inodes[name] = facts.st_ino;
        }
        return inodes;
    }
    static int KeptCount(const std::string& out)
    {
        const size_t at = out.find(kKeptLine);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::string(kKeptLine).size());
    }
    std::string Snap() const { return Path("snap.fsi"); }
    // Each case in a folder of its own.
    std::string Path(const std::string& relative) const { return tree.Path(base + relative); }

    TempTree tree;
    std::string base;
};

// Six files created in transfer/d: at least five arrived before the signal.
TEST_F(CopyResumeTest, ACutCopyRunAgainCopiesOnlyTheRest)
{
    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGINT");
        base = signal == SIGKILL ? "killed/" : "stopped/";
        MakeCycle();
        tree.Folder(base + "transfer/d");
        const CliResult cut = RunCliSignalledOnCreations({"copy", Snap(), Path("T"), Path("transfer")},
                                                         Path("transfer/d"), 6, signal);
        ASSERT_NE(cut.exitCode, 0) << cut.out;
        const auto before = FilesInTransfer();
        ASSERT_GE(before.size(), 5u);
        ASSERT_LT(before.size(), static_cast<size_t>(kFiles)) << "the signal came too late to test anything";

        const CliResult again = Copy();
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_TRUE(Contains(again.out, "Скопировано файлов: " + std::to_string(kFiles))) << again.out;
        const int kept = KeptCount(again.out);
        EXPECT_GE(kept, 5) << again.out;
        const auto after = FilesInTransfer();
        int untouched = 0;
        for (const auto& [name, inode] : before)
            untouched += after.at(name) == inode;
        EXPECT_EQ(untouched, kept) << "each kept file is the one the cut copy wrote";
        EXPECT_FALSE(tree.Exists(base + "transfer/RemoveFiles.tarvik-journal")) << "a whole transfer leaves no journal";

        const CliResult apply = RunCli({"apply", Path("transfer"), Path("target")});
        ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
        EXPECT_EQ(Shell("diff -r --no-dereference '" + Path("T") + "' '" + Path("target") + "' >/dev/null"),
                  0);
    }
}

}  // namespace
