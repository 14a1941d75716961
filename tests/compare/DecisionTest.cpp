// The file decision against real files: which rows read the disk, what a
// digest that cannot be computed does, and what the source keeps, including
// tables that come from real scans and from a snapshot file.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "compare/Comparison.h"
#include "compare/DigestBatch.h"
#include "compare/FolderScanner.h"
#include "engine/platform/FaultSeam.h"
#include "store/FileDigest.h"
#include "store/SnapshotFile.h"
#include "tests/compare/LinearOracle.h"
#include "tests/compare/TableBuilder.h"
#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

namespace {

const std::string kAbc = "900150983cd24fb0d6963f7d28e17f72";  // MD5 of "abc"
// DigestText turns a 16-byte digest into 32 hex digits, so a zeroed digest prints as this. Zero
// bytes mean that an entry has no digest.
const std::string kNone(32, '0');

// The states a digest can be in before the comparison. AbcFirstFour is the digest of "abc" cut to
// four bytes with zeros behind them, the form that a digest loaded from a snapshot file has.
enum class Digest { None, Abc, Other, AbcFirstFour };

// Sets the whole digest first and then lays the known bytes over it, so that None stays zero and
// AbcFirstFour ends in twelve zero bytes.
void Fill(unsigned char* digest, Digest kind)
{
    static constexpr unsigned char kAbcBytes[DIGEST_SIZE] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                                             0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    std::memset(digest, kind == Digest::Other ? 0x77 : 0, DIGEST_SIZE);
    if (kind == Digest::Abc)
        std::memcpy(digest, kAbcBytes, DIGEST_SIZE);
    if (kind == Digest::AbcFirstFour)
        std::memcpy(digest, kAbcBytes, 4);
}

// One case of the decision: the state of both entries before the run, then what the run must leave
// behind. sourceDigestAfter is the hex text of the source entry's digest. For an unchanged file
// that is the snapshot's digest, and for a file of another size it is none.
struct Row {
    const char* what;
    bool sizeDiffers;
    bool timesDiffer;
    Digest snapshot;
    Digest source;
    bool changed;
    std::string sourceDigestAfter;
    bool unreadable;  // the file cannot be opened
    bool warned = false;  // unchanged only because it could not be read: the user is told
};

const std::string kOther = std::string(32, '7');

// Several readable rows have an unreadable twin. Where both expect the same result, the disk plays
// no part in the decision. The twins differ where a digest has to be computed: without digests the
// file stays changed but gets none, and with the snapshot's alone it counts as unchanged and is
// warned about. In the four-byte row the computed digest agrees in 90 01 50 98, but the fifth byte
// is 3c against 0, so the full comparison says changed.
const Row kRows[] = {
    {"size differs", true, true, Digest::Abc, Digest::Other, true, kNone, false},
    {"size differs, unreadable", true, true, Digest::Abc, Digest::Other, true, kNone, true},
    {"same metadata: the snapshot's digest, unread", false, false, Digest::Other, Digest::None, false, kOther, false},
    {"same metadata, unreadable", false, false, Digest::Other, Digest::Abc, false, kOther, true},
    {"no digests: computed, changed", false, true, Digest::None, Digest::None, true, kAbc, false},
    {"no digests, unreadable: changed, none", false, true, Digest::None, Digest::None, true, kNone, true},
    {"only the source has one", false, true, Digest::None, Digest::Other, true, kOther, false},
    {"only the source has one, unreadable", false, true, Digest::None, Digest::Other, true, kOther, true},
    {"both, equal", false, true, Digest::Abc, Digest::Abc, false, kAbc, false},
    {"both, different", false, true, Digest::Abc, Digest::Other, true, kOther, false},
    {"both, equal, unreadable", false, true, Digest::Abc, Digest::Abc, false, kAbc, true},
    {"only the snapshot: computed, equal", false, true, Digest::Abc, Digest::None, false, kAbc, false},
    {"only the snapshot: computed, different", false, true, Digest::Other, Digest::None, true, kAbc, false},
    {"only the snapshot: four bytes from a file", false, true, Digest::AbcFirstFour, Digest::None, true, kAbc, false},
    {"only the snapshot, unreadable: unchanged", false, true, Digest::Other, Digest::None, false, kOther, true, true},
};

}  // namespace

TEST(DecisionTest, EveryRowOfTheFileDecision)
{
    TempTree tree;
    // One real file serves all the rows. Its three bytes match the size given to the source entry,
    // and its content gives kAbc whenever a row makes the comparison read it.
    tree.File("f", "abc");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        CTableBuilder source;
        // The path is the real one because a missing digest is computed from disk. The snapshot
        // entry sets no time of its own, so the rows with equal metadata depend on 200 being the
        // time that the builder gives it.
        source.File("f", -1, {.size = 3, .modified = row.timesDiffer ? 999 : 200, .path = tree.Path("f")});
        CTableBuilder snapshot;
        snapshot.File("f", -1, {.size = row.sizeDiffers ? 4u : 3u});
        CItemTable sourceTable = source.Build();
        CItemTable snapshotTable = snapshot.Build();
        Fill(sourceTable[0].m_Digest, row.source);
        Fill(snapshotTable[0].m_Digest, row.snapshot);
        // Kept as text before the tables are moved into the worker, to show later that the
        // comparison leaves the snapshot's digest as it was.
        const std::string snapshotDigest = DigestText(snapshotTable[0].m_Digest);

        JobFixture worker;
        SetTables(worker.state, std::move(sourceTable), std::move(snapshotTable));
        if (row.unreadable)
            faults::Inject(faults::Op::Open, tree.Text("f"), EACCES);
        worker.Run<CComparison>();
        // The fault is bound to a path that the next row uses again, so it has to go before that
        // row starts.
        faults::ClearAll();

        EXPECT_EQ(worker.state.m_CopyList.GetSize(), row.changed ? 1 : 0);
        EXPECT_EQ(worker.state.m_SourceItems[0].m_bChanged, row.changed ? 1 : 0);
        EXPECT_EQ(worker.state.m_SnapshotItems[0].m_bChanged, row.changed ? 1 : 0);
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[0].m_Digest), row.sourceDigestAfter);
        EXPECT_EQ(DigestText(worker.state.m_SnapshotItems[0].m_Digest), snapshotDigest);
        EXPECT_TRUE(worker.state.m_DeleteList.IsEmpty());
        // The message says that the file could not be read and counts as unchanged. 13 is the
        // number of EACCES, the error injected above.
        const std::vector<std::string> warning{tree.Path("f") + " - не удалось прочитать файл, он считается неизменным: "
                                                                "Ошибка 13: Permission denied"};
        EXPECT_EQ(Lines(worker.state.m_Warnings), row.warned ? warning : std::vector<std::string>{});
    }
}

// Runs the real jobs one after the other on a single JobFixture, whose state carries the snapshot
// table from the first scan to the comparison. A test takes the snapshot, may then change the
// tree, and calls ScanSourceAndCompare last.
class ScannedTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree.File("docs/a.txt", "abc");
        m_tree.File("docs/b.txt", "bbbb");
        m_tree.File("top.txt", "t");
        m_tree.Folder("empty");
    }
    // The argument of CFolderScan picks the table to fill: true for the snapshot here, false for
    // the source below. The checksum option stays set in m_worker for the jobs that follow.
    void ScanSnapshot(bool checksums)
    {
        m_worker.options.m_bChecksums = checksums;
        m_worker.path = m_tree.RootText();
        m_worker.Run<CFolderScan>(true);
    }
    void ScanSourceAndCompare()
    {
        m_worker.path = m_tree.RootText();
        m_worker.Run<CFolderScan>(false);
        // A failed ASSERT leaves only this helper, and the test that called it goes on with its
        // own checks.
        const auto reports = m_worker.Run<CComparison>();
        ASSERT_EQ(reports.size(), 1u);
    }
    // Looks an entry up by its full path, because its index depends on the order in which the scan
    // met the files. A missing entry throws, since there is nothing a reference could be bound to.
    // The reference points into the table and lasts until the next source scan.
    const CAttributes& SourceEntry(const char* relative) const
    {
        for (const CAttributes& item : m_worker.state.m_SourceItems) {
            if (item.GetPath() == m_tree.Text(relative))
                return item;
        }
        throw std::runtime_error(std::string("no source entry ") + relative);
    }

    TempTree m_tree;
    JobFixture m_worker;
};

// Size and times agree, which settles each file without reading it. The snapshot was scanned
// without checksums, so there is no digest to hand over either, and a digest found here would mean
// that a file was read for nothing.
TEST_F(ScannedTreeTest, IdenticalTreesComputeNoDigest)
{
    ScanSnapshot(false);
    ScanSourceAndCompare();
    EXPECT_TRUE(m_worker.state.m_CopyList.IsEmpty());
    EXPECT_TRUE(m_worker.state.m_DeleteList.IsEmpty());
    for (const CAttributes& item : m_worker.state.m_SourceItems)
        EXPECT_FALSE(item.HasDigest()) << item.GetPath().ToFileName();
}

// An unchanged source entry takes over the digest of its snapshot partner, so the scanned digest
// of "abc" must turn up on the source side.
TEST_F(ScannedTreeTest, IdenticalTreesTakeTheScannedDigests)
{
    ScanSnapshot(true);
    ScanSourceAndCompare();
    EXPECT_TRUE(m_worker.state.m_CopyList.IsEmpty());
    EXPECT_EQ(DigestText(SourceEntry("docs/a.txt").m_Digest), kAbc);
}

TEST_F(ScannedTreeTest, NewTimeSameContentAgainstAScannedSnapshotIsUnchanged)
{
    ScanSnapshot(true);
    // Moves only the time. Size and content stay, so the decision has to fall back on the digest,
    // and the sixteen bytes from the scan match the computed ones.
    m_tree.SetModified("docs/a.txt", 1000000000);
    ScanSourceAndCompare();
    EXPECT_TRUE(m_worker.state.m_CopyList.IsEmpty());
    EXPECT_EQ(DigestText(SourceEntry("docs/a.txt").m_Digest), kAbc);
    EXPECT_EQ(SourceEntry("docs/a.txt").m_bChanged, 0);
}

// The same change as in the test before, but the snapshot has gone through a file and knows four
// bytes of each digest. Without the options that shorten the comparison, all DIGEST_SIZE bytes are
// compared, and the zeros behind those four make equal content look changed.
TEST_F(ScannedTreeTest, NewTimeSameContentAgainstASnapshotFileIsChanged)
{
    ScanSnapshot(true);
    const std::string file = m_tree.Path("snapshot.fsi");
    m_worker.path = CString::FromFileName(file);
    m_worker.Run<CSnapshotSave>(true);
    m_worker.path = CString::FromFileName(file);
    m_worker.Run<CSnapshotLoad>();
    // Both files were written inside the tree that is scanned next. Left there, they would be
    // listed as new files and spoil the expected copy list.
    m_tree.Remove("snapshot.fsi");
    m_tree.Remove("snapshot.fsi.posix");
    m_tree.SetModified("docs/a.txt", 1000000000);
    ScanSourceAndCompare();
    EXPECT_EQ(CopyPaths(m_worker.state), (std::vector<std::string>{m_tree.Path("docs/a.txt")}));
    EXPECT_EQ(DigestText(SourceEntry("docs/a.txt").m_Digest), kAbc);  // the digest computed for the decision
    // Unchanged files take the snapshot's four significant bytes.
    EXPECT_EQ(DigestText(SourceEntry("docs/b.txt").m_Digest).substr(8), std::string(24, '0'));
    // The check above would also pass for a digest of nothing but zeros. This one shows that the
    // four leading bytes did arrive.
    EXPECT_TRUE(SourceEntry("docs/b.txt").HasDigest());
}

// Enough files that wait for their digest for several readers to share
// them, some listed twice, some unreadable: the same results as deciding one
// file after the other.
TEST(DecisionTest, ManyDigestsReadTogetherDecideAsOneAfterTheOther)
{
    TempTree tree;
    // With the 40 files that are listed a second time, 440 entries wait for a digest: the even
    // ones to be compared with the snapshot's, the odd ones because neither side has one.
    constexpr int kFiles = 400;
    std::vector<std::array<unsigned char, DIGEST_SIZE>> original(kFiles);
    CTableBuilder source;
    CTableBuilder snapshot;
    const int twice = source.Folder("twice");
    const int oldTwice = snapshot.Folder("twice");
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        // One letter and four digits, from v1000 to v1399, so that every content is five bytes
        // long, as the table entries say.
        tree.File(name, "v" + std::to_string(1000 + i));
        // Has to come before the rewrite below: the snapshot is to know the digest of the first
        // content, so that every third file differs from it at the same size.
        ASSERT_TRUE(GetFileDigest(tree.Text(name), original[static_cast<size_t>(i)].data()));
        if (i % 3 == 0)
            tree.File(name, "w" + std::to_string(1000 + i));  // same size, other content
        // Even: the snapshot's digest decides; odd: no snapshot digest, changed.
        const EntryMeta now{.size = 5, .modified = 900, .path = tree.Path(name)};
        // The fill of 1 only marks the entries that are to have a digest. The loop after Build
        // puts the real one in its place.
        const EntryMeta before{.size = 5, .digestFill = static_cast<unsigned char>(i % 2 == 0 ? 1 : 0)};
        source.File(name, -1, now);
        snapshot.File(name, -1, before);
        if (i % 10 == 0) {  // the same file once more, in a folder
            source.File(name, twice, now);
            snapshot.File(name, oldTwice, before);
        }
    }
    CItemTable sourceTable = source.Build();
    CItemTable snapshotTable = snapshot.Build();
    // The number behind the "f" leads back to the file's digest, for the second listing in the
    // folder as well. The folder itself has no digest and is skipped, which matters because its
    // name holds no number to parse.
    for (CAttributes& item : snapshotTable) {
        if (item.HasDigest())
            std::memcpy(item.m_Digest, original[std::stoul(item.GetName().ToFileName().substr(1))].data(), DIGEST_SIZE);
    }
    // Hits 58 files, from 0 to 399. The faults stay active while the oracle and the worker run,
    // since both must meet the same unreadable files.
    for (int i = 0; i < kFiles; i += 7)
        faults::Inject(faults::Op::Open, tree.Text("f" + std::to_string(i)), EACCES);

    // The oracle gets copies, because the tables are moved into the worker further down.
    CLinearOracle oracle(sourceTable, snapshotTable);
    oracle.Compare();
    JobFixture worker;
    SetTables(worker.state, std::move(sourceTable), std::move(snapshotTable));
    worker.Run<CComparison>();
    faults::ClearAll();

    ASSERT_EQ(worker.state.m_CopyList.GetSize(), oracle.m_copy.GetSize());
    for (int k = 0; k < oracle.m_copy.GetSize(); ++k)
        EXPECT_EQ(worker.state.m_CopyList[k], oracle.m_copy[k]) << k;
    // One index serves both tables, since they were built from the same names in the same order.
    for (int i = 0; i < worker.state.m_SourceItems.GetSize(); ++i) {
        EXPECT_EQ(DigestText(worker.state.m_SourceItems[i].m_Digest), DigestText(oracle.m_source[i].m_Digest)) << i;
        EXPECT_EQ(worker.state.m_SourceItems[i].m_bChanged, oracle.m_source[i].m_bChanged) << i;
        EXPECT_EQ(worker.state.m_SnapshotItems[i].m_bChanged, oracle.m_snapshot[i].m_bChanged) << i;
    }
    EXPECT_EQ(Lines(worker.state.m_Warnings), Lines(oracle.m_warnings));
    EXPECT_EQ(worker.state.m_Warnings.GetSize(), 29 + 6);  // the even multiples of 7, six of them listed twice
    // Odd files are all listed; even ones only when rewritten and readable.
    int expected = 0;
    // Counts the copies from the rules alone, without the oracle, so that a mistake shared by both
    // would show. The 200 odd files count once. Of the even ones, 67 were rewritten and 57 of
    // those can be read; 12 of the 57 are listed twice, which gives 200 + 57 + 12 = 269.
    for (int i = 0; i < kFiles; ++i) {
        const int listed = i % 2 == 1 || (i % 3 == 0 && i % 7 != 0) ? 1 : 0;
        expected += listed * (i % 10 == 0 ? 2 : 1);
    }
    EXPECT_EQ(worker.state.m_CopyList.GetSize(), expected);
}

// The system's reason for an unread digest reaches the warning, whether the
// open or a read in the middle of the file failed.
TEST(DecisionTest, UnreadDigestWarningsCarryTheSystemsReason)
{
    TempTree tree;
    // More than one block long, so that a read can fail after the first block has been read
    // successfully.
    const std::string big = PatternContent(3 * DIGEST_BLOCK + 5);
    tree.File("closed", "abc");
    tree.File("damaged", big);
    CTableBuilder source;
    CTableBuilder snapshot;
    for (const auto& [name, size] : {std::pair<std::string, uint32_t>{"closed", 3}, {"damaged", uint32_t(big.size())}}) {
        source.File(name, -1, {.size = size, .modified = 999, .path = tree.Path(name)});
        // Equal sizes, different times and a digest on the snapshot's side alone: the one
        // combination in which a failed read ends in a warning. The value 9 itself does not
        // matter, as it is never compared.
        snapshot.File(name, -1, {.size = size, .digestFill = 9});
    }
    JobFixture worker;
    SetTables(worker.state, source.Build(), snapshot.Build());
    faults::Inject(faults::Op::Open, tree.Text("closed"), EACCES);
    faults::Inject(faults::Op::Read, tree.Text("damaged"), ESTALE, DIGEST_BLOCK + 1);
    worker.Run<CComparison>();
    faults::ClearAll();
    const std::string unread = " - не удалось прочитать файл, он считается неизменным: ";
    EXPECT_EQ(Lines(worker.state.m_Warnings),
              (std::vector<std::string>{tree.Path("closed") + unread + "Ошибка 13: Permission denied",
                                        tree.Path("damaged") + unread + "Ошибка 116: Stale file handle"}));
    EXPECT_TRUE(worker.state.m_CopyList.IsEmpty());
}

// A link is compared like a file whose content is its target text: the link
// is never followed, so the file it points to plays no part.
TEST(DecisionTest, LinksAreDecidedByTheirTargetText)
{
    const std::string kV1 = "6654c734ccab8f440ff0825eb443dc7f";  // MD5 of "v1"
    TempTree tree;
    // Both targets hold the same content. If the links were followed, they would get the same
    // digest and could not be told apart.
    tree.File("v1", "abc");
    tree.File("v2", "abc");
    tree.Link("same", "v1");
    tree.Link("repointed", "v2");
    CTableBuilder source;
    CTableBuilder snapshot;
    for (const char* name : {"same", "repointed"}) {
        // The size is the length of the target text, two characters, and 0x400 marks the entry as
        // a link on both sides.
        source.File(name, -1, {.size = 2, .modified = 999, .attributes = 0x400, .path = tree.Path(name)});
        snapshot.File(name, -1, {.size = 2, .attributes = 0x400, .digestHex = kV1});
    }
    JobFixture worker;
    SetTables(worker.state, source.Build(), snapshot.Build());
    worker.Run<CComparison>();
    EXPECT_EQ(CopyPaths(worker.state), (std::vector<std::string>{tree.Path("repointed")}));
    EXPECT_EQ(DigestText(worker.state.m_SourceItems[0].m_Digest), kV1);
    EXPECT_EQ(DigestText(worker.state.m_SourceItems[1].m_Digest), "1b267619c4812cc46ee281747884ca50");  // MD5 of "v2"
    EXPECT_TRUE(worker.state.m_Warnings.IsEmpty());
}

// The pause check point runs before each file and between the blocks of a
// large one, so that a pause holds even while one big file is read.
TEST(DigestBatchTest, HoldsBetweenBlocksOfALargeFile)
{
    TempTree tree;
    tree.File("big", PatternContent(6 * DIGEST_BLOCK));
    CDigestBatch batch(tree.RootText());
    const int slot = batch.Add(tree.Text("big"), false);
    int holds = 0;
    batch.Compute([&holds] { ++holds; });
    unsigned char digest[DIGEST_SIZE];
    ASSERT_TRUE(batch.Get(slot, digest));
    // One call before the file and five between its six blocks make six. More calls are allowed,
    // fewer would mean that some block is read without a chance to pause.
    EXPECT_GE(holds, 6);
    EXPECT_EQ(batch.ErrorOf(slot), 0);
}
