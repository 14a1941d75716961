/*
 * Runs the scan command as a program and checks what it prints: one line of ten tab-separated
 * fields for each entry, then a line with the total. The tests build a small tree, scan it and
 * take the lines apart by field position, which works only because tabs and line breaks in names
 * are escaped. Refusals are checked as well: a path that is no folder gives exit code 1, a wrong
 * command line gives 2, and neither prints anything on standard output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempTree.h"

namespace {

// Splits at every tab and keeps empty fields, so a field's position stays the same from line to
// line. A line without a tab, such as the total, comes back as one field.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    // What follows the last tab has no tab to end it and is added here.
    fields.push_back(line.substr(start));
    return fields;
}

}  // namespace

TEST(ScanCommandTest, PrintsEveryEntryInTableOrderThenTheTotal)
{
    TempTree tree;
    tree.File("sub/abc", "abc");
    tree.SetModified("sub/abc", 1600000000);
    // The slash at the end of the root must not show in the printed paths, which are compared with
    // tree.Path below.
    const CliResult result = RunCli({"scan", "--checksums", tree.Root() + "/"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = result.Lines();
    ASSERT_EQ(lines.size(), 3u);
    const auto folder = Fields(lines[0]), file = Fields(lines[1]);
    ASSERT_EQ(folder.size(), 10u);
    // The first three fields tie the entries together by number: the folder is entry 0 with -1 as
    // its parent, and its third field, 1, is the number of the file in it. The file in turn names
    // 0 as its parent.
    EXPECT_EQ(folder[0], "0");
    EXPECT_EQ(folder[1], "-1");
    EXPECT_EQ(folder[2], "1");
    EXPECT_EQ(folder[3], "0x00000010");
    EXPECT_EQ(folder[8], "sub");
    EXPECT_EQ(folder[9], tree.Path("sub"));
    // Field 4 is compared with itself here, because the creation time cannot be set by the test;
    // it is checked on its own below.
    EXPECT_EQ(file, (std::vector<std::string>{"1", "0", "-1", "0x00000000", file[4], "1600000000", "3",
                                              "900150983cd24fb0d6963f7d28e17f72", "abc", tree.Path("sub/abc")}));
    // Not every file system records a birth time. The mask tells whether statx delivered one, and
    // where it did not, scan has to print -1.
    struct statx st {};
    if (::statx(AT_FDCWD, tree.Path("sub/abc").c_str(), 0, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME))
        EXPECT_EQ(file[4], std::to_string(st.stx_btime.tv_sec));
    else
        EXPECT_EQ(file[4], "-1");
    EXPECT_EQ(lines[2], "Найдено объектов: 2");
}

TEST(ScanCommandTest, NamesAreEscapedSoThatEveryEntryIsOneLine)
{
    TempTree tree;
    tree.File("tab\there", "");
    tree.File("new\nline\r", "");
    tree.File("back\\slash", "");
    tree.File("bad\xff", "");
    tree.File("Отчёт", "");
    tree.File("esc\x1b[2J", "");  // would clear the terminal
    tree.File("del\x7f", "");
    tree.File("csi\xc2\x9b", "");  // U+009B, the one-character CSI
    const CliResult result = RunCli({"scan", tree.Root()});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos);
    std::set<std::string> names;
    const auto lines = result.Lines();
    // Eight files and the total. A line break printed as it is would make more lines than that.
    ASSERT_EQ(lines.size(), 9u);
    // Stops before the total. The names go into a set, so the test does not depend on the order of
    // the entries.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        names.insert(Fields(lines[i])[8]);
    // The backslash is doubled so that a real one cannot be taken for the start of an escape.
    // Bytes that are not UTF-8 and control characters appear in hex, while the Cyrillic name stays
    // readable.
    EXPECT_EQ(names, (std::set<std::string>{"tab\\there", "new\\nline\\r", "back\\\\slash", "bad\\xff", "Отчёт",
                                            "esc\\x1b[2J", "del\\x7f", "csi\\xc2\\x9b"}));
    EXPECT_EQ(Fields(lines[0])[3], "0x00000000");
}

TEST(ScanCommandTest, WhatIsNoFolderIsRefusedWithAMessage)
{
    TempTree tree;
    tree.File("file", "x");
    for (const std::string name : {"missing", "file"}) {
        const CliResult result = RunCli({"scan", tree.Path(name)});
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tarvik-cli: scan: \"" + tree.Path(name) + "\" is not a folder\n");
    }
}

TEST(ScanCommandTest, ARelativeFolderIsPrintedAsAnAbsolutePath)
{
    TempTree tree;
    tree.File("data/a", "a");
    // All four spell the folder the program is started in, so each must lead to the same absolute
    // path.
    for (const std::string folder : {".", "./", "../data", "..//data/."}) {
        const CliResult result = RunCliIn(tree.Path("data"), {"scan", folder});
        ASSERT_EQ(result.exitCode, 0) << folder << result.err;
        ASSERT_EQ(result.Lines().size(), 2u);
        EXPECT_EQ(Fields(result.Lines()[0])[9], tree.Path("data/a")) << folder;
    }
}

TEST(ScanCommandTest, UsageErrorsExitWithTwo)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"scan"}, {"scan", "--fast", "/tmp"}, {"scan", "/a", "/b"}, {"nonsense"}}) {
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty());
    }
}
