// tarvik-cli copy on real trees: the whole road from a snapshot of the
// target to a target that equals the source, the outcome lines, the exit
// code and the update of the snapshot file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

using Lines = std::vector<std::string>;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

class CopyCommandTest : public ::testing::Test {
protected:
    // The target as it was when its snapshot was taken.
    void MakeTarget()
    {
        tree.File("T/keep.txt", "keep");
        tree.File("T/Docs/report.txt", "first report");
        tree.File("T/Docs/a.txt", "a in Docs");
        tree.File("T/Docs/Sub/a.txt", "a in Sub");
        tree.File("T/Old/x/y.txt", "old");
        tree.File("T/Case/readme.txt", "read me");
        tree.File("T/CaseFolder/in.txt", "inside");
        tree.File("T/Отчёт/данные.bin", PatternContent(300000, 1));
        tree.File("T/100% done.txt", "percent");
        tree.File("T/big.bin", PatternContent(1 << 20, 2));
        tree.File("T/rename-me.txt", "renamed later");
        tree.File("T/Folder2Rename/f.txt", "in a renamed folder");
    }
    // The same folder changed into the source: 8 files to copy, 5 entries to delete.
    void ChangeIntoSource()
    {
        tree.File("T/New/deep/n.txt", "new");
        tree.File("T/new 'quoted' \"name\".txt", "quoted");
        tree.File("T/Docs/report.txt", "second, longer report");
        tree.File("T/big.bin", PatternContent(1 << 20, 3));  // same size, other content
        tree.SetModified("T/big.bin", 1500000000);
        tree.Remove("T/Docs/a.txt");
        tree.Remove("T/Old");
        Move("T/rename-me.txt", "T/renamed.txt");
        Move("T/Folder2Rename", "T/FolderRenamed");
        Move("T/Case/readme.txt", "T/Case/README.TXT");
        Move("T/CaseFolder", "T/casefolder");
    }
    void Move(const std::string& from, const std::string& to)
    {
        ASSERT_EQ(Shell("mv '" + tree.Path(from) + "' '" + tree.Path(to) + "'"), 0);
    }
    CliResult Snapshot() { return RunCli({"snapshot", tree.Path("T"), Snap()}); }
    std::string Snap() const { return tree.Path("snap.fsi"); }

    TempTree tree;
};

TEST_F(CopyCommandTest, TransferAppliedToTheTargetMakesItEqualToTheSource)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    ChangeIntoSource();

    const CliResult copy = RunCli({"copy", Snap(), tree.Path("T"), tree.Path("transfer/new")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err << copy.out;
    EXPECT_EQ(copy.Lines(), Lines{"Копирование успешно завершено. Скопировано файлов: 8"});

    // On the target: the transfer's content into its root, then the script there.
    ASSERT_EQ(Shell("cp -a '" + tree.Path("transfer/new") + "/.' '" + tree.Path("target") + "/'"), 0);
    ASSERT_EQ(Shell("cd '" + tree.Path("target") + "' && sh RemoveFiles.sh"), 0);
    EXPECT_FALSE(tree.Exists("target/RemoveFiles.sh"));
    EXPECT_FALSE(tree.Exists("target/RemoveFiles.bat"));
    EXPECT_EQ(Shell("diff -r '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
}

TEST_F(CopyCommandTest, UpdatedSnapshotDescribesTheSourceAndIsNotUpdatedOverAnOldBackup)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    const std::string before = tree.Read("snap.fsi");
    ChangeIntoSource();

    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(tree.Read("~snap.fsi"), before);
    const CliResult compare = RunCli({"compare", Snap(), tree.Path("T")});
    ASSERT_EQ(compare.exitCode, 0) << compare.err;
    ASSERT_GE(compare.Lines().size(), 3u);
    EXPECT_EQ(compare.Lines()[1], "Необходимо скопировать: 0");
    EXPECT_EQ(compare.Lines()[2], "Необходимо удалить: 0");

    // The backup name is taken now: nothing changes.
    tree.File("T/another.txt", "another");
    const std::string updated = tree.Read("snap.fsi");
    const CliResult again = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out2")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("~snap.fsi"), std::string::npos) << again.err;
    EXPECT_EQ(tree.Read("snap.fsi"), updated);
    EXPECT_EQ(tree.Read("~snap.fsi"), before);
    EXPECT_EQ(tree.Read("out2/another.txt"), "another");
}

TEST_F(CopyCommandTest, ErrorLinesAreListedAndMakeTheExitCodeOne)
{
    tree.File("T/a.txt", "a");
    ASSERT_EQ(Snapshot().exitCode, 0);
    tree.File("T/b.txt", "b");
    tree.Folder("out/RemoveFiles.bat");  // the script cannot be written

    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_EQ(copy.Lines(), (Lines{"Во время копирования возникли проблеммы.", "Скопировано файлов: 1",
                                   "Количество ошибок: 1",
                                   "Ошибка при создании скрипта удаления: " + tree.Path("out/RemoveFiles.bat") +
                                       " Ошибка 21: Is a directory"}));
    EXPECT_EQ(tree.Read("out/b.txt"), "b");
    EXPECT_FALSE(tree.Exists("~snap.fsi")) << "no update after a copy with errors";
}

TEST_F(CopyCommandTest, DeleteScriptCanBeLeftOut)
{
    tree.File("T/a.txt", "a");
    ASSERT_EQ(Snapshot().exitCode, 0);
    tree.File("T/b.txt", "b");
    const CliResult copy = RunCli({"copy", "--no-delete-script", "--no-checksums", Snap(), tree.Path("T"), tree.Path("out")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(tree.Read("out/b.txt"), "b");
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.bat"));
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.sh"));
}

TEST_F(CopyCommandTest, EmptyDestinationIsRefusedAsTheWindowWouldLogIt)
{
    tree.File("T/a.txt", "a");
    ASSERT_EQ(Snapshot().exitCode, 0);
    const CliResult copy = RunCli({"copy", Snap(), tree.Path("T"), ""});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_EQ(copy.Lines(), (Lines{"Во время копирования возникли проблеммы.", "Количество ошибок: 1",
                                   "Не указан путь назначения"}));
}

TEST_F(CopyCommandTest, UsageAndUnreadableInputFailCleanly)
{
    tree.File("T/a.txt", "a");
    EXPECT_EQ(RunCli({"copy", Snap(), tree.Path("T")}).exitCode, 2);
    EXPECT_EQ(RunCli({"copy", "--bogus", Snap(), tree.Path("T"), tree.Path("out")}).exitCode, 2);
    const CliResult missing = RunCli({"copy", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.empty());
    EXPECT_FALSE(tree.Exists("out"));
}

}  // namespace
