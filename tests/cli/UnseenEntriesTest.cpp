// What a walk could not see, end to end: an unreadable folder, read as an
// unprivileged user (root reads it whatever its permissions).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

// Runs the command line tool on a small tree whose folder T/locked has lost its permissions, and
// checks that the gap is reported and never taken for a deletion. SetUp builds the tree while it
// is still open; each test calls Lock() once the state it needs is in place, then runs the tool as
// an unprivileged user. Warning() holds the expected line, which scan and snapshot put on stderr
// and compare and copy on stdout.
class UnseenEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.File("T/a.txt", "a");
        tree.File("T/locked/x.txt", "x");
        tree.File("T/sub/f.txt", "f");
        // The unprivileged user must enter the root and create snap.fsi and out there; chmod sets
        // these bits whatever the umask.
        ASSERT_EQ(::chmod(tree.Root().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tree.Path("T").c_str(), 0777), 0);
    }
    void Lock() { ASSERT_EQ(::chmod(tree.Path("T/locked").c_str(), 0), 0); }
    std::string Warning() const
    {
        return tree.Path("T/locked") + " - папку не удалось прочитать: Ошибка 13: Permission denied";
    }
    TempTree tree;
};

}  // namespace

TEST_F(UnseenEntriesTest, ScanAndSnapshotNameTheFolderOnStderrAndExitWithOne)
{
    Lock();
    const CliResult scan = RunCliAsNobody({"scan", tree.Path("T")});
    EXPECT_EQ(scan.exitCode, 1);
    EXPECT_EQ(scan.err, "tarvik-cli: " + Warning() + "\n");
    // The four are a.txt, locked, sub and sub/f.txt: the locked folder itself counts, x.txt inside
    // it does not.
    EXPECT_TRUE(Contains(scan.out, "Найдено объектов: 4"));

    const CliResult snapshot = RunCliAsNobody({"snapshot", tree.Path("T"), tree.Path("snap.fsi")});
    EXPECT_EQ(snapshot.exitCode, 1);
    EXPECT_EQ(snapshot.err, "tarvik-cli: " + Warning() + "\n");
    EXPECT_EQ(RunCli({"show", tree.Path("snap.fsi")}).exitCode, 0) << "the snapshot is still written";
}

TEST_F(UnseenEntriesTest, CompareAndCopyWarnDeleteNothingUnseenAndLeaveTheSnapshot)
{
    // Taken before Lock(), so the snapshot knows locked/x.txt, which the later walk cannot see.
    ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), tree.Path("snap.fsi")}).exitCode, 0);
    const std::string before = tree.Read("snap.fsi");
    tree.File("T/new.txt", "new");
    Lock();

    const CliResult compare = RunCliAsNobody({"compare", tree.Path("snap.fsi"), tree.Path("T")});
    EXPECT_EQ(compare.exitCode, 1) << compare.err;
    // A missing x.txt would otherwise count as one deletion.
    EXPECT_TRUE(Contains(compare.out, "Необходимо удалить: 0\n")) << compare.out;
    EXPECT_TRUE(Contains(compare.out, "Количество предупреждений: 1\n" + Warning() + "\n")) << compare.out;

    const CliResult copy =
        RunCliAsNobody({"copy", "--update-snapshot", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(copy.exitCode, 1) << copy.err;
    EXPECT_TRUE(Contains(copy.out, "Копирование успешно завершено. Скопировано файлов: 1\n"
                                   "Количество предупреждений: 1\n" + Warning() + "\n")) << copy.out;
    EXPECT_TRUE(Contains(copy.out, "Snapshot not updated: the comparison had warnings.")) << copy.out;
    EXPECT_EQ(tree.Read("snap.fsi"), before);
    EXPECT_EQ(tree.Read("out/new.txt"), "new");
}
