// A rooted tree that keeps the folders on its way open: any order of calls
// on a tree deeper than the folders it may keep reaches the right entries,
// stays within its descriptors, and never serves a folder it renamed or
// removed from a descriptor it kept.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "tests/support/TempTree.h"

namespace {

constexpr int kLevels = 600;  // past KEPT_FOLDERS_MAX

size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// "d/d/.../d" with `levels` names.
CString Chain(int levels)
{
    CString path;
    for (int level = 0; level < levels; ++level)
        path += std::u16string_view(level ? u"/d" : u"d");
    return path;
}

void MakeFile(const CRootedFolder& tree, const CString& path, const std::string& content)
{
    CRootedFile file;
    ASSERT_TRUE(file.Create(tree, path)) << path.ToFileName();
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    ASSERT_TRUE(file.Finish(0644, 1700000000, 0));
}

uint64_t SizeOf(const CRootedFolder& tree, const CString& path)
{
    EntryStatus status;
    EXPECT_TRUE(tree.Describe(path, status)) << path.ToFileName() << ": " << FormatSystemError().ToFileName();
    return status.size;
}

}  // namespace

TEST(RootedFolderTest, KeptFoldersServeADeepTreeInAnyOrder)
{
    TempTree temp;
    const size_t before = OpenDescriptors();
    CRootedFolder tree;
    tree.KeepFoldersOpen();
    ASSERT_TRUE(tree.Open(temp.RootText()));
    for (int level = 1; level <= kLevels; ++level)
        ASSERT_TRUE(tree.MakeFolder(Chain(level))) << level;
    const int levels[] = {kLevels, 3, kLevels / 2, 1, kLevels, kLevels - 1};
    for (const int level : levels)
        MakeFile(tree, Chain(level) + u"/f", std::string(static_cast<size_t>(level), 'x'));
    for (const int level : levels)
        EXPECT_EQ(SizeOf(tree, Chain(level) + u"/f"), static_cast<uint64_t>(level)) << level;
    EXPECT_LE(OpenDescriptors(), before + 1 + CRootedFolder::KEPT_FOLDERS_MAX);
}

TEST(RootedFolderTest, AFolderRenamedOrRemovedIsNotReachedThroughItsKeptDescriptor)
{
    TempTree temp;
    temp.File("a/b/c/f", "old");
    CRootedFolder tree;
    tree.KeepFoldersOpen();
    ASSERT_TRUE(tree.Open(temp.RootText()));
    EXPECT_EQ(SizeOf(tree, u"a/b/c/f"), 3u);

    ASSERT_TRUE(tree.Rename(u"a/b", u"a/x", false));
    EntryStatus status;
    EXPECT_FALSE(tree.Describe(u"a/b/c/f", status));
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(SizeOf(tree, u"a/x/c/f"), 3u);

    // Across folders: both ways are right afterwards.
    temp.Folder("e");
    ASSERT_TRUE(tree.Rename(u"a/x/c/f", u"e/f", false));
    EXPECT_EQ(SizeOf(tree, u"e/f"), 3u);
    EXPECT_FALSE(tree.Describe(u"a/x/c/f", status));

    ASSERT_TRUE(tree.Remove(u"a/x/c", true));
    temp.File("a/x/c/g", "new");
    EXPECT_EQ(SizeOf(tree, u"a/x/c/g"), 3u);
}
