// The digest phase of the walk on several threads: the same table and
// digests as one thread, and pause and stop that hold every thread.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/FaultSeam.h"
#include "tests/engine/WalkTestSupport.h"
#include "tests/support/DigestText.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

namespace {

// 131072 bytes, the step in which these tests expect the digest phase to read a file and move its
// progress. File sizes, the fault position and the expected values below are built from it, so
// they hold only while the phase reads in blocks of this size.
constexpr size_t kBlock = 0x20000;

// Every entry of a snapshot walk as one line: path, attributes, size, digest.
std::vector<std::string> TableRows(const CItemTable& table)
{
    std::vector<std::string> rows;
    for (const CAttributes& item : table) {
        // The parent and first-child indexes are part of the row, so two tables compare equal only
        // if their entries also stand in the same order with the same links between them.
        rows.push_back(item.GetPath().ToFileName() + " " + std::to_string(item.m_dwAttributes) + " " +
                       std::to_string(item.m_nSize) + " " + std::to_string(item.m_nParent) + " " +
                       std::to_string(item.m_nFirstChild) + " " + DigestText(item.m_Digest));
    }
    return rows;
}

// Many small files, empty ones, one large one, links, a FIFO, and files
// that fail: one that cannot be opened, one that fails in its middle.
void MakeMixedTree(const TempTree& tree)
{
    // Spread over nine folders with sizes from 0 to 149 * 37 = 5513 bytes: f0 is empty too, and
    // the others fit in one block, so threads change files often.
    for (int i = 0; i < 150; ++i)
        tree.File("d" + std::to_string(i % 9) + "/f" + std::to_string(i), PatternContent(static_cast<size_t>(i * 37), i));
    tree.File("empty1");
    tree.File("d3/empty2");
    // Seven blocks, the last of 11 bytes, so one thread stays on this file while others can pass
    // it.
    tree.File("large", PatternContent(6 * kBlock + 11, 99));
    tree.File("unreadable", "x");
    tree.File("broken", PatternContent(3 * kBlock, 5));
    tree.File("vanishes", "here while listed");
    tree.Link("link", "d1/f1");
    tree.Fifo("pipe");
    // Both faults stay in force until faults::ClearAll, so a test that builds this tree has to
    // call it after its last walk.
    faults::Inject(faults::Op::Open, tree.Text("unreadable"), EACCES);
    // Position kBlock + 5 lies in the second of the file's three blocks: a digest already begun
    // must be dropped, not stored half done.
    faults::Inject(faults::Op::Read, tree.Text("broken"), EIO, kBlock + 5);
}

// A target that acts once on the first report for which `when` is true.
class WhenTarget final : public IReportTarget {
public:
    WhenTarget(std::function<bool(const WorkerReport&)> when, std::function<void()> action)
        : m_when(std::move(when)), m_action(std::move(action)) {}
    void Post(WorkerReport report) override
    {
        if (!m_bDone && m_when(report)) {
            // Set before the action runs, so a report that the action itself brings about cannot
            // start it a second time.
            m_bDone = true;
            m_action();
        }
        m_recorder.Post(std::move(report));
    }
    CRecordingTarget m_recorder;

private:
    const std::function<bool(const WorkerReport&)> m_when;
    const std::function<void()> m_action;
    bool m_bDone = false;
};

}  // namespace

TEST(WalkDigestsTest, AnyNumberOfThreadsGivesTheTableOfOne)
{
    TempTree tree;
    MakeMixedTree(tree);
    std::vector<std::vector<std::string>> tables;
    // The run with one thread has to come first: tables[0] is the reference for the others.
    for (const unsigned threads : {1u, 2u, 8u, 0u}) {
        // Written again for each run, because the run before removed it.
        tree.File("vanishes", "here while listed");
        CWorker worker;
        worker.Options().m_nDigestThreads = threads;
        // Removed once the listing is done, before any file is hashed.
        ActingTarget target(WM_WORKER_PROGRESS, 0, [&] { tree.Remove("vanishes"); });
        worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
        worker.WaitForEnd();
        tables.push_back(TableRows(worker.State().m_SnapshotItems));
        const auto entries = ByPath(tree, worker.State().m_SnapshotItems);
        // at() throws for a missing path, so these lines also require that a file that failed
        // keeps its entry in the table and lacks only the digest.
        EXPECT_FALSE(entries.at("unreadable")->HasDigest()) << threads;
        EXPECT_FALSE(entries.at("broken")->HasDigest()) << threads;
        EXPECT_FALSE(entries.at("vanishes")->HasDigest()) << threads;
        EXPECT_FALSE(entries.at("pipe")->HasDigest()) << threads;
        EXPECT_TRUE(entries.at("large")->HasDigest()) << threads;
        EXPECT_TRUE(entries.at("empty1")->HasDigest()) << threads;
        EXPECT_TRUE(entries.at("link")->HasDigest()) << threads;
        const auto progress = Values(target.m_recorder.Reports(), WM_WORKER_PROGRESS);
        // Strictly greater: a value posted twice fails as much as one that falls, even when
        // several threads finish blocks at once.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_GT(progress[i].first, progress[i - 1].first) << "rising, posted only on change; " << threads;
    }
    // Only after the last run, since every run must meet the same two failures.
    faults::ClearAll();
    for (size_t k = 1; k < tables.size(); ++k)
        EXPECT_EQ(tables[k], tables[0]) << "run " << k;
}

TEST(WalkDigestsTest, OneThreadPostsTheProgressOfEveryBlockInTableOrder)
{
    TempTree tree;
    tree.File("a", PatternContent(2 * kBlock + 1));  // blocks of 131072, 131072, 1
    tree.File("b", PatternContent(kBlock - 1));      // one short block
    // Without it the pacing of reports could leave out some of the values expected below.
    const FastClock clock;
    CWorker worker;
    worker.Options().m_nDigestThreads = 1;
    const auto reports = RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    // Whichever the listing's order, the blocks come in table order.
    const CItemTable& table = worker.State().m_SnapshotItems;
    ASSERT_EQ(table.GetSize(), 2);
    // The two sizes are chosen to add up to exactly three blocks: 262145 + 131071 = 393216.
    const double total = 3.0 * kBlock;
    std::vector<intptr_t> expected = {0};
    double done = 0;
    // Progress is in thousandths, cut to a whole number, and a value equal to the last is not
    // expected again. With `a` first the values are 0, 333, 666, 1000, as its single last byte
    // leaves 666 unchanged. With `b` first they are 0, 333, 666, 999, 1000, as that byte now
    // completes the total.
    const auto block = [&](double bytes) {
        done += bytes;
        const auto value = static_cast<intptr_t>(done / total * 1000.0);
        if (value != expected.back())
            expected.push_back(value);
    };
    for (const CAttributes& item : table) {
        // The size alone tells which of the two files the row is.
        if (item.m_nSize == 2 * kBlock + 1) {
            block(kBlock);
            block(kBlock);
            block(1);
        } else {
            block(kBlock - 1);
        }
    }
    std::vector<intptr_t> posted;
    for (const auto& [value, kind] : Values(reports, WM_WORKER_PROGRESS))
        posted.push_back(value);
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(posted.back(), 1000);
}

TEST(WalkDigestsTest, APausedJobReadsNothingOnAnyThread)
{
    TempTree tree;
    for (int i = 0; i < 16; ++i)
        tree.File("f" + std::to_string(i), PatternContent(4 * kBlock, i));
    CWorker worker;
    worker.Options().m_nDigestThreads = 4;
    const faults::ScopedCounter reads(faults::Op::Read);
    ActingTarget target(worker, WM_WORKER_PROGRESS, 0, true);  // paused before the first file
    worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
    // The target acts before it records, so once this report can be seen the pause is already set.
    ASSERT_TRUE(target.m_recorder.WaitFor(WM_WORKER_PROGRESS, 0));
    // No final report within 300 ms shows that the job is held and has not simply ended early.
    EXPECT_FALSE(target.m_recorder.WaitForFinal(std::chrono::milliseconds(300)));
    EXPECT_EQ(reads.Count(), 0u);
    // Asked while the job is still paused: the stop has to wake the waiting threads, or the wait
    // for the final report fails.
    worker.RequestStop();
    ASSERT_TRUE(target.m_recorder.WaitForFinal());
    worker.WaitForEnd();
    EXPECT_EQ(reads.Count(), 0u) << "the stop came before any block";
    for (const CAttributes& item : worker.State().m_SnapshotItems)
        EXPECT_FALSE(item.HasDigest());
}

TEST(WalkDigestsTest, AStopEndsEveryThreadAtItsNextBlock)
{
    TempTree tree;
    for (int i = 0; i < 24; ++i)
        tree.File("f" + std::to_string(i), PatternContent(8 * kBlock, i));
    const FastClock clock;
    constexpr unsigned kThreads = 4;
    CWorker worker;
    worker.Options().m_nDigestThreads = kThreads;
    const faults::ScopedCounter reads(faults::Op::Read);
    uint64_t readsAtStop = 0;
    // Asked from inside a progress report, with blocks being read on other threads.
    WhenTarget target([](const WorkerReport& r) { return r.message == WM_WORKER_PROGRESS && r.wParam > 50; },
                      [&] {
                          readsAtStop = reads.Count();
                          worker.RequestStop();
                      });
    worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
    worker.WaitForEnd();
    ASSERT_GT(readsAtStop, 0u);
    EXPECT_LE(reads.Count(), readsAtStop + kThreads) << "at most one more block per thread";
    // 216 allows nine reads for each file of eight blocks, so a count below it shows that not
    // every file was read through.
    EXPECT_LT(reads.Count(), 24u * 9u) << "the phase ended early";
    int hashed = 0;
    for (const CAttributes& item : worker.State().m_SnapshotItems)
        hashed += item.HasDigest();
    EXPECT_LT(hashed, 24);
    EXPECT_EQ(target.m_recorder.Reports().back().wParam, -1);
}
