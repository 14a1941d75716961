// Exclusions through whole cycles on real trees: the source's .tarvikignore
// and --exclude keep the target's own entries (node_modules, .git, scratch
// files) out of every snapshot, comparison, transfer, script and apply, and
// the updated snapshot keeps the target's records of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

class ExclusionCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.File("S/.tarvikignore", "# tools' own folders\nnode_modules/\n/.git/\n*.tmp\n");
        tree.File("S/src/main.c", "v0");
        tree.File("S/src/Мои файлы/заметка 1.txt", "note");
        tree.File("S/node_modules/lib/index.js", "source lib");
        tree.File("S/.git/HEAD", "ref: source");
        tree.File("S/old/keep.txt", "old");
        // The target as an earlier transfer left it, with entries of its own.
        ASSERT_EQ(Shell("cp -a '" + tree.Path("S") + "' '" + tree.Path("T") + "'"), 0);
        tree.Remove("T/.tarvikignore");
        tree.File("T/node_modules/lib/index.js", "target lib, longer");
        tree.File("T/node_modules/own/only.js", "target only");
        tree.File("T/.git/HEAD", "ref: target");
        tree.File("T/old/scratch.tmp", "target scratch");
        tree.File("T/src/Мои файлы/draft.tmp", "target draft");
    }

    // The target's excluded files, which no cycle may touch.
    std::map<std::string, std::string> TargetOwn() const
    {
        std::map<std::string, std::string> own;
        for (const char* path : {"node_modules/lib/index.js", "node_modules/own/only.js", ".git/HEAD", "old/scratch.tmp",
                                 "src/Мои файлы/draft.tmp"})
            own[path] = tree.Exists(std::string("T/") + path) ? tree.Read(std::string("T/") + path) : "(gone)";
        return own;
    }
    std::string Snap() const { return tree.Path("snap.fsi"); }
    CliResult Copy(const std::string& transfer)
    {
        return RunCli({"copy", "--update-snapshot", Snap(), tree.Path("S"), tree.Path(transfer)});
    }
    void ExpectTransferLeavesThemOut(const std::string& transfer, const CliResult& copy)
    {
        EXPECT_EQ(copy.exitCode, 0) << copy.out << copy.err;
        EXPECT_TRUE(Contains(copy.out, "Exclusions: the rules of \"" + tree.Path("S/.tarvikignore") + "\" apply."))
            << copy.out;
        for (const char* name : {"node_modules", ".git", "old/scratch.tmp", "draft.tmp"}) {
            EXPECT_FALSE(tree.Exists(transfer + "/" + name)) << name;
            EXPECT_FALSE(Contains(tree.Read(transfer + "/RemoveFiles.sh"), name)) << name;
            EXPECT_FALSE(Contains(tree.Read(transfer + "/RemoveFiles.tarvik-manifest"), name)) << name;
        }
    }
    void ExpectSourceFilesArrived()
    {
        EXPECT_EQ(Shell("diff -r '" + tree.Path("S/src") + "' '" + tree.Path("T/src") +
                        "' | grep -v '^Only in .*: draft.tmp$'"),
                  256)
            << "the source's files are on the target";
    }

    TempTree tree;
};

TEST_F(ExclusionCycleTest, TheTargetsExcludedEntriesSurviveThreeCycles)
{
    const std::map<std::string, std::string> own = TargetOwn();

    // Cycle 1: a snapshot that records everything; the source's rules keep
    // the target's entries; apply places the transfer.
    ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), Snap()}).exitCode, 0);
    tree.File("S/src/main.c", "v1, longer");
    tree.File("S/src/c1.c", "one");
    tree.File("S/node_modules/lib/index.js", "source lib, changed");
    tree.Remove("S/old");
    const CliResult compare = RunCli({"compare", Snap(), tree.Path("S")});
    EXPECT_TRUE(Contains(compare.out, "Необходимо удалить: 1\n" + tree.Path("T/old/keep.txt") + "\n")) << compare.out;
    EXPECT_TRUE(Contains(compare.out, "Excluded entries: 2 of the source; 4 of the snapshot stay on the target.\n"))
        << compare.out;
    const CliResult first = Copy("X1");
    ExpectTransferLeavesThemOut("X1", first);
    EXPECT_TRUE(Contains(first.out, "Snapshot \"" + Snap() + "\" updated")) << first.out;
    const CliResult apply = RunCli({"apply", "--target-moved", tree.Path("X1"), tree.Path("T")});
    EXPECT_EQ(apply.exitCode, 0) << apply.out << apply.err;
    EXPECT_EQ(TargetOwn(), own);
    EXPECT_FALSE(tree.Exists("T/old/keep.txt"));
    ExpectSourceFilesArrived();

    // Cycle 2: the updated snapshot, which kept the target's records; the
    // transfer applied by hand with the script.
    const CliResult shown = RunCli({"show", "--entries", Snap()});
    for (const char* kept : {"/node_modules/own/only.js\n", "/old/scratch.tmp\n", "/.git/HEAD\n"})
        EXPECT_TRUE(Contains(shown.out, tree.Path("S") + kept)) << shown.out;
    tree.File("S/src/main.c", "v2, longer still");
    tree.Remove("S/src/c1.c");
    tree.File("S/.git/HEAD", "ref: source, later");
    const CliResult second = Copy("X2");
    ExpectTransferLeavesThemOut("X2", second);
    ASSERT_EQ(Shell("cp -a '" + tree.Path("X2") + "/.' '" + tree.Path("T") + "/'"), 0);
    ASSERT_EQ(Shell("sh '" + tree.Path("T/RemoveFiles.sh") + "' >/dev/null"), 0);
    ASSERT_EQ(Shell("touch '" + tree.Path("X2/RemoveFiles.tarvik-applied") + "'"), 0);
    EXPECT_EQ(TargetOwn(), own);
    EXPECT_FALSE(tree.Exists("T/src/c1.c"));
    ExpectSourceFilesArrived();

    // Cycle 3: a fresh snapshot of the target, whose .tarvikignore (carried
    // by cycle 1) leaves them out of the snapshot itself.
    const CliResult snapshot = RunCli({"snapshot", tree.Path("T"), Snap()});
    EXPECT_TRUE(Contains(snapshot.out, "Excluded entries: 4.")) << snapshot.out;
    tree.File("S/src/c3.c", "three");
    tree.Remove("S/src/Мои файлы");
    const CliResult third = Copy("X3");
    ExpectTransferLeavesThemOut("X3", third);
    // This snapshot does not know what the folders hold of the target's own:
    // apply keeps such a folder and says so.
    const CliResult applyAgain = RunCli({"apply", tree.Path("X3"), tree.Path("T")});
    EXPECT_EQ(applyAgain.exitCode, 1) << applyAgain.out << applyAgain.err;
    EXPECT_TRUE(Contains(applyAgain.out, tree.Path("T/src/Мои файлы") + " - folder kept")) << applyAgain.out;
    EXPECT_EQ(TargetOwn(), own);
    EXPECT_FALSE(tree.Exists("T/src/Мои файлы/заметка 1.txt"));
    EXPECT_TRUE(tree.Exists("T/src/c3.c"));
}

// The folder that held an excluded file vanished from the source: its other
// entries go, the excluded one stays with the folders that lead to it, and
// the updated snapshot records just those.
TEST_F(ExclusionCycleTest, AVanishedFolderKeepsItsExcludedEntries)
{
    ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), Snap()}).exitCode, 0);
    tree.Remove("S/old");
    const CliResult copy = Copy("X");
    ASSERT_EQ(copy.exitCode, 0) << copy.out << copy.err;
    ASSERT_EQ(Shell("cp -a '" + tree.Path("X") + "/.' '" + tree.Path("T") + "/'"), 0);
    ASSERT_EQ(Shell("sh '" + tree.Path("T/RemoveFiles.sh") + "' >/dev/null"), 0);
    EXPECT_EQ(tree.Read("T/old/scratch.tmp"), "target scratch");
    EXPECT_FALSE(tree.Exists("T/old/keep.txt"));
    const CliResult shown = RunCli({"show", "--entries", Snap()});
    EXPECT_TRUE(Contains(shown.out, "\t" + tree.Path("S/old/scratch.tmp") + "\n")) << shown.out;
    EXPECT_FALSE(Contains(shown.out, "keep.txt")) << shown.out;
}

// A later cycle without the rules meets the target's entries in the updated
// snapshot as the target has them: what both sides hold alike is not sent.
TEST_F(ExclusionCycleTest, ALaterCycleWithoutTheRulesKnowsTheTargetsEntries)
{
    ASSERT_EQ(Shell("cp -a '" + tree.Path("S/.git/HEAD") + "' '" + tree.Path("T/.git/HEAD") + "'"), 0);
    ASSERT_EQ(RunCli({"snapshot", tree.Path("T"), Snap()}).exitCode, 0);
    ASSERT_EQ(Copy("X").exitCode, 0);
    tree.Remove("S/.tarvikignore");
    tree.File("T/.tarvikignore", "stale");  // the target's own is no rule for the source
    // The copy by cp -a gave the target's file a birth time of its own.
    const CliResult compare = RunCli({"compare", "--ignore-creation-time", Snap(), tree.Path("S")});
    EXPECT_FALSE(Contains(compare.out, "Excluded")) << compare.out;
    EXPECT_FALSE(Contains(compare.out, tree.Path("S/.git/HEAD"))) << "known and equal: " << compare.out;
    EXPECT_TRUE(Contains(compare.out, tree.Path("S/node_modules/lib/index.js"))) << "differs: " << compare.out;
}

// An excluded folder is never walked: a folder locked below it is no
// failure of the walk (run as nobody, whom the lock keeps out).
TEST_F(ExclusionCycleTest, AnExcludedFolderIsNotWalked)
{
    tree.Folder("S/node_modules/locked/inside");
    ASSERT_EQ(Shell("chmod -R a+rwX '" + tree.Root() + "' && chmod 000 '" + tree.Path("S/node_modules/locked") + "'"), 0);
    const CliResult excluded = RunCliAsNobody({"scan", tree.Path("S")});
    EXPECT_EQ(excluded.exitCode, 0) << excluded.err;
    tree.Remove("S/.tarvikignore");
    const CliResult walked = RunCliAsNobody({"scan", tree.Path("S")});
    EXPECT_EQ(walked.exitCode, 1) << "the lock is seen without the rule: " << walked.err;
    ASSERT_EQ(Shell("chmod 755 '" + tree.Path("S/node_modules/locked") + "'"), 0);
}

// --exclude and --exclude-from add to the root's file, in order; a rule
// file that cannot be read stops the command before anything is done.
TEST_F(ExclusionCycleTest, CommandLineRulesFollowTheIgnoreFile)
{
    tree.File("rules.txt", "!node_modules/\nnode_modules/own/\n");
    const CliResult scan = RunCli({"scan", "--exclude=src", "--exclude-from=" + tree.Path("rules.txt"), tree.Path("S")});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_TRUE(Contains(scan.out, "\t" + tree.Path("S/node_modules/lib/index.js") + "\n")) << scan.out;
    EXPECT_FALSE(Contains(scan.out, "main.c")) << scan.out;
    EXPECT_TRUE(Contains(scan.out, "Excluded entries: 2.")) << scan.out;  // src and .git

    const CliResult missing = RunCli({"compare", "--exclude-from=" + tree.Path("none.txt"), Snap(), tree.Path("S")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Contains(missing.err, "cannot read exclusions from \"" + tree.Path("none.txt") + "\"")) << missing.err;
    EXPECT_EQ(RunCli({"scan", "--exclude=", tree.Path("S")}).exitCode, 2);
}

}  // namespace
