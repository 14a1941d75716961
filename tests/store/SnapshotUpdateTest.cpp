// The file steps around a snapshot save: the check before a long walk, and
// an update that keeps exactly one backup, however often it runs.

#include <gtest/gtest.h>

#include <cerrno>

#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "tests/support/TempTree.h"

TEST(SnapshotUpdateTest, NamesBesideTheSnapshot)
{
    const struct {
        const char16_t* file;
        const char16_t* backup;
        const char16_t* update;
    } cases[] = {
        {u"/snaps/work.fsi", u"/snaps/~work.fsi", u"/snaps/.~tarvik-new.work.fsi"},
        {u"/work.fsi", u"/work.fsi.~tmp", u"/.~tarvik-new.work.fsi"},
        {u"work.fsi", u"work.fsi.~tmp", u".~tarvik-new.work.fsi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnapshotBackupName(CString(c.file)), CString(c.backup));
        EXPECT_EQ(SnapshotUpdateName(CString(c.file)), CString(c.update));
    }
    EXPECT_EQ(SnapshotTemporaryName(CString(u"/snaps/work.fsi")), CString(u"/snaps/.~tarvik-part.work.fsi"));
}

TEST(SnapshotUpdateTest, EveryUpdateKeepsTheSnapshotBeforeItAsTheOneBackup)
{
    TempTree tree;
    const CString file = tree.Text("work.fsi");
    tree.File("work.fsi", "cycle 0");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        tree.File(".~tarvik-new.work.fsi", "cycle " + std::to_string(cycle));
        ASSERT_EQ(InstallSnapshotUpdate(file), 0);
        EXPECT_EQ(tree.Read("work.fsi"), "cycle " + std::to_string(cycle));
        EXPECT_EQ(tree.Read("~work.fsi"), "cycle " + std::to_string(cycle - 1));
        EXPECT_FALSE(tree.Exists(".~tarvik-new.work.fsi"));
    }
}

TEST(SnapshotUpdateTest, AnUpdateUnderANewNameLeavesNoBackup)
{
    TempTree tree;
    tree.File(".~tarvik-new.work.fsi", "update");
    ASSERT_EQ(InstallSnapshotUpdate(tree.Text("work.fsi")), 0);
    EXPECT_EQ(tree.Read("work.fsi"), "update");
    EXPECT_FALSE(tree.Exists("~work.fsi"));
    EXPECT_FALSE(tree.Exists(".~tarvik-new.work.fsi"));
}

TEST(SnapshotUpdateTest, AFailedUpdateLeavesTheSnapshotUnderItsName)
{
    TempTree tree;
    const CString file = tree.Text("work.fsi");
    tree.File("work.fsi", "current");
    EXPECT_EQ(InstallSnapshotUpdate(file), ENOENT) << "no saved update";
    EXPECT_EQ(tree.Read("work.fsi"), "current");

    // A folder in the backup's place: the snapshot cannot move there.
    tree.Folder("~work.fsi/in the way");
    tree.File(".~tarvik-new.work.fsi", "update");
    EXPECT_NE(InstallSnapshotUpdate(file), 0);
    EXPECT_EQ(tree.Read("work.fsi"), "current");
    EXPECT_FALSE(tree.Exists(".~tarvik-new.work.fsi"));
}

TEST(SnapshotUpdateTest, CreatableIsTriedWithoutLeavingAnything)
{
    TempTree tree;
    tree.Folder("folder.fsi");
    EXPECT_EQ(CheckSnapshotCreatable(tree.Text("new.fsi")), 0);
    EXPECT_FALSE(tree.Exists("new.fsi"));
    EXPECT_FALSE(tree.Exists(".~tarvik-part.new.fsi"));
    EXPECT_EQ(CheckSnapshotCreatable(tree.Text("folder.fsi")), EISDIR);
    EXPECT_EQ(CheckSnapshotCreatable(tree.Text("missing/new.fsi")), ENOENT);
}
