#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FaultSeam.h"
#include "store/FileDigest.h"
#include "store/ParallelDigests.h"
#include "tests/support/DigestText.h"
#include "tests/support/TempTree.h"

namespace {

// A table of the tree's files in a fixed order, as a walk would list them.
CItemTable TableOf(const TempTree& tree, const std::vector<std::string>& names)
{
    CItemTable table;
    for (const std::string& name : names) {
        CFindData entry;
        entry.name = CString::FromFileName(name);
        if (name == "folder")
            entry.attrib = FILE_ATTRIBUTE_DIRECTORY;
        if (name == "pipe")
            entry.attrib = FILE_ATTRIBUTE_SYSTEM;
        AddFoundItem(table, tree.Text(name).Str(), entry, -1);
    }
    return table;
}

std::string ReferenceDigest(const TempTree& tree, const std::string& name)
{
    unsigned char digest[16];
    return GetEntryDigest(tree.Text(name), false, digest, {}) == 0 ? DigestText(digest) : "none";
}

}  // namespace

TEST(ParallelDigestsTest, HelpersHashAheadOfACallerThatTakesEntriesInOrder)
{
    TempTree tree;
    std::vector<std::string> names = {"folder", "pipe", "unreadable"};
    tree.Folder("folder");
    tree.Fifo("pipe");
    tree.File("unreadable", "x");
    for (int i = 0; i < 80; ++i) {
        names.push_back("f" + std::to_string(i));
        tree.File(names.back(), PatternContent(static_cast<size_t>(i) * 5000, i));
    }
    const faults::ScopedFault fault(faults::Op::Open, tree.Text("unreadable"), EACCES);
    CItemTable table = TableOf(tree, names);
    std::memset(table[3].m_Digest, 7, DIGEST_SIZE);  // has one already: left as it is
    std::atomic<uint64_t> lastTotal{0};
    bool rising = true;
    CParallelDigests digests(
        table, tree.RootText(), 4, [](const CAttributes& item) { return HasContentDigest(item) && !item.HasDigest(); },
        [] { return false; },
        [&](uint64_t total) {
            rising = rising && total >= lastTotal;
            lastTotal = total;
        });
    digests.Start();
    for (int i = 0; i < table.GetSize(); ++i) {
        ASSERT_TRUE(digests.WaitFor(i)) << i;
        const std::string expected = i == 3  ? "07070707070707070707070707070707"
                                     : i < 3 ? std::string(32, '0')  // a folder, a FIFO, an unreadable file
                                             : ReferenceDigest(tree, names[i]);
        EXPECT_EQ(DigestText(table[i].m_Digest), expected) << names[i];
    }
    EXPECT_TRUE(rising);
    EXPECT_FALSE(digests.Stopped());
}

TEST(ParallelDigestsTest, AStopReachesAWaitingCaller)
{
    TempTree tree;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("f" + std::to_string(i));
        tree.File(names.back(), PatternContent(4 * DIGEST_BLOCK, i));
    }
    CItemTable table = TableOf(tree, names);
    std::atomic<int> blocks{0};
    CParallelDigests digests(table, tree.RootText(), 2, HasContentDigest, [&] { return blocks.load() >= 3; },
                             [&](uint64_t) { ++blocks; });
    digests.Start();
    int reached = 0;
    while (reached < table.GetSize() && digests.WaitFor(reached))
        ++reached;
    EXPECT_LT(reached, table.GetSize());
    EXPECT_TRUE(digests.Stopped());
    EXPECT_FALSE(table[table.GetSize() - 1].HasDigest());
}
