// The settings file under $XDG_CONFIG_HOME/tarvik/ as tarvik-cli reads it:
// its exclusions and time tolerance in force, the command line over it, and
// a file that cannot be used stopping the command before it does anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The programs started here read this tree's settings, never the user's.
        setenv("XDG_CONFIG_HOME", tree.Path("config").c_str(), 1);
        // HOME is replaced too, since its .config is read once XDG_CONFIG_HOME is unset. Both are
        // set anew for each test, which also undoes the unsetenv of an earlier one.
        setenv("HOME", tree.Path("home").c_str(), 1);
        tree.File("S/keep.txt", "keep");
        tree.File("S/cache/c.bin", "cached");
        tree.File("S/notes.tmp", "scratch");
    }
    void Settings(const std::string& text) const { tree.File("config/tarvik/settings.conf", text); }

    TempTree tree;
};

TEST_F(SettingsFileTest, ItsExclusionsApplyAndTheCommandLineAddsToThem)
{
    // "cache/" takes out the folder and "*.tmp" takes out notes.tmp, which makes the 2 excluded
    // entries. The file inside cache is not counted, as the folder is left out whole.
    Settings("# shared by both programs\n[tarvik]\nexclude=cache/;*.tmp\n");
    const CliResult scan = RunCli({"scan", tree.Path("S")});
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_TRUE(Contains(scan.out, "Excluded entries: 2.")) << scan.out;
    EXPECT_FALSE(Contains(scan.out, "notes.tmp")) << scan.out;

    // The exclamation mark takes an entry back in. Only notes.tmp returns; the file's rule for
    // cache/ stays in force.
    const CliResult back = RunCli({"scan", "--exclude=!notes.tmp", tree.Path("S")});
    EXPECT_TRUE(Contains(back.out, "\t" + tree.Path("S/notes.tmp") + "\n")) << "the command line's rule comes last";
    EXPECT_FALSE(Contains(back.out, "c.bin")) << back.out;

    // All four entries are found again: keep.txt, notes.tmp, cache and the c.bin in it.
    const CliResult unread = RunCli({"scan", "--no-settings", tree.Path("S")});
    EXPECT_TRUE(Contains(unread.out, "Найдено объектов: 4")) << unread.out;
    EXPECT_FALSE(Contains(unread.out, "Excluded")) << unread.out;

    // HOME's .config when XDG_CONFIG_HOME is not set.
    unsetenv("XDG_CONFIG_HOME");
    // The first settings file is still in its place with other rules, so c.bin being listed shows
    // that HOME's file is read instead of it, not in addition.
    tree.File("home/.config/tarvik/settings.conf", "[tarvik]\nexclude=keep.txt\n");
    const CliResult home = RunCli({"scan", tree.Path("S")});
    EXPECT_FALSE(Contains(home.out, "keep.txt")) << home.out;
    EXPECT_TRUE(Contains(home.out, "c.bin")) << home.out;
}

TEST_F(SettingsFileTest, ItsTimeToleranceAppliesUnlessTheCommandLineSaysOtherwise)
{
    tree.SetModified("S/keep.txt", 1500000001);
    ASSERT_EQ(RunCli({"snapshot", "--no-settings", tree.Path("S"), tree.Path("snap.fsi")}).exitCode, 0);
    // One second later than the snapshot has it: just inside a window of 1 and outside a window of
    // 0.
    tree.SetModified("S/keep.txt", 1500000002);
    Settings("[tarvik]\nmodify-window=1\nignore-creation-time=true\n");
    const CliResult eased = RunCli({"compare", tree.Path("snap.fsi"), tree.Path("S")});
    EXPECT_TRUE(Contains(eased.out, "Необходимо скопировать: 0\n")) << eased.out;
    // The command line replaces the window alone. The file's ignore-creation-time still holds, so
    // the one file to copy is due to its modification time.
    const CliResult strict = RunCli({"compare", "--modify-window=0", tree.Path("snap.fsi"), tree.Path("S")});
    EXPECT_TRUE(Contains(strict.out, "Необходимо скопировать: 1\n")) << strict.out;
}

TEST_F(SettingsFileTest, AFileThatCannotBeUsedStopsTheCommand)
{
    // Each text is paired with the words that must follow the path of the settings file in the
    // message. The misspelt key is intended: an unknown key stops the command instead of being
    // passed over, which would leave its exclusion out unnoticed.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"[tarvik]\nexlude=cache/\n", "unknown key \"exlude\""},
        {"[other]\nexclude=cache/\n", "unknown group [other]"},
        {"[tarvik]\ntime-shift=25\n", "time-shift: \"25\" is no whole number from 0 to 24"},
        {"[tarvik]\nby-content=sometimes\n", "by-content: "},
        {"[tarvik]\nexclude-from=/nonexistent/rules\n", "cannot read the rules of /nonexistent/rules"},
        {"not a key file\n", "Key file contains line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings(c.text);
        // The folder and the snapshot path are both usable, so the settings are the only reason to
        // fail, and no snapshot may be left behind.
        const CliResult snapshot = RunCli({"snapshot", tree.Path("S"), tree.Path("snap.fsi")});
        EXPECT_EQ(snapshot.exitCode, 1);
        EXPECT_TRUE(Contains(snapshot.err, "settings file \"" + tree.Path("config/tarvik/settings.conf") + "\": " +
                                               c.problem))
            << snapshot.err;
        EXPECT_TRUE(Contains(snapshot.err, "nothing was done")) << snapshot.err;
        EXPECT_FALSE(tree.Exists("snap.fsi"));
    }
}

}  // namespace
