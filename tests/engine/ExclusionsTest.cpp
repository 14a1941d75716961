// The rules of the exclusions against paths below a root: which entries a
// set of rules leaves out, folder or not, names as bytes on disk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Exclusions.h"

namespace {

struct Case {
    std::vector<std::string> rules;
    std::string path;  // bytes, '/' between names
    bool folder;
    bool excluded;
};

const Case kCases[] = {
    // A name or glob at any depth.
    {{"node_modules"}, "node_modules", true, true},
    {{"node_modules"}, "web/app/node_modules", true, true},
    {{"node_modules"}, "web/node_modules.txt", false, false},
    {{"*.tmp"}, "a.tmp", false, true},
    {{"*.tmp"}, "deep/er/b.tmp", false, true},
    {{"*.tmp"}, "a.tmpx", false, false},
    {{"*.tmp"}, ".hidden.tmp", false, true},
    {{"[Tt]humbs.db"}, "pics/thumbs.db", false, true},
    {{"?.c"}, "src/ab.c", false, false},
    // Anchored at the root by a leading '/', or by a '/' inside.
    {{"/build"}, "build", true, true},
    {{"/build"}, "src/build", true, false},
    {{"doc/*.txt"}, "doc/a.txt", false, true},
    {{"doc/*.txt"}, "x/doc/a.txt", false, false},
    {{"doc/*.txt"}, "doc/sub/a.txt", false, false},
    // Folders only.
    {{"cache/"}, "a/cache", true, true},
    {{"cache/"}, "a/cache", false, false},
    {{"/out/"}, "out", false, false},
    // ** across folders.
    {{"**/cache"}, "cache", true, true},
    {{"**/cache"}, "a/b/cache", false, true},
    {{"logs/**"}, "logs/a", false, true},
    {{"logs/**"}, "logs/a/b.txt", false, true},
    {{"logs/**"}, "logs", true, false},
    {{"a/**/b"}, "a/b", false, true},
    {{"a/**/b"}, "a/x/y/b", false, true},
    {{"a/**/b"}, "a/xb", false, false},
    {{"a/**/b"}, "z/a/x/b", false, false},
    // ! takes back; the last matching rule decides.
    {{"*.log", "!keep.log"}, "d/keep.log", false, false},
    {{"*.log", "!keep.log"}, "d/other.log", false, true},
    {{"!keep.log", "*.log"}, "keep.log", false, true},
    {{"*", "!*.txt"}, "notes.txt", false, false},
    // Comments, blank lines, escapes, trailing spaces.
    {{"# *.txt", "", "   "}, "a.txt", false, false},
    {{"\\#hash"}, "#hash", false, true},
    {{"\\!bang"}, "!bang", false, true},
    {{"trail   "}, "trail", false, true},
    {{"space\\ "}, "space ", false, true},
    {{"\\*"}, "star", false, false},
    // Names with spaces, Cyrillic letters, bytes that are not UTF-8.
    {{"my file.txt"}, "docs/my file.txt", false, true},
    {{"/Мои документы/"}, "Мои документы", true, true},
    {{"Отчёт?.doc"}, "Отчёт1.doc", false, true},
    {{"Отчёт?.doc"}, "Отчётё.doc", false, true},  // ? takes one letter of two bytes
    {{"Отчёт?.doc"}, "Отчёт12.doc", false, false},
    {{"*.dat"}, "raw/\xff\xfe.dat", false, true},
    {{"\xff*"}, "\xff" "abc", false, true},
    {{"\xff*"}, "abc", false, false},
    {{"?.bin"}, "\xe9.bin", false, true},
};

TEST(ExclusionsTest, RulesDecideAsInGitignore)
{
    for (const Case& test : kCases) {
        CExclusions exclusions;
        for (const std::string& rule : test.rules)
            exclusions.Add(rule);
        const CString path = CString::FromFileName(test.path);
        EXPECT_EQ(exclusions.Excludes(path.Str(), test.folder), test.excluded)
            << "rules " << ::testing::PrintToString(test.rules) << ", path " << test.path
            << (test.folder ? " (folder)" : "");
    }
}

TEST(ExclusionsTest, LinesOfAFileAreRulesInOrder)
{
    CExclusions exclusions;
    exclusions.AddLines("# build output\r\nbuild/\r\n\r\n*.o\n!main.o");
    EXPECT_EQ(exclusions.Texts(), (std::vector<std::string>{"build/", "*.o", "!main.o"}));
    EXPECT_TRUE(exclusions.Excludes(u"x.o", false));
    EXPECT_FALSE(exclusions.Excludes(u"main.o", false));
    EXPECT_TRUE(exclusions.Excludes(u"build", true));
}

TEST(ExclusionsTest, PathBelowRootFallsBackToTheName)
{
    EXPECT_EQ(PathBelowRoot(u"/t/a/b", u"/t", u"b"), u"a/b");
    EXPECT_EQ(PathBelowRoot(u"/other/a/b", u"/t", u"b"), u"b");
    EXPECT_EQ(PathBelowRoot(u"/tx/b", u"/t", u"b"), u"b");
    EXPECT_EQ(PathBelowRoot(u"/a", u"", u"a"), u"a");
}

}  // namespace
