/*
 * Runs the platform layer's path calls on folders nested deeper than PATH_MAX lets one path string
 * reach. Each test builds a temporary tree with a chain of 200-byte names in it and works through
 * paths at or towards its bottom. Failures are told apart by the error number they leave, so
 * GetLastError is read right after the failing call, before another call can replace it.
 */
#include <gtest/gtest.h>

#include <limits.h>

#include <cerrno>
#include <string>

#include "engine/platform/CFile.h"
#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "tests/support/DeepChain.h"
#include "tests/support/TempTree.h"

namespace {

// Names of 200 bytes: 40 levels reach twice PATH_MAX.
const std::string kLongName(200, 'n');

CString Text(const std::string& path) { return CString::FromFileName(path); }

// One Read fetches at most 65536 bytes, enough for the short files here, and the string is then
// cut to the count read. A failed open comes back as text with its error number, so the failed
// comparison shows the cause.
std::string ReadAll(const CString& path)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return "cannot open: " + std::to_string(GetLastError());
    std::string content(1 << 16, '\0');
    content.resize(file.Read(content.data(), content.size()));
    return content;
}

}  // namespace

TEST(LongPathTest, EveryPathCallWorksFarPastThePathLimit)
{
    TempTree tree;
    const DeepChain chain(tree.Root(), 45, kLongName);
    const std::string deep = chain.Bottom();
    ASSERT_GT(deep.size(), 2u * PATH_MAX);
    chain.File(45, "given", "made outside");

    EXPECT_TRUE(IsFolder(Text(deep)));
    EXPECT_TRUE(PathFileExists(Text(deep + "/given")));
    EXPECT_FALSE(PathFileExists(Text(deep + "/absent")));
    EXPECT_EQ(ReadAll(Text(deep + "/given")), "made outside");

    CFile out;
    ASSERT_TRUE(out.Open(Text(deep + "/written"), CFile::modeCreate | CFile::modeWrite)) << GetLastError();
    out.Write("deep bytes", 10);
    out.Close();
    EXPECT_EQ(ReadAll(Text(deep + "/written")), "deep bytes");

    CDirectoryListing listing;
    ASSERT_TRUE(listing.Open(Text(deep)));
    CFindData entry;
    int found = 0;
    while (listing.Next(entry))
        ++found;
    EXPECT_EQ(listing.GetError(), 0);
    // The two are "given" and "written"; "." and ".." must not be counted.
    EXPECT_EQ(found, 2);

    EXPECT_TRUE(RenameNoReplace(Text(deep + "/written"), Text(chain.Path(20) + "/moved")));
    // The name is taken by the file moved just before, so this must fail with EEXIST and leave
    // that file's bytes alone.
    EXPECT_FALSE(RenameNoReplace(Text(deep + "/given"), Text(chain.Path(20) + "/moved")));
    EXPECT_EQ(GetLastError(), EEXIST);
    EXPECT_EQ(ReadAll(Text(chain.Path(20) + "/moved")), "deep bytes");
    EXPECT_TRUE(RemoveFile(Text(chain.Path(20) + "/moved")));
    EXPECT_FALSE(PathFileExists(Text(chain.Path(20) + "/moved")));

    // Folders made below the chain's bottom: two more levels at once.
    EXPECT_EQ(CreateDirectoryWithParents(Text(deep + "/x/y")), ERROR_SUCCESS) << GetLastError();
    EXPECT_TRUE(IsFolder(Text(deep + "/x/y")));
    // "x" was made as the parent of "y" just above, so asking for it again must report that it
    // exists, not success.
    EXPECT_EQ(CreateDirectoryWithParents(Text(deep + "/x")), ERROR_ALREADY_EXISTS);
    CDirectoryListing below;
    EXPECT_TRUE(below.Open(Text(deep + "/x/y")));
}

TEST(LongPathTest, WhatCannotBeOpenedOnTheWayIsAnError)
{
    TempTree tree;
    const DeepChain chain(tree.Root(), 30, kLongName);
    chain.File(10, "plain", "x");
    // A file where a folder is expected, early in a path past the limit.
    const std::string throughFile = chain.Path(10) + "/plain" + chain.Bottom().substr(chain.Path(10).size());
    // 30 levels of 201 bytes, slash included, make 6030 bytes even before the root and "/plain"
    // are added; PATH_MAX is 4096 on Linux.
    ASSERT_GT(throughFile.size(), size_t{PATH_MAX});
    CFile file;
    EXPECT_FALSE(file.Open(Text(throughFile + "/f"), CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(GetLastError(), ENOTDIR);
    CDirectoryListing listing;
    EXPECT_FALSE(listing.Open(Text(throughFile)));
    EXPECT_EQ(GetLastError(), ENOTDIR);
    EXPECT_FALSE(IsFolder(Text(throughFile)));
    EXPECT_NE(CreateDirectoryWithParents(Text(throughFile)), ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ENOTDIR);
    // One name longer than any path can be.
    EXPECT_FALSE(listing.Open(Text(chain.Path(5) + "/" + std::string(PATH_MAX + 10, 'z'))));
    EXPECT_EQ(GetLastError(), ENAMETOOLONG);
}

TEST(LongPathTest, ALinkTargetIsReadExactlyAtAnyDepth)
{
    TempTree tree;
    const DeepChain chain(tree.Root(), 25, kLongName);
    tree.Folder("plain");
    const std::string longTarget(3000, 't');
    // The byte 0xff is never valid UTF-8, so the target compares equal only if the conversion to
    // CString and back keeps it.
    tree.Link("short", "../some where/\xff");
    tree.Link("long", longTarget);
    CString target;
    ASSERT_TRUE(ReadLinkTarget(tree.Text("short"), target));
    EXPECT_EQ(target.ToFileName(), "../some where/\xff");
    ASSERT_TRUE(ReadLinkTarget(tree.Text("long"), target));
    EXPECT_EQ(target.ToFileName(), longTarget);
    // A folder has no link target, which readlink reports as EINVAL.
    EXPECT_FALSE(ReadLinkTarget(tree.Text("plain"), target));
    EXPECT_EQ(GetLastError(), EINVAL);

    // A link at the bottom of the chain, made by renaming one into place.
    ASSERT_TRUE(RenameNoReplace(tree.Text("short"), Text(chain.Bottom() + "/link")));
    ASSERT_TRUE(ReadLinkTarget(Text(chain.Bottom() + "/link"), target));
    EXPECT_EQ(target.ToFileName(), "../some where/\xff");
}
