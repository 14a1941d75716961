// Paths seen from another root: only the leading root counts.

#include <gtest/gtest.h>

#include "engine/RootPath.h"

namespace {

// The root must match whole names at the start: "/a/b/a/c" with root "/a" becomes "/dest/b/a/c",
// its second "a" untouched. Where the root does not lead, or the path is the root itself, both
// calls give the path back unchanged.
TEST(RootPathTest, ExchangesAndRemovesTheLeadingRootOnly)
{
    struct Case {
        const char16_t* path;
        const char16_t* root;
        const char16_t* exchanged;  // root exchanged for "/dest"
        const char16_t* below;
    };
    const Case cases[] = {
        {u"/a/x.txt", u"/a", u"/dest/x.txt", u"x.txt"},
        {u"/a/b/a/c", u"/a", u"/dest/b/a/c", u"b/a/c"},
        {u"/a/b/a/", u"/a", u"/dest/b/a/", u"b/a/"},
        {u"/ab/c", u"/a", u"/ab/c", u"/ab/c"},        // another folder that starts alike
        {u"/other/x", u"/a", u"/other/x", u"/other/x"},
        {u"/a", u"/a", u"/a", u"/a"},                // the root itself
        {u"/x", u"", u"/dest/x", u"x"},              // entries of the system root
        {u"C:\\Data\\a", u"/a", u"C:\\Data\\a", u"C:\\Data\\a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExchangeRoot(c.path, c.root, u"/dest"), CString(c.exchanged)) << CString(c.path).ToFileName();
        EXPECT_EQ(PathBelowRoot(c.path, c.root), CString(c.below)) << CString(c.path).ToFileName();
    }
}

// The result is the list of names under the root, or nullopt when there is none or one of them is
// empty, "." or "..". So "/a//b" is refused for the empty name between its slashes, while "..fine"
// is an ordinary name.
TEST(RootPathTest, NamesBelowARootLeadNowhereElse)
{
    struct Case {
        const char16_t* path;
        const char16_t* root;
        // Only this character splits names: with '/' the rest "b\\c" stays one name, and with '\\'
        // the path "/a/b" is not below "/a" at all.
        char16_t separator;
        std::optional<RelativePath> names;
    };
    const Case cases[] = {
        {u"C:\\Data\\Фото\\a.jpg", u"C:\\Data", u'\\', RelativePath{u"Фото", u"a.jpg"}},
        {u"C:\\x", u"C:", u'\\', RelativePath{u"x"}},
        {u"/x/y", u"", u'/', RelativePath{u"x", u"y"}},
        {u"/a/b\\c", u"/a", u'/', RelativePath{u"b\\c"}},
        {u"/a/..fine/.x", u"/a", u'/', RelativePath{u"..fine", u".x"}},
        {u"C:\\Data", u"C:\\Data", u'\\', std::nullopt},
        {u"C:\\Database\\x", u"C:\\Data", u'\\', std::nullopt},
        {u"D:\\Data\\x", u"C:\\Data", u'\\', std::nullopt},
        {u"/a/b", u"/a", u'\\', std::nullopt},
        {u"/a/", u"/a", u'/', std::nullopt},
        {u"/a//b", u"/a", u'/', std::nullopt},
        {u"/a/b/", u"/a", u'/', std::nullopt},
        {u"/a/../b", u"/a", u'/', std::nullopt},
        {u"/a/b/.", u"/a", u'/', std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesBelowRoot(c.path, c.root, c.separator), c.names) << CString(c.path).ToFileName();
}

// A single letter with a colon, or a leading backslash, marks a Windows root. "ab:c" has two
// letters before its colon and stays POSIX, as do the empty root and relative ones.
TEST(RootPathTest, PosixRootsAreAllButWindowsOnes)
{
    for (const char16_t* root : {u"/data", u"", u"target", u"./x", u"ab:c"})
        EXPECT_TRUE(IsPosixRoot(root)) << CString(root).ToFileName();
    for (const char16_t* root : {u"C:", u"d:\\Work", u"\\\\server\\share", u"\\Data"})
        EXPECT_FALSE(IsPosixRoot(root)) << CString(root).ToFileName();
}

}  // namespace
