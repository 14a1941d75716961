/*
 * Checks how a worker prepares a job and answers questions about its state, apart from what the
 * walk finds. Path trimming is tested directly as a function. The tests of starting a job go
 * through RunJob and look at the worker after the job has ended. The tests of counts and list
 * positions fill a WorkerState by hand and move it into a const CWorker, so they need neither a
 * job nor the disk.
 */
#include <gtest/gtest.h>

#include <utility>

#include "engine/RootPath.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

TEST(WorkerTest, TrailingSeparatorsAreTrimmed)
{
    // A path of separators alone becomes empty, and separators inside a path stay.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"/", u""}, {u"/data//", u"/data"}, {u"/data", u"/data"}, {u"///", u""}, {u"", u""}, {u"a/b/", u"a/b"},
    };
    for (const auto& [given, trimmed] : cases)
        EXPECT_EQ(TrimTrailingBackslashes(CString(given)), CString(trimmed)) << CString(given).ToFileName();
}

TEST(WorkerTest, StartTrimsThePathAndClearsStopAndPause)
{
    TempTree tree;
    tree.File("a/b");
    CWorker worker;
    // Both requests come before the start. Left standing, they would end the walk early or hold it
    // for good.
    worker.RequestStop();
    worker.SetPaused(true);
    const auto reports = RunJob(worker, OP_SCAN_SOURCE, tree.RootText() + u"//");
    EXPECT_EQ(worker.GetPath(), tree.RootText());
    EXPECT_EQ(worker.GetSourcePath(), tree.RootText());
    EXPECT_EQ(worker.State().m_SourceItems.GetSize(), 2) << "a stop asked before the start stopped the walk";
    EXPECT_FALSE(worker.IsPaused());
    EXPECT_EQ(worker.GetOp(), OP_SCAN_SOURCE);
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
    WorkerState state;
    state.m_Snapshot = {CString(u"/s"), 2, 3};
    state.m_Source = {CString(u"/q"), 4, 6};
    state.m_CopyList.Add(0);
    state.m_DeleteList.SetSize(5);
    state.m_nCopied = 11;
    CAttributes file, hashed, folder;
    hashed.m_Digest[3] = 1;
    folder.m_dwAttributes = 0x10;
    for (const CAttributes* item : {&file, &hashed, &folder, &file})
        state.m_SnapshotItems.Add(*item);
    const CWorker worker(std::move(state));
    // Selectors 0 and 3 are sums, 2 + 3 and 4 + 6. Selector 8 gives 2 for four entries: the two
    // plain files count, the one with a digest and the folder do not.
    const int expected[] = {5, 2, 3, 10, 4, 6, 1, 5, 2, 11};
    for (int selector = 0; selector < 10; ++selector)
        EXPECT_EQ(worker.GetCount(selector), expected[selector]) << selector;
}

TEST(WorkerTest, ListPositionsGiveTheirEntriesPaths)
{
    WorkerState state;
    CAttributes item;
    item.SetPath(u"/src/a");
    state.m_SourceItems.Add(item);
    item.SetPath(u"/snap/b");
    // The blank entry moves the path to index 1, so using the list position 0 directly as a table
    // index would give the wrong entry.
    state.m_SnapshotItems.Add(CAttributes());
    state.m_SnapshotItems.Add(item);
    state.m_CopyList.Add(0);
    state.m_DeleteList.Add(1);
    const CWorker worker(std::move(state));
    EXPECT_EQ(worker.GetCopyPath(0), CString(u"/src/a"));
    EXPECT_EQ(worker.GetDeletePath(0), CString(u"/snap/b"));
    EXPECT_THROW(worker.GetCopyPath(1), CInvalidArgException);
}
