// The one outcome of a copy that both programs word: how it ended, whether
// the snapshot may follow and why not, and where the transfer is applied.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/JobFixture.h"
#include "tests/support/TempTree.h"
#include "transfer/TransferOutcome.h"

namespace {

// A snapshot table: folder 0 "a" holding folder 2 "a/b" and file 3;
// file 1; folder 2 holding file 4.
void FillSnapshot(JobFixture& worker)
{
    // An entry's position in this array becomes its index in m_SnapshotItems, and the delete lists
    // of the tests below name entries by that index. Reordering or inserting a row shifts the
    // indices, and with them the expected counts.
    const struct {
        uint32_t attributes;
        int parent;
    } entries[] = {{0x10, -1}, {0, -1}, {0x10, 0}, {0, 0}, {0, 2}};
    for (const auto& entry : entries) {
        CAttributes item;
        item.m_dwAttributes = entry.attributes;
        // The parent is an index into the same table, with -1 for an entry at the top. Parents are
        // listed before their children, so entry 4 hangs below 2, which hangs below 0.
        item.m_nParent = entry.parent;
        worker.state.m_SnapshotItems.Add(item);
    }
}

using Arrange = std::function<void(JobFixture&, TransferFacts&)>;

// A copy of 3 files from /src into /out, against a snapshot of /target.
JobFixture& CopiedThree(JobFixture& worker)
{
    FillSnapshot(worker);
    // The snapshot's path differs from the source's on purpose: a snapshot that names the source
    // folder counts as already updated, and cases that want that overwrite this path.
    worker.state.m_Snapshot.m_strPath = u"/target";
    worker.state.m_Source.m_strPath = u"/src";
    worker.path = u"/out";
    // With three files copied and no errors or warnings added, this state is a plain successful
    // copy. Each case changes only what it is about, and the returned reference lets the call be
    // chained.
    worker.state.m_nCopied = 3;
    return worker;
}

}  // namespace

// Feeds lists of snapshot indices to the count and to the check for most of the snapshot. Only the
// top of a deleted subtree is listed, so the count has to find the descendants through their
// parent indices.
TEST(TransferOutcomeTest, DeletedEntriesCountEverythingBelowADeletedFolder)
{
    // Listing 0 counts 0, 2, 3 and 4, since 4 lies below 2, which lies below 0: four entries.
    // Listing 2 and 3 counts 2, 4 and 3. Neither 7 nor -1 is an index of the five-entry table, so
    // both add nothing instead of being read.
    const struct {
        std::vector<int> listed;
        int count;
    } cases[] = {{{}, 0}, {{1}, 1}, {{4}, 1}, {{2}, 2}, {{0}, 4}, {{0, 1}, 5}, {{2, 3}, 3}, {{7, -1}, 0}};
    for (const auto& c : cases) {
        JobFixture worker;
        FillSnapshot(worker);
        for (const int index : c.listed)
            worker.state.m_DeleteList.Add(index);
        EXPECT_EQ(CountDeletedEntries(worker.state), c.count) << ::testing::PrintToString(c.listed);
        // More than half of five entries begins at three: 2 of 5 is not most of the snapshot, 3 of
        // 5 is. The expected count is passed here, so a wrong result from CountDeletedEntries
        // cannot disturb this check.
        EXPECT_EQ(DeletesMostOfTheSnapshot(worker.state, c.count), c.count >= 3);
    }
}

// Starts each case from the same successful copy and spoils or changes one thing, so the reason
// returned can be traced to that change. Deletions alone count as a change: no file copied but two
// deletions still lets the snapshot follow.
TEST(TransferOutcomeTest, TheSnapshotFollowsOnlyACompleteCleanCopyThatChangedSomething)
{
    // The refused case also adds an error line and still expects Refused, so a refusal outranks
    // errors. A missing script blocks only when there is something to delete. Three deletions out
    // of five entries block the update unless a limit accepts them or the user will be asked.
    const struct {
        const char* what;
        Arrange setUp;
        UpdateBlock block;
    } cases[] = {
        {"copied, nothing else", [](JobFixture&, TransferFacts&) {}, UpdateBlock::None},
        {"only deletions, with the script",
         [](JobFixture& w, TransferFacts& f) { w.state.m_nCopied = 0; f.deletions = 2; }, UpdateBlock::None},
        {"refused", [](JobFixture& w, TransferFacts&) { w.state.m_bCopyRefused = true; w.state.m_Errors.Add(CString(u"x")); },
         UpdateBlock::Refused},
        {"stopped", [](JobFixture&, TransferFacts& f) { f.stopped = true; }, UpdateBlock::Stopped},
        {"an error line", [](JobFixture& w, TransferFacts&) { w.state.m_Errors.Add(CString(u"x")); }, UpdateBlock::Errors},
        {"a listed file missing", [](JobFixture& w, TransferFacts&) { w.state.m_bTransferComplete = false; },
         UpdateBlock::Errors},
        {"a warning", [](JobFixture& w, TransferFacts&) { w.state.m_Warnings.Add(CString(u"x")); }, UpdateBlock::Warnings},
        {"deletions without their script",
         [](JobFixture&, TransferFacts& f) { f.deletions = 1; f.deleteScript = false; }, UpdateBlock::NoDeletionScript},
        {"no script, nothing to delete", [](JobFixture&, TransferFacts& f) { f.deleteScript = false; },
         UpdateBlock::None},
        {"most of the snapshot deleted", [](JobFixture&, TransferFacts& f) { f.deletions = 3; }, UpdateBlock::MostDeleted},
        {"most deleted, a limit allows it",
         [](JobFixture&, TransferFacts& f) { f.deletions = 3; f.deletionsAccepted = true; }, UpdateBlock::None},
        {"most deleted, the user is asked",
         [](JobFixture&, TransferFacts& f) { f.deletions = 3; f.userConfirmsUpdate = true; }, UpdateBlock::None},
        {"nothing changed", [](JobFixture& w, TransferFacts&) { w.state.m_nCopied = 0; }, UpdateBlock::NothingChanged},
    };
    for (const auto& c : cases) {
        JobFixture worker;
        TransferFacts facts;
        // CopiedThree runs first as the argument, then the case overrides its values. Worker and
        // facts are new in each round, so no error, warning or flag carries over to the next case.
        c.setUp(CopiedThree(worker), facts);
        EXPECT_EQ(FindUpdateBlock(worker.state, facts), c.block) << c.what;
        // The same answer is required through the whole outcome, which is built from the worker's
        // results rather than its state, so the two routes cannot drift apart.
        EXPECT_EQ(DecideTransferOutcome(worker.Results(), facts).update, c.block) << c.what;
    }
}

// Each way a copy ends, with what the target is told to do and which of the
// deletions the script really makes.
TEST(TransferOutcomeTest, EachEndSaysWhetherAndWhereTheTransferIsApplied)
{
    // An error line alone leaves the script its one deletion, but a listed file missing brings it
    // down to 0, as does stopping. A stopped copy is still applied if files arrived, and not if
    // none did. Warnings mark a copy as possibly incomplete only where something was copied.
    const struct {
        const char* what;
        Arrange setUp;
        CopyEnd end;
        // None means there is nothing to apply. Unknown means there is, but the snapshot's path
        // equals the source's and no longer tells where the target is. Posix and Windows follow
        // from the form of the path, /target against D:\Work.
        ApplyTarget apply;
        int scriptDeletions;
        bool mayBeIncomplete;
    } cases[] = {
        {"copied", [](JobFixture&, TransferFacts& f) { f.deletions = 1; }, CopyEnd::Copied, ApplyTarget::Posix, 1, false},
        {"refused",
         [](JobFixture& w, TransferFacts& f) { w.state.m_nCopied = 0; w.state.m_bCopyRefused = true; w.state.m_Errors.Add(CString(u"x")); f.deletions = 1; },
         CopyEnd::Refused, ApplyTarget::None, 0, false},
        {"stopped, deletions held back",
         [](JobFixture& w, TransferFacts& f) { w.state.m_bTransferComplete = false; w.state.m_Errors.Add(CString(u"x")); f.stopped = true; f.deletions = 1; },
         CopyEnd::Stopped, ApplyTarget::Posix, 0, false},
        {"stopped before a file arrived",
         [](JobFixture& w, TransferFacts& f) { w.state.m_nCopied = 0; w.state.m_bTransferComplete = false; f.stopped = true; f.deletions = 1; },
         CopyEnd::Stopped, ApplyTarget::None, 0, false},
        {"errors", [](JobFixture& w, TransferFacts& f) { w.state.m_Errors.Add(CString(u"x")); f.deletions = 1; },
         CopyEnd::WithErrors, ApplyTarget::Posix, 1, true},
        {"a listed file missing", [](JobFixture& w, TransferFacts& f) { w.state.m_bTransferComplete = false; f.deletions = 1; },
         CopyEnd::WithErrors, ApplyTarget::Posix, 0, true},
        {"nothing to do", [](JobFixture& w, TransferFacts&) { w.state.m_nCopied = 0; }, CopyEnd::NothingToDo, ApplyTarget::None, 0,
         false},
        {"nothing to do, with warnings", [](JobFixture& w, TransferFacts&) { w.state.m_nCopied = 0; w.state.m_Warnings.Add(CString(u"w")); },
         CopyEnd::NothingToDo, ApplyTarget::None, 0, false},
        {"only deletions", [](JobFixture& w, TransferFacts& f) { w.state.m_nCopied = 0; f.deletions = 2; },
         CopyEnd::OnlyDeletions, ApplyTarget::Posix, 2, false},
        {"only deletions, no script",
         [](JobFixture& w, TransferFacts& f) { w.state.m_nCopied = 0; f.deletions = 2; f.deleteScript = false; },
         CopyEnd::OnlyDeletions, ApplyTarget::Posix, 0, false},
        {"copied with warnings", [](JobFixture& w, TransferFacts&) { w.state.m_Warnings.Add(CString(u"w")); }, CopyEnd::Copied,
         ApplyTarget::Posix, 0, true},
        {"an updated snapshot names the source",
         [](JobFixture& w, TransferFacts&) { w.state.m_Snapshot.m_strPath = u"/src"; }, CopyEnd::Copied, ApplyTarget::Unknown, 0,
         false},
        {"a Windows target", [](JobFixture& w, TransferFacts&) { w.state.m_Snapshot.m_strPath = u"D:\\Work"; }, CopyEnd::Copied,
         ApplyTarget::Windows, 0, false},
    };
    for (const auto& c : cases) {
        JobFixture worker;
        TransferFacts facts;
        c.setUp(CopiedThree(worker), facts);
        const TransferOutcome outcome = DecideTransferOutcome(worker.Results(), facts);
        EXPECT_EQ(outcome.end, c.end) << c.what;
        EXPECT_EQ(outcome.apply, c.apply) << c.what;
        EXPECT_EQ(outcome.scriptDeletions, c.scriptDeletions) << c.what;
        EXPECT_EQ(outcome.mayBeIncomplete, c.mayBeIncomplete) << c.what;
        EXPECT_EQ(outcome.transfer, CString(u"/out")) << c.what;
        // The target is named only where the snapshot's path can be relied on. In the Unknown case
        // that path is /src, the source itself, so the outcome must leave the target empty rather
        // than repeat it.
        const bool targetNamed = c.apply == ApplyTarget::Posix || c.apply == ApplyTarget::Windows;
        EXPECT_EQ(outcome.target, targetNamed ? worker.state.m_Snapshot.m_strPath : CString()) << c.what;
    }
}

// An updated snapshot counts on the transfer it was updated for: the outcome
// says when that transfer may still be on its way, and when this copy
// replaced it unapplied (the update then waits, so that the backup stays the
// way back).
TEST(TransferOutcomeTest, AnUpdatedSnapshotCountsOnTheEarlierTransfer)
{
    // The earlier transfer matters only with an updated snapshot: the first row has a pending one
    // too and expects None. In the last row nothing was copied, yet EarlierReplaced is expected,
    // so it outranks NothingChanged.
    const struct {
        const char* what;
        bool updatedSnapshot;  // a backup beside it, and it holds the source's folder
        TransferFolderState earlier;
        int copied;
        EarlierTransfer expected;
        UpdateBlock block;
    } cases[] = {
        {"a snapshot of the target", false, TransferFolderState::Pending, 3, EarlierTransfer::None, UpdateBlock::None},
        {"updated, a fresh folder", true, TransferFolderState::NoTransfer, 3, EarlierTransfer::MaybePending,
         UpdateBlock::None},
        {"updated, nothing new", true, TransferFolderState::NoTransfer, 0, EarlierTransfer::MaybePending,
         UpdateBlock::NothingChanged},
        {"updated, the earlier transfer applied", true, TransferFolderState::Applied, 0, EarlierTransfer::None,
         UpdateBlock::NothingChanged},
        {"updated, the earlier transfer replaced", true, TransferFolderState::Pending, 3, EarlierTransfer::Replaced,
         UpdateBlock::EarlierReplaced},
        {"updated, replaced by nothing", true, TransferFolderState::Pending, 0, EarlierTransfer::Replaced,
         UpdateBlock::EarlierReplaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.File("snap.fsi");
        // The backup is recognised by its name, the snapshot's file name with a tilde in front, in
        // the same folder.
        if (c.updatedSnapshot)
            tree.File("~snap.fsi");
        JobFixture worker;
        CopiedThree(worker).state.m_nCopied = c.copied;
        // An updated snapshot needs both signs, the backup file and the source's path, so they are
        // switched together.
        worker.state.m_Snapshot.m_strPath = c.updatedSnapshot ? u"/src" : u"/target";
        TransferFacts facts;
        facts.earlier = c.earlier;
        facts.snapshotFile = tree.Text("snap.fsi");
        const TransferOutcome outcome = DecideTransferOutcome(worker.Results(), facts);
        EXPECT_EQ(outcome.earlier, c.expected);
        EXPECT_EQ(outcome.update, c.block);
        EXPECT_EQ(outcome.snapshotFile, facts.snapshotFile);
    }
    JobFixture worker;
    // The path already equals the source's here, so the two checks below can fail only for want of
    // a snapshot file or of its backup.
    CopiedThree(worker).state.m_Snapshot.m_strPath = u"/src";
    EXPECT_FALSE(SnapshotFromUpdate(worker.state, {})) << "a folder's snapshot has no file";
    EXPECT_FALSE(SnapshotFromUpdate(worker.state, u"/nowhere/snap.fsi")) << "no backup beside it";
}

// Compares the report line by line: text, time stamp and kind. Only the copy without errors gets
// the line that says it succeeded, and a copy with nothing to do reports no lines at all.
TEST(TransferOutcomeTest, TheCopysOwnLinesNeverCallAnIncompleteCopyComplete)
{
    using Kind = ReportLineKind;
    struct Line {
        const char16_t* text;
        bool stamp;
        Kind kind;
    };
    // Errors give a heading, the number of copied files, the number of errors and then each error
    // in order. The refused copy, with 0 files copied, has no line for copied files. The stopped
    // copy puts its state and its 3 files into one warning and leaves out the error count.
    const struct {
        const char* what;
        Arrange setUp;
        std::vector<Line> lines;
    } cases[] = {
        {"copied", [](JobFixture&, TransferFacts&) {},
         {{u"Копирование успешно завершено. Скопировано файлов: 3", true, Kind::Info}}},
        {"two errors",
         [](JobFixture& w, TransferFacts&) { w.state.m_Errors.Add(CString(u"e1")); w.state.m_Errors.Add(CString(u"e2")); },
         {{u"Во время копирования возникли проблеммы.", true, Kind::Info},
          {u"Скопировано файлов: 3", true, Kind::Info},
          {u"Количество ошибок: 2", false, Kind::Warning},
          {u"e1", false, Kind::Error},
          {u"e2", false, Kind::Error}}},
        {"refused",
         [](JobFixture& w, TransferFacts&) { w.state.m_nCopied = 0; w.state.m_bCopyRefused = true; w.state.m_Errors.Add(CString(u"why")); },
         {{u"Во время копирования возникли проблеммы.", true, Kind::Info},
          {u"Количество ошибок: 1", false, Kind::Warning},
          {u"why", false, Kind::Error}}},
        {"stopped",
         [](JobFixture& w, TransferFacts& f) { f.stopped = true; w.state.m_bTransferComplete = false; w.state.m_Errors.Add(CString(u"held")); },
         {{u"Копирование прервано, передача неполная. Скопировано файлов: 3", true, Kind::Warning},
          {u"held", false, Kind::Error}}},
        {"nothing to do", [](JobFixture& w, TransferFacts&) { w.state.m_nCopied = 0; }, {}},
    };
    for (const auto& c : cases) {
        JobFixture worker;
        TransferFacts facts;
        c.setUp(CopiedThree(worker), facts);
        const std::vector<CopyReportLine> lines = CopyReportLines(DecideTransferOutcome(worker.Results(), facts), worker.state.m_Errors);
        // The sizes must match before the loop, which indexes both lists by k. A failed ASSERT
        // leaves the test at once, so the cases after it do not run.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].text, CString(c.lines[k].text)) << c.what << " line " << k;
            EXPECT_EQ(lines[k].timeStamp, c.lines[k].stamp) << c.what << " line " << k;
            EXPECT_EQ(lines[k].kind, c.lines[k].kind) << c.what << " line " << k;
        }
    }
}
