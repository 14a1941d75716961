// The copy job when files, folders and disks fail, and when it is stopped
// or paused: one error line per problem, the next file still copied, and
// never a partly written destination file left behind.

#include <gmock/gmock.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/Ticks.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"
#include "tests/transfer/ScriptFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Expected lines take the reason from the system's own text for the error number, so the tests do
// not depend on its wording.
std::string SystemText(int error) { return Utf8(FormatSystemError(error)); }

class CopyFaultTest : public CopyFixture {
protected:
    // big.bin (4 blocks and a bit), then a.txt, listed in this order.
    void ScanBigThenSmall()
    {
        // 524365 bytes, which is four blocks of 131072 and a last one of 77. The order matters:
        // a.txt comes after the file that fails, so its arrival proves that the job went on.
        ScanAndList({{"big.bin", PatternContent(4 * 131072 + 77, 11)}, {"a.txt", "alpha"}});
    }
    // The big file failed or stopped: nothing of it arrived, the small one did.
    void ExpectBigDroppedSmallCopied()
    {
        EXPECT_FALSE(tree.Exists("out/big.bin"));
        // Data is written under the temporary name first, so a dropped file has to be gone from
        // there as well as from its final name.
        EXPECT_FALSE(tree.Exists("out/.~tarvik-part.big.bin"));
        EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
        EXPECT_EQ(worker.state.m_nCopied, 1);
        // A digest over part of a file would pass for a real one later, so a failed copy must
        // leave the field empty.
        EXPECT_FALSE(worker.state.m_SourceItems[IndexOf("src/big.bin")].HasDigest());
        EXPECT_FALSE(worker.state.m_bTransferComplete);
    }
    std::string Src(std::string_view name) const { return tree.Path("src/" + std::string(name)); }
    std::string Out(std::string_view name) const { return tree.Path("out/" + std::string(name)); }
};

TEST_F(CopyFaultTest, SourceThatVanishedOrCannotBeOpenedGetsPathSpaceReason)
{
    ScanAndList({{"gone.txt", "gone"}, {"locked.txt", "locked"}, {"a.txt", "alpha"}});
    // Removed after the scan, so the entry is still in the table and in the copy list when the job
    // tries to open it.
    tree.Remove("src/gone.txt");
    faults::ScopedFault locked(faults::Op::Open, tree.Text("src/locked.txt"), EACCES);
    CopyTo();
    // Lines come in the order of the copy list. A source that cannot be opened gives path, space,
    // reason, without the dash that read and write errors have.
    EXPECT_THAT(Errors(), ElementsAre(Src("gone.txt") + " " + SystemText(ENOENT),
                                      Src("locked.txt") + " " + SystemText(EACCES)));
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    EXPECT_FALSE(tree.Exists("out/gone.txt"));
    EXPECT_FALSE(tree.Exists("out/locked.txt"));
    EXPECT_EQ(worker.state.m_nCopied, 1);
}

TEST_F(CopyFaultTest, ReadErrorInTheMiddleDropsTheFileAndGoesOn)
{
    ScanBigThenSmall();
    faults::ScopedFault damaged(faults::Op::Read, tree.Text("src/big.bin"), EIO, 200000);
    CopyTo();
    // The reading failed, so the line names the source path; a failed write names the destination
    // instead.
    EXPECT_THAT(Errors(), ElementsAre(Src("big.bin") + " - " + SystemText(EIO)));
    ExpectBigDroppedSmallCopied();
}

TEST_F(CopyFaultTest, FullDiskThroughTheFaultSeamDropsTheFileAndGoesOn)
{
    ScanBigThenSmall();
    // The fault is set on the temporary name, because that is the file being written. The error
    // line must still show the final name, out/big.bin.
    faults::ScopedFault full(faults::Op::Write, tree.Text("out/.~tarvik-part.big.bin"), ENOSPC, 300000);
    CopyTo();
    EXPECT_THAT(Errors(), ElementsAre(Out("big.bin") + " - на носителе нет места: " + SystemText(ENOSPC)));
    ExpectBigDroppedSmallCopied();
}

TEST_F(CopyFaultTest, FullDiskForRealDropsTheFileAndGoesOn)
{
    // Small at the walk, so the room check lets it pass; too big when copied.
    ScanAndList({{"big.bin", "small"}, {"a.txt", "alpha"}});
    // Grows from five bytes to 3 MiB after the scan, so the table still holds the old size.
    tree.File("src/big.bin", PatternContent(3 << 20, 12));
    tree.Folder("out");
    // The folder has to exist before the small disk can be mounted over it.
    const SmallDisk disk(tree.Path("out"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here; the fault-seam test covers the case";
    worker.options.m_bDeleteScript = false;
    worker.options.m_bReplaceTransfer = true;  // the second round replaces the first, never applied
    // Both ways of moving the data must recognise a full disk. The job starts its error list anew,
    // so each round expects exactly one line.
    for (const bool checksums : {false, true}) {
        worker.options.m_bChecksums = checksums;
        CopyTo();
        EXPECT_THAT(Errors(), ElementsAre(Out("big.bin") + " - на носителе нет места: " + SystemText(ENOSPC))) << checksums;
        // a.txt needs room on the same disk, so its arrival also shows that the space of the
        // partial big.bin was given back before the next file.
        ExpectBigDroppedSmallCopied();
    }
}

TEST_F(CopyFaultTest, FolderThatCannotBeCreatedIsTriedAgainForEachFile)
{
    tree.File("src/sub/one.txt", "1");
    tree.File("src/sub/two.txt", "2");
    tree.File("src/a.txt", "alpha");
    ScanSource();
    // Only the creation of out/sub is refused; a.txt lies directly in out and is not affected.
    faults::ScopedFault refused(faults::Op::CreateFolder, tree.Text("out/sub"), EACCES);
    CopyTo();
    const std::string line = Out("sub") + " - Ошибка при создании директории";
    // One line for each of the two files: the first refusal is not remembered, and the second file
    // tries the folder again. Both lines are equal, so the order of the scan does not matter.
    EXPECT_THAT(Errors(), ElementsAre(line, line));
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    EXPECT_EQ(worker.state.m_nCopied, 1);
    EXPECT_FALSE(worker.state.m_SourceItems[IndexOf("src/sub/one.txt")].HasDigest());
}

TEST_F(CopyFaultTest, AFileInTheWayOfTheDestinationFolder)
{
    tree.File("src/sub/deeper/x.txt", "x");
    tree.File("src/sub/y.txt", "y");
    // The scan is run directly instead of through ScanSource, so the copy list holds just the two
    // entries added below, in the order in which the error lines are expected.
    RunJob(worker, OP_SCAN_SOURCE, tree.Text("src"));
    tree.File("out/sub", "a file, not a folder");
    ListForCopy("src/sub/deeper/x.txt");
    ListForCopy("src/sub/y.txt");
    CopyTo();
    const std::string notFound = " - The system cannot find the path pointed to by pszPath. "
                                 "The path may contain an invalid entry.";
    // The line names the folder that the file needs, not the file: out/sub/deeper for x.txt and
    // out/sub for y.txt.
    EXPECT_THAT(Errors(), ElementsAre(Out("sub/deeper") + notFound, Out("sub") + notFound));
    EXPECT_EQ(tree.Read("out/sub"), "a file, not a folder");
    EXPECT_EQ(worker.state.m_nCopied, 0);
}

TEST_F(CopyFaultTest, DestinationThatCannotBeReplacedGetsDestinationDashReason)
{
    ScanAndList({{"refused.txt", "r"}, {"folder.txt", "f"}, {"a.txt", "alpha"}});
    tree.File("out/refused.txt", "old content");
    tree.Folder("out/folder.txt");
    // The temporary file cannot even be opened, so the old destination file has not been touched
    // yet and must keep its content.
    faults::ScopedFault refused(faults::Op::Open, tree.Text("out/.~tarvik-part.refused.txt"), EACCES);
    CopyTo();
    // For folder.txt a folder stands under the final name. A file cannot be renamed onto a folder,
    // which the system reports as EISDIR.
    EXPECT_THAT(Errors(), ElementsAre(Out("refused.txt") + " - " + SystemText(EACCES),
                                      Out("folder.txt") + " - " + SystemText(EISDIR)));
    EXPECT_EQ(tree.Read("out/refused.txt"), "old content");
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    // This file failed after refused.txt did and for another reason, but it too may leave no
    // temporary file.
    EXPECT_FALSE(tree.Exists("out/.~tarvik-part.folder.txt"));
    EXPECT_EQ(worker.state.m_nCopied, 1);
    EXPECT_FALSE(worker.state.m_SourceItems[IndexOf("src/refused.txt")].HasDigest());
}

TEST_F(CopyFaultTest, DestinationPathWithoutAFolderIsRefused)
{
    worker.state.m_Source.m_strPath = tree.Text("src");
    // The table is filled by hand with paths that a scan of src does not give. One has no slash at
    // all, the other only the leading one, so neither has a folder part.
    for (const char16_t* path : {u"loose", u"/rootfile"}) {
        CAttributes item;
        item.SetPath(path);
        // Add returns the index of the new entry, and that index is what the copy list stores.
        worker.state.m_CopyList.Add(worker.state.m_SourceItems.Add(item));
    }
    worker.options.m_bDeleteScript = false;
    CopyTo();
    EXPECT_THAT(Errors(), ElementsAre("loose - неправильный путь к файлу", "/rootfile - неправильный путь к файлу"));
    EXPECT_EQ(worker.state.m_nCopied, 0);
}

TEST_F(CopyFaultTest, ListsLeftFromAnotherTableNameNothingAndCrashNothing)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    // Indexes on both sides of the valid range: the size is one past the last entry, and -1 lies
    // before the first. Such numbers remain when a list outlives the table it was made for.
    worker.state.m_CopyList.Add(worker.state.m_SourceItems.GetSize());
    worker.state.m_CopyList.Add(-1);
    worker.state.m_DeleteList.Add(7);
    worker.state.m_Snapshot.m_strPath = tree.Text("src");
    const auto reports = CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    // The bad indexes are passed over without an error line and without being counted; the one
    // valid entry is copied as usual.
    EXPECT_EQ(worker.state.m_nCopied, 1);
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    // Index 7 in the delete list has no entry in the snapshot table, so the script is written but
    // has no commands in its body.
    EXPECT_THAT(BatchBody(tree.Read("out/RemoveFiles.bat")), IsEmpty());
    EXPECT_EQ(reports.back().wParam, -1);
}

// The parameter switches the digests on or off. The data moves differently in the two cases, and a
// stop has to take effect inside a file in both.
class CopyStopTest : public CopyFaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyStopTest, StopDuringALargeFileRemovesItAndTouchesNothingLater)
{
    ScanBigThenSmall();
    worker.options.m_bChecksums = GetParam();
    // With this clock each report is due, so the one that triggers the stop is certain to be
    // posted.
    SetTickSourceForTests(RacingTicks);
    // The action runs on the worker's own thread, inside the report after the first block. For
    // 131072 of 524370 bytes its value is 249, so the stop arrives with most of the file still to
    // come.
    ActingTarget target(InsideTheFile, [this] { worker.control.RequestStop(); });
    RunJob(worker, OP_COPY, tree.Text("out"), target);

    // A stop is not an error and leaves no line, but the transfer does not count as complete.
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_FALSE(tree.Exists("out/big.bin"));
    EXPECT_FALSE(tree.Exists("out/.~tarvik-part.big.bin"));
    EXPECT_FALSE(tree.Exists("out/a.txt"));
    EXPECT_EQ(worker.state.m_nCopied, 0);
    EXPECT_FALSE(worker.state.m_bTransferComplete);
    EXPECT_FALSE(worker.state.m_SourceItems[IndexOf("src/big.bin")].HasDigest());
    EXPECT_FALSE(worker.state.m_SourceItems[IndexOf("src/a.txt")].HasDigest());
    EXPECT_TRUE(tree.Exists("out/RemoveFiles.bat")) << "the script step runs after a stop";
    const auto reports = target.Reports();
    ASSERT_GE(reports.size(), 2u);
    // Even a stopped job closes both displays with -1, first the count and then the progress; the
    // script step does not change this order.
    EXPECT_EQ(reports[reports.size() - 2].message, WM_WORKER_COUNT);
    EXPECT_EQ(reports[reports.size() - 2].wParam, -1);
    EXPECT_EQ(reports.back().message, WM_WORKER_PROGRESS);
    EXPECT_EQ(reports.back().wParam, -1);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDigests, CopyStopTest, ::testing::Bool());

TEST_F(CopyFaultTest, PauseHoldsTheJobAndStopEndsIt)
{
    ScanBigThenSmall();
    // The stop comes while the job is held by the pause. The pause has to give way to it, or the
    // helper would wait for the thread without end.
    const auto reports = CopyPausedInsideTheBigFile(worker, tree.Text("out"), [this] { worker.control.RequestStop(); });
    EXPECT_FALSE(tree.Exists("out/big.bin"));
    EXPECT_FALSE(tree.Exists("out/a.txt"));
    EXPECT_EQ(worker.state.m_nCopied, 0);
    EXPECT_EQ(reports.back().wParam, -1);
}

TEST_F(CopyFaultTest, PauseThenContinueCopiesEverything)
{
    ScanBigThenSmall();
    CopyPausedInsideTheBigFile(worker, tree.Text("out"), [this] { worker.control.SetPaused(false); });
    EXPECT_THAT(Errors(), IsEmpty());
    // The pause falls between two blocks, so equal content shows that no block was lost or written
    // twice on going on.
    EXPECT_EQ(tree.Read("out/big.bin"), tree.Read("src/big.bin"));
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    EXPECT_EQ(worker.state.m_nCopied, 2);
}

}  // namespace
