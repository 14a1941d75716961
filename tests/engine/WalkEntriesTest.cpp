// What the walk makes of links, special files, large sizes, failures and
// trees far deeper than any path the system takes whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "compare/FolderScanner.h"
#include "compare/ParallelListing.h"
#include "engine/platform/FaultSeam.h"
#include "store/Md5.h"
#include "tests/engine/WalkTestSupport.h"
#include "tests/support/DeepChain.h"
#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

namespace {

// The expected digest in the same text form as a table entry's, so that both can be compared as
// strings.
std::string Md5Of(const std::string& text)
{
    CMd5 md5;
    md5.Update(text.data(), text.size());
    unsigned char digest[16];
    md5.Final(digest);
    return DigestText(digest);
}

// A failure as one comparable line: path below the root, errno, index, kind.
std::string Line(const TempTree& tree, const WalkFailure& failure)
{
    const std::string path = failure.m_strPath.ToFileName();
    // The extra 1 skips the separator after the root: with the root "/t", "/t/sub/odd" becomes
    // "sub/odd". A path no longer than the root has nothing below it and is shown as "<root>".
    const std::string below = path.size() > tree.Root().size() ? path.substr(tree.Root().size() + 1) : "<root>";
    return below + " " + std::to_string(failure.m_nError) + " " + std::to_string(failure.m_nIndex) + " " +
           (failure.m_bListing ? "listing" : "describing");
}

// Keeps the order of the failures, which the comparison between runs with and without helpers
// relies on.
std::vector<std::string> Lines(const TempTree& tree, const FolderSummary& summary)
{
    std::vector<std::string> lines;
    for (const WalkFailure& failure : summary.m_Failures)
        lines.push_back(Line(tree, failure));
    return lines;
}

int IndexOf(const CItemTable& table, const CString& path)
{
    for (int i = 0; i < table.GetSize(); ++i) {
        if (table[i].GetPath() == path)
            return i;
    }
    // Not -1, because that is the index a failure carries when it has no table entry to name. A
    // path missing from the table can thus never match such a failure by accident.
    return -2;
}

}  // namespace

TEST(WalkEntriesTest, LinksAreEntriesOfTheirOwnAndSpecialFilesAreNeverOpened)
{
    TempTree tree;
    tree.File("abc", "abc");
    tree.File("dir/inner", "x");
    tree.Link("to-dir", "dir");
    tree.Link("to-abc", "abc");  // its digest is that of its text, which is also the file's content
    // The byte 0xff is never valid in UTF-8, so the digest and the size of 9 (eight characters and
    // this byte) show that the link's text is taken as raw bytes.
    tree.Link(".dangling", "nowhere/\xff");
    // Followed, this link would lead back to the root of the walk and the next one out of the tree
    // altogether; the count of entries below would show either.
    tree.Link("dir/up", "..");
    tree.Link("root", "/");
    tree.Fifo("pipe");
    CWorker worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    const auto entries = ByPath(tree, worker.State().m_SnapshotItems);

    // In these rows the folder has 0x10, each link 0x400 and the FIFO 0x04, and the name that
    // begins with a dot adds 0x02. A link's size and digest are those of its text, whatever it
    // points to.
    const struct {
        const char* path;
        uint32_t attributes;
        uint64_t size;
        std::string digest;  // empty: none
    } expected[] = {
        {"abc", 0x00, 3, Md5Of("abc")},
        {"dir", 0x10, 0, ""},
        {"dir/inner", 0x00, 1, Md5Of("x")},
        {"to-dir", 0x400, 3, Md5Of("dir")},
        {"to-abc", 0x400, 3, Md5Of("abc")},
        {".dangling", 0x402, 9, Md5Of("nowhere/\xff")},
        {"dir/up", 0x400, 2, Md5Of("..")},
        {"root", 0x400, 1, Md5Of("/")},
        {"pipe", 0x04, 0, ""},
    };
    ASSERT_EQ(entries.size(), std::size(expected)) << "nothing below a link";
    for (const auto& e : expected) {
        ASSERT_EQ(entries.count(e.path), 1u) << e.path;
        const CAttributes& item = *entries.at(e.path);
        EXPECT_EQ(item.m_dwAttributes, e.attributes) << e.path;
        EXPECT_EQ(item.m_nSize, e.size) << e.path;
        // An entry without a digest is compared as an empty string, so a digest that should not be
        // there fails as well as a wrong one.
        EXPECT_EQ(item.HasDigest() ? DigestText(item.m_Digest) : "", e.digest) << e.path;
        // The one folder is not empty and must name its first child; every other entry must hold
        // exactly -1.
        EXPECT_EQ(item.IsFolder() ? item.m_nFirstChild >= 0 : item.m_nFirstChild == -1, true) << e.path;
    }
    // The root itself is not counted, and whatever is not a folder counts as a file: two regular
    // files, five links and the FIFO make 8.
    EXPECT_EQ(worker.State().m_Snapshot.m_nFolders, 1);
    EXPECT_EQ(worker.State().m_Snapshot.m_nFiles, 8);
    EXPECT_TRUE(worker.State().m_Snapshot.m_Failures.empty());
}

TEST(WalkEntriesTest, SizesAreKeptWhole)
{
    TempTree tree;
    tree.File("huge");
    // 5368709127 bytes does not fit in 32 bits: a size cut to that width would come out as
    // 1073741831.
    ASSERT_EQ(::truncate(tree.Path("huge").c_str(), (int64_t{5} << 30) + 7), 0);  // sparse: costs no space
    CWorker worker;
    RunJob(worker, OP_SCAN_SOURCE, tree.RootText());
    ASSERT_EQ(worker.State().m_SourceItems.GetSize(), 1);
    EXPECT_EQ(worker.State().m_SourceItems[0].m_nSize, (uint64_t{5} << 30) + 7);
}

TEST(WalkEntriesTest, WhatCannotBeListedOrDescribedIsRecordedAndNothingElse)
{
    TempTree tree;
    tree.File("locked/inner", "x");
    tree.File("odd", "x");
    tree.File("sub/strange", "x");
    tree.File("sub/fine", "x");
    tree.File("sub/deeper/locked too/y", "y");
    const faults::ScopedFault locked(faults::Op::List, tree.Text("locked"), EACCES);
    faults::Inject(faults::Op::List, tree.Text("sub/deeper/locked too"), EIO);
    faults::Inject(faults::Op::Describe, tree.Text("odd"), EIO);
    faults::Inject(faults::Op::Describe, tree.Text("sub/strange"), EOVERFLOW);

    std::vector<std::string> first;
    // No helpers first: that run's failures become the reference for the run with three.
    for (const unsigned helpers : {0u, 3u}) {
        JobFixture worker;
        // The scanner is built directly, not through a CWorker, so that the test can set the
        // number of helpers.
        CFolderScanner(worker.control, tree.RootText(), worker.state.m_SourceItems, worker.state.m_Source,
                       REPORT_SCAN_SOURCE, helpers)
            .Run(false);
        const CItemTable& table = worker.state.m_SourceItems;
        const auto entries = ByPath(tree, table);
        EXPECT_EQ(entries.count("odd"), 0u) << "an entry that could not be described is not in the table";
        EXPECT_EQ(entries.count("sub/strange"), 0u);
        EXPECT_EQ(entries.count("sub/fine"), 1u);
        ASSERT_EQ(entries.count("locked"), 1u) << "a folder that could not be listed stays";
        EXPECT_EQ(entries.count("locked/inner"), 0u);
        // On Linux EIO is 5, EACCES 13 and EOVERFLOW 75. A folder that could not be listed is in
        // the table, so its failure carries its own index. An entry that could not be described
        // has none, so its failure carries the index of its parent folder, or -1 directly below
        // the root.
        const std::vector<std::string> expected = {
            "odd 5 -1 describing",
            "locked 13 " + std::to_string(IndexOf(table, tree.Text("locked"))) + " listing",
            "sub/strange 75 " + std::to_string(IndexOf(table, tree.Text("sub"))) + " describing",
            "sub/deeper/locked too 5 " + std::to_string(IndexOf(table, tree.Text("sub/deeper/locked too"))) + " listing",
        };
        auto lines = Lines(tree, worker.state.m_Source);
        EXPECT_EQ(lines.size(), expected.size());
        // Looked up one by one, because the order in which the system lists a folder is not known
        // beforehand. The order is checked only between the two runs.
        for (const std::string& line : expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " helpers " << helpers;
        if (first.empty())
            first = lines;
        EXPECT_EQ(lines, first) << "the same failures in the same order with helpers";
        // Each table entry is counted once, as a folder or a file, and the entries left out of the
        // table are not counted.
        EXPECT_EQ(worker.state.m_Source.m_nFolders + worker.state.m_Source.m_nFiles, table.GetSize());
    }

    faults::ClearAll();
    // The root itself fails, once because listing it is refused and once because it does not
    // exist. The fault names only the tree's root, so the second walk meets the real ENOENT.
    for (const CString& root : {tree.RootText(), tree.Text("missing")}) {
        const faults::ScopedFault rootLocked(faults::Op::List, tree.RootText(), EACCES);
        CWorker worker;
        const auto reports = RunJob(worker, OP_SCAN_SOURCE, root);
        EXPECT_EQ(worker.State().m_SourceItems.GetSize(), 0);
        EXPECT_EQ(reports.size(), 1u) << "the job still ends normally";
        ASSERT_EQ(worker.State().m_Source.m_Failures.size(), 1u);
        const WalkFailure& failure = worker.State().m_Source.m_Failures[0];
        EXPECT_EQ(failure.m_strPath, root);
        EXPECT_EQ(failure.m_nError, root == tree.RootText() ? EACCES : ENOENT);
        // The root has no entry in the table, so there is no index to give.
        EXPECT_EQ(failure.m_nIndex, -1);
        EXPECT_TRUE(failure.m_bListing);
    }
}

TEST(WalkEntriesTest, ATreeFarDeeperThanAnyPathIsWalkedCompletely)
{
    TempTree tree;
    // Each folder adds the two characters "/d", so the chain alone is 6000 long, beyond the 4096
    // bytes Linux takes in one path. The walk cannot reach the lower folders by their full paths.
    const DeepChain chain(tree.Root(), 3000, "d");
    chain.File(1500, "middle", "x");
    chain.File(3000, "bottom", "abc");
    CWorker worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.RootText());
    const CItemTable& table = worker.State().m_SnapshotItems;
    // GoogleTest evaluates the streamed message only when the check fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(worker.State().m_Snapshot.m_Failures.empty()) << Line(tree, worker.State().m_Snapshot.m_Failures.front());
    EXPECT_EQ(worker.State().m_Snapshot.m_nFolders, 3000);
    EXPECT_EQ(worker.State().m_Snapshot.m_nFiles, 2);
    ASSERT_EQ(table.GetSize(), 3002);
    // The deepest file comes last, after 3000 folders and the file in the middle, and its parent
    // is the row just before it.
    const CAttributes& bottom = table[table.GetSize() - 1];
    EXPECT_EQ(bottom.GetPath().ToFileName(), chain.Bottom() + "/bottom");
    EXPECT_GT(bottom.GetPath().GetLength(), 6000);
    EXPECT_EQ(DigestText(bottom.m_Digest), Md5Of("abc"));
    EXPECT_EQ(bottom.m_nParent, table.GetSize() - 2);
}

TEST(WalkEntriesTest, ProgressNeverPassesTheEndWhenAFileGrewSinceTheListing)
{
    TempTree tree;
    tree.File("grows", "small");
    tree.File("other", PatternContent(3 * 131072));
    const FastClock clock;
    CWorker worker;
    // The listing is done when the digest phase posts its first progress.
    ActingTarget target(WM_WORKER_PROGRESS, 0, [&] {
        // The stream is a temporary, closed at the end of the statement, so all of the 2 MiB is in
        // the file before the job goes on.
        std::ofstream(tree.Path("grows"), std::ios::app) << PatternContent(2 << 20);
    });
    worker.Start(OP_SCAN_SNAPSHOT, &target, tree.RootText());
    worker.WaitForEnd();
    const auto progress = Values(target.m_recorder.Reports(), WM_WORKER_PROGRESS);
    ASSERT_GE(progress.size(), 2u);
    for (const auto& [value, kind] : progress) {
        EXPECT_GE(value, 0);
        // The listing saw 5 + 393216 bytes. Setting all the bytes now in the files against that
        // total would give about 6333, so progress must be held at the end value.
        EXPECT_LE(value, 1000);
    }
    EXPECT_EQ(progress.back().first, 1000);
}

TEST(WalkEntriesTest, ListingThreadsListNothingWhileTheJobIsPaused)
{
    TempTree tree;
    constexpr int kFolders = 20;
    for (int i = 0; i < kFolders; ++i)
        tree.File("f" + std::to_string(i) + "/x", "x");
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = true;
    unsigned holding = 0;
    int checkpoints = 0;
    constexpr unsigned kHelpers = 3;
    const faults::ScopedCounter listings(faults::Op::List);
    // The pause comes once the root is listed (one checkpoint before it and
    // one after each of its entries): every thread then holds before it lists.
    CParallelListing lister(
        kHelpers,
        [&] {
            std::unique_lock lock(mutex);
            // The first 21 calls pass: one before the root is listed and one for each of its 20
            // entries. From the 22nd on, a caller waits until the pause ends.
            if (++checkpoints <= kFolders + 1)
                return false;
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return !paused; });
            --holding;
            return false;
        },
        [](int) {});
    const CString rootPath = tree.RootText();
    CListedFolder root;
    root.path = rootPath.Str();
    // ListTree returns only when the whole tree is listed, so it runs on its own thread while the
    // test watches it from outside.
    std::thread walk([&] { EXPECT_TRUE(lister.ListTree(root)); });
    {
        std::unique_lock lock(mutex);
        // The three helpers and the thread that called ListTree all have to be waiting. The time
        // limit turns a thread that never arrives into a failed test instead of a hang.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return holding == kHelpers + 1; }));
        EXPECT_EQ(listings.Count(), 1u) << "the root only: every thread holds before it lists";
        // Changed under the mutex, so no thread can test the old value and then miss the
        // notification. Later checkpoints find it false and do not wait.
        paused = false;
    }
    changed.notify_all();
    walk.join();
    // One listing for the root and one for each folder: the pause neither lost a folder nor had
    // one listed twice.
    EXPECT_EQ(listings.Count(), 1u + kFolders);
    ASSERT_EQ(root.children.size(), static_cast<size_t>(kFolders));
    for (const CListedFolder& folder : root.children) {
        EXPECT_TRUE(folder.listed);
        EXPECT_EQ(folder.listing.Size(), 1u);
    }
}
