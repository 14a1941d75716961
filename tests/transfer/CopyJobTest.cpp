// The copy job on real trees: what arrives at the destination, the digests,
// the counts and the reports.

#include <gmock/gmock.h>

#include <limits>

#include "engine/Pacing.h"
#include "engine/platform/Ticks.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/CopyJob.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Pair = std::pair<intptr_t, intptr_t>;

namespace {

class CopyJobTest : public CopyFixture {};

TEST_F(CopyJobTest, CopiesEveryListedFileUnderItsPathWithMissingFoldersCreated)
{
    tree.File("src/a.txt", "alpha");
    tree.File("src/deep/er/still/b.bin", PatternContent(300000, 2));
    tree.File("src/empty.dat", "");
    // Sizes around the block limit: empty, exactly one block, exactly two, and 300000 bytes, which
    // is two blocks and a rest of 37856.
    tree.File("src/exact.bin", PatternContent(COPY_BLOCK, 3));
    tree.File("src/twice.bin", PatternContent(2 * COPY_BLOCK, 4));
    ScanSource();
    // Without digests the blocks move inside the system, with them through the hasher.
    for (const bool checksums : {false, true}) {
        worker.options.m_bChecksums = checksums;
        // One of the destinations has a missing parent folder of its own, so the job must create
        // the way to the root too.
        const std::string out = checksums ? "out/with/digests" : "out/without";
        CopyTo(out);
        EXPECT_THAT(Errors(), IsEmpty());
        // Five in both rounds, not ten after the second: the count starts at zero with each job.
        EXPECT_EQ(worker.state.m_nCopied, 5);
        EXPECT_EQ(worker.state.m_nCopied, 5);
        for (const char* name : {"a.txt", "deep/er/still/b.bin", "empty.dat", "exact.bin", "twice.bin"})
            EXPECT_EQ(tree.Read(out + "/" + name), tree.Read(std::string("src/") + name)) << name << " " << checksums;
    }
}

TEST_F(CopyJobTest, FillsMissingDigestsFromTheCopiedBlocksOnly)
{
    tree.File("src/empty.dat", "");
    tree.File("src/exact.bin", PatternContent(131072, 4));
    // Three full blocks and a last one of 6785 bytes, so the digest is right only if the short
    // block is hashed with its true length.
    tree.File("src/long.bin", PatternContent(400001, 5));
    tree.File("src/known.txt", "has a digest");
    ScanSource();
    CAttributes& known = worker.state.m_SourceItems[IndexOf("src/known.txt")];
    // Any digest that is not the file's own will do; it has to be there before the copy to show
    // whether it is kept or replaced.
    std::fill(std::begin(known.m_Digest), std::end(known.m_Digest), 0xAB);
    CopyTo();

    // An empty file gets the MD5 of no data, which is a real digest and differs from having none.
    EXPECT_EQ(DigestOf(worker.state.m_SourceItems[IndexOf("src/empty.dat")]), Md5Of(""));
    EXPECT_EQ(DigestOf(worker.state.m_SourceItems[IndexOf("src/exact.bin")]), Md5Of(PatternContent(131072, 4)));
    EXPECT_EQ(DigestOf(worker.state.m_SourceItems[IndexOf("src/long.bin")]), Md5Of(PatternContent(400001, 5)));
    // Changed of late, as every file of a test is, the file is read twice, and
    // a digest that was there gives way to the one of the version carried.
    EXPECT_EQ(DigestOf(known), Md5Of("has a digest"));
}

TEST_F(CopyJobTest, WithoutChecksumsNoDigestIsComputed)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    worker.options.m_bChecksums = false;
    CopyTo();
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    // The field stays empty instead of being filled with some placeholder, so later steps can tell
    // that nothing was computed.
    EXPECT_FALSE(worker.state.m_SourceItems[IndexOf("src/a.txt")].HasDigest());
}

TEST_F(CopyJobTest, ReplacesAnExistingDestinationFileAndCopiesWhatTheFileHoldsNow)
{
    tree.File("src/a.txt", "short");
    ScanSource();
    tree.File("src/a.txt", PatternContent(200000, 6));  // grew after the scan
    // The old file is longer than the new one. Written over in place without being cut, it would
    // keep its last 300000 bytes, and the comparison would fail.
    tree.File("out/a.txt", PatternContent(500000, 7));
    CopyTo();
    EXPECT_EQ(tree.Read("out/a.txt"), PatternContent(200000, 6));
    EXPECT_EQ(worker.state.m_nCopied, 1);
}

TEST_F(CopyJobTest, NamesOfEveryKindArriveByteForByte)
{
    // Characters that a shell, a script or a text conversion might change, and two bytes that are
    // not valid UTF-8. They must come through the conversion to CString and back unaltered.
    const std::vector<std::string> names = {"Отчёт за 2024.txt", "100% done.txt", "say \"hi\".txt", "star*.txt",
                                            "line\nbreak.txt",  "bad\xff\xfe.bin",  "it's.txt",    "back\\slash"};
    for (size_t i = 0; i < names.size(); ++i)
        tree.File("src/папка/" + names[i], "content " + std::to_string(i));
    ScanSource();
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(worker.state.m_nCopied, static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(tree.Read("out/папка/" + names[i]), "content " + std::to_string(i)) << names[i];
}

TEST_F(CopyJobTest, OnlyTheLeadingSourceRootIsExchanged)
{
    // The root's own text occurs again inside the path.
    const std::string root = tree.Path("src");
    tree.File("src/b" + root + "/c.txt", "nested");
    ScanSource();
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/b" + root + "/c.txt"), "nested");
}

TEST_F(CopyJobTest, DestinationChecksRefuseBeforeTouchingAnything)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    CopyTo();
    // The first run has to leave a count of one, or the zeros expected below would not show that a
    // refused job resets it.
    ASSERT_EQ(worker.state.m_nCopied, 1);

    struct Case {
        CString destination;
        const char* line;
    };
    // Slashes at the end are ignored: a path of nothing but slashes counts as empty, and src with
    // two more slashes is still the source itself.
    const Case cases[] = {
        {CString(), "Не указан путь назначения"},
        {CString(u"///"), "Не указан путь назначения"},
        {tree.Text("src"), "Совпадают пути источника и назначения."},
        {tree.Text("src") + u"//", "Совпадают пути источника и назначения."},
    };
    for (const Case& c : cases) {
        const auto reports = CopyTo(c.destination);
        EXPECT_THAT(Errors(), ElementsAre(c.line)) << Utf8(c.destination);
        EXPECT_EQ(worker.state.m_nCopied, 0) << "even after an earlier run that copied";
        EXPECT_TRUE(worker.state.m_bCopyRefused);
        EXPECT_FALSE(worker.state.m_bTransferComplete);
        // A refused job posts a single closing report for the count. It has not started, so there
        // is no opening zero and no progress report.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, WM_WORKER_COUNT);
        EXPECT_EQ(reports[0].wParam, -1);
        EXPECT_EQ(reports[0].lParam, REPORT_COPY);
    }
    // Two of the refused destinations were the source folder, so a script written in spite of the
    // refusal would be found there.
    EXPECT_FALSE(tree.Exists("src/RemoveFiles.bat"));
}

TEST_F(CopyJobTest, AnEmptyCopyListStillWritesTheScript)
{
    tree.Folder("src");
    tree.Folder("out");
    ScanSource();
    const auto reports = CopyTo();
    // The count is opened and closed even with no files. Progress has no zero here because that
    // value is posted at the start of a file.
    EXPECT_THAT(Values(reports, WM_WORKER_COUNT), ElementsAre(Pair{0, REPORT_COPY}, Pair{-1, REPORT_COPY}));
    EXPECT_THAT(Values(reports, WM_WORKER_PROGRESS), ElementsAre(Pair{-1, REPORT_COPY}));
    EXPECT_EQ(reports.back().message, WM_WORKER_PROGRESS);
    EXPECT_EQ(worker.state.m_nCopied, 0);
    EXPECT_TRUE(tree.Read("out/RemoveFiles.bat").starts_with("CHCP 1251\r\n"));

    worker.options.m_bDeleteScript = false;
    // The script of the first run is taken away, so one found after the second run could only be
    // new.
    tree.Remove("out/RemoveFiles.bat");
    CopyTo();
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.bat"));
}

TEST_F(CopyJobTest, ReportsEveryValueWhenEveryReportIsDue)
{
    ScanAndList({{"big.bin", PatternContent(3 * 131072 + 10, 8)}, {"zero.txt", ""}});
    SetTickSourceForTests(RacingTicks);
    const auto reports = CopyTo();

    // big.bin: four blocks of 393226 bytes; zero.txt has size 0 and adds nothing.
    EXPECT_THAT(Values(reports, WM_WORKER_COUNT),
                ElementsAre(Pair{0, REPORT_COPY}, Pair{333, REPORT_COPY}, Pair{666, REPORT_COPY},
                            Pair{999, REPORT_COPY}, Pair{1000, REPORT_COPY}, Pair{-1, REPORT_COPY}));
    // Progress starts again with each file, which is why a second 0 follows for zero.txt; having
    // no bytes, it goes no further.
    EXPECT_THAT(Values(reports, WM_WORKER_PROGRESS),
                ElementsAre(Pair{0, REPORT_COPY}, Pair{333, REPORT_COPY}, Pair{666, REPORT_COPY},
                            Pair{999, REPORT_COPY}, Pair{1000, REPORT_COPY}, Pair{0, REPORT_COPY},
                            Pair{-1, REPORT_COPY}));
    std::vector<CString> files;
    for (const WorkerReport& report : reports) {
        if (report.message == WM_WORKER_FILE) {
            // The name report carries the kind of job in wParam and the full source path as its
            // text, one for each file in list order.
            EXPECT_EQ(report.wParam, REPORT_COPY);
            files.push_back(report.text);
        }
    }
    EXPECT_THAT(files, ElementsAre(tree.Text("src/big.bin"), tree.Text("src/zero.txt")));
    EXPECT_EQ(reports.back().message, WM_WORKER_PROGRESS);
    EXPECT_EQ(reports.back().wParam, -1);
}

TEST_F(CopyJobTest, NothingIsReportedBetweenTheEndsWhileNoReportIsDue)
{
    tree.File("src/big.bin", PatternContent(3 * 131072, 9));
    tree.File("src/b.txt", "b");
    ScanSource();
    // Time stands still, so no paced report becomes due. What remains are the fixed points: the
    // start of the job, the start of each file and the end.
    SetTickSourceForTests(FrozenTicks);
    const auto reports = CopyTo();
    EXPECT_THAT(Values(reports, WM_WORKER_COUNT), ElementsAre(Pair{0, REPORT_COPY}, Pair{-1, REPORT_COPY}));
    EXPECT_THAT(Values(reports, WM_WORKER_PROGRESS),
                ElementsAre(Pair{0, REPORT_COPY}, Pair{0, REPORT_COPY}, Pair{-1, REPORT_COPY}));
    EXPECT_THAT(Values(reports, WM_WORKER_FILE), IsEmpty());
    // Pacing affects the reports alone; both files are still copied.
    EXPECT_EQ(worker.state.m_nCopied, 2);
}

// A clock that moves 60 ms at every look: a file that starts too soon after
// the last name was posted is named with its first progress report that is due.
uint32_t SteppingTicks()
{
    static std::atomic<uint32_t> now{0};
    return now += 60;
}

TEST_F(CopyJobTest, AFileThatStartsTooSoonForItsNameIsNamedWhileItCopies)
{
    tree.File("src/big.bin", PatternContent(4 * 131072, 11));
    ScanSource();
    SetTickSourceForTests(SteppingTicks);
    const auto reports = CopyTo();
    std::vector<CString> files;
    for (const WorkerReport& report : reports) {
        if (report.message == WM_WORKER_FILE)
            files.push_back(report.text);
    }
    // Exactly one element: once the name has been posted, later progress reports of the same file
    // do not repeat it.
    EXPECT_THAT(files, ElementsAre(tree.Text("src/big.bin")));
}

TEST(ThousandthsTest, StayWithinNoneAndAllWhateverTheInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double done, total;
        int value;
    } cases[] = {
        {1, 2, 500},
        {999, 1000, 999},
        {1000, 1000, 1000},
        {5e9, 10, 1000},                  // grew since it was measured
        {4294967306.0, 10, 1000},         // 4 GiB + 10 whose size kept its low 32 bits
        {1e300, 1e-300, 1000},
        {0, 0, 0},
        {nan, 1, 0},
        {-5, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thousandths(c.done, c.total), c.value) << c.done << " / " << c.total;
}

TEST_F(CopyJobTest, AFileThatGrewSinceTheWalkReportsAtMostTheWhole)
{
    ScanAndList({{"grew.bin", "tiny"}});
    // The scan recorded 4 bytes, but three blocks are copied. The first block alone would be 32768
    // times the whole, so the value has to be held at 1000.
    tree.File("src/grew.bin", PatternContent(3 * COPY_BLOCK, 10));
    SetTickSourceForTests(RacingTicks);
    const auto reports = CopyTo();
    EXPECT_EQ(tree.Read("out/grew.bin"), PatternContent(3 * COPY_BLOCK, 10));
    for (const uint32_t message : {WM_WORKER_PROGRESS, WM_WORKER_COUNT}) {
        const auto values = Values(reports, message);
        ASSERT_FALSE(values.empty());
        // The closing -1 is the one value allowed below zero.
        for (const auto& [value, kind] : values)
            EXPECT_TRUE(value >= -1 && value <= 1000) << value;
        // The last value is the closing -1; the one before it must show the whole as done,
        // although the size was wrong.
        EXPECT_EQ(values[values.size() - 2].first, 1000);
    }
}

TEST_F(CopyJobTest, APathTooLongForTheReportIsNotReported)
{
    const std::string longName(200, 'n');
    std::string folder = "src";
    // Each step adds 201 characters, a slash and a name that is itself within the usual limit of
    // 255 bytes, until the path has at least 1100.
    while (tree.Text(folder).GetLength() < 1100)
        folder += "/" + longName;
    tree.File(folder + "/f.txt", "deep");
    ScanSource();
    SetTickSourceForTests(RacingTicks);
    const auto reports = CopyTo();
    // The clock makes each name due, so the missing report is owed to the length of the path
    // alone. The file itself is copied and counted.
    EXPECT_THAT(Values(reports, WM_WORKER_FILE), IsEmpty());
    EXPECT_EQ(worker.state.m_nCopied, 1);
}

}  // namespace
