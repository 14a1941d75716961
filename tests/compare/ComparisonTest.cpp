// The comparison on tables built in code: pairing, the order of the
// results, marks, and damaged first-child values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/Comparison.h"
#include "compare/WalkWarnings.h"
#include "tests/compare/TableBuilder.h"
#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"

using Paths = std::vector<std::string>;

namespace {

std::vector<WorkerReport> CompareTables(JobFixture& worker, CItemTable source, CItemTable snapshot)
{
    SetTables(worker.state, std::move(source), std::move(snapshot));
    return worker.Run<CComparison>();
}

// docs/{a.txt, sub/{b.txt}}, top.txt
CTableBuilder SampleTree()
{
    CTableBuilder tree;
    const int docs = tree.Folder("docs");
    tree.File("top.txt", -1, {.size = 5, .digestFill = 0x11});
    tree.File("a.txt", docs, {.size = 1, .digestFill = 0x22});
    const int sub = tree.Folder("sub", docs);
    tree.File("b.txt", sub, {.size = 2, .digestFill = 0x33});
    return tree;
}

}  // namespace

// An empty snapshot is a new, empty target: everything goes there. An empty
// source deletes nothing (an empty mount point must not empty the target) and
// says so. Lists of an earlier comparison never survive either way.
TEST(ComparisonTest, AnEmptyTableListsEverythingNewOrNothingToDelete)
{
    for (const bool sourceEmpty : {true, false}) {
        SCOPED_TRACE(sourceEmpty ? "empty source" : "empty snapshot");
        JobFixture worker;
        CTableBuilder tree;
        tree.File("x");
        const int folder = tree.Folder("d");
        tree.File("y", folder);
        CItemTable full = tree.Build();
        worker.state.m_CopyList.Add(7);
        worker.state.m_DeleteList.Add(9);
        const auto reports = sourceEmpty ? CompareTables(worker, CItemTable(), full) : CompareTables(worker, full, CItemTable());
        EXPECT_EQ(Values(reports, WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{-1, REPORT_COMPARE}}));
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
        if (sourceEmpty) {
            EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
            ASSERT_EQ(worker.state.m_Warnings.GetSize(), 1);
            EXPECT_EQ(worker.state.m_Warnings[0], EmptySourceLine(worker.state.m_Source.m_strPath));
            EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bVanished, 0);
        } else {
            EXPECT_EQ(std::vector<int>(worker.state.m_CopyList.begin(), worker.state.m_CopyList.end()), (std::vector<int>{0, 2}));
            EXPECT_TRUE(worker.state.m_Warnings.IsEmpty());
            EXPECT_EQ(worker.state.m_SourceItems[0].m_bChanged, 1);
        }
    }
}

TEST(ComparisonTest, IdenticalTreesListNothingAndCarryTheSnapshotDigestsOver)
{
    JobFixture worker;
    CTableBuilder source = SampleTree();
    CItemTable sourceTable = source.Build();
    for (CAttributes& item : sourceTable)
        item.ClearDigest();
    const auto reports = CompareTables(worker, std::move(sourceTable), SampleTree().Build());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
    EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
    for (int i = 0; i < worker.state.m_SourceItems.GetSize(); ++i) {
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[i].m_Digest), DigestText(worker.state.m_SnapshotItems[i].m_Digest));
        EXPECT_EQ(worker.state.m_SourceItems[i].m_bChanged, 0);
        EXPECT_EQ(worker.state.m_SnapshotItems[i].m_bChanged, 0);
        EXPECT_EQ(worker.state.m_SnapshotItems[i].m_bVanished, 0);
    }
}

TEST(ComparisonTest, NamesDifferingInLetterCaseAreNoPartners)
{
    JobFixture worker;
    CTableBuilder source;
    source.File("README.TXT");
    CTableBuilder snapshot;
    snapshot.File("readme.txt");
    CompareTables(worker, source.Build(), snapshot.Build());
    EXPECT_EQ(CopyPaths(worker.state), (Paths{"/r/README.TXT"}));
    EXPECT_EQ(DeletePaths(worker.state), (Paths{"/r/readme.txt"}));
    EXPECT_EQ(worker.state.m_SourceItems[0].m_bChanged, 1);
    EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, 0);
    EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bVanished, 1);
}

TEST(ComparisonTest, RenamedFolderIsDeletedOnceAndEveryFileBelowTheNewOneCopiedDepthFirst)
{
    auto tree = [](const char* name) {
        CTableBuilder builder;
        builder.File("first.txt");
        const int folder = builder.Folder(name);
        builder.File("last.txt");
        const int inner = builder.Folder("inner", folder);
        builder.File("one", folder, {.size = 1});
        builder.File("deep", inner, {.size = 2});
        builder.Folder("empty", inner);
        builder.File("two", folder, {.size = 3});
        return builder.Build();
    };
    JobFixture worker;
    CompareTables(worker, tree("new name"), tree("old name"));
    EXPECT_EQ(CopyPaths(worker.state), (Paths{"/r/new name/inner/deep", "/r/new name/one", "/r/new name/two"}));
    EXPECT_EQ(DeletePaths(worker.state), (Paths{"/r/old name"}));
    for (const CAttributes& item : worker.state.m_SnapshotItems)
        EXPECT_EQ(item.m_bVanished, item.GetName() == u"old name" ? 1 : 0) << item.GetPath().ToFileName();
}

TEST(ComparisonTest, ResultsComeInDepthFirstOrder)
{
    CTableBuilder source;
    const int a = source.Folder("a");
    source.File("new1");
    const int b = source.Folder("b");
    source.File("x", a, {.size = 9});
    source.File("new2", b);
    source.File("new3", a);
    CTableBuilder snapshot;
    const int oldA = snapshot.Folder("a");
    snapshot.File("gone1");
    const int oldB = snapshot.Folder("b");
    snapshot.File("x", oldA, {.size = 1});
    snapshot.File("gone2", oldA);
    snapshot.File("gone3", oldB);
    JobFixture worker;
    CompareTables(worker, source.Build(), snapshot.Build());
    EXPECT_EQ(CopyPaths(worker.state), (Paths{"/r/a/x", "/r/a/new3", "/r/new1", "/r/b/new2"}));
    EXPECT_EQ(DeletePaths(worker.state), (Paths{"/r/a/gone2", "/r/gone1", "/r/b/gone3"}));
}

TEST(ComparisonTest, NewEmptyFoldersAnywhereListNothing)
{
    CTableBuilder source = SampleTree();
    const int extra = source.Folder("extra");       // top level, its group empty
    source.Folder("nested", extra);                 // the last folder of the table
    source.Folder("also empty", 0);                 // inside a folder present on both sides
    JobFixture worker;
    CompareTables(worker, source.Build(), SampleTree().Build());
    EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
    EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
}

TEST(ComparisonTest, ChangedFileIsMarkedOnBothSidesNewFileOnlyInTheSource)
{
    CTableBuilder source;
    source.File("changed", -1, {.size = 2});
    source.File("new", -1, {.size = 1, .digestFill = 0x44});
    CTableBuilder snapshot;
    snapshot.File("changed", -1, {.size = 1, .digestFill = 0x55});
    JobFixture worker;
    CompareTables(worker, source.Build(), snapshot.Build());
    EXPECT_EQ(CopyPaths(worker.state), (Paths{"/r/changed", "/r/new"}));
    EXPECT_EQ(worker.state.m_SourceItems[0].m_bChanged, 1);
    EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, 1);
    EXPECT_EQ(worker.state.m_SourceItems[1].m_bChanged, 1);
    // A size change and a new file leave no digest behind.
    EXPECT_FALSE(worker.state.m_SourceItems[0].HasDigest());
    EXPECT_FALSE(worker.state.m_SourceItems[1].HasDigest());
}

namespace {

enum class Kind { None, File, Folder, Link, Special };

// Entry "x" of the kind at the top level; a folder holds the file "inside".
void AddKind(CTableBuilder& tree, Kind kind)
{
    switch (kind) {
    case Kind::None: break;
    case Kind::File: tree.File("x", -1, {.size = 3}); break;
    case Kind::Link: tree.File("x", -1, {.size = 3, .attributes = 0x400}); break;
    case Kind::Special: tree.File("x", -1, {.attributes = 0x04}); break;
    case Kind::Folder: tree.File("inside", tree.Folder("x"), {.size = 1}); break;
    }
    tree.File("other", -1, {.size = 9});  // an unchanged neighbour
}

struct KindRow {
    const char* what;
    Kind source;
    Kind snapshot;
    Paths copied;
    Paths deleted;
    int32_t sourceMark;  // m_bChanged of the source's "x"
};

const KindRow kKindRows[] = {
    {"file, file", Kind::File, Kind::File, {}, {}, 0},
    {"link, link: compared like files", Kind::Link, Kind::Link, {}, {}, 0},
    {"folder replaced a file", Kind::Folder, Kind::File, {"/r/x/inside"}, {"/r/x"}, CHANGED_KIND},
    {"file replaced a folder", Kind::File, Kind::Folder, {"/r/x"}, {"/r/x"}, CHANGED_KIND},
    {"link replaced a file", Kind::Link, Kind::File, {"/r/x"}, {"/r/x"}, CHANGED_KIND},
    {"file replaced a link", Kind::File, Kind::Link, {"/r/x"}, {"/r/x"}, CHANGED_KIND},
    {"link replaced a folder", Kind::Link, Kind::Folder, {"/r/x"}, {"/r/x"}, CHANGED_KIND},
    {"folder replaced a link", Kind::Folder, Kind::Link, {"/r/x/inside"}, {"/r/x"}, CHANGED_KIND},
    {"file replaced a special entry", Kind::File, Kind::Special, {"/r/x"}, {"/r/x"}, CHANGED_KIND},
    {"folder replaced a special entry", Kind::Folder, Kind::Special, {"/r/x/inside"}, {"/r/x"}, CHANGED_KIND},
    {"new special entry", Kind::Special, Kind::None, {}, {}, 0},
    {"special entry gone", Kind::None, Kind::Special, {}, {}, 0},
    {"special, special", Kind::Special, Kind::Special, {}, {}, 0},
    {"special entry in place of a file", Kind::Special, Kind::File, {}, {}, 0},
    {"special entry in place of a link", Kind::Special, Kind::Link, {}, {}, 0},
    {"special entry in place of a folder", Kind::Special, Kind::Folder, {}, {}, 0},
    {"new file", Kind::File, Kind::None, {"/r/x"}, {}, 1},
    {"new folder", Kind::Folder, Kind::None, {"/r/x/inside"}, {}, 0},
    {"file gone", Kind::None, Kind::File, {}, {"/r/x"}, 0},
};

}  // namespace

TEST(ComparisonTest, EntriesOfOneNameAndDifferentKinds)
{
    for (const KindRow& row : kKindRows) {
        SCOPED_TRACE(row.what);
        CTableBuilder source;
        AddKind(source, row.source);
        CTableBuilder snapshot;
        AddKind(snapshot, row.snapshot);
        JobFixture worker;
        CompareTables(worker, source.Build(), snapshot.Build());
        EXPECT_EQ(CopyPaths(worker.state), row.copied);
        EXPECT_EQ(DeletePaths(worker.state), row.deleted);
        if (row.source != Kind::None) {
            EXPECT_EQ(worker.state.m_SourceItems[0].m_bChanged, row.sourceMark);
        }
        if (row.snapshot != Kind::None) {
            EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bVanished, row.deleted.empty() ? 0 : 1);
            EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, 0);  // vanished, not changed
        }
        for (const CAttributes& item : worker.state.m_SnapshotItems) {
            if (item.GetName() == u"inside") {
                EXPECT_EQ(item.m_bVanished, 0);  // the folder stands for its contents
            }
        }
    }
}

// Special entries below a new folder stay behind; in a snapshot of a Windows
// root 0x04 is the system bit of an ordinary file, which can vanish.
TEST(ComparisonTest, SpecialBitDependsOnTheRoot)
{
    CTableBuilder source;
    const int fresh = source.Folder("fresh");
    source.File("fifo", fresh, {.attributes = 0x04});
    source.File("data", fresh, {.size = 1});
    CTableBuilder snapshot;
    snapshot.File("system file", -1, {.size = 2, .attributes = 0x04});
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "Windows root" : "POSIX root");
        JobFixture worker;
        SetTables(worker.state, source.Build(), snapshot.Build());
        if (windows)
            worker.state.m_Snapshot.m_strPath = u"C:\\Data";
        worker.Run<CComparison>();
        EXPECT_EQ(CopyPaths(worker.state), (Paths{"/r/fresh/data"}));
        EXPECT_EQ(DeletePaths(worker.state), windows ? Paths{"/r/system file"} : Paths{});
    }
}

// A folder present on both sides but empty on one: its group is empty
// whatever its first-child value holds.
TEST(ComparisonTest, EmptyGroupWhateverTheFirstChildHolds)
{
    // Snapshot: 0 folder "f" (empty), 1 folder "g" with 2 "g1"; the source has f/{n1,n2}.
    for (const int firstChild : {-1, -7, 1, 2, 3, 0, 1000}) {
        SCOPED_TRACE("snapshot first child " + std::to_string(firstChild));
        CItemTable snapshot;
        snapshot.Add(Raw("f", true, -1, firstChild));
        snapshot.Add(Raw("g", true, -1, 2));
        snapshot.Add(Raw("g1", false, 1, -1));
        CItemTable source;
        source.Add(Raw("f", true, -1, 2, {.path = "/r/f"}));
        source.Add(Raw("g", true, -1, 4));
        source.Add(Raw("n1", false, 0, -1, {.path = "/r/f/n1"}));
        source.Add(Raw("n2", false, 0, -1, {.path = "/r/f/n2"}));
        source.Add(Raw("g1", false, 1, -1, {.path = "/r/g/g1"}));
        JobFixture worker;
        CompareTables(worker, std::move(source), std::move(snapshot));
        EXPECT_EQ(CopyPaths(worker.state), (Paths{"/r/f/n1", "/r/f/n2"}));
        EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
    }
    for (const int firstChild : {-1, -7, 1, 2, 3, 0, 1000}) {
        SCOPED_TRACE("source first child " + std::to_string(firstChild));
        CItemTable source;
        source.Add(Raw("f", true, -1, firstChild));
        CItemTable snapshot;
        snapshot.Add(Raw("f", true, -1, 1));
        snapshot.Add(Raw("s1", false, 0, -1, {.path = "/r/f/s1"}));
        snapshot.Add(Raw("s2", true, 0, 3, {.path = "/r/f/s2"}));
        JobFixture worker;
        CompareTables(worker, std::move(source), std::move(snapshot));
        EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
        EXPECT_EQ(DeletePaths(worker.state), (Paths{"/r/f/s1", "/r/f/s2"}));
    }
}

TEST(ComparisonTest, RepeatedNamesPairInTableOrderOneToOne)
{
    // A crafted table may hold one name twice in a folder; pairing stays one to one.
    CItemTable source;
    source.Add(Raw("x", false, -1, -1, {.size = 1}));
    source.Add(Raw("x", false, -1, -1, {.size = 2}));
    source.Add(Raw("x", false, -1, -1, {.size = 3}));
    CItemTable snapshot;
    snapshot.Add(Raw("x", false, -1, -1, {.size = 1}));
    snapshot.Add(Raw("y", false, -1, -1));
    snapshot.Add(Raw("x", false, -1, -1, {.size = 9}));
    JobFixture worker;
    CompareTables(worker, std::move(source), std::move(snapshot));
    EXPECT_EQ(worker.state.m_CopyList.GetSize(), 2);
    EXPECT_EQ(worker.state.m_CopyList[0], 1);  // paired with snapshot 2, size differs
    EXPECT_EQ(worker.state.m_CopyList[1], 2);  // no partner left: new
    EXPECT_EQ(worker.state.m_SnapshotItems[2].m_bChanged, 1);
    EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, 0);
    ASSERT_EQ(worker.state.m_DeleteList.GetSize(), 1);
    EXPECT_EQ(worker.state.m_DeleteList[0], 1);
}

TEST(ComparisonTest, RepeatedComparisonsKeepEarlierMarks)
{
    CTableBuilder first;
    first.File("a", -1, {.size = 1});
    first.File("b", -1, {.size = 1});
    CTableBuilder snapshot;
    snapshot.File("a", -1, {.size = 2});
    snapshot.File("b", -1, {.size = 1});
    snapshot.File("c");
    JobFixture worker;
    CompareTables(worker, first.Build(), snapshot.Build());
    ASSERT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, 1);
    ASSERT_EQ(worker.state.m_SnapshotItems[2].m_bVanished, 1);

    // Now the source agrees with the snapshot: nothing is listed, but the marks stay.
    CTableBuilder second;
    second.File("a", -1, {.size = 2});
    second.File("b", -1, {.size = 1});
    second.File("c");
    worker.state.m_SourceItems = second.Build();
    worker.Run<CComparison>();
    EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
    EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
    EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, 1);
    EXPECT_EQ(worker.state.m_SnapshotItems[2].m_bVanished, 1);
}

// First-child values from a hostile snapshot file: pointing at the entry
// itself, backwards, at an ancestor, or at a foreign group. The job must end
// and read nothing outside the tables.
TEST(ComparisonTest, HostileFirstChildValuesEndWithBoundedResults)
{
    CItemTable snapshot;
    snapshot.Add(Raw("top", true, -1, 1));
    snapshot.Add(Raw("self", true, 0, 1));      // its own index: the run holds entries of parent 0, not 1
    snapshot.Add(Raw("back", true, 0, 0));      // points at its ancestor
    snapshot.Add(Raw("loop", true, 3, 3));      // its own parent: unreachable from the root
    snapshot.Add(Raw("f", false, 2, 2));        // a file with a first child
    CItemTable source = snapshot;
    source.Add(Raw("new", false, 0, -1));
    JobFixture worker;
    CompareTables(worker, source, snapshot);
    // "new" has parent 0 but stands outside the run of top's group (1..2), so it is never reached.
    EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
    EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
}

// A chain of nested folders far deeper than a thread's stack would allow
// for recursion: both walks and the walk of a new folder stay iterative.
TEST(ComparisonTest, DeepChainOfFoldersNeedsNoDeepStack)
{
    constexpr int kDepth = 300000;
    auto chain = [](const char* top) {
        CItemTable table;
        table.Reserve(kDepth + 1);
        table.Add(Raw(top, true, -1, 1));
        for (int i = 1; i < kDepth; ++i)
            table.Add(Raw("d", true, i - 1, i + 1));
        table.Add(Raw("leaf", false, kDepth - 1, -1, {.size = 1}));
        return table;
    };
    JobFixture worker;
    CItemTable source = chain("top");
    source[kDepth].m_nSize = 2;
    CompareTables(worker, std::move(source), chain("top"));
    ASSERT_EQ(worker.state.m_CopyList.GetSize(), 1);
    EXPECT_EQ(worker.state.m_CopyList[0], kDepth);

    CompareTables(worker, chain("renamed"), chain("top"));
    ASSERT_EQ(worker.state.m_CopyList.GetSize(), 1);  // the leaf, found below the new folder
    EXPECT_EQ(worker.state.m_CopyList[0], kDepth);
    EXPECT_EQ(DeletePaths(worker.state), (Paths{"/r/top"}));
}

// Called on their own, the walks must end even on a cycle of folders that
// the root can never reach.
TEST(ComparisonTest, WalksStartedInsideACycleEnd)
{
    CItemTable table;
    table.Add(Raw("a", true, 1, 1));
    table.Add(Raw("b", true, 0, 0));
    table.Add(Raw("f", false, 0, -1));
    JobFixture worker;
    SetTables(worker.state, table, table);
    CComparison comparison(worker.Context());
    comparison.BeginWalk(true);
    comparison.AddNewFolder(0);  // a holds b and f; b holds a again, which is not entered twice
    ASSERT_EQ(worker.state.m_CopyList.GetSize(), 1);
    EXPECT_EQ(worker.state.m_CopyList[0], 2);
    comparison.FindChanges(1, 1, 0, 0);
    comparison.BeginWalk(false);
    comparison.FindVanished(1, 1, 0, 0);
    EXPECT_LE(worker.state.m_CopyList.GetSize(), 3);
    EXPECT_LE(worker.state.m_DeleteList.GetSize(), 3);
}
