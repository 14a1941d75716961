// tarvik-cli copy on real trees: the whole road from a snapshot of the
// target to a target that equals the source, the outcome lines, the exit
// code and the update of the snapshot file.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/MountedMedium.h"
#include "tests/support/TempTree.h"

using Lines = std::vector<std::string>;

namespace {

// Returns the status of std::system, which is 0 only if the shell ran and the command succeeded,
// so callers compare with 0 and read nothing else from it. Paths are put in single quotes by the
// callers and must not contain one themselves.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// T plays two parts: the snapshot is taken of it, then it is changed and serves as the source. A
// test that needs a real target copies T before the change. The snapshot, the transfers and the
// targets lie beside T, never in it, so they do not show up in its scans.
class CopyCommandTest : public ::testing::Test {
protected:
    // The target as it was when its snapshot was taken.
    void MakeTarget()
    {
        // Twelve files in eight folders, 20 entries in all. Tests below count on these numbers and
        // on the size of single folders, such as the three entries of Old, so a new entry here
        // changes their expected texts.
        tree.File("T/keep.txt", "keep");
        tree.File("T/Docs/report.txt", "first report");
        tree.File("T/Docs/a.txt", "a in Docs");
        // The same name as in Docs one level up: when Docs/a.txt is deleted, this one has to stay.
        tree.File("T/Docs/Sub/a.txt", "a in Sub");
        tree.File("T/Old/x/y.txt", "old");
        tree.File("T/Case/readme.txt", "read me");
        tree.File("T/CaseFolder/in.txt", "inside");
        tree.File("T/Отчёт/данные.bin", PatternContent(300000, 1));
        tree.File("T/100% done.txt", "percent");
        tree.File("T/big.bin", PatternContent(1 << 20, 2));
        tree.File("T/rename-me.txt", "renamed later");
        tree.File("T/Folder2Rename/f.txt", "in a renamed folder");
    }
    // The same folder changed into the source: 8 files to copy, 5 entries to delete.
    void ChangeIntoSource()
    {
        // The eight files are n.txt, the quoted name, report.txt, big.bin, renamed.txt,
        // FolderRenamed/f.txt, README.TXT and casefolder/in.txt. With moves allowed the renamed
        // ones need not travel as copies, so the number holds for --no-moves.
        tree.File("T/New/deep/n.txt", "new");
        // Both kinds of quotes in one name; it is never passed through Shell(), whose commands
        // could not quote it.
        tree.File("T/new 'quoted' \"name\".txt", "quoted");
        tree.File("T/Docs/report.txt", "second, longer report");
        tree.File("T/big.bin", PatternContent(1 << 20, 3));  // same size, other content
        // With the size unchanged, a fixed time makes the edit visible however soon after the
        // snapshot it is written.
        tree.SetModified("T/big.bin", 1500000000);
        tree.Remove("T/Docs/a.txt");
        tree.Remove("T/Old");
        Move("T/rename-me.txt", "T/renamed.txt");
        Move("T/Folder2Rename", "T/FolderRenamed");
        // This rename and the next change only the case of letters, so they need a file system
        // that keeps both spellings apart.
        Move("T/Case/readme.txt", "T/Case/README.TXT");
        Move("T/CaseFolder", "T/casefolder");
    }
    void Move(const std::string& from, const std::string& to)
    {
        // Both paths lie in one tree, so mv renames and the entry keeps its modification time.
        ASSERT_EQ(Shell("mv '" + tree.Path(from) + "' '" + tree.Path(to) + "'"), 0);
    }
    CliResult Snapshot() { return RunCli({"snapshot", tree.Path("T"), Snap()}); }
    // What the user does on the target: the transfer's content over it, then
    // the script, then the transfer marked as applied, as the outcome says.
    void ApplyTo(const std::string& transfer, const std::string& target)
    {
        // The "/." copies what is in the folder, hidden files too, and not the folder itself; -a
        // keeps times, modes and links.
        ASSERT_EQ(Shell("cp -a '" + tree.Path(transfer) + "/.' '" + tree.Path(target) + "/'"), 0);
        // The script is run from its copy in the target, so it has to come after the cp that
        // brought it there.
        ASSERT_EQ(Shell("sh '" + tree.Path(target) + "/RemoveFiles.sh' >/dev/null"), 0);
        // The mark goes into the transfer, not the target. Without it a later copy into the same
        // folder would be refused as long as the transfer counts as pending.
        ASSERT_EQ(Shell("touch '" + tree.Path(transfer) + "/RemoveFiles.tarvik-applied'"), 0);
    }
    // The snapshot describes the source: a comparison finds nothing to do.
    void ExpectInStep()
    {
        // Compares the snapshot with the source only. What the target looks like is checked
        // separately, with diff, by the tests that have one.
        const CliResult compare = RunCli({"compare", Snap(), tree.Path("T")});
        ASSERT_EQ(compare.exitCode, 0) << compare.err;
        ASSERT_GE(compare.Lines().size(), 3u);
        EXPECT_EQ(compare.Lines()[1], "Необходимо скопировать: 0");
        EXPECT_EQ(compare.Lines()[2], "Необходимо удалить: 0");
    }
    std::string Snap() const { return tree.Path("snap.fsi"); }

    TempTree tree;
};

// One transfer folder used every cycle: what an earlier copy put there must
// not travel again, or a file deleted from the source since comes back.
TEST_F(CopyCommandTest, AReusedTransferFolderCarriesOnlyThisTransfer)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    // The target is copied before the source changes, so it matches the snapshot the transfer is
    // computed from.
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    tree.File("T/New/deep/n.txt", "new");
    tree.File("T/New/other.txt", "other");
    const CliResult first = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")});
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    // Applying also sets the mark that lets the second copy reuse this folder without
    // --replace-transfer.
    ApplyTo("transfer", "target");

    // The updated snapshot already holds New, so its removal becomes a deletion in the second
    // transfer.
    tree.Remove("T/New");
    tree.File("T/later.txt", "later");
    const CliResult second = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")});
    ASSERT_EQ(second.exitCode, 0) << second.err << second.out;
    EXPECT_FALSE(tree.Exists("transfer/New")) << "the earlier transfer's files and folders are gone";
    EXPECT_EQ(tree.Read("transfer/later.txt"), "later");
    ApplyTo("transfer", "target");
    EXPECT_FALSE(tree.Exists("target/New"));
    // diff -r also reports entries found on one side only, so leftovers of the transfer in the
    // target would fail it; --no-dereference compares links as links.
    EXPECT_EQ(Shell("diff -r --no-dereference '" + tree.Path("T") + "' '" + tree.Path("target") + "' >/dev/null"), 0);
    ExpectInStep();
}

// A renamed folder travels as its new name: the transfer holds none of its
// content, the script moves it, and the updated snapshot holds it at its
// new path, so that the next comparison finds nothing.
TEST_F(CopyCommandTest, AMovedFolderIsRecordedAtItsNewPathByTheUpdate)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    // mv does not make the parent folder, so it is created first. The target has no such folder
    // either, and the script alone has to bring the moved one there.
    ASSERT_EQ(Shell("mkdir '" + tree.Path("T/Reports") + "'"), 0);
    Move("T/Отчёт", "T/Reports/Отчёт 2026");
    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err << copy.out;
    EXPECT_TRUE(Contains(copy.out, "Moves on the target (no content travels): 1\n")) << copy.out;
    EXPECT_FALSE(tree.Exists("transfer/Reports/Отчёт 2026"));
    ApplyTo("transfer", "target");
    EXPECT_EQ(Shell("diff -r --no-dereference '" + tree.Path("T") + "' '" + tree.Path("target") + "' >/dev/null"), 0);
    const CliResult compare = RunCli({"compare", Snap(), tree.Path("T")});
    ASSERT_FALSE(compare.Lines().empty()) << compare.err;
    EXPECT_EQ(compare.Lines()[0], "Измененных файлов: 0") << compare.out;
}

TEST_F(CopyCommandTest, TransferAppliedToTheTargetMakesItEqualToTheSource)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    ChangeIntoSource();

    // Renames as copies and deletions here (moves: tests/cli/MovesEndToEndTest.cpp).
    const CliResult copy = RunCli({"copy", "--no-moves", Snap(), tree.Path("T"), tree.Path("transfer/new")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err << copy.out;
    // The whole output is compared, so an added line, a missing one or another order fails.
    // Without --update-snapshot the outcome has to say that the snapshot still describes the old
    // target.
    EXPECT_EQ(copy.Lines(), (Lines{"Копирование успешно завершено. Скопировано файлов: 8",
                                   "The snapshot was not updated (no --update-snapshot): the next compare lists these "
                                   "changes again.",
                                   "Next: on the target computer run: tarvik-cli apply '" + tree.Path("transfer/new") +
                                       "' TARGET (it checks the transfer first and keeps what changed on the target), "
                                       "or by hand: cp -a '" + tree.Path("transfer/new") +
                                       "/.' TARGET/ && sh TARGET/RemoveFiles.sh && touch '" + tree.Path("transfer/new") +
                                       "/RemoveFiles.tarvik-applied', TARGET being the target folder."}));

    ApplyTo("transfer/new", "target");
    // Both scripts reached the target with the cp; after the run neither may be left there, or the
    // trees would differ.
    EXPECT_FALSE(tree.Exists("target/RemoveFiles.sh"));
    EXPECT_FALSE(tree.Exists("target/RemoveFiles.bat"));
    EXPECT_EQ(Shell("diff -r '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
}

TEST_F(CopyCommandTest, ThreeUpdateCyclesInARowKeepOneBackup)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    // The changes are stored as functions because each must run only after the cycle before it has
    // been copied, recorded and applied.
    const std::function<void()> changes[] = {
        [&] { ChangeIntoSource(); },
        [&] { tree.File("T/cycle2.txt", "second cycle"); tree.Remove("T/keep.txt"); },
        [&] { tree.File("T/Docs/report.txt", "third version of the report"); },
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        changes[cycle]();
        // Read before the copy: this is what the backup has to hold afterwards.
        const std::string before = tree.Read("snap.fsi");
        // A new folder for each cycle, so no cycle depends on how an earlier transfer is treated.
        const std::string transfer = "transfer" + std::to_string(cycle);
        const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path(transfer)});
        ASSERT_EQ(copy.exitCode, 0) << copy.err << copy.out;
        EXPECT_TRUE(Contains(copy.out, "Snapshot \"" + Snap() + "\" updated; the previous one is kept as \"" +
                                           tree.Path("~snap.fsi") + "\"")) << copy.out;
        // The backup is the snapshot from just before this cycle, so each update replaces the
        // previous backup instead of adding one.
        EXPECT_EQ(tree.Read("~snap.fsi"), before);
        // The file name under which the new snapshot is first written must not remain.
        EXPECT_FALSE(tree.Exists(".~tarvik-new.snap.fsi"));
        ApplyTo(transfer, "target");
        EXPECT_EQ(Shell("diff -r '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
        ExpectInStep();
    }
}

// After an update the snapshot holds the source's folder: the next steps
// name the target's folder only while the snapshot still knows it.
TEST_F(CopyCommandTest, TheNextStepsNameTheTargetOnlyWhileTheSnapshotKnowsIt)
{
    tree.File("target/a.txt", "a");
    // The snapshot is taken of "target" and not of T, so its root differs from the source until
    // the first update puts T in its place.
    ASSERT_EQ(RunCli({"snapshot", tree.Path("target"), Snap()}).exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("target") + "' '" + tree.Path("T") + "'"), 0);
    const std::string targetLine = "&& sh '" + tree.Path("target") + "/RemoveFiles.sh' && touch '" + tree.Path("out") +
                                   "/RemoveFiles.tarvik-applied'.";
    const std::string unknownLine = "TARGET/ && sh TARGET/RemoveFiles.sh && touch '" + tree.Path("out") +
                                    "/RemoveFiles.tarvik-applied', TARGET being the target folder.";
    // The order of the two texts is part of the test: the first copy still finds the target's path
    // in the snapshot, the second finds the one the update left.
    for (const std::string& expected : {targetLine, unknownLine}) {
        // Each round needs a change to carry, as a copy that finds nothing does not update the
        // snapshot.
        tree.File("T/new" + std::to_string(expected.size()) + ".txt", "new");
        // The first round's transfer is never applied, so the second may use the folder only with
        // --replace-transfer.
        const CliResult copy = RunCli({"copy", "--update-snapshot", "--replace-transfer", Snap(), tree.Path("T"),
                                       tree.Path("out")});
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
        ASSERT_FALSE(copy.Lines().empty());
        EXPECT_TRUE(copy.Lines().back().ends_with(expected)) << copy.out;
        EXPECT_FALSE(Contains(copy.out, "'" + tree.Path("T") + "/'")) << "the source is never named as the target";
    }
}

TEST_F(CopyCommandTest, AnUpdateThroughALinkReplacesTheFileItLeadsTo)
{
    MakeTarget();
    tree.Folder("usb");
    ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), tree.Path("usb/snap.fsi")}).exitCode, 0);
    tree.Link("snap-link.fsi", tree.Path("usb/snap.fsi"));
    const std::string before = tree.Read("usb/snap.fsi");
    tree.File("T/added.txt", "added");
    const CliResult copy = RunCli({"copy", "--update-snapshot", tree.Path("snap-link.fsi"), tree.Path("T"), tree.Path("out")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err << copy.out;
    // The backup lies beside the real file in usb, not beside the link.
    EXPECT_EQ(tree.Read("usb/~snap.fsi"), before);
    EXPECT_NE(tree.Read("usb/snap.fsi"), before);
    // test -L looks at the link itself; a new file put in place of the link's own path would fail
    // here.
    EXPECT_EQ(Shell("test -L '" + tree.Path("snap-link.fsi") + "'"), 0) << "the link stays a link";
}

TEST_F(CopyCommandTest, ATransferThatOnlyDeletesSaysSoAndUpdatesTheSnapshot)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    tree.Remove("T/Old");        // a folder with a folder and a file: 3 entries
    tree.Remove("T/keep.txt");   // 1 entry
    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out")});
    ASSERT_EQ(copy.exitCode, 0) << copy.err << copy.out;
    ASSERT_FALSE(copy.Lines().empty());
    // 3 + 1: the entries inside a deleted folder are counted here, whereas compare lists such a
    // folder as a single line.
    EXPECT_EQ(copy.Lines().front(), "Nothing to copy; the deletion script deletes 4 entries.");
    EXPECT_TRUE(Contains(copy.out, "updated")) << copy.out;
    EXPECT_TRUE(tree.Exists("out/RemoveFiles.sh"));
    ExpectInStep();
}

TEST_F(CopyCommandTest, NoUpdateWhileDeletionsArePendingWithoutTheirScript)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    const std::string before = tree.Read("snap.fsi");
    tree.Remove("T/keep.txt");
    tree.File("T/added.txt", "added");
    // An update would drop keep.txt from the snapshot while it still exists on the target, and no
    // later comparison would list it for deletion again. The copy itself still succeeds with exit
    // code 0.
    const CliResult copy =
        RunCli({"copy", "--update-snapshot", "--no-delete-script", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_TRUE(Contains(copy.out, "Snapshot not updated: deletions are pending and no deletion script was written"))
        << copy.out;
    EXPECT_EQ(tree.Read("snap.fsi"), before);
    EXPECT_FALSE(tree.Exists("~snap.fsi"));
    EXPECT_EQ(tree.Read("out/added.txt"), "added");
}

// A deletion-only outcome names what the script really does: nothing when no
// script was written or its deletions were held back by an incomplete copy.
TEST_F(CopyCommandTest, TheOutcomeNeverClaimsDeletionsThatNoScriptMakes)
{
    // An empty `expected` means that no positive text is required; the check that no deletions are
    // claimed applies to both cases.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool unreadableNewFile;
        std::string expected;
    };
    const Case cases[] = {
        {"no script", {"--no-delete-script"}, false,
         "Nothing to copy; no deletion script was written (--no-delete-script): 1 entries stay on the target."},
        {"held back", {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts anew: without this, changes of the first would be in the second's
        // snapshot and its transfer would still be in "out".
        tree.Remove("T");
        tree.Remove("out");
        MakeTarget();
        ASSERT_EQ(Snapshot().exitCode, 0);
        tree.Remove("T/keep.txt");
        if (c.unreadableNewFile) {
            tree.File("T/locked.txt", "cannot be read");
            // The program will run as nobody, so the whole tree is opened to every user. The
            // recursive chmod opens the locked file as well, which is why it is closed again last.
            ASSERT_EQ(Shell("chmod 000 '" + tree.Path("T/locked.txt") + "' && chmod -R a+rwX '" + tree.Root() +
                            "' && chmod 000 '" + tree.Path("T/locked.txt") + "'"), 0);
        }
        std::vector<std::string> args{"copy"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {Snap(), tree.Path("T"), tree.Path("out")});
        // Root would read the file in spite of its mode, and the copy would not be incomplete.
        const CliResult copy = c.unreadableNewFile ? RunCliAsNobody(args) : RunCli(args);
        EXPECT_FALSE(Contains(copy.out, "the deletion script deletes")) << copy.out;
        if (!c.expected.empty()) {
            EXPECT_TRUE(Contains(copy.out, c.expected)) << copy.out;
        }
        // Only the case with --no-delete-script has options; the advice must then leave out the
        // step that runs the script.
        if (!c.options.empty()) {
            EXPECT_FALSE(Contains(copy.out, "RemoveFiles.sh")) << "no script to run: " << copy.out;
        }
    }
}

TEST_F(CopyCommandTest, NothingChangedNeedsNoUpdate)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    // With --update-snapshot the outcome also says why no update was made; the plain copy below
    // has only the closing line.
    EXPECT_EQ(copy.Lines(), (Lines{"Snapshot not updated: nothing was copied or deleted.",
                                   "Next: nothing to do; the target is in step with the source."}));
    // No backup either: one made here would replace an earlier, useful one with an identical copy
    // of the snapshot.
    EXPECT_FALSE(tree.Exists("~snap.fsi"));
    const CliResult plain = RunCli({"copy", Snap(), tree.Path("T"), tree.Path("out2")});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.Lines(), Lines{"Next: nothing to do; the target is in step with the source."});
}

// From the second cycle on the snapshot holds the source's folder: the
// transfer names no target folder then, and apply takes the real target
// without --target-moved, cycle after cycle.
TEST_F(CopyCommandTest, EveryCycleAppliesOntoTheTargetAsTheNextLineSays)
{
    MakeTarget();
    // Here S is the source and T the real target, unlike in most tests of this file, so T changes
    // only through apply.
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("S") + "'"), 0);
    ASSERT_EQ(Snapshot().exitCode, 0);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        tree.File("S/cycle" + std::to_string(cycle) + ".txt", "new in this cycle");
        // Each cycle has its own folder, so the transfers do not meet.
        const std::string transfer = "X" + std::to_string(cycle);
        const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("S"), tree.Path(transfer)});
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
        // In cycle 0 the snapshot's root is T itself, the folder applied to. Later it is S, and
        // apply must still accept T without a further option.
        const CliResult apply = RunCli({"apply", tree.Path(transfer), tree.Path("T")});
        ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
        EXPECT_EQ(Shell("diff -r '" + tree.Path("S") + "' '" + tree.Path("T") + "'"), 0);
    }
}

// Run twice, copy --update-snapshot must not throw the first transfer away:
// the second run is refused until the first is applied or its replacement
// is asked for.
TEST_F(CopyCommandTest, APendingTransferIsNeverThrownAway)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    ChangeIntoSource();
    const CliResult first = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Read after the first run: the refused second run must leave both the updated snapshot and
    // its backup as they are.
    const std::string snapshot = tree.Read("snap.fsi"), backup = tree.Read("~snap.fsi");
    // Checksums and paths of all files, sorted because find gives no fixed order. The list is
    // saved outside the transfer folder so that it does not list itself.
    const std::string listing = "find '" + tree.Path("transfer") + "' -type f -exec md5sum {} + | sort";
    const std::string before = tree.Path("before.txt");
    ASSERT_EQ(Shell(listing + " > '" + before + "'"), 0);

    // The snapshot already describes T, so this run would find no change and put an empty transfer
    // in place of the one still needed.
    const CliResult second = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")});
    EXPECT_EQ(second.exitCode, 4);
    EXPECT_EQ(second.out, "");
    // The refusal has to name both ways on: the option that replaces the transfer, and the mark
    // for one already applied by hand.
    EXPECT_TRUE(Contains(second.err, "was not applied") && Contains(second.err, "--replace-transfer") &&
                Contains(second.err, "touch '" + tree.Path("transfer") + "/RemoveFiles.tarvik-applied'"))
        << second.err;
    // The pipe's status is that of cmp, so 0 means that no file was added, lost or changed.
    EXPECT_EQ(Shell(listing + " | cmp -s - '" + before + "'"), 0) << "the transfer is as the first run left it";
    EXPECT_EQ(tree.Read("snap.fsi"), snapshot);
    EXPECT_EQ(tree.Read("~snap.fsi"), backup);

    // The transfer was made from a snapshot of T, but is applied to the copy in "target", hence
    // --target-moved.
    const CliResult apply = RunCli({"apply", "--target-moved", tree.Path("transfer"), tree.Path("target")});
    ASSERT_EQ(apply.exitCode, 0) << apply.err << apply.out;
    // apply sets the same mark that ApplyTo sets by hand, and with it the third copy into this
    // folder is accepted.
    EXPECT_TRUE(tree.Exists("transfer/RemoveFiles.tarvik-applied"));
    EXPECT_EQ(Shell("diff -r '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    const CliResult third = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_TRUE(Contains(third.out, "the target is in step")) << third.out;

    // Makes the folder pending again, this time with a file that can be looked for after the
    // replacement.
    tree.File("T/later.txt", "later");
    ASSERT_EQ(RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("transfer")}).exitCode, 0);
    // The update above has recorded later.txt, so nothing is left to copy and the replaced folder
    // no longer has it.
    const CliResult replaced =
        RunCli({"copy", "--replace-transfer", Snap(), tree.Path("T"), tree.Path("transfer")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_FALSE(tree.Exists("transfer/later.txt")) << "replaced, as asked, by a transfer of nothing";
}

// After an update the snapshot counts on the transfer it was updated for: a
// copy that finds nothing new says so instead of "in step", and one that
// replaced that transfer unapplied keeps the backup and names the way back.
TEST_F(CopyCommandTest, AnUpdatedSnapshotSaysWhichTransferItCountsOn)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    ChangeIntoSource();
    ASSERT_EQ(RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("A")}).exitCode, 0);
    // The backup is the snapshot of the target as it still is, since A has not been applied. It is
    // the only record from which the whole transfer can be made again.
    const std::string original = tree.Read("~snap.fsi");

    // Another folder, so nothing is thrown away and the copy is not refused; it only must not
    // claim that the target is in step.
    const CliResult elsewhere = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("B")});
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
    ASSERT_FALSE(elsewhere.Lines().empty());
    EXPECT_EQ(elsewhere.Lines().back(),
              "Next: nothing new to copy. The snapshot was updated by an earlier copy, so the target is in step with "
              "the source once that transfer is applied: apply it on the target computer if that is not done yet.");

    const CliResult replaced =
        RunCli({"copy", "--update-snapshot", "--replace-transfer", Snap(), tree.Path("T"), tree.Path("A")});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // The advice is matched as literal text and then run as it stands further down, so it has to
    // be a working command.
    const std::string restore = "mv -- '" + tree.Path("~snap.fsi") + "' '" + Snap() + "'";
    EXPECT_TRUE(Contains(replaced.out, "The earlier transfer in '" + tree.Path("A") + "' was deleted before it was applied") &&
                Contains(replaced.out, restore))
        << replaced.out;
    EXPECT_TRUE(Contains(replaced.out, "Snapshot not updated: the earlier transfer in this folder was deleted"))
        << replaced.out;
    // An ordinary update would have put the already updated snapshot over this backup, and the way
    // back would be lost.
    EXPECT_EQ(tree.Read("~snap.fsi"), original);

    // The way back: the snapshot of the target as it is, and the whole transfer again.
    ASSERT_EQ(Shell(restore), 0);
    // With the old snapshot back, the changes are found again and A is filled without
    // --replace-transfer.
    const CliResult again = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("A")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ApplyTo("A", "target");
    EXPECT_EQ(Shell("diff -r '" + tree.Path("T") + "' '" + tree.Path("target") + "'"), 0);
    ExpectInStep();
}

// chmod +x on the source alone: listed with its mode, carried in the
// manifest without content, and set on the target by apply and by the
// script; the updated snapshot then has the new mode. A snapshot without
// its sidecar (an older program's) compares as before: nothing to do.
TEST_F(CopyCommandTest, AModeOnlyChangeIsListedCarriedWithoutContentAndApplied)
{
    tree.File("T/run.sh", "#!/bin/sh\necho hello\n");
    tree.File("T/data.txt", "data");
    // A set starting mode makes the change to 755 real whatever umask the test runs under.
    ASSERT_EQ(Shell("chmod 644 '" + tree.Path("T/run.sh") + "'"), 0);
    ASSERT_EQ(Snapshot().exitCode, 0);
    ASSERT_TRUE(tree.Exists("snap.fsi.posix"));
    // Both targets are copied before the mode changes, one for each way of applying the transfer.
    for (const char* target : {"byApply", "byScript"})
        ASSERT_EQ(Shell("cp -a '" + tree.Path("T") + "' '" + tree.Path(target) + "'"), 0);
    ASSERT_EQ(Shell("chmod 755 '" + tree.Path("T/run.sh") + "'"), 0);

    const CliResult compare = RunCli({"compare", Snap(), tree.Path("T")});
    EXPECT_EQ(compare.exitCode, 0) << compare.err;
    // The new mode follows the path after a tab, which tells the line apart from a copy of
    // content.
    EXPECT_TRUE(Contains(compare.out, "Необходимо скопировать: 1\n" + tree.Path("T/run.sh") + "\tmode 0755\n"))
        << compare.out;

    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("X")});
    EXPECT_EQ(copy.exitCode, 0) << copy.err << copy.out;
    EXPECT_FALSE(tree.Exists("X/run.sh")) << "no content travels";
    // The manifest has to name the file, as it is not in the transfer folder itself and apply
    // would otherwise know nothing of it.
    EXPECT_TRUE(Contains(tree.Read("X/RemoveFiles.tarvik-manifest"), "N\tm\trun.sh\t\t")) << tree.Read("X/RemoveFiles.tarvik-manifest");
    EXPECT_TRUE(Contains(tree.Read("X/RemoveFiles.sh"), "mode 0755 'run.sh'\n"));

    const CliResult apply = RunCli({"apply", "--target-moved", tree.Path("X"), tree.Path("byApply")});
    EXPECT_EQ(apply.exitCode, 0) << apply.err << apply.out;
    ASSERT_EQ(Shell("cp -a '" + tree.Path("X") + "/.' '" + tree.Path("byScript") + "/' && sh '" +
                    tree.Path("byScript/RemoveFiles.sh") + "'"),
              0);
    for (const char* target : {"byApply", "byScript"}) {
        SCOPED_TRACE(target);
        // Writes "name mode" for each entry of T to a scratch file and compares the target's list
        // with it. The shell expands the star in sorted order, so equal folders give equal lists;
        // sed cuts off the folder, which differs. An entry left over from the transfer would fail
        // too.
        const std::string modes = "stat -c '%n %a' '" + tree.Path("T") + "'/* | sed 's|.*/||' > '" + tree.Path("a") +
                                  "'; stat -c '%n %a' '" + tree.Path(target) + "'/* | sed 's|.*/||' | cmp -s - '" +
                                  tree.Path("a") + "'";
        EXPECT_EQ(Shell(modes), 0);
        EXPECT_EQ(tree.Read(std::string(target) + "/run.sh"), tree.Read("T/run.sh"));
    }
    ExpectInStep();

    // An older program's snapshot, without the sidecar, knows no modes.
    ASSERT_EQ(Shell("chmod 700 '" + tree.Path("T/run.sh") + "' && rm '" + tree.Path("snap.fsi.posix") + "'"), 0);
    ExpectInStep();
}

TEST_F(CopyCommandTest, ErrorLinesAreListedAndBlockTheUpdate)
{
    tree.File("T/a.txt", "a");
    ASSERT_EQ(Snapshot().exitCode, 0);
    const std::string before = tree.Read("snap.fsi");
    tree.File("T/b.txt", "b");
    tree.File("T/c.txt", "c");
    // File() makes b.txt a folder with content at the place where the source has a file of that
    // name, so this one copy fails and c.txt can still succeed.
    tree.File("out/b.txt/in the way", "a folder where the file must go");

    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(copy.exitCode, 1);
    const Lines lines = copy.Lines();
    // Stops before the fixed indexes below if lines are missing.
    ASSERT_GE(lines.size(), 6u) << copy.out;
    EXPECT_EQ(lines[0], "Во время копирования возникли проблеммы.");
    // Two new files: one copied, one counted as an error. A failed file does not end the copy.
    EXPECT_EQ(lines[1], "Скопировано файлов: 1");
    EXPECT_EQ(lines[2], "Количество ошибок: 1");
    EXPECT_TRUE(Contains(lines[3], "b.txt")) << lines[3];
    EXPECT_EQ(lines[4], "Snapshot not updated: the copy had error lines.");
    EXPECT_TRUE(lines[5].starts_with("The transfer is usable but may be incomplete. Next: on the target computer run: tarvik-cli apply"))
        << lines[5];
    EXPECT_EQ(tree.Read("out/c.txt"), "c");
    // An update would record b.txt as present on the target, and the next copy would not bring it.
    EXPECT_EQ(tree.Read("snap.fsi"), before);
    EXPECT_FALSE(tree.Exists("~snap.fsi")) << "no update after a copy with errors";
}

TEST_F(CopyCommandTest, MaxDeleteRefusesBeforeAnythingIsCopied)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    // The folder Old, x in it and y.txt in that. The limit itself is allowed: 3 entries are
    // refused with 2 and accepted with 3.
    tree.Remove("T/Old");  // 3 entries
    tree.File("T/added.txt", "added");
    const CliResult refused = RunCli({"copy", "--max-delete=2", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(Contains(refused.err, "would delete 3 entries, more than --max-delete=2")) << refused.err;
    // The limit is checked before the destination is made.
    EXPECT_FALSE(tree.Exists("out"));

    const CliResult allowed = RunCli({"copy", "--max-delete=3", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_EQ(tree.Read("out/added.txt"), "added");
}

TEST_F(CopyCommandTest, DeletingMostOfTheSnapshotWarnsAndHoldsTheUpdate)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    const std::string before = tree.Read("snap.fsi");
    // 5 entries for Docs, 3 for Old, 2 each for Case, CaseFolder and Отчёт, and the two files: 16
    // of 20, more than the half that holds back the update.
    for (const char* gone : {"T/Docs", "T/Old", "T/Case", "T/CaseFolder", "T/Отчёт", "T/big.bin", "T/keep.txt"})
        tree.Remove(gone);
    const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_TRUE(Contains(copy.out, "Warning: the deletion script deletes 16 of the snapshot's 20 entries.")) << copy.out;
    EXPECT_TRUE(Contains(copy.out, "Snapshot not updated: it would delete more than half of the snapshot's entries."))
        << copy.out;
    EXPECT_EQ(tree.Read("snap.fsi"), before);

    // A limit that covers the 16 deletions counts as consent: no warning, and the snapshot is
    // updated. It goes to a new folder, as the first transfer in "out" was not applied.
    const CliResult accepted =
        RunCli({"copy", "--update-snapshot", "--max-delete=16", Snap(), tree.Path("T"), tree.Path("out2")});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out;
    EXPECT_FALSE(Contains(accepted.out, "Warning"));
    EXPECT_EQ(tree.Read("~snap.fsi"), before);
}

TEST_F(CopyCommandTest, AnInterruptedCopyPrintsItsOutcomeAndExitsWithThree)
{
    tree.File("T/small.txt", "small");
    ASSERT_EQ(Snapshot().exitCode, 0);
    const std::string before = tree.Read("snap.fsi");
    // 256 MiB, so that the copy is still at work when the signal arrives.
    tree.File("T/big.bin", PatternContent(size_t{256} << 20, 4));
    // The folder must exist before the program starts, because the runner waits for the first
    // entry to appear in it.
    tree.Folder("out");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const CliResult copy = RunCliSignalledOnCreation(
            {"copy", "--update-snapshot", "--no-checksums", Snap(), tree.Path("T"), tree.Path("out")}, tree.Path("out"),
            signal);
        EXPECT_EQ(copy.exitCode, 3) << copy.err;
        EXPECT_TRUE(Contains(copy.out, "Snapshot not updated: the copy was interrupted.")) << copy.out;
        EXPECT_TRUE(Contains(copy.out, "Interrupted: the transfer is incomplete")) << copy.out;
        // Neither the final name nor the working name may remain: a half file under its final name
        // would look like a copied one.
        EXPECT_FALSE(tree.Exists("out/big.bin")) << "no half file under its name";
        EXPECT_FALSE(tree.Exists("out/.~tarvik-part.big.bin")) << "the file in progress is removed";
        EXPECT_EQ(tree.Read("snap.fsi"), before);
        EXPECT_FALSE(tree.Exists("~snap.fsi"));
        // The second signal starts from an empty folder, so its first creation again comes from
        // the copy under test.
        tree.Remove("out");
        tree.Folder("out");
    }
}

// The files copied before the signal are counted, but the copy is never
// called complete. The walk's order decides which arrive first, so several
// small folders make it likely that some come before the large file.
TEST_F(CopyCommandTest, AnInterruptedCopyIsNeverReportedAsCompleted)
{
    tree.File("T/keep.txt", "kept");
    ASSERT_EQ(Snapshot().exitCode, 0);
    for (int folder = 0; folder < 8; ++folder)
        tree.File("T/small" + std::to_string(folder) + "/new.txt", "new");
    tree.File("T/large/big.bin", PatternContent(size_t{256} << 20, 5));
    // Watching the large file's own folder delays the signal until that file is begun; small files
    // that arrive earlier do not set it off.
    tree.Folder("out/large");
    const CliResult copy = RunCliSignalledOnCreation({"copy", "--no-checksums", Snap(), tree.Path("T"), tree.Path("out")},
                                                     tree.Path("out/large"), SIGINT);
    EXPECT_EQ(copy.exitCode, 3) << copy.err;
    // Counted on disk, since the number that arrives varies from run to run; the printed count has
    // to agree with it.
    int arrived = 0;
    for (int folder = 0; folder < 8; ++folder)
        arrived += tree.Exists("out/small" + std::to_string(folder) + "/new.txt") ? 1 : 0;
    ASSERT_GT(arrived, 0) << "no small file came before the large one: " << copy.out;
    EXPECT_FALSE(Contains(copy.out, "успешно")) << copy.out;
    // The line break closes the number, so 1 does not match a printed 12. The cut big.bin is not
    // counted.
    EXPECT_TRUE(Contains(copy.out, "Скопировано файлов: " + std::to_string(arrived) + "\n")) << copy.out;
    EXPECT_TRUE(Contains(copy.out, "tarvik-cli apply ")) << "what arrived can be placed: " << copy.out;

    // The advice holds: the same copy again replaces the cut transfer, asking nothing.
    const CliResult again = RunCli({"copy", "--no-checksums", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(tree.Read("out/large/big.bin"), tree.Read("T/large/big.bin"));
    for (int folder = 0; folder < 8; ++folder)
        EXPECT_TRUE(tree.Exists("out/small" + std::to_string(folder) + "/new.txt"));
}

TEST_F(CopyCommandTest, RefusalsChangeNothingAndExitWithFour)
{
    tree.File("T/a.txt", "a");
    tree.File("T/sub/b.txt", "b");
    ASSERT_EQ(Snapshot().exitCode, 0);
    tree.File("T/new.txt", "new");
    // The second path ends in "..", so it equals the source only once resolved, not as text. The
    // third lies below the source, where a transfer would become part of what is copied.
    const struct {
        const char* what;
        std::string destination;
        std::string message;
    } cases[] = {
        {"no destination", "", "Не указан путь назначения"},
        {"the source itself", tree.Path("T/sub/.."), "Совпадают пути источника и назначения."},
        {"inside the source", tree.Path("T/sub/transfer"), tree.Path("T")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult copy = RunCli({"copy", "--update-snapshot", Snap(), tree.Path("T"), c.destination});
        EXPECT_EQ(copy.exitCode, 4) << copy.out;
        // A refusal goes to standard error only; standard output stays empty for whoever reads the
        // outcome there.
        EXPECT_EQ(copy.out, "");
        EXPECT_TRUE(copy.err.starts_with("tarvik-cli: refused: ")) << copy.err;
        EXPECT_TRUE(Contains(copy.err, c.message)) << copy.err;
        EXPECT_FALSE(tree.Exists("T/sub/transfer")) << "not even the destination is made";
        EXPECT_FALSE(tree.Exists("~snap.fsi"));
    }
    // The copy writes a script of this name into the transfer, so a source file of the same name
    // has no place there and the copy is refused as a whole.
    tree.File("T/RemoveFiles.sh", "the user's own file");
    const CliResult reserved = RunCli({"copy", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(reserved.exitCode, 4);
    EXPECT_TRUE(Contains(reserved.err, "RemoveFiles.sh")) << reserved.err;
    EXPECT_FALSE(tree.Exists("out/new.txt"));
}

TEST_F(CopyCommandTest, UsageAndUnreadableInputFailCleanly)
{
    tree.File("T/a.txt", "a");
    // No snapshot is taken in this test: wrong arguments have to be reported with 2 although the
    // snapshot file does not exist.
    EXPECT_EQ(RunCli({"copy", Snap(), tree.Path("T")}).exitCode, 2);
    EXPECT_EQ(RunCli({"copy", "--bogus", Snap(), tree.Path("T"), tree.Path("out")}).exitCode, 2);
    EXPECT_EQ(RunCli({"copy", "--max-delete=many", Snap(), tree.Path("T"), tree.Path("out")}).exitCode, 2);
    EXPECT_EQ(RunCli({"copy", "--max-delete", Snap(), tree.Path("T"), tree.Path("out")}).exitCode, 2);
    // Compression is of the one-file archive only.
    const CliResult compressAlone = RunCli({"copy", "--compress", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(compressAlone.exitCode, 2);
    EXPECT_TRUE(Contains(compressAlone.err, "--compress needs --one-file")) << compressAlone.err;
    // The same arguments in a correct form now get as far as opening the snapshot, and its absence
    // gives 1 instead of 2.
    const CliResult missing = RunCli({"copy", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.empty());
    EXPECT_FALSE(tree.Exists("out"));
}

}  // namespace

// Before the copy: what the destination cannot hold and how it travels;
// nothing is copied. A POSIX folder holds everything.
TEST_F(CopyCommandTest, CheckMediumSaysWhatTheDestinationCannotHoldAndCopiesNothing)
{
    MakeTarget();
    ASSERT_EQ(Snapshot().exitCode, 0);
    ChangeIntoSource();
    // The link and the name with a colon are there for the exFAT half: a POSIX folder takes both
    // as they are.
    tree.Link("T/latest", "Docs/report.txt");
    tree.File("T/Docs/a:b.txt", "a name FAT refuses");
    // The plain folder is checked first, so these checks run whatever becomes of the medium below.
    const CliResult here = RunCli({"copy", "--check-medium", Snap(), tree.Path("T"), tree.Path("out")});
    EXPECT_EQ(here.exitCode, 0) << here.out << here.err;
    EXPECT_NE(here.out.find("It holds everything the copy brings"), std::string::npos) << here.out;
    EXPECT_FALSE(tree.Exists("out"));

    MountedMedium medium(MediumKind::Exfat);
    MEDIUM_OR_SKIP(medium);
    const CliResult check = RunCli({"copy", "--check-medium", Snap(), tree.Path("T"), medium.Path("transfer")});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // Each fragment is one finding: the kind of file system, the lost permissions and times, the
    // one link made above, and the name that has to travel under another.
    for (const char* line : {"(file system fuseblk)", "No permission bits or exact times", "No symbolic links: 1 links",
                             "travel under transfer names", "apply and the scripts rename them"})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    EXPECT_FALSE(std::filesystem::exists(medium.Path("transfer")));
}
