// Damaged and hostile snapshot files, read and write failures, and pause.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "engine/platform/CFile.h"
#include "engine/platform/FaultSeam.h"
#include "engine/platform/Ticks.h"
#include "store/SnapshotFormat.h"
#include "store/SnapshotNames.h"
#include "tests/store/SnapshotBytes.h"
#include "tests/store/SnapshotTestSupport.h"

namespace {

// A header for /r counting `folders` and `files`, then the folder d and the file f.
SnapshotBytes TwoRecords(int32_t folders, int32_t files)
{
    // The counts are written as given, even where they contradict the one folder and one file that
    // follow. The result has 128 bytes: a header of 20 and two records of 54.
    return SnapshotBytes().Header(u"/r", folders, files).Entry(u"d", u"/r/d", 0x10).Entry(u"f", u"/r/f", 0, -1);
}

// The number is in the name, the path and the size, so each record differs from the others.
CAttributes NumberedRecord(int i)
{
    CAttributes item;
    const CString name = CString::FromUtf8("file-" + std::to_string(i) + ".txt");
    item.SetName(name);
    item.SetPath(CString(u"/data/root/some/folder/of/the/tree/") + name);
    item.m_nSize = static_cast<uint32_t>(i);
    return item;
}

// The header announces a third record, of which only the 36 bytes before the name length are here.
// Callers add the rest, or cut some off.
SnapshotBytes ThirdRecordStart() { return TwoRecords(1, 2).Fixed(0, 1, 2, 3, 0, -1, kNoDigest); }

// `drop` must not exceed the size: the unsigned subtraction would wrap, and nothing would be cut.
std::string Cut(const SnapshotBytes& bytes, size_t drop) { return bytes.Bytes().substr(0, bytes.Size() - drop); }

// What every load leaves, whatever the file held.
void ExpectSoundTable(const CWorker& worker)
{
    const CItemTable& table = worker.State().m_SnapshotItems;
    EXPECT_GE(worker.State().m_Snapshot.m_nFolders, 0);
    EXPECT_GE(worker.State().m_Snapshot.m_nFiles, 0);
    // Later code may rely on the two counts adding up to the table's size, also after records were
    // dropped or filled in.
    EXPECT_EQ(worker.State().m_Snapshot.m_nFolders + worker.State().m_Snapshot.m_nFiles, table.GetSize()) << "count rule";
    for (const CAttributes& item : table) {
        // Only a text that is present needs a positive length and a closing NUL. A null text may
        // keep whatever length the file gave, such as -3.
        for (const auto& [text, length] : {std::pair{item.m_pszName, item.m_nNameLen}, std::pair{item.m_pszPath, item.m_nPathLen}}) {
            if (text) {
                ASSERT_GT(length, 0);
                EXPECT_EQ(text[length], u'\0');
            }
        }
        // The format stores four digest bytes, so the rest must be zero and not left over from
        // elsewhere.
        for (int b = 4; b < DIGEST_SIZE; ++b)
            EXPECT_EQ(item.m_Digest[b], 0);
    }
}

// One file's bytes and the state its load must leave: the root, both counts, the records actually
// read and the damage flag.
struct DamageCase {
    const char* what;
    std::string bytes;
    const char* root;
    int32_t folders;
    int32_t files;
    // Smaller than folders + files when default records stand in for missing ones: counts of 1 and
    // 3 with two records present give 2 here and a table of 4.
    int recordsRead;
    bool damaged;
    // Empty unless a case looks at single records; the loop tests it before the call.
    std::function<void(const CItemTable&)> check = {};
};

void ExpectDefaultFrom(const CItemTable& table, int first)
{
    for (int i = first; i < table.GetSize(); ++i)
        ExpectSameRecord(table[i], CAttributes(), i);
}

void ExpectTwoRecords(const CItemTable& table)
{
    // Returns from this helper before the rows are indexed if there are fewer than two.
    ASSERT_GE(table.GetSize(), 2);
    EXPECT_EQ(Utf8(table[0].GetPath()), "/r/d");
    EXPECT_EQ(Utf8(table[1].GetPath()), "/r/f");
}

}  // namespace

// A file that ends between two records keeps its counts and is not damaged; one that ends inside a
// record loses that record and is recounted. For example, counts of 1 and 2 with the third record
// cut give 1 and 1.
TEST(SnapshotDamageTest, EveryKindOfDamageGivesASoundTable)
{
    // 40000 units are 80000 bytes, so this name alone is longer than one 64 KiB piece of the file.
    const std::u16string longName(40000, u'ж');
    const std::vector<DamageCase> cases = {
        // A file shorter than its header: nothing but what the header gave.
        {"empty file", "", "", 0, 0, 0, true},
        {"ends inside N", "\x04\x00", "", 0, 0, 0, true},
        {"ends inside the root path", SnapshotBytes().Int32(4).Units(u"/r").Bytes(), "/r", 0, 0, 0, true},
        {"root length far beyond the file", SnapshotBytes().Int32(INT_MAX).Units(u"/x").Bytes(), "/x", 0, 0, 0, true},
        {"ends inside the counts", Cut(SnapshotBytes().Header(u"/r", 0, 0), 2), "/r", 0, 0, 0, true},
        // Within the format, though no writer makes it.
        {"negative root length", SnapshotBytes().Int32(-4).Int32(0).Int32(1).Entry(u"f", u"/f").Bytes(), "", 0, 1, 1, false},
        {"bytes after the last record", TwoRecords(1, 1).Raw("junk").Bytes(), "/r", 1, 1, 2, false, ExpectTwoRecords},
        // Counts the records cannot match: the records that are there, recounted.
        {"negative folder count", TwoRecords(-1, 2).Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"negative file count", TwoRecords(2, INT_MIN).Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"counts whose sum overflows", TwoRecords(INT_MAX, INT_MAX).Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"counts far beyond the file", TwoRecords(0, 1000000000).Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        // Ends between two records: default records in place of the missing ones.
        {"ends between two records", TwoRecords(1, 3).Bytes(), "/r", 1, 3, 2, false,
         [](const CItemTable& table) {
             ExpectTwoRecords(table);
             // Rows 2 and 3 were counted but are not in the file, so they must equal a new
             // CAttributes.
             ExpectDefaultFrom(table, 2);
         }},
        {"header only", SnapshotBytes().Header(u"/r", 2, 5).Bytes(), "/r", 2, 5, 0, false,
         [](const CItemTable& table) { ExpectDefaultFrom(table, 0); }},
        // Ends inside the third record: the two whole ones, recounted.
        {"ends inside the fixed fields", Cut(ThirdRecordStart(), 10), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"ends inside a name", ThirdRecordStart().Int32(5).Units(u"ab").Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"ends in half a code unit", Cut(ThirdRecordStart().Text(u"ab"), 1), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"ends before the path length", ThirdRecordStart().Text(u"n").Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        {"ends inside a path", ThirdRecordStart().Text(u"n").Int32(9).Units(u"/r/").Bytes(), "/r", 1, 1, 2, true,
         ExpectTwoRecords},
        {"name length far beyond the file", ThirdRecordStart().Int32(INT_MAX).Units(u"abc").Bytes(), "/r", 1, 1, 2, true,
         ExpectTwoRecords},
        {"long name cut", ThirdRecordStart().Int32(100000).Units(longName).Bytes(), "/r", 1, 1, 2, true, ExpectTwoRecords},
        // Texts of any length the file backs.
        {"long name whole", ThirdRecordStart().Text(longName).Text(u"/r/x").Bytes(), "/r", 1, 2, 3, false,
         [&](const CItemTable& table) {
             ASSERT_EQ(table.GetSize(), 3);
             EXPECT_EQ(table[2].NameView(), longName);
             // 40000 does not fit a signed 16-bit number, so a length narrowed on the way would
             // come out wrong.
             EXPECT_EQ(table[2].m_nNameLen, 40000);
         }},
        {"negative text lengths", ThirdRecordStart().Int32(-3).Int32(INT_MIN).Bytes(), "/r", 1, 2, 3, false,
         [](const CItemTable& table) {
             ASSERT_EQ(table.GetSize(), 3);
             // A length below zero means no text: no bytes follow it in the file, and the record
             // still counts as whole.
             EXPECT_EQ(table[2].m_pszName, nullptr);
             EXPECT_EQ(table[2].m_pszPath, nullptr);
             // The lengths stay as the file gave them, so code that uses them must look at the
             // pointer first.
             EXPECT_EQ(table[2].m_nNameLen, -3);
             EXPECT_EQ(table[2].m_nPathLen, INT_MIN);
             EXPECT_TRUE(table[2].GetName().IsEmpty());
         }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        CWorker worker;
        const auto reports = LoadBytes(worker, tree, c.bytes);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().message, WM_WORKER_COUNT);
        // The final report comes for damaged files too; a caller learns of the damage from the
        // state and not from the report.
        EXPECT_EQ(reports.back().wParam, -1);
        EXPECT_EQ(Utf8(worker.State().m_Snapshot.m_strPath), c.root);
        EXPECT_EQ(worker.State().m_Snapshot.m_nFolders, c.folders);
        EXPECT_EQ(worker.State().m_Snapshot.m_nFiles, c.files);
        EXPECT_EQ(worker.State().m_SnapshotFile.m_nRecordsRead, c.recordsRead);
        EXPECT_EQ(worker.State().m_SnapshotFile.m_bDamaged, c.damaged);
        // Damage is no read error: the error number stays 0 and m_bDamaged alone tells of it.
        EXPECT_EQ(worker.State().m_SnapshotFile.m_nError, 0);
        ExpectSoundTable(worker);
        if (c.check)
            c.check(worker.State().m_SnapshotItems);
    }
}

// A load of a file whose header counts more records than even the spare allows
// for a short file never makes the table that large.
TEST(SnapshotDamageTest, MissingRecordsAreBoundedByTheFileSize)
{
    TempTree tree;
    CWorker worker;
    // Two of SNAPSHOT_SPARE_RECORDS + 3 records are there, so SNAPSHOT_SPARE_RECORDS + 1 are
    // missing. The count is then rejected and the table holds only the two.
    LoadBytes(worker, tree, TwoRecords(0, static_cast<int32_t>(SNAPSHOT_SPARE_RECORDS + 3)).Bytes());
    EXPECT_TRUE(worker.State().m_SnapshotFile.m_bDamaged);
    EXPECT_EQ(worker.State().m_SnapshotItems.GetSize(), 2);

    // Loaded by the same worker, so this also shows that a new load clears the damage flag and
    // replaces the table. The missing records are now few enough to be filled with defaults.
    LoadBytes(worker, tree, TwoRecords(0, static_cast<int32_t>(SNAPSHOT_SPARE_RECORDS)).Bytes());
    EXPECT_FALSE(worker.State().m_SnapshotFile.m_bDamaged);
    EXPECT_EQ(worker.State().m_SnapshotItems.GetSize(), SNAPSHOT_SPARE_RECORDS);
    ExpectSoundTable(worker);
}

TEST(SnapshotDamageTest, ReadErrorKeepsTheWholeRecordsAndEndsTheJob)
{
    // Records of 54 bytes after a header of 20; the file is read in 64 KiB pieces.
    SnapshotBytes bytes;
    // The file has 20 + 3000 * 54 = 162020 bytes, so it takes three pieces, and the second fault
    // value falls between the first and the second.
    bytes.Header(u"/r", 0, 3000);
    for (int i = 0; i < 3000; ++i)
        bytes.Entry(u"n", u"/r/n");
    for (const uint64_t after : {uint64_t{0}, uint64_t{65536}}) {
        SCOPED_TRACE("read fails after " + std::to_string(after) + " bytes");
        TempTree tree;
        tree.File("test.fsi", bytes.Bytes());
        const faults::ScopedFault fault(faults::Op::Read, tree.Text("test.fsi"), EIO, after);
        CWorker worker;
        const auto reports = RunJob(worker, OP_LOAD_SNAPSHOT, tree.Text("test.fsi"));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().wParam, -1);
        // The open worked and only the read failed, so the state keeps the two apart.
        EXPECT_TRUE(worker.State().m_SnapshotFile.m_bOpened);
        EXPECT_EQ(worker.State().m_SnapshotFile.m_nError, EIO);
        // (65536 - 20) / 54 is 1213. These records end at byte 65522, and the 14 bytes left in the
        // piece belong to a record that must be dropped. With no byte read there is not even a
        // header.
        const int whole = after == 0 ? 0 : (65536 - 20) / 54;
        EXPECT_EQ(worker.State().m_SnapshotItems.GetSize(), whole);
        EXPECT_EQ(worker.State().m_SnapshotFile.m_nRecordsRead, whole);
        EXPECT_EQ(worker.State().m_Snapshot.m_nFiles, whole);
        ExpectSoundTable(worker);
    }
}

namespace {

// Tries, when the final report arrives, to open the job's file for writing:
// that fails while the job still holds it.
class CFileFreeAtFinal final : public IReportTarget {
public:
    explicit CFileFreeAtFinal(CString path) : m_strPath(std::move(path)) {}
    // Tries the open before passing the report on. WaitForFinal on the inner target therefore
    // returns only after m_bFree is set.
    void Post(WorkerReport report) override
    {
        if (report.message == WM_WORKER_COUNT && report.wParam == -1) {
            CFile file;
            m_bFree = file.Open(m_strPath, CFile::modeCreate | CFile::modeWrite);
        }
        m_inner.Post(std::move(report));
    }
    CRecordingTarget m_inner;
    // Atomic because the report may arrive on another thread than the test's.
    std::atomic<bool> m_bFree{false};

private:
    const CString m_strPath;
};

}  // namespace

// Whoever gets the final report may use the file at once, for instance to save over it. The rule
// must hold on the error path too, so both ways are run.
TEST(SnapshotDamageTest, LoadClosesTheFileBeforeItsFinalReport)
{
    for (const bool readError : {false, true}) {
        SCOPED_TRACE(readError ? "read error" : "whole file");
        TempTree tree;
        tree.File("test.fsi", TwoRecords(1, 1).Bytes());
        // Filled only in the read error round, and it must live until the job has ended.
        std::optional<faults::ScopedFault> fault;
        // 20 bytes is the length of the header, so the read breaks where the first record begins.
        if (readError)
            fault.emplace(faults::Op::Read, tree.Text("test.fsi"), EIO, 20);
        CWorker worker;
        CFileFreeAtFinal target(tree.Text("test.fsi"));
        worker.Start(OP_LOAD_SNAPSHOT, &target, tree.Text("test.fsi"));
        ASSERT_TRUE(target.m_inner.WaitForFinal());
        // The final report comes from a job that may still be finishing, so the state is read only
        // after its end.
        worker.WaitForEnd();
        EXPECT_EQ(worker.State().m_SnapshotFile.m_nError, readError ? EIO : 0);
        EXPECT_TRUE(target.m_bFree);
    }
}

TEST(SnapshotDamageTest, FullDiskEndsTheSaveAndKeepsTheOldSnapshotWhole)
{
    WorkerState state;
    // No folders and 5000 files, matching the items added below, since the counts must add up to
    // the table's size.
    state.m_Source = {CString(u"/data/root"), 0, 5000};
    for (int i = 0; i < 5000; ++i)
        state.m_SourceItems.Add(NumberedRecord(i));
    CWorker worker(std::move(state));
    // The items are made up and have no files behind them, so there is no content to hash.
    worker.Options().m_bChecksums = false;
    // The first value fails the very first write. The second falls in the middle: with texts of
    // this length a record takes at least 154 bytes, so 5000 of them need more than 770000.
    for (const uint64_t after : {uint64_t{0}, uint64_t{100000}}) {
        SCOPED_TRACE("disk full after " + std::to_string(after) + " bytes");
        TempTree tree;
        tree.File("out.fsi", "the old snapshot");
        // The fault sits on the temporary name, because the save writes there and leaves the old
        // snapshot alone until the new one is complete.
        const faults::ScopedFault fault(faults::Op::Write, SnapshotTemporaryName(tree.Text("out.fsi")), ENOSPC, after);
        const auto reports = RunJob(worker, OP_SAVE_SOURCE, tree.Text("out.fsi"));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().message, WM_WORKER_COUNT);
        EXPECT_EQ(reports.back().wParam, -1);
        // Even a failed save closes with the report of its own kind, so the receiver knows which
        // job has ended.
        EXPECT_EQ(Values(reports, WM_WORKER_COUNT).back().second, REPORT_SAVE);
        EXPECT_TRUE(worker.State().m_SnapshotFile.m_bOpened);
        EXPECT_EQ(worker.State().m_SnapshotFile.m_nError, ENOSPC);
        EXPECT_EQ(tree.Read("out.fsi"), "the old snapshot");
        EXPECT_FALSE(tree.Exists(".~tarvik-part.out.fsi")) << "the temporary file is removed";
    }
}

namespace {

// Names the worker to pause. The test sets it before the start, and the clock clears it on first
// use.
std::atomic<CWorker*> g_pauseOnFirstLook{nullptr};

// Pauses the worker the first time its job looks at the clock.
uint32_t PausingClock()
{
    static std::atomic<uint32_t> ticks{0};
    // The exchange makes the pause happen once. If the pointer stayed set, the next look at the
    // clock would pause the worker again after the test has resumed it.
    if (CWorker* worker = g_pauseOnFirstLook.exchange(nullptr))
        worker->SetPaused(true);
    // Each look finds the clock 101 ticks further on, so progress reports that depend on elapsed
    // time come without real waiting.
    return ticks += 101;
}

}  // namespace

TEST(SnapshotDamageTest, PauseHoldsTheLoadBetweenRecords)
{
    TempTree tree;
    tree.File("test.fsi", TwoRecords(1, 1).Bytes());
    CWorker worker;
    CRecordingTarget target;
    // The tick source is shared by the whole process, so it is set before the job starts and reset
    // only after the job has ended.
    SetTickSourceForTests(PausingClock);
    g_pauseOnFirstLook = &worker;
    worker.Start(OP_LOAD_SNAPSHOT, &target, tree.Text("test.fsi"));
    ASSERT_TRUE(target.WaitFor(WM_WORKER_COUNT, 0));  // the report after record 0, then the hold
    EXPECT_TRUE(worker.IsRunning());
    // Exactly one report so far: the job stopped after record 0 and has neither gone on to record
    // 1 nor sent its final report.
    EXPECT_EQ(Values(target.Reports(), WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{0, REPORT_LOAD}}));
    worker.SetPaused(false);
    ASSERT_TRUE(target.WaitForFinal());
    worker.WaitForEnd();
    SetTickSourceForTests(nullptr);
    // Both records are there after the pause, so holding the job lost nothing and read nothing
    // twice.
    EXPECT_EQ(worker.State().m_SnapshotItems.GetSize(), 2);
    EXPECT_EQ(worker.State().m_SnapshotFile.m_nRecordsRead, 2);
}
