// The refusals of a copy before it changes anything: folders that overlap,
// reserved names, too little room, a destination that another copy holds,
// a transfer in the destination that was not applied.
// A refused copy writes nothing at all, not even a script.

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "engine/platform/FaultSeam.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/AppliedMark.h"
#include "transfer/CopyJob.h"
#include "transfer/Manifest.h"
#include "transfer/TransferChecks.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Runs copies that must be refused and checks the outcome in one place: the worker's state, the
// single error line, the single report, and the answer FindCopyRefusal gives for the same
// destination.
class CopyChecksTest : public CopyFixture {
protected:
    // Copies to `destination` and expects one refusal line that begins with
    // the destination text and holds `reason`.
    void ExpectRefused(const CString& destination, const std::string& path, const std::string& reason)
    {
        // A test may call this many times on one worker, so the counts below rely on each run
        // starting with an empty error list.
        const auto reports = CopyTo(destination);
        EXPECT_TRUE(worker.state.m_bCopyRefused) << Utf8(destination);
        EXPECT_FALSE(worker.state.m_bTransferComplete);
        // Guards the Errors()[0] reads below. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        ASSERT_EQ(Errors().size(), 1u) << Utf8(destination);
        EXPECT_THAT(Errors()[0], ::testing::StartsWith(path + " - ")) << Utf8(destination);
        EXPECT_THAT(Errors()[0], HasSubstr(reason)) << Utf8(destination);
        EXPECT_EQ(worker.state.m_nCopied, 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].wParam, -1);
        // Asked after the copy, so whatever causes the refusal, such as an injected fault, must
        // still be in force when this helper returns. The text must equal the copy's own error
        // line.
        const auto before = FindCopyRefusal(worker.state, worker.options, destination);
        ASSERT_TRUE(before.has_value()) << "callers learn it before they start the copy";
        EXPECT_EQ(Utf8(*before), Errors()[0]);
    }
    void ExpectNoScriptAnywhere(std::string_view folder)
    {
        for (const char* name : {"/RemoveFiles.bat", "/RemoveFiles.sh"})
            EXPECT_FALSE(tree.Exists(std::string(folder) + name)) << folder;
    }
};

TEST_F(CopyChecksTest, FoldersThatOverlapHoweverSpelledAreRefused)
{
    tree.File("src/a.txt", "alpha");
    tree.Folder("src/sub");
    ScanSource();
    // Two links give other spellings of the same places: alias leads to the source itself, up to
    // the folder that holds it.
    tree.Link("alias", tree.Path("src"));
    tree.Link("up", tree.Root());
    struct Case {
        std::string destination;
        const char* reason;
    };
    // Three spellings of the source, four places inside it, two of its parent. Some need more than
    // a text comparison: alias/sub is src/sub only once the link is followed, and missing/../src/x
    // names a folder that does not exist, yet must still be placed inside src.
    const Case cases[] = {
        {tree.Path("alias"), "одна и та же папка"},
        {tree.Path("src/../src"), "одна и та же папка"},
        {tree.Path("src/."), "одна и та же папка"},
        {tree.Path("src/out"), "лежит внутри папки источника"},
        {tree.Path("src/sub/new/deeper"), "лежит внутри папки источника"},
        {tree.Path("missing/../src/x"), "лежит внутри папки источника"},
        {tree.Path("alias/sub"), "лежит внутри папки источника"},
        {tree.Root(), "содержит папку источника"},
        {tree.Path("up"), "содержит папку источника"},
    };
    for (const Case& c : cases) {
        // The destination is passed twice because the error line must show it as it was spelled,
        // not as it resolves.
        ExpectRefused(CString::FromFileName(c.destination), c.destination, c.reason);
        ExpectNoScriptAnywhere("src");
        ExpectNoScriptAnywhere("");
    }
    // The folders that the refused destinations would have needed; none may be left behind.
    for (const char* created : {"src/out", "src/sub/new", "missing", "src/x"})
        EXPECT_FALSE(tree.Exists(created)) << created;
    EXPECT_EQ(tree.Read("src/a.txt"), "alpha");
}

// "src" is a prefix of "src2" as text, so the overlap check has to compare whole path components.
// A plain prefix test would refuse this copy.
TEST_F(CopyChecksTest, ASiblingWhoseNameBeginsLikeTheSourceIsNoOverlap)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    CopyTo("src2");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_FALSE(worker.state.m_bCopyRefused);
    EXPECT_TRUE(worker.state.m_bTransferComplete);
    EXPECT_EQ(tree.Read("src2/a.txt"), "alpha");
}

TEST_F(CopyChecksTest, ReservedNamesInTheSourceOrTheSnapshotAreRefused)
{
    struct Case {
        const char* entry;  // made below src, or below snap for the snapshot
        bool folder;
    };
    // The names starting with .~tarvik- are refused at any depth, the RemoveFiles ones directly
    // below the root. A folder is refused like a file, and so is a receipt name with one more
    // extension.
    const Case cases[] = {
        {"src/RemoveFiles.bat", false},
        {"src/RemoveFiles.sh", true},
        {"src/RemoveFiles.tarvik-manifest", false},
        {"src/RemoveFiles.tarvik-receipt", false},
        {"snap/RemoveFiles.tarvik-receipt.TXT", false},
        {"src/deep/er/.~tarvik-part.x", false},
        {"src/deep/.~tarvik-new.y", true},
        {"snap/RemoveFiles.sh", false},
        // One name on a drive that ignores case.
        {"src/removefiles.SH", false},
        {"snap/REMOVEFILES.BAT", false},
        {"src/deep/.~Tarvik-Part.z", false},
    };
    for (const Case& c : cases) {
        // Both trees are rebuilt for each case; an entry left from the case before would be
        // refused too and blur which name caused the error.
        tree.Remove("src");
        tree.Remove("snap");
        tree.File("src/a.txt", "alpha");
        // Present in every case. As the one error line must name the case's own entry, this file
        // also proves that the name is accepted below the root.
        tree.File("src/deep/RemoveFiles.bat", "below the root it is an ordinary name");
        tree.File("snap/b.txt", "beta");
        if (c.folder)
            tree.Folder(c.entry);
        else
            tree.File(c.entry, "user's own");
        // The snapshot is scanned as well, since the cases below snap are known to the check only
        // through it.
        RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("snap"));
        ScanSource();
        // Here the error line begins with the path of the offending entry, not with the
        // destination.
        ExpectRefused(tree.Text("out"), tree.Path(c.entry), "имя занято служебными файлами переноса");
        EXPECT_FALSE(tree.Exists("out")) << c.entry;
    }
}

TEST_F(CopyChecksTest, TooLittleRoomThroughTheFaultSeamIsRefused)
{
    ScanAndList({{"big.bin", PatternContent(5000, 1)}, {"a.txt", "alpha"}});
    tree.Folder("out");
    {
        // The two files hold 5000 + 5 = 5005 bytes, so 4999 free bytes are too few. The fault
        // lasts to the end of this block, which covers the second question ExpectRefused asks.
        const faults::ScopedFault small(faults::Op::FreeSpace, tree.Text("out"), ENOSPC, 4999);
        ExpectRefused(tree.Text("out"), tree.Path("out"), "недостаточно места");
        EXPECT_THAT(Errors()[0], HasSubstr("свободно 4999 байт"));
        EXPECT_FALSE(tree.Exists("out/a.txt"));
        ExpectNoScriptAnywhere("out");
    }
    // A destination still to be made is measured on the folder it will be made in.
    const faults::ScopedFault small(faults::Op::FreeSpace, tree.RootText(), ENOSPC, 100);
    // Neither new nor new/out exists, so the fault sits on the root, the nearest folder that does.
    // The error line still names the destination asked for.
    ExpectRefused(tree.Text("new/out"), tree.Path("new/out"), "недостаточно места");
    EXPECT_FALSE(tree.Exists("new"));
}

TEST_F(CopyChecksTest, TooLittleRoomOnARealDiskIsRefusedAndWhatFitsIsCopied)
{
    // 3 << 20 is 3145728 bytes. Together with the 300000 of the other file it must exceed the
    // small disk, while the 300000 alone must fit.
    tree.File("src/big.bin", PatternContent(3 << 20, 2));
    tree.File("src/fits.bin", PatternContent(300000, 3));
    tree.Folder("out");
    const SmallDisk disk(tree.Path("out"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here; the fault-seam test covers the case";
    RunJob(worker, OP_SCAN_SOURCE, tree.Text("src"));
    ListForCopy("src/big.bin");
    ListForCopy("src/fits.bin");
    ExpectRefused(tree.Text("out"), tree.Path("out"), "недостаточно места");
    EXPECT_FALSE(tree.Exists("out/fits.bin"));

    // Only the list changes, the scan stays. With big.bin off the list the same disk has room
    // enough, which shows that room is measured for the listed files and not for the whole source.
    worker.state.m_CopyList.RemoveAll();
    ListForCopy("src/fits.bin");
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/fits.bin"), PatternContent(300000, 3));
}

TEST_F(CopyChecksTest, ASecondCopyIntoAHeldDestinationIsRefused)
{
    // Several blocks long, so that the copy can be stopped part way through this file while it
    // holds the destination.
    tree.File("src/big.bin", PatternContent(4 * COPY_BLOCK, 4));
    tree.File("src/a.txt", "alpha");
    ScanSource();
    JobFixture second;
    RunJob(second, OP_SCAN_SOURCE, tree.Text("src"));
    second.state.m_CopyList = worker.state.m_CopyList;
    second.options.m_bDeleteScript = false;
    // The lambda runs while the first copy is paused inside big.bin. It must end by lifting the
    // pause, or the first copy would not go on to its end.
    CopyPausedInsideTheBigFile(worker, tree.Text("out"), [&] {
        RunJob(second, OP_COPY, tree.Text("out"));
        EXPECT_THAT(ErrorsOf(second), ElementsAre(tree.Path("out") + " - в эту папку уже идёт другое копирование"));
        EXPECT_TRUE(second.state.m_bCopyRefused);
        EXPECT_EQ(FindCopyRefusal(second.state, second.options, tree.Text("out")), std::optional(tree.Text("out") + u" - в эту папку уже идёт другое копирование"));
        // The hold is on one folder, not on copying as such: the same second job succeeds
        // elsewhere while the first is still paused.
        RunJob(second, OP_COPY, tree.Text("elsewhere"));
        EXPECT_THAT(ErrorsOf(second), IsEmpty()) << "another destination is free";
        worker.control.SetPaused(false);
    });
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/big.bin"), tree.Read("src/big.bin"));
    // Without this the manifest the first copy left would cause a refusal of its own, and the
    // check below could not tell whether the lock was gone.
    second.options.m_bReplaceTransfer = true;  // the first copy's transfer, never applied
    EXPECT_EQ(FindCopyRefusal(second.state, second.options, tree.Text("out")), std::nullopt) << "the lock ends with the copy";
    RunJob(second, OP_COPY, tree.Text("out"));
    EXPECT_THAT(ErrorsOf(second), IsEmpty());
}

// The source is empty, yet the copy counts as complete, makes both missing levels of new/out and
// writes its script there. The question beforehand must leave the disk untouched.
TEST_F(CopyChecksTest, AMissingDestinationIsMadeEvenWithNothingToCopy)
{
    tree.Folder("src");
    ScanSource();
    EXPECT_EQ(FindCopyRefusal(worker.state, worker.options, tree.Text("new/out")), std::nullopt);
    EXPECT_FALSE(tree.Exists("new")) << "asking changes nothing";
    CopyTo("new/out");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_FALSE(worker.state.m_bCopyRefused);
    EXPECT_TRUE(worker.state.m_bTransferComplete);
    EXPECT_TRUE(tree.Exists("new/out/RemoveFiles.bat"));
}

}  // namespace

TEST_F(CopyChecksTest, RoomCountsFoldersAndWhatAReusedTransferFolderGivesBack)
{
    std::vector<std::pair<std::string, std::string>> files;
    // Each file gets a folder of its own, so folders take as many blocks as files do.
    for (int k = 0; k < 40; ++k)
        files.emplace_back("folder" + std::to_string(k) + "/one.txt", "x");
    ScanAndList(files);
    tree.Folder("out");
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path("out").c_str(), &st), 0);
    const uint64_t block = static_cast<uint64_t>(st.st_blksize);
    // 40 one-block files in 40 folders of a block each: room for the files alone is not enough.
    {
        // 60 blocks lie between the 40 that the files need and the 80 needed with their folders,
        // so a count that forgot the folders would let this copy through.
        const faults::ScopedFault small(faults::Op::FreeSpace, tree.Text("out"), ENOSPC, 60 * block);
        ExpectRefused(tree.Text("out"), tree.Path("out"), "недостаточно места");
    }
    // The first copy fits; a second one into the same folder is measured
    // with the room that removing the first one's files gives back.
    CopyTo();
    ASSERT_THAT(Errors(), IsEmpty());
    // An unapplied transfer would be refused whatever the room, so it is marked before the second
    // copy is measured.
    ASSERT_EQ(MarkTransferApplied(tree.Text("out")), 0);
    // 10 free blocks are far below the 80 needed. The copy passes only if the roughly 80 blocks of
    // the old transfer are counted as room too.
    const faults::ScopedFault small(faults::Op::FreeSpace, tree.Text("out"), ENOSPC, 10 * block);
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/folder39/one.txt"), "x");
}

// The states of a transfer folder: its manifest is pending until a mark
// for exactly that manifest (or one made by hand, empty) is beside it.
TEST_F(CopyChecksTest, ATransferIsPendingUntilAMarkForItsManifestIsBesideIt)
{
    const struct {
        const char* what;
        std::function<void(const TempTree&)> setUp;
        TransferFolderState state;
    } cases[] = {
        {"an empty folder", [](const TempTree&) {}, TransferFolderState::NoTransfer},
        {"a mark without a manifest", [](const TempTree& t) { t.File("out/RemoveFiles.tarvik-applied"); },
         TransferFolderState::NoTransfer},
        {"a manifest that cannot be read", [](const TempTree& t) { t.File("out/RemoveFiles.tarvik-manifest", "m1"); },
         TransferFolderState::Pending},
        {"a manifest of nothing",
         [](const TempTree& t) {
             // Complete and without entries: there is nothing to apply, so it counts as no
             // transfer. The next case is the opposite, with one entry and the complete flag not
             // set.
             Manifest nothing;
             nothing.complete = true;
             t.File("out/RemoveFiles.tarvik-manifest", EncodeManifest(nothing));
         },
         TransferFolderState::NoTransfer},
        {"a manifest of a cut copy",
         [](const TempTree& t) {
             Manifest cut;
             ManifestEntry folder;
             folder.kind = ManifestKind::Folder;
             folder.path = folder.transferPath = CString(u"d");
             folder.permissions = 0755;
             cut.entries.push_back(folder);
             t.File("out/RemoveFiles.tarvik-manifest", EncodeManifest(cut));
         },
         TransferFolderState::Unfinished},
        // Told by its first lines and its end line alone.
        {"a manifest of another version, listing nothing",
         [](const TempTree& t) {
             std::string text = EncodeManifest(Manifest());
             // Overwrites the one character after the first tab, which changes the version and
             // leaves the rest of the text intact.
             text.replace(text.find('\t') + 1, 1, "9");
             t.File("out/RemoveFiles.tarvik-manifest", text);
         },
         TransferFolderState::Pending},
        {"a manifest of nothing without its end line",
         [](const TempTree& t) {
             const std::string text = EncodeManifest(Manifest());
             // Cuts the text at its last "end", so the manifest still lists nothing but can no
             // longer be shown to be whole. It must then count as pending, not as empty.
             t.File("out/RemoveFiles.tarvik-manifest", text.substr(0, text.rfind("end")));
         },
         TransferFolderState::Pending},
        {"marked by apply",
         [](const TempTree& t) {
             t.File("out/RemoveFiles.tarvik-manifest", "m1");
             ASSERT_EQ(MarkTransferApplied(t.Text("out")), 0);
         },
         TransferFolderState::Applied},
        {"a later manifest beside the mark of an earlier one",
         [](const TempTree& t) {
             t.File("out/RemoveFiles.tarvik-manifest", "m1");
             ASSERT_EQ(MarkTransferApplied(t.Text("out")), 0);
             // The manifest changes after the mark was made. The old mark must not cover the new
             // text, or a later transfer would pass as applied.
             t.File("out/RemoveFiles.tarvik-manifest", "m2");
         },
         TransferFolderState::Pending},
        {"marked by hand",
         [](const TempTree& t) {
             t.File("out/RemoveFiles.tarvik-manifest", "m1");
             t.File("out/RemoveFiles.tarvik-applied");
         },
         TransferFolderState::Applied},
        {"a mark of some other text",
         [](const TempTree& t) {
             t.File("out/RemoveFiles.tarvik-manifest", "m1");
             // Neither empty nor made for this manifest, so the presence of a mark file alone is
             // not enough.
             t.File("out/RemoveFiles.tarvik-applied", "applied");
         },
         TransferFolderState::Pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so no manifest or mark carries over; the set-up gets this
        // tree, not the fixture's.
        TempTree t;
        t.Folder("out");
        c.setUp(t);
        EXPECT_EQ(FindTransferFolderState(t.Text("out")), c.state);
        // Making the mark must leave no temporary file behind.
        EXPECT_FALSE(t.Exists("out/.~tarvik-part.RemoveFiles.tarvik-applied"));
    }
}

// A copy into a folder whose transfer never reached the target refuses and
// leaves it whole; asked to replace it, it deletes it and leaves no mark.
TEST_F(CopyChecksTest, APendingTransferIsRefusedUnlessItsReplacementIsAsked)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    CopyTo();
    ASSERT_THAT(Errors(), IsEmpty());
    tree.File("src/b.txt", "beta");
    // Scanned again so that b.txt is part of the next copy; its absence from out then shows that
    // the refused copy did nothing.
    ScanSource();
    // Kept from before the refusal, to show afterwards that the pending transfer was left as it
    // was.
    const std::string manifest = tree.Read("out/RemoveFiles.tarvik-manifest");
    ExpectRefused(tree.Text("out"), tree.Path("out"), "ещё не применена");
    EXPECT_EQ(tree.Read("out/RemoveFiles.tarvik-manifest"), manifest);
    EXPECT_FALSE(tree.Exists("out/b.txt"));

    worker.options.m_bReplaceTransfer = true;
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/b.txt"), "beta");

    // Applied: the next copy needs no leave, and takes the mark away with the transfer.
    ASSERT_EQ(MarkTransferApplied(tree.Text("out")), 0);
    // Cleared again, so that only the mark can let the next copy through.
    worker.options.m_bReplaceTransfer = false;
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.tarvik-applied"));
    // The new copy wrote a manifest of its own and the old mark is gone, so the folder waits to be
    // applied once more.
    EXPECT_EQ(FindTransferFolderState(tree.Text("out")), TransferFolderState::Pending);
}
