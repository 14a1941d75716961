#include <gtest/gtest.h>

#include "engine/Worker.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

TEST(WorkerTest, TrailingSeparatorsAreTrimmed)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"/", u""}, {u"/data//", u"/data"}, {u"/data", u"/data"}, {u"///", u""}, {u"", u""}, {u"a/b/", u"a/b"},
    };
    for (const auto& [given, trimmed] : cases)
        EXPECT_EQ(TrimTrailingBackslashes(CString(given)), CString(trimmed)) << CString(given).ToFileName();
}

TEST(WorkerTest, StartTrimsThePathAndClearsStopAndPause)
{
    TempTree tree;
    CWorker worker;
    worker.m_bStop = true;
    worker.m_bPaused = true;
    const auto reports = RunJob(worker, OP_SCAN_SOURCE, tree.RootText() + u"//");
    EXPECT_EQ(worker.m_strPath, tree.RootText());
    EXPECT_EQ(worker.GetSourcePath(), tree.RootText());
    EXPECT_FALSE(worker.m_bStop);
    EXPECT_FALSE(worker.m_bPaused);
    EXPECT_EQ(worker.m_nOp, OP_SCAN_SOURCE);
    EXPECT_FALSE(worker.IsRunning());
    ASSERT_EQ(reports.size(), 1u);
}

TEST(WorkerTest, AJobCodeWithoutAJobPostsNothing)
{
    for (const int op : {0, 8, -1}) {
        CWorker worker;
        EXPECT_TRUE(RunJob(worker, op, CString(u"/")).empty()) << op;
        EXPECT_FALSE(worker.IsRunning());
    }
}

TEST(WorkerTest, CountsComeFromSummariesListsAndTables)
{
    CWorker worker;
    worker.m_Snapshot = {CString(u"/s"), 2, 3};
    worker.m_Source = {CString(u"/q"), 4, 6};
    worker.m_CopyList.Add(0);
    worker.m_DeleteList.SetSize(5);
    worker.m_nCopied = 11;
    CAttributes file, hashed, folder;
    hashed.m_Digest[3] = 1;
    folder.m_dwAttributes = 0x10;
    for (const CAttributes* item : {&file, &hashed, &folder, &file})
        worker.m_SnapshotItems.Add(*item);
    const int expected[] = {5, 2, 3, 10, 4, 6, 1, 5, 2, 11};
    for (int selector = 0; selector < 10; ++selector)
        EXPECT_EQ(worker.GetCount(selector), expected[selector]) << selector;
}

TEST(WorkerTest, ListPositionsGiveTheirEntriesPaths)
{
    CWorker worker;
    CAttributes item;
    item.SetPath(u"/src/a");
    worker.m_SourceItems.Add(item);
    item.SetPath(u"/snap/b");
    worker.m_SnapshotItems.Add(CAttributes());
    worker.m_SnapshotItems.Add(item);
    worker.m_CopyList.Add(0);
    worker.m_DeleteList.Add(1);
    EXPECT_EQ(worker.GetCopyPath(0), CString(u"/src/a"));
    EXPECT_EQ(worker.GetDeletePath(0), CString(u"/snap/b"));
    EXPECT_THROW(worker.GetCopyPath(1), CInvalidArgException);
}
