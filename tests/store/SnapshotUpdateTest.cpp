// The file steps around a snapshot save: the check before a long walk, and
// an update that keeps exactly one backup, however often it runs.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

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

namespace {

// A snapshot table: folder 0 "a" holding folder 2 "a/b" and file 3;
// file 1; folder 2 holding file 4.
void FillSnapshot(CWorker& worker)
{
    const struct {
        uint32_t attributes;
        int parent;
    } entries[] = {{0x10, -1}, {0, -1}, {0x10, 0}, {0, 0}, {0, 2}};
    for (const auto& entry : entries) {
        CAttributes item;
        item.m_dwAttributes = entry.attributes;
        item.m_nParent = entry.parent;
        worker.m_SnapshotItems.Add(item);
    }
}

}  // namespace

TEST(SnapshotUpdateTest, DeletedEntriesCountEverythingBelowADeletedFolder)
{
    const struct {
        std::vector<int> listed;
        int count;
    } cases[] = {{{}, 0}, {{1}, 1}, {{4}, 1}, {{2}, 2}, {{0}, 4}, {{0, 1}, 5}, {{2, 3}, 3}, {{7, -1}, 0}};
    for (const auto& c : cases) {
        CWorker worker;
        FillSnapshot(worker);
        for (const int index : c.listed)
            worker.m_DeleteList.Add(index);
        EXPECT_EQ(CountDeletedEntries(worker), c.count) << ::testing::PrintToString(c.listed);
        EXPECT_EQ(DeletesMostOfTheSnapshot(worker, c.count), c.count >= 3);
    }
}

TEST(SnapshotUpdateTest, TheSnapshotFollowsOnlyACompleteCleanCopyThatChangedSomething)
{
    const struct {
        const char* what;
        std::function<void(CWorker&, TransferFacts&)> setUp;
        UpdateBlock block;
    } cases[] = {
        {"copied, nothing else", [](CWorker&, TransferFacts&) {}, UpdateBlock::None},
        {"only deletions, with the script",
         [](CWorker& w, TransferFacts& f) { w.m_nCopied = 0; f.deletions = 2; }, UpdateBlock::None},
        {"stopped", [](CWorker&, TransferFacts& f) { f.stopped = true; }, UpdateBlock::Stopped},
        {"an error line", [](CWorker& w, TransferFacts&) { w.m_Errors.Add(CString(u"x")); }, UpdateBlock::Errors},
        {"a listed file missing", [](CWorker& w, TransferFacts&) { w.m_bTransferComplete = false; },
         UpdateBlock::Errors},
        {"a warning", [](CWorker& w, TransferFacts&) { w.m_Warnings.Add(CString(u"x")); }, UpdateBlock::Warnings},
        {"deletions without their script",
         [](CWorker&, TransferFacts& f) { f.deletions = 1; f.deleteScript = false; }, UpdateBlock::NoDeletionScript},
        {"no script, nothing to delete", [](CWorker&, TransferFacts& f) { f.deleteScript = false; },
         UpdateBlock::None},
        {"most of the snapshot deleted", [](CWorker&, TransferFacts& f) { f.deletions = 9; f.mostDeleted = true; },
         UpdateBlock::MostDeleted},
        {"nothing changed", [](CWorker& w, TransferFacts&) { w.m_nCopied = 0; }, UpdateBlock::NothingChanged},
    };
    for (const auto& c : cases) {
        CWorker worker;
        worker.m_nCopied = 3;
        TransferFacts facts;
        c.setUp(worker, facts);
        EXPECT_EQ(FindUpdateBlock(worker, facts), c.block) << c.what;
    }
}
