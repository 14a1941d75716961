// tarvik-cli apply on real trees: a transfer made by tarvik-cli copy put over
// a copy of the target, with changes on both sides, damaged transfers,
// interruptions and hostile manifests.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempTree.h"
#include "tests/support/TrashView.h"

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class ApplyCommandTest : public ::testing::Test {
protected:
    // The target as its snapshot saw it ("T"), the snapshot, and the target
    // computer's copy of it ("TG"); then "T" becomes the source and its
    // changes are copied into the transfer "X".
    void SetUp() override
    {
        // The trash the applies fill: this test's own.
        setenv("XDG_DATA_HOME", tree.Path("data").c_str(), 1);
        tree.File("T/keep.txt", "keep");
        tree.File("T/Docs/report.txt", "first report");
        tree.File("T/Docs/edit.txt", "as the snapshot saw it");
        tree.File("T/Old/sub/y.txt", "old");
        tree.File("T/Old/z.txt", "old too");
        tree.File("T/kind", "a file that becomes a folder");
        tree.File("T/a/big.bin", PatternContent(1 << 20, 1));
        tree.File("T/run.sh", "#!/bin/sh\necho 1\n");
        tree.Link("T/latest", "v1");
        ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), tree.Path("snap.fsi")}).exitCode, 0);
        ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("T")) + " " + Quoted(tree.Path("TG"))), 0);

        tree.File("T/Docs/report.txt", "second, longer report");
        tree.File("T/Docs/edit.txt", "the source's edit");
        tree.Remove("T/Old");
        tree.File("T/New/deep/n.txt", "new");
        tree.SetModified("T/New/deep/n.txt", 978307200);
        tree.Remove("T/kind");
        tree.File("T/kind/inside.txt", "a folder now");
        tree.File("T/a/big.bin", PatternContent(48 << 20, 2));
        tree.File("T/b/after.txt", "placed after the big file");
        tree.File("T/Отчёт/tab\tand\nnewline.txt", "names of every kind");
        tree.File("T/b/" + std::string(250, 'n'), "a name with no room for a prefix");
        ASSERT_EQ(Shell("chmod 700 " + Quoted(tree.Path("T/run.sh")) + " " + Quoted(tree.Path("T/New"))), 0);
        tree.File("T/run.sh", "#!/bin/sh\necho 2\n");
        tree.SetModified("T/run.sh", 1500000000);  // same size: the time tells the change
        tree.Remove("T/latest");
        tree.Link("T/latest", "v2.0");
        const CliResult copy = RunCli({"copy", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("X")});
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    }

    // A transfer past the size up to which apply reads every digest first.
    void MakeLargeTransfer(const std::string& transfer)
    {
        tree.File("T/z/late.bin", PatternContent(20 << 20, 3));
        const CliResult copy = RunCli({"copy", tree.Path("snap.fsi"), tree.Path("T"), tree.Path(transfer)});
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    }

    // TG stands for the target folder at another path: the target moved.
    CliResult Apply(std::vector<std::string> options = {}, const std::string& transfer = "X")
    {
        options.insert(options.begin(), {"apply", "--target-moved"});
        options.push_back(tree.Path(transfer));
        options.push_back(tree.Path("TG"));
        return RunCli(options);
    }

    // Every entry of a folder: kind, size, mode, last-write time to the
    // nanosecond (not for folders), link target, and file contents.
    std::string State(const std::string& folder) const
    {
        const std::string out = Quoted(tree.Path("state.txt"));
        EXPECT_EQ(Shell("cd " + Quoted(tree.Path(folder)) +
                        " && { find . -type d -printf '%p d %m\\n'; find . ! -type d -printf '%p %y %s %m %T@ %l\\n';"
                        " find . -type f -exec md5sum {} +; } | LC_ALL=C sort > " + out),
                  0);
        return tree.Read("state.txt");
    }

    void ExpectTargetIsTheSource() const
    {
        EXPECT_EQ(State("TG"), State("T"));
    }

    std::string Trash() const { return tree.Path("data/Trash"); }

    TempTree tree;
};

}  // namespace

TEST_F(ApplyCommandTest, TheTargetBecomesTheSourceAndASecondRunChangesNothing)
{
    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_TRUE(Contains(apply.out, "Placed: 11")) << apply.out;
    EXPECT_TRUE(Contains(apply.out, "Removed: 5")) << apply.out;
    ExpectTargetIsTheSource();
    EXPECT_FALSE(tree.Exists("TG/RemoveFiles.tarvik-manifest"));

    const std::string before = State("TG");
    const CliResult again = Apply();
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(Contains(again.out, "Placed: 0")) << again.out;
    EXPECT_TRUE(Contains(again.out, "Already in place: 11")) << again.out;
    EXPECT_EQ(State("TG"), before);
}

TEST_F(ApplyCommandTest, WhatApplyReplacesOrRemovesGoesToTheTrash)
{
    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_TRUE(Contains(apply.out, "Moved to the trash (replaced or removed): 10 - in " + Trash() + "\n")) << apply.out;
    ExpectTargetIsTheSource();
    const struct {
        const char* path;
        const char* content;  // nullptr: a folder or a link
    } gone[] = {
        {"Docs/report.txt", "first report"}, {"Docs/edit.txt", "as the snapshot saw it"},
        {"run.sh", "#!/bin/sh\necho 1\n"},  {"kind", "a file that becomes a folder"},
        {"Old", nullptr},                    {"Old/sub", nullptr},
        {"Old/sub/y.txt", "old"},            {"Old/z.txt", "old too"},
        {"latest", nullptr},                 {"a/big.bin", nullptr},
    };
    EXPECT_EQ(TrashItems(Trash()).size(), std::size(gone));
    for (const auto& [path, content] : gone) {
        SCOPED_TRACE(path);
        const auto item = TrashItemOf(Trash(), tree.Path("TG/") + path);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->wellFormed && item->entryThere);
        if (content) {
            EXPECT_EQ(tree.Read("data/Trash/files/" + item->name), content);
        }
    }
    EXPECT_EQ(tree.Read("data/Trash/files/" + TrashItemOf(Trash(), tree.Path("TG/a/big.bin"))->name),
              PatternContent(1 << 20, 1));

    const std::optional<std::string> listed = GioTrashList(tree.Path("data"));
    if (!listed)
        GTEST_SKIP() << "gio cannot list the trash here (gio, dbus-run-session and gvfs are needed)";
    EXPECT_TRUE(Contains(*listed, "\t" + tree.Path("TG/Docs/report.txt") + "\n")) << *listed;
    EXPECT_TRUE(Contains(*listed, "\t" + tree.Path("TG/Old") + "\n")) << *listed;
}

TEST_F(ApplyCommandTest, NoTrashDeletesAndNoTrashToBeHadRefuses)
{
    tree.File("data/Trash", "a file where the trash would be");
    const std::string before = State("TG");
    const CliResult refused = Apply();
    EXPECT_EQ(refused.exitCode, 4) << refused.out << refused.err;
    EXPECT_TRUE(Contains(refused.err, "cannot go to the trash")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "--no-trash")) << refused.err;
    EXPECT_EQ(State("TG"), before);

    const CliResult deleted = Apply({"--no-trash"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_FALSE(Contains(deleted.out, "trash")) << deleted.out;
    ExpectTargetIsTheSource();
    EXPECT_EQ(tree.Read("data/Trash"), "a file where the trash would be");
}

// A folder of the target on a volume of its own, whose trash cannot be
// made: what it holds stays, named, and the transfer is not marked applied.
TEST_F(ApplyCommandTest, AnEntryThatCannotGoToTheTrashStaysAndTheApplyIsNotMarked)
{
    ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("TG/Old")) + " " + Quoted(tree.Path("old"))), 0);
    const SmallDisk volume(tree.Path("TG/Old"));
    if (!volume.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("old")) + "/. " + Quoted(tree.Path("TG/Old"))), 0);
    const std::string drivesTrash = tree.Path("TG/Old/.Trash-" + std::to_string(getuid()));
    tree.File("TG/Old/.Trash-" + std::to_string(getuid()), "a file where the drive's trash would be");

    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
    EXPECT_TRUE(Contains(apply.out, tree.Path("TG/Old/z.txt") + " - left as it is: it cannot go to the trash (no trash "
                                                                "to be had at " + drivesTrash))
        << apply.out;
    EXPECT_EQ(tree.Read("TG/Old/z.txt"), "old too");
    EXPECT_EQ(tree.Read("TG/Old/sub/y.txt"), "old");
    EXPECT_EQ(tree.Read("TG/Docs/report.txt"), "second, longer report");
    EXPECT_TRUE(TrashItemOf(Trash(), tree.Path("TG/Docs/report.txt"))) << "the home volume's trash still serves";
    EXPECT_FALSE(tree.Exists("X/RemoveFiles.tarvik-applied"));
    EXPECT_TRUE(Contains(tree.Read("X/RemoveFiles.tarvik-receipt"), "\nstate\tunfinished\n"));
}

TEST_F(ApplyCommandTest, ChangesOnTheTargetAreKept)
{
    tree.File("TG/Docs/edit.txt", "the target's own edit");
    tree.File("TG/Old/sub/added.txt", "added on the target");
    tree.File("TG/New/deep/n.txt", "made on the target too");

    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
    const std::string date = apply.out.substr(apply.out.find("(конфликт ") + std::string("(конфликт ").size(), 10);
    EXPECT_EQ(tree.Read("TG/Docs/edit.txt"), "the source's edit");
    EXPECT_EQ(tree.Read("TG/Docs/edit (конфликт " + date + ").txt"), "the target's own edit");
    EXPECT_EQ(tree.Read("TG/New/deep/n.txt"), "new");
    EXPECT_EQ(tree.Read("TG/New/deep/n (конфликт " + date + ").txt"), "made on the target too");
    EXPECT_TRUE(Contains(apply.out, "Conflicts kept: 2")) << apply.out;
    // The vanished folder stays with what was added to it; what was recorded goes.
    EXPECT_EQ(tree.Read("TG/Old/sub/added.txt"), "added on the target");
    EXPECT_FALSE(tree.Exists("TG/Old/sub/y.txt"));
    EXPECT_FALSE(tree.Exists("TG/Old/z.txt"));
    EXPECT_TRUE(Contains(apply.out, tree.Path("TG/Old/sub") + " - folder kept")) << apply.out;
    EXPECT_TRUE(Contains(apply.out, tree.Path("TG/Old") + " - folder kept")) << apply.out;

    // Run again: nothing more to do, the same folders still reported.
    const std::string before = State("TG");
    EXPECT_EQ(Apply().exitCode, 1);
    EXPECT_EQ(State("TG"), before);
}

TEST_F(ApplyCommandTest, VerifyFindsAnEditThatKeptSizeAndTime)
{
    const std::string report = Quoted(tree.Path("TG/Docs/report.txt"));
    const std::string saved = Quoted(tree.Path("times"));
    ASSERT_EQ(Shell("touch -r " + report + " " + saved), 0);
    tree.File("TG/Docs/report.txt", "FIRST REPORT");  // same size, and the old time back
    ASSERT_EQ(Shell("touch -r " + saved + " " + report), 0);
    const CliResult apply = Apply({"--verify"});
    EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
    EXPECT_EQ(tree.Read("TG/Docs/report.txt"), "second, longer report");
    EXPECT_TRUE(Contains(apply.out, "Docs/report.txt - changed on the target since the snapshot")) << apply.out;
}

// An edit on the source that kept size and last-write time, found by
// content: the target's old file has the incoming file's size and time, and
// only its content tells that it is not yet in place.
TEST_F(ApplyCommandTest, AChangeFoundByContentIsPlacedThoughSizeAndTimeAgree)
{
    const std::string keep = Quoted(tree.Path("T/keep.txt"));
    const std::string saved = Quoted(tree.Path("times"));
    ASSERT_EQ(Shell("touch -r " + keep + " " + saved), 0);
    tree.File("T/keep.txt", "KEEP");
    ASSERT_EQ(Shell("touch -r " + saved + " " + keep), 0);
    const CliResult copy = RunCli({"copy", "--by-content", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("C")});
    ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;

    const CliResult apply = Apply({}, "C");
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_EQ(tree.Read("TG/keep.txt"), "KEEP");
    ExpectTargetIsTheSource();
    const CliResult again = Apply({}, "C");
    EXPECT_TRUE(Contains(again.out, "Placed: 0")) << again.out;
}

// The transfer "L" is past the size up to which apply reads every digest
// before it starts: its digests are read while the files are staged under
// their temporary names, and damage anywhere, first or last, still leaves
// the target as it was.
TEST_F(ApplyCommandTest, ADamagedTransferIsRefusedAndTheTargetStaysAsItWas)
{
    MakeLargeTransfer("L");
    const std::string target = State("TG");
    const struct {
        const char* what;
        const char* transfer;
        std::string damage;
    } cases[] = {
        {"a file missing", "X", "rm D/b/after.txt"},
        {"a file cut short", "X", "truncate -s 1000 D/a/big.bin"},
        {"a file of the right size with other bytes", "X", "printf 'X' | dd of=D/New/deep/n.txt conv=notrunc 2>/dev/null"},
        {"a folder of the transfer made a link", "X", "mv D/New D/elsewhere && ln -s elsewhere D/New"},
        {"the manifest cut", "X", "truncate -s 300 D/RemoveFiles.tarvik-manifest"},
        {"the manifest missing", "X", "rm D/RemoveFiles.tarvik-manifest"},
        {"a large transfer's early file", "L", "printf 'X' | dd of=D/New/deep/n.txt conv=notrunc 2>/dev/null"},
        {"a large transfer's last file", "L", "printf 'X' | dd of=D/z/late.bin bs=1 seek=12345678 conv=notrunc 2>/dev/null"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        tree.Remove("D");
        ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path(test.transfer)) + " " + Quoted(tree.Path("D"))), 0);
        ASSERT_EQ(Shell("cd " + Quoted(tree.Root()) + " && " + test.damage), 0);
        const CliResult apply = Apply({}, "D");
        EXPECT_EQ(apply.exitCode, 5) << apply.out << apply.err;
        EXPECT_TRUE(Contains(apply.err, "refused")) << apply.err;
        EXPECT_EQ(State("TG"), target);
    }
    const CliResult whole = Apply({}, "L");
    EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    ExpectTargetIsTheSource();
}

// The same transfer as one compressed archive: apply reads it as it stands,
// refuses it with a damaged byte, and otherwise makes the same target,
// a file that became a folder included.
TEST_F(ApplyCommandTest, AOneFileTransferAppliesAsThePlainOne)
{
    const CliResult copy = RunCli({"copy", "--one-file", "--compress", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("O")});
    ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    const size_t apply = copy.out.find("Next: on the target computer run: tarvik-cli apply '" + tree.Path("O") + "'");
    EXPECT_NE(apply, std::string::npos) << copy.out;
    EXPECT_GT(copy.out.find("or by hand: tar --zstd -xpf"), apply) << copy.out;

    const std::string target = State("TG");
    ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("O")) + " " + Quoted(tree.Path("D")) +
                    // Every bit of byte 100 turned over: damage whatever the compressed byte was.
                    " && perl -e 'open F, \"+<\", $ARGV[0] or die; seek F, 100, 0; read F, $b, 1; seek F, 100, 0; "
                    "print F chr(255 - ord $b)' " +
                    Quoted(tree.Path("D/Transfer.tar.zst"))),
              0);
    const CliResult damaged = Apply({}, "D");
    EXPECT_EQ(damaged.exitCode, 5) << damaged.out << damaged.err;
    EXPECT_EQ(State("TG"), target);

    const CliResult whole = Apply({}, "O");
    EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    ExpectTargetIsTheSource();
    const CliResult again = Apply({}, "O");
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(Contains(again.out, "Placed: 0")) << again.out;
    ExpectTargetIsTheSource();
}

// A name of the temporary pattern beside an incoming entry: a leftover of an
// apply stopped midway (the start of the incoming file) is cleared, what
// the user made there stays and is named, and its entry waits. Both for a
// transfer checked before it is placed and for one staged.
TEST_F(ApplyCommandTest, ATemporaryNameThatApplyDidNotLeaveIsLeftAlone)
{
    MakeLargeTransfer("L");
    ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("TG")) + " " + Quoted(tree.Path("TG0"))), 0);
    for (const char* transfer : {"X", "L"}) {
        SCOPED_TRACE(transfer);
        tree.Remove("TG");
        ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("TG0")) + " " + Quoted(tree.Path("TG"))), 0);
        tree.File("TG/Docs/.~tarvik-part.report.txt", "the user's own notes");
        tree.File("TG/b/.~tarvik-part.after.txt", "placed af");
        const CliResult apply = Apply({}, transfer);
        EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
        EXPECT_EQ(tree.Read("TG/Docs/.~tarvik-part.report.txt"), "the user's own notes");
        EXPECT_EQ(tree.Read("TG/Docs/report.txt"), "first report");
        EXPECT_TRUE(Contains(apply.out, tree.Path("TG/Docs/.~tarvik-part.report.txt") + " - left as it is")) << apply.out;
        EXPECT_FALSE(tree.Exists("TG/b/.~tarvik-part.after.txt"));
        EXPECT_EQ(tree.Read("TG/b/after.txt"), "placed after the big file");
    }
}

TEST_F(ApplyCommandTest, AnInterruptedApplyRunAgainFinishes)
{
    const CliResult stopped = RunCliSignalledOnCreation({"apply", "--target-moved", tree.Path("X"), tree.Path("TG")}, tree.Path("TG/a"), SIGINT);
    EXPECT_EQ(stopped.exitCode, 3) << stopped.out << stopped.err;
    EXPECT_FALSE(tree.Exists("TG/a/.~tarvik-part.big.bin"));
    EXPECT_FALSE(tree.Exists("TG/b/after.txt")) << "stopped before the files after the big one";

    const CliResult again = Apply();
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    ExpectTargetIsTheSource();
}

// A folder is made with the owner's bits added, so that what goes into it
// is not refused, and gets its own mode at the end: a kill in between leaves
// it open, and the rerun, which finds it, still gives it its mode. So does a
// folder on the way whose mode the target changed.
TEST_F(ApplyCommandTest, AnApplyKilledMidwayRunAgainFinishesWithTheFoldersModes)
{
    tree.File("T/Docs/ro/inside.txt", "in a folder no one may write");
    ASSERT_EQ(Shell("chmod 555 " + Quoted(tree.Path("T/New/deep")) + " " + Quoted(tree.Path("T/Docs/ro"))), 0);
    ASSERT_EQ(RunCli({"copy", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("K")}).exitCode, 0);
    ASSERT_EQ(Shell("chmod 700 " + Quoted(tree.Path("TG/Docs"))), 0);

    // Killed while the big file is written: the new folders before it are made by then.
    const CliResult killed = RunCliSignalledOnCreation({"apply", "--target-moved", tree.Path("K"), tree.Path("TG")}, tree.Path("TG/a"), SIGKILL);
    EXPECT_EQ(killed.exitCode, -1) << killed.out << killed.err;
    ASSERT_TRUE(tree.Exists("TG/New/deep"));

    const CliResult again = Apply({}, "K");
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    ExpectTargetIsTheSource();
    EXPECT_EQ(Apply({}, "K").exitCode, 0);
    // What a user who is not root needs to remove the trees.
    Shell("chmod -R u+w " + Quoted(tree.Root()));
}

// The transfer folder is marked as applied only by an apply that placed it
// all: a dry run or an interrupted apply leaves it pending.
TEST_F(ApplyCommandTest, OnlyAWholeApplyMarksTheTransferAsApplied)
{
    const std::string mark = "X/RemoveFiles.tarvik-applied";
    EXPECT_EQ(Apply({"--dry-run"}).exitCode, 0);
    EXPECT_FALSE(tree.Exists(mark));
    const CliResult stopped = RunCliSignalledOnCreation({"apply", "--target-moved", tree.Path("X"), tree.Path("TG")}, tree.Path("TG/a"), SIGINT);
    EXPECT_EQ(stopped.exitCode, 3);
    EXPECT_FALSE(tree.Exists(mark));
    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_TRUE(tree.Read(mark).starts_with("tarvik-applied 1\nmanifest-md5 ")) << tree.Read(mark);
    EXPECT_FALSE(tree.Exists("X/.~tarvik-part.RemoveFiles.tarvik-applied"));
    EXPECT_FALSE(tree.Exists("TG/RemoveFiles.tarvik-applied"));
}

TEST_F(ApplyCommandTest, ADryRunPrintsThePlanAndChangesNothing)
{
    tree.File("TG/Docs/edit.txt", "the target's own edit");
    const std::string before = State("TG");
    const CliResult plan = Apply({"--dry-run"});
    EXPECT_EQ(plan.exitCode, 1) << plan.out << plan.err;
    for (const char* line : {"  replace Docs/report.txt", "  remove Old/sub/y.txt", "  remove Old/sub", "  remove Old",
                             "  make folder New/deep", "  remove kind", "  place kind/inside.txt",
                             "Conflicts to keep: 1"})
        EXPECT_TRUE(Contains(plan.out, line)) << line << "\n" << plan.out;
    EXPECT_EQ(State("TG"), before);
}

TEST_F(ApplyCommandTest, AnIncompleteTransferPlacesWhatArrivedAndRemovesNothing)
{
    ASSERT_EQ(Shell("sed -i 's/^complete\\t1$/complete\\t0/' " + Quoted(tree.Path("X/RemoveFiles.tarvik-manifest"))), 0);
    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
    EXPECT_TRUE(Contains(apply.out, "The transfer is incomplete")) << apply.out;
    EXPECT_EQ(tree.Read("TG/Docs/report.txt"), "second, longer report");
    EXPECT_EQ(tree.Read("TG/Old/sub/y.txt"), "old");
    EXPECT_EQ(tree.Read("TG/kind"), "a file that becomes a folder");
    EXPECT_FALSE(tree.Exists("TG/kind (конфликт"));
}

TEST_F(ApplyCommandTest, NothingOutsideTheTargetIsTouched)
{
    // The target's folders replaced by links that lead out of it, one onto a
    // copy of what the transfer removes.
    ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("TG/Old")) + " " + Quoted(tree.Path("outside"))), 0);
    tree.File("outside/report.txt", "outside");
    tree.Remove("TG/Old");
    tree.Remove("TG/Docs");
    tree.Link("TG/Old", tree.Path("outside"));
    tree.Link("TG/Docs", "../outside");
    const std::string outside = State("outside");

    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
    EXPECT_EQ(State("outside"), outside);
    EXPECT_EQ(tree.Read("TG/Docs/report.txt"), "second, longer report");
    EXPECT_TRUE(Contains(apply.out, "TG/Docs - ")) << apply.out;

    // A manifest that names paths out of the target is refused whole.
    tree.File("H/RemoveFiles.tarvik-manifest",
              "tarvik-manifest\t8\ncomplete\t1\npartial\t0\nroot\t\nsnapshot\t-\t-\nN\tf\t../outside/report.txt\t../outside/report.txt\t3\t0\t0\t644\t-\t0\t0\t0\t\n"
              "O\tf\t../outside/z.txt\t7\t0\t0\t-\nend\t1\t1\n");
    tree.File("H/../outside/report.txt", "new");
    const std::string before = State("outside");
    const CliResult hostile = Apply({}, "H");
    EXPECT_EQ(hostile.exitCode, 5) << hostile.out << hostile.err;
    EXPECT_TRUE(Contains(hostile.err, "line 6: a path that leads out of the folder")) << hostile.err;
    EXPECT_EQ(State("outside"), before);
}

TEST_F(ApplyCommandTest, ATargetInUseByAnotherApplyIsRefused)
{
    const std::string before = State("TG");
    // flock(1) holds the target folder's lock while the apply runs.
    const std::string rc = tree.Path("rc");
    ASSERT_EQ(Shell("flock " + Quoted(tree.Path("TG")) + " sh -c '" + TARVIK_CLI_PATH + " apply " + tree.Path("X") + " " +
                    tree.Path("TG") + " 2>/dev/null; echo $? > " + rc + "'"),
              0);
    EXPECT_EQ(tree.Read("rc"), "4\n");
    EXPECT_EQ(State("TG"), before);
}

TEST_F(ApplyCommandTest, ProgressIsDrawnOnATerminal)
{
    const CliResult apply = RunCliOnTerminal({"apply", "--target-moved", tree.Path("X"), tree.Path("TG")});
    EXPECT_EQ(apply.exitCode, 0) << apply.out;
    EXPECT_TRUE(Contains(apply.err, "copying [")) << apply.err;
    ExpectTargetIsTheSource();
}

// Cycle after cycle with an updated snapshot: the target applies each
// transfer without a conflict, because what apply placed is what the
// updated snapshot records.
TEST_F(ApplyCommandTest, CyclesWithUpdatedSnapshotsApplyWithoutConflicts)
{
    ASSERT_EQ(Apply().exitCode, 0);
    const std::function<void()> changes[] = {
        [&] {
            tree.File("T/Docs/report.txt", "third report, longer still");
            tree.Remove("T/latest");
            tree.Link("T/latest", "v3.0.1");
            tree.Remove("T/kind");
            tree.File("T/kind", "a file again");
        },
        [&] {
            tree.Remove("T/New");
            tree.File("T/run.sh", "#!/bin/sh\necho 3, longer\n");
            tree.Remove("T/a/big.bin");
        },
    };
    // The first transfer was made without an update: make the snapshot describe the target now.
    ASSERT_EQ(RunCli({"snapshot", tree.Path("TG"), tree.Path("snap.fsi")}).exitCode, 0);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        changes[cycle]();
        const std::string transfer = "X" + std::to_string(cycle);
        const CliResult copy = RunCli({"copy", "--update-snapshot", "--ignore-creation-time", tree.Path("snap.fsi"),
                                       tree.Path("T"), tree.Path(transfer)});
        ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
        const CliResult apply = Apply({}, transfer);
        EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
        ExpectTargetIsTheSource();
    }
}

TEST_F(ApplyCommandTest, TheReceiptBringsTheTargetsConflictsBackToTheSource)
{
    tree.File("TG/Docs/edit.txt", "the target's own edit");
    const CliResult apply = Apply();
    EXPECT_EQ(apply.exitCode, 1) << apply.out << apply.err;
    const std::string receipt = tree.Read("X/RemoveFiles.tarvik-receipt");
    for (const char* line : {"tarvik-receipt\t1\n", "\nstate\tapplied\n", "\nC\tDocs/edit.txt\tedit (конфликт ",
                             "\nP\tDocs/report.txt\n", "\nR\tOld\n", "\nT\t9\t"})
        EXPECT_TRUE(Contains(receipt, line)) << line << "\n" << receipt;
    EXPECT_TRUE(Contains(tree.Read("X/RemoveFiles.tarvik-receipt.txt"),
                         "Conflicts kept: 1\n  Docs/edit.txt - the target's version kept as edit (конфликт "));

    const std::string warning = "Warning: conflict on the target: " + tree.Path("TG") +
                                "/Docs/edit.txt - the target's own version is kept beside it as edit (конфликт ";
    const CliResult compare = RunCli({"compare", "--transfer=" + tree.Path("X"), tree.Path("snap.fsi"), tree.Path("T")});
    EXPECT_TRUE(Contains(compare.out, warning)) << compare.out;
    EXPECT_TRUE(Contains(compare.out, "The receipt of the apply on the target (")) << compare.out;
    EXPECT_FALSE(Contains(RunCli({"compare", tree.Path("snap.fsi"), tree.Path("T")}).out, "Warning: conflict")) << "asked for only";

    const CliResult copy = RunCli({"copy", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("X")});
    EXPECT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    EXPECT_TRUE(Contains(copy.out, warning)) << copy.out;
    EXPECT_FALSE(tree.Exists("X/RemoveFiles.tarvik-receipt")) << "it went with the transfer it speaks for";
    EXPECT_FALSE(tree.Exists("X/RemoveFiles.tarvik-receipt.txt"));
}

// A snapshot updated by a copy counts on its transfer being applied: an
// apply that did not finish leaves a receipt that says so, and the snapshot
// is not updated over it.
TEST_F(ApplyCommandTest, AnUnfinishedApplyKeepsTheSnapshotFromBeingUpdatedOverIt)
{
    const CliResult first = RunCli({"copy", "--update-snapshot", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("Y")});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const CliResult stopped =
        RunCliSignalledOnCreation({"apply", "--target-moved", tree.Path("Y"), tree.Path("TG")}, tree.Path("TG/a"), SIGINT);
    ASSERT_EQ(stopped.exitCode, 3) << stopped.out << stopped.err;
    EXPECT_TRUE(Contains(tree.Read("Y/RemoveFiles.tarvik-receipt"), "\nstate\tunfinished\n"));

    tree.File("T/later.txt", "a change of the next cycle");
    const std::string snapshot = tree.Read("snap.fsi");
    const std::string unfinished = "Warning: the apply of this transfer on ";
    const CliResult refused = RunCli({"copy", "--update-snapshot", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("Y")});
    EXPECT_EQ(refused.exitCode, 4) << refused.out << refused.err;
    EXPECT_TRUE(Contains(refused.out, unfinished)) << refused.out;
    const CliResult replaced = RunCli({"copy", "--update-snapshot", "--replace-transfer", tree.Path("snap.fsi"),
                                       tree.Path("T"), tree.Path("Y")});
    EXPECT_TRUE(Contains(replaced.out, unfinished)) << replaced.out;
    EXPECT_TRUE(Contains(replaced.out, "Snapshot not updated: ")) << replaced.out;
    EXPECT_EQ(tree.Read("snap.fsi"), snapshot);
}

TEST_F(ApplyCommandTest, ACopyWithoutDeletionScriptNamesTheManifestAndApply)
{
    tree.File("T/later.txt", "one more");
    const CliResult copy =
        RunCli({"copy", "--no-delete-script", tree.Path("snap.fsi"), tree.Path("T"), tree.Path("Y")});
    EXPECT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    // The snapshot holds the source's folder: the target is named as in the "Next:" line, never as the source.
    EXPECT_TRUE(Contains(copy.out, "delete RemoveFiles.tarvik-manifest from the target folder, or apply the transfer "
                                   "with: tarvik-cli apply '" + tree.Path("Y") + "' TARGET\n"))
        << copy.out;
    EXPECT_TRUE(tree.Exists("Y/RemoveFiles.tarvik-manifest"));
    EXPECT_FALSE(tree.Exists("Y/RemoveFiles.sh"));
}

// The transfer knows the folder it was made for: another path is refused
// unless the user says the target moved there, and a folder whose entries
// mostly disagree with the snapshot's is refused even then.
TEST_F(ApplyCommandTest, AFolderTheTransferWasNotMadeForIsRefused)
{
    // A snapshot of the target names the target's folder; the copy here
    // made from a snapshot of the source's own folder names none.
    ASSERT_EQ(RunCli({"snapshot", tree.Path("TG"), tree.Path("target.fsi")}).exitCode, 0);
    ASSERT_EQ(RunCli({"copy", tree.Path("target.fsi"), tree.Path("T"), tree.Path("Y")}).exitCode, 0);
    ASSERT_EQ(Shell("cp -a " + Quoted(tree.Path("TG")) + " " + Quoted(tree.Path("TG2"))), 0);
    const std::string target = State("TG2");
    const CliResult elsewhere = RunCli({"apply", tree.Path("Y"), tree.Path("TG2")});
    EXPECT_EQ(elsewhere.exitCode, 4) << elsewhere.out << elsewhere.err;
    EXPECT_TRUE(Contains(elsewhere.err, "made for the folder \"" + tree.Path("TG") + "\"")) << elsewhere.err;
    EXPECT_TRUE(Contains(elsewhere.err, "--target-moved")) << elsewhere.err;
    EXPECT_EQ(State("TG2"), target);
    const CliResult moved = RunCli({"apply", "--target-moved", tree.Path("Y"), tree.Path("TG2")});
    EXPECT_EQ(moved.exitCode, 0) << moved.out << moved.err;

    // Another folder that happens to hold entries of the same names.
    for (const char* name : {"keep.txt", "Docs/report.txt", "Docs/edit.txt", "Old/z.txt", "Old/sub/y.txt", "run.sh",
                             "a/big.bin", "kind"})
        tree.File(std::string("W/") + name, "another folder's own file");
    const std::string other = State("W");
    const CliResult wrong = RunCli({"apply", "--target-moved", tree.Path("X"), tree.Path("W")});
    EXPECT_EQ(wrong.exitCode, 4) << wrong.out << wrong.err;
    EXPECT_TRUE(Contains(wrong.err, "not on the target as it recorded them (Docs/edit.txt")) << wrong.err;
    EXPECT_EQ(State("W"), other);
}
