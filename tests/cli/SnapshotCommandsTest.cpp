// The snapshot and show commands, run as the built program.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "cli/TimeSpan.h"
#include "tests/cli/CliRunner.h"
#include "tests/store/SnapshotBytes.h"
#include "tests/support/TempTree.h"

namespace {

// A line of `scan --checksums` with digest bytes 4..15 zero, as a loaded snapshot has them.
std::string WithStoredDigest(std::string line)
{
    // Each of the seven steps moves just past the next tab, so the position ends at the start of
    // field 7, the digest. The line must have that many tabs: after a failed search the position
    // would wrap round to 0.
    size_t digest = 0;
    for (int field = 0; field < 7; ++field)
        digest = line.find('\t', digest) + 1;
    // Two hex digits stand for one byte, so the 8 digits of the first 4 bytes stay and the 24
    // digits of the other 12 become zeros: "900150983cd2..." turns into "90015098" and 24 zeros.
    return line.replace(digest + 8, 24, std::string(24, '0'));
}

// A folder with a subfolder and two files, and the snapshot file path beside it.
struct SnapshotSetting {
    // The tree has to be declared first, since the two paths below are built from it and members
    // are initialized in the order of declaration. The snapshot lies beside the folder, not in it,
    // so it never counts as one of the folder's entries.
    TempTree tree;
    std::string folder = tree.Path("data");
    std::string file = tree.Path("data.fsi");
    // Makes three entries, one folder and two files, one of them empty. The counts expected in the
    // tests below rest on these numbers.
    SnapshotSetting()
    {
        tree.File("data/sub/abc", "abc");
        tree.File("data/Отчёт.txt", "");
    }
};

}  // namespace

TEST(StoreCommandsTest, TimeSpanShowsHoursWithinADay)
{
    // 3725 is 3600 + 2 * 60 + 5. Whole days are dropped: 90000 is a day and 3600 seconds and shows
    // as one hour. A negative span shows as zero.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00 ч. 00 мин. 00 сек."},     {59, "00 ч. 00 мин. 59 сек."},    {3725, "01 ч. 02 мин. 05 сек."},
        {86399, "23 ч. 59 мин. 59 сек."}, {90000, "01 ч. 00 мин. 00 сек."}, {-5, "00 ч. 00 мин. 00 сек."},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatTimeSpan(seconds), text) << seconds;
}

TEST(StoreCommandsTest, SnapshotThenShowPrintTheLogLines)
{
    SnapshotSetting s;
    const CliResult taken = RunCli({"snapshot", s.folder, s.file});
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    const auto lines = taken.Lines();
    ASSERT_EQ(lines.size(), 3u) << taken.out;
    // The time taken differs from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Снимок сделан за: \\d\\d ч\\. \\d\\d мин\\. \\d\\d сек\\."))) << lines[0];
    EXPECT_EQ(lines[1], "Найдено объектов: 3");
    // The path is expected in quotes both times, ready to be pasted into a shell.
    EXPECT_EQ(lines[2], "Next: carry '" + s.file + "' to the source computer and run: tarvik-cli compare '" + s.file +
                            "' SOURCE");

    const CliResult shown = RunCli({"show", s.file});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.Lines(), (std::vector<std::string>{"Загружено объектов: 3; из них папок: 1; файлов:2;",
                                                       "Бывшее расположение папки: " + s.folder}));
    EXPECT_TRUE(shown.err.empty());
}

TEST(StoreCommandsTest, SnapshotStoresTheFolderAsAnAbsolutePathAndReplacesAnOldFile)
{
    SnapshotSetting s;
    // The old file is no snapshot at all, so this also shows that its contents do not matter to
    // the command that replaces it.
    s.tree.File("data.fsi", "an older snapshot");
    // Started in data/sub, ".." is the folder data and "../../data.fsi" is the file beside it, the
    // same two paths that the setting holds in absolute form.
    const CliResult taken = RunCliIn(s.folder + "/sub", {"snapshot", "..", "../../data.fsi"});
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    const CliResult shown = RunCli({"show", s.file});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.Lines().back(), "Бывшее расположение папки: " + s.folder);
    // The partly written file's name must be gone once the snapshot is in place.
    EXPECT_FALSE(s.tree.Exists(".~tarvik-part.data.fsi"));
}

TEST(StoreCommandsTest, AnInterruptedSnapshotWritesNoFileAndExitsWithThree)
{
    SnapshotSetting s;
    // Both signals use the same setting, which works because an interrupted run leaves neither the
    // snapshot nor its partial file for the next round to find.
    for (const int signal : {SIGINT, SIGTERM}) {
        const CliResult taken = RunCliSignalledAtStart({"snapshot", s.folder, s.file}, signal);
        EXPECT_EQ(taken.exitCode, 3);
        EXPECT_EQ(taken.out, "");
        EXPECT_EQ(taken.err, "tarvik-cli: interrupted: no snapshot was written\n");
        EXPECT_FALSE(s.tree.Exists("data.fsi"));
        EXPECT_FALSE(s.tree.Exists(".~tarvik-part.data.fsi"));
    }
}

TEST(StoreCommandsTest, ShowEntriesGivesTheScanLinesWithTheStoredDigestBytes)
{
    SnapshotSetting s;
    ASSERT_EQ(RunCli({"snapshot", s.folder, s.file}).exitCode, 0);
    const CliResult scanned = RunCli({"scan", "--checksums", s.folder});
    const CliResult shown = RunCli({"show", "--entries", s.file});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto scanLines = scanned.Lines(), showLines = shown.Lines();
    // Three entries and the total from scan; from show the same three entries, then the summary
    // and the former folder. The loop below therefore compares just the first three lines.
    ASSERT_EQ(scanLines.size(), 4u);
    ASSERT_EQ(showLines.size(), 5u);
    // The snapshot keeps only the first four bytes of a digest, so scan's line has to be cut down
    // to them before the two can be equal.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(showLines[i], WithStoredDigest(scanLines[i]));
    EXPECT_EQ(showLines[3], "Загружено объектов: 3; из них папок: 1; файлов:2;");
}

TEST(StoreCommandsTest, WithoutChecksumsTheFilesAreCounted)
{
    SnapshotSetting s;
    // Both files then count as having no checksum, the empty one included, while the folder is
    // left out of that count. It is a notice and no failure: show still exits with 0.
    ASSERT_EQ(RunCli({"snapshot", "--no-checksums", s.folder, s.file}).exitCode, 0);
    const CliResult shown = RunCli({"show", s.file});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.Lines(), (std::vector<std::string>{"Загружено объектов: 3; из них папок: 1; файлов:2;",
                                                       "Файлов без контрольной суммы: 2;",
                                                       "Бывшее расположение папки: " + s.folder}));
}

TEST(StoreCommandsTest, ShowOfAFileFromAnotherWriter)
{
    const CliResult shown = RunCli({"show", "--entries", std::string(TARVIK_STORE_FIXTURES) + "/windows-tree.fsi"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // In the entry lines the backslashes of the stored paths are doubled by the escaping, while
    // the last line prints the folder as it is. Entry 3 names entry 0 as its parent, and entry 0
    // points back to 3. The one file counted without a checksum is entry 2; the folder's empty
    // digest is not counted.
    EXPECT_EQ(shown.Lines(),
              (std::vector<std::string>{
                  "0\t-1\t3\t0x00000010\t1600000000\t1600000001\t0\t00000000000000000000000000000000\tDocs\tD:\\\\Work\\\\Docs",
                  "1\t-1\t-1\t0x00000020\t1600000002\t1600000003\t5\td41d8cd9000000000000000000000000\ta.txt\tD:\\\\Work\\\\a.txt",
                  "2\t-1\t-1\t0x00000021\t-1\t1600000005\t4294967295\t00000000000000000000000000000000\tро.bin\tD:\\\\Work\\\\ро.bin",
                  "3\t0\t-1\t0x00000020\t1600000006\t1600000007\t10\t0cc175b9000000000000000000000000\tОтчёт 2024.txt\t"
                  "D:\\\\Work\\\\Docs\\\\Отчёт 2024.txt",
                  "Загружено объектов: 4; из них папок: 1; файлов:3;",
                  "Файлов без контрольной суммы: 1;",
                  "Бывшее расположение папки: D:\\Work",
              }));
}

TEST(StoreCommandsTest, FilesThatCannotBeOpenedOrCreatedExitWithOne)
{
    SnapshotSetting s;
    const std::string missing = s.tree.Path("missing.fsi");
    const CliResult shown = RunCli({"show", missing});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_TRUE(shown.out.empty());
    EXPECT_TRUE(Contains(shown.err, missing) && Contains(shown.err, "No such file or directory")) << shown.err;

    // The parent folder does not exist. The command has to find this out before it walks the
    // source, and must not create the folder to make the path work.
    const std::string uncreatable = s.tree.Path("no/folder/x.fsi");
    const CliResult taken = RunCli({"snapshot", s.folder, uncreatable});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(taken.out.empty()) << "checked before the walk: " << taken.out;
    EXPECT_TRUE(Contains(taken.err, uncreatable) && Contains(taken.err, "No such file or directory")) << taken.err;
    EXPECT_FALSE(s.tree.Exists("no"));

    // Here the snapshot path is fine and the source is at fault, so trying the path first must not
    // leave an empty file there.
    const CliResult notAFolder = RunCli({"snapshot", s.tree.Path("data/sub/abc"), s.file});
    EXPECT_EQ(notAFolder.exitCode, 1);
    EXPECT_TRUE(notAFolder.out.empty());
    EXPECT_TRUE(Contains(notAFolder.err, "is not a folder")) << notAFolder.err;
    EXPECT_FALSE(s.tree.Exists("data.fsi")) << "no snapshot of nothing";

    // A folder can be found but not read as a file, so the system's own reason is expected in the
    // message.
    const CliResult folder = RunCli({"show", s.folder});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(Contains(folder.err, s.folder) && Contains(folder.err, "Is a directory")) << folder.err;
}

TEST(StoreCommandsTest, DamagedOrCutFilesShowWhatLoadedAndExitWithOne)
{
    // What could be read is still summed up on standard output, and the damage is reported on
    // standard error. The huge counts must yield the one record that is there. In the last case
    // the summary keeps the header's 3 files, and only the message tells that 1 of 3 records was
    // found.
    const struct {
        const char* what;
        std::string bytes;
        const char* summary;
        const char* message;
    } cases[] = {
        {"shorter than its header", "\x04\x00\x00", "Загружено объектов: 0; из них папок: 0; файлов:0;", "damaged"},
        {"huge counts", SnapshotBytes().Header(u"/r", 0x7fffffff, 0x7fffffff).Entry(u"f", u"/r/f").Bytes(),
         "Загружено объектов: 1; из них папок: 0; файлов:1;", "damaged"},
        {"ends between two records", SnapshotBytes().Header(u"/r", 0, 3).Entry(u"f", u"/r/f").Bytes(),
         "Загружено объектов: 3; из них папок: 0; файлов:3;", "ends after 1 of 3 records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.File("bad.fsi", c.bytes);
        const CliResult shown = RunCli({"show", tree.Path("bad.fsi")});
        EXPECT_EQ(shown.exitCode, 1);
        // Has to stop the test when it fails, because front() of an empty list is undefined.
        ASSERT_FALSE(shown.Lines().empty());
        EXPECT_EQ(shown.Lines().front(), c.summary);
        EXPECT_TRUE(Contains(shown.err, c.message) && Contains(shown.err, tree.Path("bad.fsi"))) << shown.err;
    }
}

TEST(StoreCommandsTest, UsageErrorsExitWithTwo)
{
    // For each command: too few operands, too many, and an option it does not know.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"snapshot"}, {"snapshot", "/tmp"}, {"snapshot", "/tmp", "a.fsi", "b"}, {"snapshot", "--fast", "/tmp", "a.fsi"},
             {"show"}, {"show", "a.fsi", "b.fsi"}, {"show", "--all", "a.fsi"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty());
    }
}

// A snapshot that an older program's interrupted update left missing: each
// command that opens it names the file beside it and the command that puts it
// back, and that command works.
TEST(StoreCommandsTest, AMissingSnapshotNamesTheCommandThatRestoresIt)
{
    SnapshotSetting s;
    ASSERT_EQ(RunCli({"snapshot", s.folder, s.file}).exitCode, 0);
    const std::string update = s.tree.Path(".~tarvik-new.data.fsi");
    // Renaming a finished snapshot gives the state to be tested: nothing under the real name, and
    // a complete file under the update's name beside it.
    ASSERT_EQ(std::rename(s.file.c_str(), update.c_str()), 0);
    // The whole command is compared, quotes included, because it is run as it stands at the end of
    // the test.
    const std::string restore = "mv -- '" + update + "' '" + s.file + "'";
    // None of the three may put the file back or touch it on its own, or the mv below would find
    // nothing to move.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"show", s.file}, {"compare", s.file, s.folder}, {"copy", s.file, s.folder, s.tree.Path("out")}}) {
        SCOPED_TRACE(args.front());
        const CliResult result = RunCli(args);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(Contains(result.err, "interrupted copy --update-snapshot") && Contains(result.err, restore))
            << result.err;
    }
    ASSERT_EQ(std::system(restore.c_str()), 0);
    EXPECT_EQ(RunCli({"show", s.file}).exitCode, 0);
}

// The "Next:" line is pasted into a shell: every name in it must come back as
// its very bytes there, also one with a control character or bytes that are
// not UTF-8.
TEST(StoreCommandsTest, TheNextLineNamesTheSnapshotAsTheShellReadsIt)
{
    // Among them are a single quote, which would end a quoted word, raw line breaks and tabs,
    // Latin-1 bytes that are not UTF-8, and the control character U+0085, which is valid UTF-8 in
    // two bytes.
    const std::string names[] = {"it's here.fsi", "tab\there.fsi", "line\nbreak.fsi", "latin1 \xe9t\xe9.fsi",
                                 "next line \xc2\x85.fsi", "back\\slash 'and' \x01.fsi"};
    SnapshotSetting s;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const CliResult taken = RunCli({"snapshot", s.folder, s.tree.Path(name)});
        ASSERT_EQ(taken.exitCode, 0) << taken.err;
        // The last line is enough only if the name's own line break was escaped; printed raw, it
        // would split the line, and the check of its start would fail.
        const std::string line = taken.Lines().back();
        const std::string start = "Next: carry ", end = " to the source computer";
        ASSERT_TRUE(line.starts_with(start) && Contains(line, end)) << line;
        // Cuts out the name as it was quoted, between the fixed words before and after it.
        const std::string word = line.substr(start.size(), line.find(end) - start.size());
        s.tree.File("check.sh", "test -f " + word + "\n");
        // The script is read by bash and not by the plain sh that std::system starts, so quoting
        // that only bash knows is accepted. test -f succeeds only if the word turns back into the
        // exact bytes of the file's name.
        EXPECT_EQ(std::system(("bash '" + s.tree.Path("check.sh") + "'").c_str()), 0) << word;
    }
}
