// Moves among the comparison's results, on real trees: a snapshot of a
// tree, the tree changed, then the comparison of the two.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/DigestText.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "transfer/TransferOutcome.h"

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kTime = 1600000000;

// How the snapshot is made. NoDigests and MovesOff both lead to no moves, the first because there
// is no digest to recognise content by, the second through the option while the digests are there.
enum class Snapshot { Scanned, FromFile, NoDigests, MovesOff };

// photos/{a.jpg, b.jpg, raw/c.raw}, docs/note.txt, dup1.txt and dup2.txt
// (alike), top.txt; every file with the same last-write time, so that
// sizes and digests must tell them apart.
void MakeTree(const TempTree& tree)
{
    // a.jpg and b.jpg have the same size and differ only in the pattern, so a pairing by size and
    // time alone could mix them up.
    tree.File("t/photos/a.jpg", PatternContent(3000, 1));
    tree.File("t/photos/b.jpg", PatternContent(3000, 2));
    tree.File("t/photos/raw/c.raw", PatternContent(5000, 3));
    tree.File("t/docs/note.txt", "a note");
    tree.File("t/dup1.txt", "alike");
    tree.File("t/dup2.txt", "alike");
    tree.File("t/top.txt", PatternContent(700, 4));
    // Has to name every file made above. One left out would keep the time of its writing and could
    // be told apart by that.
    for (const char* file : {"photos/a.jpg", "photos/b.jpg", "photos/raw/c.raw", "docs/note.txt", "dup1.txt", "dup2.txt",
                             "top.txt"})
        tree.SetModified(std::string("t/") + file, kTime);
}

// Makes the missing parent folders first, since a rename fails without them. The rename itself
// leaves the file's last-write time alone, so nothing has to be set afterwards.
void Rename(const TempTree& tree, const std::string& from, const std::string& to)
{
    fs::create_directories(fs::path(tree.Path("t/" + to)).parent_path());
    fs::rename(tree.Path("t/" + from), tree.Path("t/" + to));
}

// New content of the same size, the time kept: only the digest tells.
void Edit(const TempTree& tree, const std::string& file, size_t size)
{
    // Pattern 99 is used nowhere in MakeTree, so the content is sure to be meant as different. The
    // caller has to pass the file's old size, such as 3000 for b.jpg, or the size would give the
    // edit away.
    tree.File("t/" + file, PatternContent(size, 99));
    tree.SetModified("t/" + file, kTime);
}

// A copy gets new times, so kTime is set again, for a single file directly and for a folder on
// every file below it. The paths from the iterator are made relative to the tree's root because
// SetModified expects them that way, with the leading "t/".
void CopyKeepingTime(const TempTree& tree, const std::string& from, const std::string& to)
{
    fs::copy(tree.Path("t/" + from), tree.Path("t/" + to), fs::copy_options::recursive);
    if (fs::is_regular_file(tree.Path("t/" + to))) {
        tree.SetModified("t/" + to, kTime);
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(tree.Path("t/" + to))) {
        if (entry.is_regular_file())
            tree.SetModified(fs::relative(entry.path(), tree.Root()).string(), kTime);
    }
}

// One tree and one worker serve all the rows of a table test. TakeSnapshot therefore builds the
// tree anew and sets the options it depends on each time, so that nothing of the row before
// remains.
class MovesTest : public ::testing::Test {
protected:
    void TakeSnapshot(Snapshot kind)
    {
        tree.Remove("t");
        MakeTree(tree);
        worker.Options().m_bChecksums = kind != Snapshot::NoDigests;
        RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("t"));
        if (kind == Snapshot::FromFile) {
            // The snapshot file lies beside the folder t and not inside it, so the source scan
            // does not meet it.
            RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("t.fsi"));
            RunJob(worker, OP_LOAD_SNAPSHOT, tree.Text("t.fsi"));
            ASSERT_TRUE(worker.State().m_Snapshot.m_bLoaded);
        }
        // Set in both directions, as a MovesOff row would otherwise switch moves off for the rows
        // after it.
        worker.Options().m_CompareOptions.m_bMoves = kind != Snapshot::MovesOff;
    }
    void Compare()
    {
        RunJob(worker, OP_SCAN_SOURCE, tree.Text("t"));
        RunJob(worker, OP_COMPARE, CString());
    }
    // Cuts off everything up to and including "t/", so it only works for entries below that
    // folder. The root's own path would be too short for the cut.
    std::string Relative(const CAttributes& item) const
    {
        return item.GetPath().ToFileName().substr(tree.Path("t/").size());
    }
    Strings Moves() const
    {
        Strings moves;
        // The two indexes of a move belong to different tables: the old place is in the snapshot,
        // the new one in the source.
        for (const EntryMove& move : worker.State().m_Moves)
            moves.push_back(Relative(worker.State().m_SnapshotItems[move.snapshot]) + " -> " +
                            Relative(worker.State().m_SourceItems[move.source]));
        std::ranges::sort(moves);  // the walk lists a folder in the order the file system gives
        return moves;
    }
    // The list has to go with its own table: copies are indexes into the source, deletions into
    // the snapshot.
    Strings Listed(const CItemTable& table, const CIndexList& list) const
    {
        Strings paths;
        for (const int index : list)
            paths.push_back(Relative(table[index]));
        std::ranges::sort(paths);
        return paths;
    }
    const CAttributes& SourceEntry(const std::string& relative) const
    {
        for (const CAttributes& item : worker.State().m_SourceItems) {
            if (Relative(item) == relative)
                return item;
        }
        throw std::runtime_error("no source entry " + relative);
    }

    TempTree tree;
    CWorker worker;
};

// The change runs between the two scans. The expected lists must be written in sorted order,
// because the results are sorted before they are compared.
struct Row {
    const char* name;
    Snapshot snapshot;
    std::function<void(const TempTree&)> change;
    Strings moves;
    Strings copies;
    Strings deletions;
};

const auto kRenameTop = [](const TempTree& t) { Rename(t, "top.txt", "top2.txt"); };
const auto kRenamePhotos = [](const TempTree& t) { Rename(t, "photos", "pictures"); };
const auto kRenamePhotosEditB = [](const TempTree& t) {
    Rename(t, "photos", "pictures");
    Edit(t, "pictures/b.jpg", 3000);
};
const Strings kPhotoFiles{"pictures/a.jpg", "pictures/b.jpg", "pictures/raw/c.raw"};

// A folder that moved unaltered is a single move, without lines for its content. If anything in it
// differs, the move falls apart: with b.jpg edited, a.jpg and raw/c.raw move one by one, b.jpg is
// copied and the old photos folder is deleted. A file moves only if size, time and digest fit and
// there is exactly one candidate on each side; otherwise it is an ordinary copy and deletion.
const Row kRows[] = {
    {"a file renamed", Snapshot::Scanned, kRenameTop, {"top.txt -> top2.txt"}, {}, {}},
    {"a file moved into another folder", Snapshot::Scanned,
     [](const TempTree& t) { Rename(t, "docs/note.txt", "photos/note.txt"); }, {"docs/note.txt -> photos/note.txt"}, {}, {}},
    {"a folder renamed", Snapshot::Scanned, kRenamePhotos, {"photos -> pictures"}, {}, {}},
    {"a folder moved below new folders", Snapshot::Scanned,
     [](const TempTree& t) { Rename(t, "photos", "archive/2026/photos"); }, {"photos -> archive/2026/photos"}, {}, {}},
    {"a folder moved with one file edited", Snapshot::Scanned, kRenamePhotosEditB,
     {"photos/a.jpg -> pictures/a.jpg", "photos/raw/c.raw -> pictures/raw/c.raw"}, {"pictures/b.jpg"}, {"photos"}},
    {"a folder moved with a file added", Snapshot::Scanned,
     [](const TempTree& t) {
         Rename(t, "photos", "pictures");
         // Nothing that was in the folder has changed, yet the extra file is enough to stop it
         // from moving as a whole.
         t.File("t/pictures/new.txt", "new");
     },
     {"photos/a.jpg -> pictures/a.jpg", "photos/b.jpg -> pictures/b.jpg", "photos/raw/c.raw -> pictures/raw/c.raw"},
     {"pictures/new.txt"}, {"photos"}},
    {"a file moved and edited", Snapshot::Scanned,
     [](const TempTree& t) {
         Rename(t, "top.txt", "top2.txt");
         Edit(t, "top2.txt", 700);
     },
     {}, {"top2.txt"}, {"top.txt"}},
    {"a file moved and touched", Snapshot::Scanned,
     [](const TempTree& t) {
         Rename(t, "top.txt", "top2.txt");
         // One second is enough. Content and size still fit, but a moved file must have kept its
         // time.
         t.SetModified("t/top2.txt", kTime + 1);
     },
     {}, {"top2.txt"}, {"top.txt"}},
    {"two vanished files fit one new file", Snapshot::Scanned,
     [](const TempTree& t) {
         Rename(t, "dup1.txt", "dup3.txt");
         // With dup2.txt gone as well, dup3.txt could have come from either of two equal files,
         // and no choice is made between them.
         t.Remove("t/dup2.txt");
     },
     {}, {"dup3.txt"}, {"dup1.txt", "dup2.txt"}},
    {"one vanished file fits two new files", Snapshot::Scanned,
     [](const TempTree& t) {
         // The copy has to come first, while the old name is still there to copy from.
         CopyKeepingTime(t, "top.txt", "top3.txt");
         Rename(t, "top.txt", "top2.txt");
     },
     {}, {"top2.txt", "top3.txt"}, {"top.txt"}},
    {"a folder that fits two new folders", Snapshot::Scanned,
     [](const TempTree& t) {
         CopyKeepingTime(t, "photos", "p1");
         Rename(t, "photos", "p2");
     },
     {}, {"p1/a.jpg", "p1/b.jpg", "p1/raw/c.raw", "p2/a.jpg", "p2/b.jpg", "p2/raw/c.raw"}, {"photos"}},
    {"two names swapped", Snapshot::Scanned,
     [](const TempTree& t) {
         // The helper name is gone before the comparison. Both real names exist on both sides, so
         // they are paired by name and differ in size, 700 bytes against 6. Neither is new or
         // vanished, and so neither can move.
         Rename(t, "top.txt", "swap");
         Rename(t, "docs/note.txt", "top.txt");
         Rename(t, "swap", "docs/note.txt");
     },
     {}, {"docs/note.txt", "top.txt"}, {}},
    {"a file that became a folder", Snapshot::Scanned,
     [](const TempTree& t) {
         // The file steps aside to free its name for the folder, then goes into it. The old
         // top.txt is paired with that folder by name, and the result is a deletion and a copy,
         // not a move.
         Rename(t, "top.txt", "inner");
         t.Folder("t/top.txt");
         Rename(t, "inner", "top.txt/inner");
     },
     {}, {"top.txt/inner"}, {"top.txt"}},
    {"a name whose letter case alone changed", Snapshot::Scanned,
     [](const TempTree& t) {
         // Names are compared with their case, so the old spelling vanishes and the new one
         // appears, but the pair is not reported as a move. Capitals sort before small letters,
         // which puts TOP.TXT last in the expected copies only because P comes before T.
         Rename(t, "top.txt", "TOP.TXT");
         Rename(t, "photos", "Photos");
     },
     {}, {"Photos/a.jpg", "Photos/b.jpg", "Photos/raw/c.raw", "TOP.TXT"}, {"photos", "top.txt"}},
    {"a snapshot file's four digest bytes", Snapshot::FromFile, kRenamePhotosEditB,
     {"photos/a.jpg -> pictures/a.jpg", "photos/raw/c.raw -> pictures/raw/c.raw"}, {"pictures/b.jpg"}, {"photos"}},
    {"a snapshot file, a folder renamed", Snapshot::FromFile, kRenamePhotos, {"photos -> pictures"}, {}, {}},
    {"a snapshot without digests", Snapshot::NoDigests, kRenamePhotos, {}, kPhotoFiles, {"photos"}},
    {"moves turned off", Snapshot::MovesOff, kRenamePhotos, {}, kPhotoFiles, {"photos"}},
};

}  // namespace

TEST_F(MovesTest, DecisionTable)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // An ASSERT that fails in TakeSnapshot ends only that call, and the row goes on to its
        // change and comparison.
        TakeSnapshot(row.snapshot);
        row.change(tree);
        Compare();
        EXPECT_EQ(Moves(), row.moves);
        EXPECT_EQ(Listed(worker.State().m_SourceItems, worker.State().m_CopyList), row.copies);
        EXPECT_EQ(Listed(worker.State().m_SnapshotItems, worker.State().m_DeleteList), row.deletions);
        EXPECT_TRUE(worker.State().m_Warnings.IsEmpty());
    }
}

// What moves is neither deleted nor left for the views as vanished, and the
// moved file carries its digest into the next snapshot.
TEST_F(MovesTest, MovesAreNoDeletionsAndKeepTheirDigest)
{
    TakeSnapshot(Snapshot::Scanned);
    kRenamePhotosEditB(tree);
    Compare();
    // photos, b.jpg, raw: a.jpg and raw/c.raw moved out before the folder goes.
    EXPECT_EQ(CountDeletedEntries(worker.State()), 3);
    // Checked before the loop, which would pass without a single comparison if no move had been
    // found.
    ASSERT_EQ(worker.State().m_Moves.size(), 2u);
    for (const EntryMove& move : worker.State().m_Moves)
        EXPECT_EQ(DigestText(worker.State().m_SourceItems[move.source].m_Digest),
                  DigestText(worker.State().m_SnapshotItems[move.snapshot].m_Digest));
    // The edited file is an ordinary new one, and a new file's digest is cleared when it is listed
    // for copying.
    EXPECT_FALSE(SourceEntry("pictures/b.jpg").HasDigest());

    // The second half starts over with a fresh tree and moves the folder unaltered, so nothing is
    // left to delete.
    TakeSnapshot(Snapshot::Scanned);
    kRenamePhotos(tree);
    Compare();
    EXPECT_EQ(CountDeletedEntries(worker.State()), 0);
    for (const CAttributes& item : worker.State().m_SnapshotItems)
        EXPECT_EQ(item.m_bVanished, 0) << item.GetPath().ToFileName();
    // This file is not named in m_Moves, because only the folder is. It must still get its digest
    // through the folder's move.
    EXPECT_TRUE(SourceEntry("pictures/raw/c.raw").HasDigest());
}
