/*
 * Runs folder walks over real trees and checks the item table, the digests and the reports posted
 * on the way. A walk first lists breadth-first, posting counts; a snapshot walk with checksums
 * then hashes the files, posting progress, and a count of -1 ends the job. Faults, stops and
 * pauses are injected to see that the rest of the table stays usable. Tests read the worker's
 * state only after the job has ended, and the last one compares walks with different numbers of
 * helper threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>

#include "compare/FolderScanner.h"
#include "engine/platform/FaultSeam.h"
#include "engine/platform/Ticks.h"
#include "tests/engine/WalkTestSupport.h"
#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

namespace {

// MD5 of "abc" and of empty input.
constexpr const char* kAbc = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* kEmpty = "d41d8cd98f00b204e9800998ecf8427e";

}  // namespace

TEST(FolderWalkTest, TheTableIsBreadthFirstWithParentsAndFirstChildren)
{
    TempTree tree;
    tree.Folder("a/b/c");
    CWorker worker;
    RunJob(worker, OP_SCAN_SOURCE, tree.RootText());
    const CItemTable& table = worker.State().m_SourceItems;
    ASSERT_EQ(table.GetSize(), 3);
    // A chain of single folders makes the order certain: a has parent -1, b has 0 and c has 1.
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i].GetName().ToFileName(), names[i]);
        EXPECT_EQ(table[i].m_nParent, i - 1);
        EXPECT_EQ(table[i].m_nFirstChild, i + 1);  // c's is the table's size at its turn
    }
    EXPECT_EQ(table[2].GetPath().ToFileName(), tree.Path("a/b/c"));
    EXPECT_EQ(worker.State().m_Source.m_nFolders, 3);
    EXPECT_EQ(worker.State().m_Source.m_nFiles, 0);
}

TEST(FolderWalkTest, SiblingFoldersComeBeforeTheirChildren)
{
    TempTree tree;
    tree.File("x/fx", "1");
    tree.File("y/fy", "22");
    tree.File("top", "333");
    CWorker worker;
    RunJob(worker, OP_SCAN_SOURCE, tree.RootText());
    const CItemTable& table = worker.State().m_SourceItems;
    ASSERT_EQ(table.GetSize(), 5);
    // The root's entries come in the listing's order, then each folder's run in the order of the folders.
    std::map<std::string, int> index;
    // Positions are looked up by name, since the order of the entries within one folder is up to
    // the listing.
    for (int i = 0; i < 5; ++i)
        index[table[i].GetName().ToFileName()] = i;
    EXPECT_LT(index["fx"], index["fy"]) << "x listed before y gives x's run first";
    // Breadth-first means that no child may come before the last entry of the root.
    EXPECT_GT(index["fx"], std::max({index["x"], index["y"], index["top"]}));
    const int x = index["x"], y = index["y"];
    EXPECT_LT(x, y);
    EXPECT_EQ(table[x].m_nFirstChild, index["fx"]);
    EXPECT_EQ(table[y].m_nFirstChild, index["fy"]);
    EXPECT_EQ(table[index["fy"]].m_nParent, y);
    // A file keeps -1; a folder that was walked gets the index where its run of children starts.
    EXPECT_EQ(table[index["top"]].m_nFirstChild, -1);
    EXPECT_EQ(table[index["top"]].m_nSize, 3u);
    EXPECT_EQ(worker.State().m_Source.m_nFolders, 2);
    EXPECT_EQ(worker.State().m_Source.m_nFiles, 3);
    for (const CAttributes& item : table)
        EXPECT_FALSE(item.HasDigest()) << "a source walk computes no digests";
}

TEST(FolderWalkTest, ASnapshotWalkHashesEveryFileAndReportsItsPhases)
{
    TempTree tree;
    tree.File("abc", "abc");
    tree.File("sub/empty", "");
    tree.File("sub/bad\xff", "abc");
    // Long enough for several reads and no multiple of 131072, so the last piece is a short one.
    tree.File("big", PatternContent(3 * 131072 + 5));
    CWorker worker;
    const auto reports = RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    const auto entries = ByPath(tree, worker.State().m_SnapshotItems);
    EXPECT_EQ(DigestText(entries.at("abc")->m_Digest), kAbc);
    EXPECT_EQ(DigestText(entries.at("sub/empty")->m_Digest), kEmpty);
    EXPECT_EQ(DigestText(entries.at("sub/bad\xff")->m_Digest), kAbc) << "hashed by its real name";
    EXPECT_TRUE(entries.at("big")->HasDigest());
    EXPECT_FALSE(entries.at("sub")->HasDigest());

    // The total once more, progress 0, then the end.
    const auto counts = Values(reports, WM_WORKER_COUNT);
    ASSERT_GE(counts.size(), 2u);
    // The total is 5: abc, big, sub and the two files in sub. Folders count as well as files.
    EXPECT_EQ(counts[counts.size() - 2], std::make_pair(intptr_t(5), intptr_t(REPORT_SCAN_SNAPSHOT)));
    EXPECT_EQ(counts.back(), std::make_pair(intptr_t(-1), intptr_t(REPORT_SCAN_SNAPSHOT)));
    const auto progress = Values(reports, WM_WORKER_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().first, 0);
}

TEST(FolderWalkTest, WithoutChecksumsASnapshotWalkHashesNothing)
{
    TempTree tree;
    tree.File("abc", "abc");
    CWorker worker;
    worker.Options().m_bChecksums = false;
    const auto reports = RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    EXPECT_FALSE(worker.State().m_SnapshotItems[0].HasDigest());
    // Without the digest phase there is no repeated total and no progress; with a single entry
    // only the closing report is left.
    EXPECT_EQ(reports.size(), 1u);
}

TEST(FolderWalkTest, AnEmptyOrMissingRootGivesAnEmptyTableAndOneReport)
{
    TempTree tree;
    for (const CString& root : {tree.RootText(), tree.Text("missing")}) {
        JobFixture worker;
        // Leftovers of an earlier walk, which must go even when the new walk finds nothing.
        worker.state.m_SourceItems.SetSize(4);
        worker.state.m_Source.m_nFiles = 4;
        const auto reports = RunJob(worker, OP_SCAN_SOURCE, root);
        EXPECT_EQ(worker.state.m_SourceItems.GetSize(), 0);
        EXPECT_EQ(worker.state.m_Source.m_nFolders + worker.state.m_Source.m_nFiles, 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, WM_WORKER_COUNT);
        EXPECT_EQ(reports[0].wParam, -1);
        EXPECT_EQ(reports[0].lParam, REPORT_SCAN_SOURCE);
    }
    CWorker worker;
    const auto reports = RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    // The 3 is the report kind of a snapshot walk. An empty snapshot still passes through the
    // digest phase: total 0, progress 0, then the end.
    EXPECT_EQ(Values(reports, WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{0, 3}, {-1, 3}}));
    EXPECT_EQ(Values(reports, WM_WORKER_PROGRESS), (std::vector<std::pair<intptr_t, intptr_t>>{{0, 3}}));
}

TEST(FolderWalkTest, FaultsCostOnlyWhatTheyTouch)
{
    TempTree tree;
    tree.File("locked/inner", "x");
    tree.File("unreadable", "abc");
    tree.File("broken", PatternContent(300000));
    tree.File("fine", "abc");
    tree.Link("dangling", tree.Path("nowhere"));
    tree.Fifo("pipe");
    tree.Folder("loop");
    tree.Link("loop/up", "..");
    tree.Link("self", ".");
    // Inject stays in force until cleared, unlike a ScopedFault, hence the ClearAll right after
    // the job.
    faults::Inject(faults::Op::List, tree.Text("locked"), EACCES);
    faults::Inject(faults::Op::Open, tree.Text("unreadable"), EACCES);
    // The fault lies at byte 200000 of 300000, so part of the file has been hashed when the read
    // fails; that partial result must be thrown away.
    faults::Inject(faults::Op::Read, tree.Text("broken"), EIO, 200000);
    CWorker worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    faults::ClearAll();
    const auto entries = ByPath(tree, worker.State().m_SnapshotItems);
    EXPECT_EQ(entries.count("locked/inner"), 0u);
    ASSERT_EQ(entries.count("locked"), 1u);
    // The folder was visited although nothing could be listed, so it has a start of children, with
    // none behind it. A folder never reached keeps -1.
    EXPECT_EQ(entries.at("locked")->m_nFirstChild >= 0, true);
    EXPECT_FALSE(entries.at("unreadable")->HasDigest());
    EXPECT_FALSE(entries.at("broken")->HasDigest()) << "no digest of part of a file";
    EXPECT_EQ(DigestText(entries.at("fine")->m_Digest), kAbc);
    EXPECT_EQ(entries.at("dangling")->m_dwAttributes, 0x400u);
    EXPECT_FALSE(entries.at("pipe")->HasDigest());
    // Link cycles end at once: the looping folder is listed but not walked into.
    EXPECT_EQ(entries.count("loop/up"), 1u);
    EXPECT_EQ(entries.count("loop/up/loop"), 0u);
    EXPECT_EQ(entries.count("self"), 1u);
    EXPECT_EQ(entries.count("self/fine"), 0u);
}

TEST(FolderWalkTest, CountsArePacedAndProgressRises)
{
    TempTree tree;
    for (int i = 0; i < 4; ++i)
        tree.File("f" + std::to_string(i), PatternContent(200000, i));
    // Has to be in place before the job starts, because the pacing of the count reports depends on
    // it.
    const FastClock clock;
    CWorker worker;
    const auto reports = RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    const auto counts = Values(reports, WM_WORKER_COUNT);
    // One count per entry found (each is due with this clock), the total again, the end.
    EXPECT_EQ(counts, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 3}, {2, 3}, {3, 3}, {4, 3}, {4, 3}, {-1, 3}}));
    const auto progress = Values(reports, WM_WORKER_PROGRESS);
    // At least one value must lie between the first, 0, and the last, 1000, which stands for all
    // 800000 bytes hashed.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front().first, 0);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first) << "posted only on change, and rising";
    EXPECT_EQ(progress.back().first, 1000);
}

TEST(FolderWalkTest, AStopDuringTheListingKeepsWhatWasFound)
{
    TempTree tree;
    for (int i = 0; i < 5; ++i)
        tree.File("d" + std::to_string(i) + "/f", "abc");
    const FastClock clock;
    CWorker worker;
    // Acts from inside the report: when the count reaches 2 it asks the worker to stop. With true
    // as the last argument, as in the pause tests, it pauses the worker instead.
    ActingTarget target(worker, WM_WORKER_COUNT, 2, false);
    worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
    // The table belongs to the running job until this returns; reading it earlier would race with
    // the walk.
    worker.WaitForEnd();
    // Stopped right after the second entry was listed: what was listed is kept.
    EXPECT_EQ(worker.State().m_SnapshotItems.GetSize(), 2);
    for (const CAttributes& item : worker.State().m_SnapshotItems) {
        EXPECT_EQ(item.m_nFirstChild, -1) << "no folder was reached";
        EXPECT_FALSE(item.HasDigest());
    }
    const auto reports = target.m_recorder.Reports();
    EXPECT_EQ(Values(reports, WM_WORKER_PROGRESS).size(), 0u) << "the digest phase is skipped";
    EXPECT_EQ(reports.back().wParam, -1);
}

TEST(FolderWalkTest, PauseHoldsTheDigestPhaseAndStopReleasesIt)
{
    TempTree tree;
    tree.File("a", "abc");
    tree.File("b", "abc");
    CWorker worker;
    // Progress 0 is posted before the first file is hashed, so pausing there holds the job with no
    // digest computed.
    ActingTarget target(worker, WM_WORKER_PROGRESS, 0, true);
    worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
    ASSERT_TRUE(target.m_recorder.WaitFor(WM_WORKER_PROGRESS, 0));
    // Here the wait is meant to run out: a final report within 300 ms would mean that the pause
    // had no effect.
    EXPECT_FALSE(target.m_recorder.WaitForFinal(std::chrono::milliseconds(300))) << "a paused job makes no progress";
    EXPECT_TRUE(worker.IsRunning());
    worker.RequestStop();  // lifts the pause; the job then sees the stop
    ASSERT_TRUE(target.m_recorder.WaitForFinal());
    worker.WaitForEnd();
    EXPECT_FALSE(worker.IsPaused());
    for (const CAttributes& item : worker.State().m_SnapshotItems)
        EXPECT_FALSE(item.HasDigest()) << "stopped before any file was hashed";
}

TEST(FolderWalkTest, ContinuingAfterAPauseFinishesTheJob)
{
    TempTree tree;
    tree.File("a", "abc");
    CWorker worker;
    ActingTarget target(worker, WM_WORKER_PROGRESS, 0, true);
    worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
    ASSERT_TRUE(target.m_recorder.WaitFor(WM_WORKER_PROGRESS, 0));
    // Lifts the pause without a stop, so the file is hashed after all and the digest below can be
    // checked.
    worker.SetPaused(false);
    ASSERT_TRUE(target.m_recorder.WaitForFinal());
    worker.WaitForEnd();
    EXPECT_EQ(DigestText(worker.State().m_SnapshotItems[0].m_Digest), kAbc);
}

TEST(FolderWalkTest, HelpersListingAheadGiveTheSameTable)
{
    TempTree tree;
    // Wide and deep, with folders of many entries, empty folders, links, a
    // folder that cannot be listed and an entry that cannot be described.
    for (int i = 0; i < 300; ++i) {
        // For i = 3 this gives d3/e3/f0. The remainders spread 300 branches over seven top
        // folders, so each is wide as well as deep.
        const std::string folder = "d" + std::to_string(i % 7) + "/e" + std::to_string(i) + "/f" + std::to_string(i % 3);
        tree.File(folder + "/file" + std::to_string(i), PatternContent(static_cast<size_t>(i), static_cast<unsigned>(i)));
        tree.Folder("d" + std::to_string(i % 7) + "/empty" + std::to_string(i));
        for (int k = 0; k < 20; ++k)
            tree.File("d" + std::to_string(i % 7) + "/e" + std::to_string(i) + "/g" + std::to_string(k));
    }
    tree.Link("d1/back", "..");
    // Hides the whole branch d2 from the walk, that is, the entries of every i with i % 7 == 2.
    const faults::ScopedFault locked(faults::Op::List, tree.Text("d2"), EACCES);
    // g7 exists in d3/e3 because i = 3 goes to d3, so the fault meets a real entry.
    faults::Inject(faults::Op::Describe, tree.Text("d3/e3/g7"), EIO);
    std::vector<std::vector<std::string>> tables;
    // 0 helpers comes first and serves as the reference for the other runs.
    for (const unsigned helpers : {0u, 1u, 3u, 15u}) {
        JobFixture worker;
        // Built directly instead of through a job, because the number of helpers is an argument
        // here.
        CFolderScanner(worker.control, tree.RootText(), worker.state.m_SourceItems, worker.state.m_Source,
                       REPORT_SCAN_SOURCE, helpers)
            .Run(false);
        std::vector<std::string> rows;
        // Indexes are part of each row, so a table with the same entries in another order would
        // not pass.
        for (const CAttributes& item : worker.state.m_SourceItems)
            rows.push_back(item.GetPath().ToFileName() + " " + std::to_string(item.m_nParent) + " " +
                           std::to_string(item.m_nFirstChild) + " " + std::to_string(item.m_dwAttributes));
        // Failures join the rows, which means that their order and indexes must not depend on the
        // helpers either.
        for (const WalkFailure& failure : worker.state.m_Source.m_Failures)
            rows.push_back(failure.m_strPath.ToFileName() + " " + std::to_string(failure.m_nError) + " " +
                           std::to_string(failure.m_nIndex));
        EXPECT_EQ(worker.state.m_Source.m_nFolders + worker.state.m_Source.m_nFiles, worker.state.m_SourceItems.GetSize());
        // One for the folder d2 and one for the entry g7.
        EXPECT_EQ(worker.state.m_Source.m_Failures.size(), 2u);
        tables.push_back(rows);
    }
    // Guards against a comparison of nearly empty tables. Each i adds 24 entries, 43 of the 300
    // lie in the locked d2, and the other 257 give about 6168.
    EXPECT_GT(tables[0].size(), 6000u);
    for (size_t k = 1; k < tables.size(); ++k)
        EXPECT_EQ(tables[k], tables[0]) << "run " << k;
}
