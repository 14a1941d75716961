// What the source walk could not see is never taken for vanished: the
// entries of a snapshot folder whose source partner could not be listed, and
// a snapshot entry named like a source entry that could not be described.
// Each failure is one warning line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "compare/Comparison.h"
#include "compare/FolderScanner.h"
#include "compare/WalkWarnings.h"
#include "engine/platform/FaultSeam.h"
#include "tests/compare/TableBuilder.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

using Paths = std::vector<std::string>;

namespace {

// Pairs the failures left in the source with the paths the comparison must still put on its delete
// list, in that order.
struct FailureRow {
    const char* what;
    std::vector<WalkFailure> failures;  // m_nIndex: source node numbers, mapped below
    Paths deleted;
};

// Source: docs/{sub/}, photos/. Snapshot: docs/{a, sub/{b}}, photos/{p1}, gone.txt, old/{o1}.
enum SourceNode { DOCS = 0, SUB = 1, PHOTOS = 2, ROOT = -1 };

// The delete list when nothing failed. docs, docs/sub and photos have partners in the source, so
// only their files appear; old has none and stands for its whole content, so /r/old/o1 is absent.
// It has to be defined above kRows, whose initializers already read it.
const Paths kEverything = {"/r/docs/a", "/r/docs/sub/b", "/r/photos/p1", "/r/gone.txt", "/r/old"};

// Keeps the order of kEverything, which matters because the test compares whole vectors. A path in
// kept that matches nothing has no effect and raises no error.
Paths Without(std::initializer_list<const char*> kept)
{
    Paths paths;
    for (const std::string& path : kEverything) {
        if (std::find(kept.begin(), kept.end(), path) == kept.end())
            paths.push_back(path);
    }
    return paths;
}

// The node is the folder itself, or ROOT, since it is the contents below it that stay unknown.
WalkFailure Unlisted(const char* path, int node) { return {CString::FromUtf8(path), EACCES, node, true}; }
// The node is the parent here; the entry itself is named only by its path.
WalkFailure Undescribed(const char* path, int parentNode) { return {CString::FromUtf8(path), EIO, parentNode, false}; }

// An unlisted folder shields only its own unmatched entries: with the root unlisted, gone.txt and
// old stay, but docs and photos still have listed partners, so a, b and p1 are deleted. An
// undescribed /r/p1 does not shield /r/photos/p1, because the parent differs.
const FailureRow kRows[] = {
    {"the walk saw everything", {}, kEverything},
    {"a subfolder could not be listed", {Unlisted("/r/docs/sub", SUB)}, Without({"/r/docs/sub/b"})},
    {"a top-level folder could not be listed", {Unlisted("/r/photos", PHOTOS)}, Without({"/r/photos/p1"})},
    {"the root could not be listed", {Unlisted("/r", ROOT)}, Without({"/r/gone.txt", "/r/old"})},
    {"a file could not be described", {Undescribed("/r/docs/a", DOCS)}, Without({"/r/docs/a"})},
    {"a folder could not be described", {Undescribed("/r/old", ROOT)}, Without({"/r/old"})},
    {"the same name in another folder hides nothing", {Undescribed("/r/p1", ROOT)}, kEverything},
    {"several",
     {Undescribed("/r/gone.txt", ROOT), Unlisted("/r/docs/sub", SUB), Unlisted("/r/photos", PHOTOS)},
     {"/r/docs/a", "/r/old"}},
};

}  // namespace

TEST(WalkFailureTest, NothingTheSourceWalkCouldNotSeeIsDeleted)
{
    CTableBuilder source;
    // The builder's numbers have to match SourceNode, so the folders are added in the order docs,
    // sub, photos.
    const int docs = source.Folder("docs");
    source.Folder("sub", docs);
    source.Folder("photos");
    CTableBuilder snapshot;
    const int oldDocs = snapshot.Folder("docs");
    snapshot.File("a", oldDocs, {.size = 1});
    snapshot.File("b", snapshot.Folder("sub", oldDocs), {.size = 2});
    snapshot.File("p1", snapshot.Folder("photos"), {.size = 3});
    snapshot.File("gone.txt", -1, {.size = 4});
    snapshot.File("o1", snapshot.Folder("old"), {.size = 5});
    for (const FailureRow& row : kRows) {
        SCOPED_TRACE(row.what);
        JobFixture worker;
        SetTables(worker.state, source.Build(), snapshot.Build());
        std::vector<std::string> warnings;
        for (WalkFailure failure : row.failures) {
            // IndexOf turns the builder's number into the place in the built table; the root has
            // no item there, so its -1 passes unchanged.
            failure.m_nIndex = failure.m_nIndex < 0 ? -1 : source.IndexOf(failure.m_nIndex);
            worker.state.m_Source.m_Failures.push_back(failure);
            warnings.push_back(WarningLine(failure).ToFileName());
        }
        worker.Run<CComparison>();
        EXPECT_EQ(DeletePaths(worker.state), row.deleted);
        // The source holds folders only, so there is nothing to copy whatever failed.
        EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
        EXPECT_EQ(Lines(worker.state.m_Warnings), warnings);
        for (const CAttributes& item : worker.state.m_SnapshotItems) {
            // The flag must agree with the list for every item: /r/old is marked, /r/old/o1 is
            // not, because the folder's entry covers it.
            const bool listed = std::find(row.deleted.begin(), row.deleted.end(), item.GetPath().ToFileName()) != row.deleted.end();
            EXPECT_EQ(item.m_bVanished, listed ? 1 : 0) << item.GetPath().ToFileName();
        }
    }
}

// The last member chooses the wording: true for a folder that was not listed, false for an entry
// without details. The index 3 leaves no trace in the text.
TEST(WalkFailureTest, WarningLinesNameThePathAndTheSystemsReason)
{
    EXPECT_EQ(WarningLine({u"/data/Фото", EACCES, 3, true}).ToFileName(),
              "/data/Фото - папку не удалось прочитать: Ошибка 13: Permission denied");
    EXPECT_EQ(WarningLine({u"/data/x.bin", EIO, 3, false}).ToFileName(),
              "/data/x.bin - не удалось получить сведения: Ошибка 5: Input/output error");
    EXPECT_EQ(UnreadDigestLine(u"/data/y", EIO).ToFileName(),
              "/data/y - не удалось прочитать файл, он считается неизменным: Ошибка 5: Input/output error");
}

// A root that could not be listed leaves the source table empty: the
// comparison changes none of its lists, but it says why. Each comparison
// starts its warnings afresh.
TEST(WalkFailureTest, WarningsOfAnEmptySourceAndOfEveryRunAfresh)
{
    CTableBuilder snapshot;
    snapshot.File("kept");
    JobFixture worker;
    SetTables(worker.state, CItemTable(), snapshot.Build());
    worker.state.m_DeleteList.Add(0);  // left by an earlier comparison
    worker.state.m_Warnings.Add(u"an earlier warning");
    worker.state.m_Source.m_Failures = {{u"/r", EACCES, -1, true}};
    worker.Run<CComparison>();
    const std::string empty = EmptySourceLine(worker.state.m_Source.m_strPath).ToFileName();
    EXPECT_EQ(Lines(worker.state.m_Warnings),
              (std::vector<std::string>{"/r - папку не удалось прочитать: Ошибка 13: Permission denied", empty}));
    EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
    EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bVanished, 0);

    // With the failure gone only the empty-source line may remain; a line left over from the first
    // run would show up here.
    worker.state.m_Source.m_Failures.clear();
    worker.Run<CComparison>();
    EXPECT_EQ(Lines(worker.state.m_Warnings), (std::vector<std::string>{empty}));
}

// The same through a real walk: a folder that cannot be listed on the
// second scan keeps everything the snapshot holds below it.
TEST(WalkFailureTest, AFolderTheScanCouldNotListKeepsItsSnapshotContents)
{
    TempTree tree;
    tree.File("private/a.txt", "a");
    tree.File("private/deeper/b.txt", "b");
    tree.File("open/c.txt", "c");
    JobFixture worker;
    worker.options.m_bChecksums = false;
    worker.path = tree.RootText();
    // true fills the snapshot and false, further down, the source, so a file removed in between
    // belongs on the delete list.
    worker.Run<CFolderScan>(true);
    tree.Remove("open/c.txt");
    {
        const faults::ScopedFault unlistable(faults::Op::List, tree.Text("private"), EACCES);
        worker.path = tree.RootText();
        worker.Run<CFolderScan>(false);
    }
    worker.Run<CComparison>();
    // deeper never reached the source table, yet its b.txt is kept along with a.txt; c.txt, whose
    // folder was listed, is a true deletion.
    EXPECT_EQ(DeletePaths(worker.state), (Paths{tree.Path("open/c.txt")}));
    EXPECT_EQ(Lines(worker.state.m_Warnings),
              (std::vector<std::string>{tree.Path("private") + " - папку не удалось прочитать: Ошибка 13: Permission denied"}));
}
