/*
 * Runs the worker's snapshot save and load jobs on files of a temporary tree and checks the bytes,
 * records, error fields and reports they leave behind. Most tests fill a table in a JobFixture's
 * state, save it, and load the result into a second JobFixture, so that values still in the first
 * one's memory cannot stand in for something that was not written. Expected bytes come from the
 * fixture files or from SnapshotBytes, not from the writer being tested. Tests that depend on
 * report pacing first swap the global tick source through ScopedClock and keep it swapped until
 * their workers are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/platform/CFile.h"
#include "engine/platform/Ticks.h"
#include "store/SnapshotFormat.h"
#include "tests/store/SnapshotBytes.h"
#include "tests/store/SnapshotFixtures.h"
#include "tests/store/SnapshotTestSupport.h"
#include "tests/support/JobFixture.h"
#include "worker/Worker.h"

namespace {

// Shared by the tests that use RunningClock and not reset between them, so only the distance
// between two readings has a meaning. Atomic, so that readings from different threads stay
// distinct.
std::atomic<uint32_t> g_ticks{0};
// Two readings are always 0 ms apart, so no report ever falls due by elapsed time.
uint32_t FrozenClock() { return 5000; }
// Every look at the clock finds more than the 100 ms of the record pacing gone.
uint32_t RunningClock() { return g_ticks += 101; }

// Replaces the process-wide tick source for one scope. Tests declare it before their worker, so
// that it is destroyed after the worker and no job sees the source change under it.
class ScopedClock {
public:
    explicit ScopedClock(TickSource source) { SetTickSourceForTests(source); }
    // Runs on the early return of a failed ASSERT as well, so a test's clock does not reach the
    // next test.
    ~ScopedClock() { SetTickSourceForTests(nullptr); }
};

// Table and summary are separate arguments, so the same helper can fill either the source pair or
// the snapshot pair of a worker's state.
void FillFromFixture(CItemTable& table, FolderSummary& summary, const Fixture& fixture)
{
    summary = {CString(fixture.root), fixture.folders, fixture.files};
    // Parents and first children are indexes into the table, so the fixture's entry 0 has to land
    // at index 0.
    table.SetSize(0);
    for (const FixtureEntry& entry : fixture.entries)
        table.Add(FixtureRecord(entry));
}

// Saves under the fixed name out.fsi, which a second save into the same tree replaces. With the
// default job the snapshot table is written, with OP_SAVE_SOURCE the source table. The checks are
// EXPECT because ASSERT needs a function returning void.
std::string SaveToBytes(JobFixture& worker, const TempTree& tree, int op = OP_SAVE_SNAPSHOT)
{
    RunJob(worker, op, tree.Text("out.fsi"));
    EXPECT_TRUE(worker.state.m_SnapshotFile.m_bOpened);
    EXPECT_EQ(worker.state.m_SnapshotFile.m_nError, 0);
    return tree.Read("out.fsi");
}

std::string ReadFixture(const char* file)
{
    CFile in;
    std::string bytes;
    // The text returned on failure cannot equal a snapshot, so the caller's comparison fails and
    // prints the reason.
    if (!in.Open(CString::FromFileName(FixturePath(file)), CFile::modeRead))
        return "cannot open the fixture";
    char buffer[4096];
    // A read may deliver less than the buffer holds, so only the bytes it reports are appended; 0
    // ends the loop.
    for (size_t got; (got = in.Read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

}  // namespace

TEST(SnapshotFileTest, FixturesLoadToTheirContent)
{
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.file);
        JobFixture worker;
        worker.state.m_SnapshotItems.Add(CAttributes());  // a previous table is replaced
        RunJob(worker, OP_LOAD_SNAPSHOT, CString::FromFileName(FixturePath(fixture.file)));
        EXPECT_TRUE(worker.state.m_SnapshotFile.m_bOpened);
        EXPECT_FALSE(worker.state.m_SnapshotFile.m_bDamaged);
        EXPECT_EQ(Utf8(worker.state.m_Snapshot.m_strPath), Utf8(CString(fixture.root)));
        EXPECT_EQ(worker.state.m_Snapshot.m_nFolders, fixture.folders);
        EXPECT_EQ(worker.state.m_Snapshot.m_nFiles, fixture.files);
        // ASSERT, because the loop below uses the table's size to index the fixture's entries and
        // would run past them if the table were longer.
        ASSERT_EQ(worker.state.m_SnapshotItems.GetSize(), static_cast<int>(fixture.entries.size()));
        for (int i = 0; i < worker.state.m_SnapshotItems.GetSize(); ++i)
            ExpectSameRecord(worker.state.m_SnapshotItems[i], FixtureRecord(fixture.entries[i]), i);
    }
}

TEST(SnapshotFileTest, WriterReproducesTheFixturesByteForByte)
{
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.file);
        TempTree tree;
        JobFixture worker;
        // With checksums on, the save would try to fill in digests for the fixture's files that
        // have none. Off, it writes the records exactly as given.
        worker.options.m_bChecksums = false;
        FillFromFixture(worker.state.m_SourceItems, worker.state.m_Source, fixture);
        EXPECT_EQ(SaveToBytes(worker, tree, OP_SAVE_SOURCE), ReadFixture(fixture.file));
    }
}

// Exact layouts of the header's odd length and of texts that are absent.
TEST(SnapshotFileTest, HeaderAndTextLayouts)
{
    // Left at its defaults apart from the name length. The expected bytes show what those are:
    // zero attributes, dates and size, both links -1, no digest, path length 0.
    CAttributes noTexts;
    noTexts.m_nNameLen = -7;  // a length of 0 or less is kept, with no text
    CAttributes named;
    named.SetName(u"я");
    named.SetPath(u"R/я");
    // The bytes are spelled out by hand. An empty root is just three zero numbers: its length and
    // the two counts. The root "R" is stored with length 2: the unit R, one zero unit, then the
    // counts.
    const struct {
        const char* what;
        const char16_t* root;
        std::vector<const CAttributes*> records;
        std::string bytes;
    } cases[] = {
        {"empty root, no records", u"", {}, SnapshotBytes().Int32(0).Int32(0).Int32(0).Bytes()},
        {"root of one code unit", u"R", {}, SnapshotBytes().Int32(2).Units(u"R").Units(std::u16string_view(u"\0", 1)).Int32(0).Int32(0).Bytes()},
        {"records without texts and with texts",
         u"R",
         {&noTexts, &named},
         SnapshotBytes()
             .Header(u"R", 0, 2)
             .Fixed(0, 0, 0, 0, -1, -1, kNoDigest).Int32(-7).Int32(0)
             .Record(0, 0, 0, 0, -1, -1, kNoDigest, u"я", u"R/я")
             .Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& expected = c.bytes;
        TempTree tree;
        JobFixture worker;
        worker.options.m_bChecksums = false;
        // The record count goes in as the number of files, which gives the third case the 0
        // folders and 2 files of its expected header.
        worker.state.m_Snapshot = {CString(c.root), 0, static_cast<int32_t>(c.records.size())};
        for (const CAttributes* record : c.records)
            worker.state.m_SnapshotItems.Add(*record);
        EXPECT_EQ(SaveToBytes(worker, tree), expected);

        JobFixture reader;
        // The reader gets the expected bytes, not the ones just written, so a mistake of the
        // writer cannot be cancelled out by the same mistake in the reader.
        LoadBytes(reader, tree, expected);
        EXPECT_EQ(Utf8(reader.state.m_Snapshot.m_strPath), Utf8(CString(c.root)));
        ASSERT_EQ(reader.state.m_SnapshotItems.GetSize(), static_cast<int>(c.records.size()));
        for (int i = 0; i < reader.state.m_SnapshotItems.GetSize(); ++i)
            ExpectSameRecord(reader.state.m_SnapshotItems[i], *c.records[i], i);
    }
}

TEST(SnapshotFileTest, ScannedTreeRoundTrips)
{
    TempTree tree;
    tree.File("tree/a.txt", "abc");
    tree.File("tree/Отчёт 2024/data.bin", PatternContent(200000));
    // The byte 0xff occurs in no valid UTF-8, so this name has to survive the way into a CString,
    // through the file and back without being decodable text.
    tree.File("tree/bad\xff name", "x");
    tree.Folder("tree/empty");
    tree.File("tree/Отчёт 2024/deep/z", "");
    JobFixture worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("tree"));
    // Three folders (Отчёт 2024, deep, empty) and four files (a.txt, data.bin, the bad name, z).
    // The scanned folder itself is no record; its path is kept in the summary. The marks set below
    // need at least two records.
    ASSERT_EQ(worker.state.m_SnapshotItems.GetSize(), 7);
    worker.state.m_SnapshotItems[0].m_bChanged = 1;  // marks are not stored
    worker.state.m_SnapshotItems[1].m_bVanished = 1;
    const std::string bytes = SaveToBytes(worker, tree);

    JobFixture reader;
    LoadBytes(reader, tree, bytes);
    EXPECT_EQ(Utf8(reader.state.m_Snapshot.m_strPath), tree.Path("tree"));
    EXPECT_EQ(reader.state.m_Snapshot.m_nFolders, worker.state.m_Snapshot.m_nFolders);
    EXPECT_EQ(reader.state.m_Snapshot.m_nFiles, worker.state.m_Snapshot.m_nFiles);
    ASSERT_EQ(reader.state.m_SnapshotItems.GetSize(), worker.state.m_SnapshotItems.GetSize());
    // The scanned records may hold whole digests, of which the file keeps four bytes, so the
    // expectation is cut down by AsStored first.
    for (int i = 0; i < reader.state.m_SnapshotItems.GetSize(); ++i)
        ExpectSameRecord(reader.state.m_SnapshotItems[i], AsStored(worker.state.m_SnapshotItems[i]), i);
}

// One entry for each way a digest can be treated: a file without one, a file that has one, a
// folder, and a file that does not exist.
TEST(SnapshotFileTest, SaveFillsInMissingDigestsOnlyWhenAsked)
{
    TempTree tree;
    tree.File("abc", "abc");
    tree.File("kept", "not what the stored digest says");
    tree.Folder("folder");
    auto entry = [&](const char* name, uint32_t attributes, const char* digest) {
        CAttributes item;
        item.m_dwAttributes = attributes;
        item.SetName(CString::FromFileName(name));
        item.SetPath(tree.Text(name));
        HexToDigest(digest, item.m_Digest);
        return item;
    };
    const char* none = "00000000000000000000000000000000";
    for (const bool checksums : {true, false}) {
        SCOPED_TRACE(checksums ? "with checksums" : "without checksums");
        JobFixture worker;
        worker.options.m_bChecksums = checksums;
        worker.state.m_Source = {tree.RootText(), 1, 3};
        worker.state.m_SourceItems.Add(entry("abc", 0, none));
        worker.state.m_SourceItems.Add(entry("kept", 0, "01020304000000000000000000000000"));
        worker.state.m_SourceItems.Add(entry("folder", 0x10, none));
        worker.state.m_SourceItems.Add(entry("missing", 0, none));
        SaveToBytes(worker, tree, OP_SAVE_SOURCE);
        // The record in memory gets the full MD5 of "abc", although the file will keep only its
        // start.
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[0].m_Digest), checksums ? "900150983cd24fb0d6963f7d28e17f72" : none);
        // The stored digest does not match the file's content, so its survival shows that an
        // existing digest is not computed again.
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[1].m_Digest), "01020304000000000000000000000000");
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[2].m_Digest), none);
        // A file that cannot be read stays without a digest and does not fail the save:
        // SaveToBytes has already checked that the error is 0.
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[3].m_Digest), none);

        JobFixture reader;
        RunJob(reader, OP_LOAD_SNAPSHOT, tree.Text("out.fsi"));
        ASSERT_EQ(reader.state.m_SnapshotItems.GetSize(), 4);
        // Read back from the file, the same digest has its first four bytes, 90 01 50 98, and
        // zeros after them.
        EXPECT_EQ(DigestText(reader.state.m_SnapshotItems[0].m_Digest),
                  checksums ? "90015098000000000000000000000000" : none);
        // Counts the files that still lack a digest. With checksums that is only "missing",
        // without them "abc" and "missing". The folder has none either but is left out by
        // IsFolder.
        EXPECT_EQ(std::count_if(reader.state.m_SnapshotItems.begin(), reader.state.m_SnapshotItems.end(),
                                [](const CAttributes& item) { return !item.IsFolder() && !item.HasDigest(); }),
                  checksums ? 1 : 2);
    }
}

namespace {

// Clears the worker's checksum option at its first count report, as the
// window may while a save runs.
class CClearChecksumsAtFirstCount final : public IReportTarget {
public:
    explicit CClearChecksumsAtFirstCount(CWorker& worker) : m_worker(worker) {}
    void Post(WorkerReport report) override
    {
        // Later counts write false again, which changes nothing, so the first one decides.
        if (report.message == WM_WORKER_COUNT)
            m_worker.Options().m_bChecksums = false;
        m_inner.Post(std::move(report));
    }
    CRecordingTarget m_inner;

private:
    // Not owned. The worker has to outlive this target, so the test declares the worker first.
    CWorker& m_worker;
};

}  // namespace

TEST(SnapshotFileTest, SaveTakesTheChecksumOptionOnceAndReplacesTheOldFile)
{
    // Makes a count fall due while records are still being handled. With a clock that stands still
    // the only count is the final one, too late to show whether the option is read again.
    const ScopedClock clock(RunningClock);
    TempTree tree;
    tree.File("abc", "abc");
    tree.File("out.fsi", "the old snapshot");
    WorkerState state;
    state.m_Source = {tree.RootText(), 0, 3};
    // All three records name the same file and have no digest. If the save looked at the option
    // again after the first count, the later ones would stay empty.
    for (int i = 0; i < 3; ++i) {
        CAttributes item;
        item.SetName(CString(u"abc"));
        item.SetPath(tree.Text("abc"));
        state.m_SourceItems.Add(item);
    }
    CWorker worker(std::move(state));
    worker.Options().m_bChecksums = true;
    CClearChecksumsAtFirstCount target(worker);
    worker.Start(OP_SAVE_SOURCE, &target, tree.Text("out.fsi"));
    ASSERT_TRUE(target.m_inner.WaitForFinal());
    // The final report comes from the running job, so the test also waits for the job's end before
    // it reads the state.
    worker.WaitForEnd();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DigestText(worker.State().m_SourceItems[i].m_Digest), "900150983cd24fb0d6963f7d28e17f72") << i;
    EXPECT_EQ(worker.State().m_SnapshotFile.m_nError, 0);
    JobFixture reader;
    // Loading three records proves that the old text under this name is gone; the temporary name
    // checked below must not be left beside it.
    RunJob(reader, OP_LOAD_SNAPSHOT, tree.Text("out.fsi"));
    EXPECT_EQ(reader.state.m_SnapshotItems.GetSize(), 3);
    EXPECT_FALSE(tree.Exists(".~tarvik-part.out.fsi"));
}

TEST(SnapshotFileTest, DigestsFilledInOnSeveralThreadsGiveTheSameFile)
{
    TempTree tree;
    // Sizes run from 0 to 295000 bytes, so with several threads the digests can be finished in
    // another order than the records stand in. The seed differs per file, so a digest given to the
    // wrong record would change the saved bytes.
    for (int i = 0; i < 60; ++i)
        tree.File("t/f" + std::to_string(i), PatternContent(static_cast<size_t>(i) * 5000, static_cast<unsigned>(i)));
    tree.Link("t/link", "abc");
    // Opening a FIFO to read normally blocks until a writer appears, so a save that treated it as
    // a plain file could hang here.
    tree.Fifo("t/fifo");
    std::string first;
    for (const unsigned threads : {1u, 4u, 16u}) {
        SCOPED_TRACE(threads);
        JobFixture worker;
        // Off during the scan, so that the digests are left for the save to fill in on the chosen
        // number of threads.
        worker.options.m_bChecksums = false;
        RunJob(worker, OP_SCAN_SOURCE, tree.Text("t"));
        // The 60 files, the link and the FIFO.
        ASSERT_EQ(worker.state.m_SourceItems.GetSize(), 62);
        worker.options.m_bChecksums = true;
        worker.options.m_nDigestThreads = threads;
        const std::string bytes = SaveToBytes(worker, tree, OP_SAVE_SOURCE);
        for (const CAttributes& item : worker.state.m_SourceItems) {
            if (item.GetName() == CString(u"link"))
                EXPECT_EQ(DigestText(item.m_Digest), "900150983cd24fb0d6963f7d28e17f72") << "the target text's digest";
            else if (item.GetName() == CString(u"fifo"))
                EXPECT_FALSE(item.HasDigest());
            else
                EXPECT_TRUE(item.HasDigest()) << Utf8(item.GetName());
        }
        // The first round uses one thread, so its bytes are the reference that 4 and 16 threads
        // are compared with.
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first);
    }
}

TEST(SnapshotFileTest, ShortJobsPostOnlyTheFirstProgressAndTheFinalReport)
{
    const ScopedClock clock(FrozenClock);
    TempTree tree;
    JobFixture worker;
    worker.options.m_bChecksums = false;
    FillFromFixture(worker.state.m_SnapshotItems, worker.state.m_Snapshot, Fixtures()[2]);
    // The pairs compared below are a report's two parameters: the value, then the kind of job.
    // Progress 0 is posted when the file is open, and count -1 marks the end.
    const auto saved = RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("out.fsi"));
    const std::vector<std::pair<intptr_t, intptr_t>> saveReports = {{0, REPORT_SAVE}};
    EXPECT_EQ(Values(saved, WM_WORKER_PROGRESS), saveReports);
    EXPECT_EQ(Values(saved, WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{-1, REPORT_SAVE}}));

    const auto loaded = RunJob(worker, OP_LOAD_SNAPSHOT, tree.Text("out.fsi"));
    EXPECT_EQ(Values(loaded, WM_WORKER_PROGRESS), (std::vector<std::pair<intptr_t, intptr_t>>{{0, REPORT_LOAD}}));
    EXPECT_EQ(Values(loaded, WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{-1, REPORT_LOAD}}));
    // Together with the two lists above this rules out any other message, and the next line fixes
    // the order.
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.front().message, WM_WORKER_PROGRESS);
}

TEST(SnapshotFileTest, ReportsArePacedByTheClockAndProgressPostedOnChange)
{
    const ScopedClock clock(RunningClock);
    TempTree tree;
    JobFixture worker;
    worker.options.m_bChecksums = false;
    // Progress is counted in thousandths and follows the index of the record just handled: index 1
    // of 4 gives 1 * 1000 / 4 = 250, index 3 gives 750. It does not reach 1000; the final count of
    // -1 reports the end.
    constexpr int kRecords = 4;
    worker.state.m_Snapshot = {CString(u"/r"), 0, kRecords};
    for (int i = 0; i < kRecords; ++i) {
        CAttributes item;
        item.SetName(CString::FromUtf8(std::to_string(i)));
        worker.state.m_SnapshotItems.Add(item);
    }
    // The save has to run first, because the load reads the file it leaves.
    for (const auto& [op, kind] : {std::pair{OP_SAVE_SNAPSHOT, REPORT_SAVE}, std::pair{OP_LOAD_SNAPSHOT, REPORT_LOAD}}) {
        const auto reports = RunJob(worker, op, tree.Text("out.fsi"));
        std::vector<std::tuple<uint32_t, intptr_t, intptr_t>> seen;
        for (const WorkerReport& report : reports)
            seen.emplace_back(report.message, report.wParam, report.lParam);
        // The clock is looked at after every record and always finds a report
        // due; progress 0 is not posted twice.
        const std::vector<std::tuple<uint32_t, intptr_t, intptr_t>> expected = {
            {WM_WORKER_PROGRESS, 0, kind},  // once the file is open
            {WM_WORKER_COUNT, 0, kind},
            {WM_WORKER_COUNT, 1, kind},
            {WM_WORKER_PROGRESS, 250, kind},
            {WM_WORKER_COUNT, 2, kind},
            {WM_WORKER_PROGRESS, 500, kind},
            {WM_WORKER_COUNT, 3, kind},
            {WM_WORKER_PROGRESS, 750, kind},
            {WM_WORKER_COUNT, -1, kind},
        };
        EXPECT_EQ(seen, expected) << "job " << op;
    }
    // The load put its four records in place of those already there; appending them would give 8.
    EXPECT_EQ(worker.state.m_SnapshotItems.GetSize(), kRecords);
}

TEST(SnapshotFileTest, FileThatCannotBeOpenedChangesNothing)
{
    TempTree tree;
    tree.Folder("folder.fsi");
    JobFixture worker;
    // This fixture has three records and the root /srv/data, the values checked after each failed
    // load.
    FillFromFixture(worker.state.m_SnapshotItems, worker.state.m_Snapshot, Fixtures()[1]);
    // POSIX lets a folder be opened for reading and fails only at the read, so the folder is a
    // case of its own beside the missing file.
    for (const std::string name : {"missing.fsi", "folder.fsi"}) {
        const auto reports = RunJob(worker, OP_LOAD_SNAPSHOT, tree.Text(name));
        EXPECT_EQ(Values(reports, WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{-1, REPORT_LOAD}}));
        // Only the final count. The progress report of 0 belongs to a file that was opened.
        EXPECT_EQ(reports.size(), 1u) << name;
        EXPECT_FALSE(worker.state.m_SnapshotFile.m_bOpened);
        EXPECT_NE(worker.state.m_SnapshotFile.m_nError, 0);
        EXPECT_EQ(worker.state.m_SnapshotItems.GetSize(), 3) << "the table keeps what it held";
        EXPECT_EQ(Utf8(worker.state.m_Snapshot.m_strPath), "/srv/data");
    }
    // The first name lacks its parent folders, the second is taken by a folder.
    for (const std::string name : {"no/such/folder/out.fsi", "folder.fsi"}) {
        const auto reports = RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text(name));
        EXPECT_EQ(Values(reports, WM_WORKER_COUNT), (std::vector<std::pair<intptr_t, intptr_t>>{{-1, REPORT_SAVE}}));
        EXPECT_EQ(reports.size(), 1u) << name;
        EXPECT_FALSE(worker.state.m_SnapshotFile.m_bOpened);
        EXPECT_NE(worker.state.m_SnapshotFile.m_nError, 0);
    }
}

// The record methods of CAttributes on their own: a record read into an
// existing one replaces its texts and clears its marks.
TEST(SnapshotFileTest, RecordReadsIntoAnExistingRecord)
{
    TempTree tree;
    CAttributes written = FixtureRecord(Fixtures()[2].entries[3]);
    {
        // The block ends the writer's life before the same file is opened for reading.
        CFile out;
        ASSERT_TRUE(out.Open(tree.Text("record"), CFile::modeCreate | CFile::modeWrite));
        written.Write(out);
        out.Close();
    }
    CAttributes existing;
    // This name has 22 units and the one read over it 14, so a leftover tail would show. The old
    // path is shorter than the new one, which covers growth.
    existing.SetName(u"an old and longer name");
    existing.SetPath(u"/old/path");
    existing.m_bChanged = 1;
    existing.m_bVanished = 1;
    // Byte 15 is not among the four stored bytes, so the read itself has to clear it.
    existing.m_Digest[15] = 9;
    CFile in;
    ASSERT_TRUE(in.Open(tree.Text("record"), CFile::modeRead));
    existing.Read(in);
    ExpectSameRecord(existing, AsStored(written), 0);
}
