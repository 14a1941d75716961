/*
 * Hashes the rows of an item table on several threads and checks the results against digests taken
 * one at a time. One test races two digest readers against a folder being swapped for a link.
 * Another has a caller take the rows in order while helpers work ahead, with some rows that can
 * get no digest. The last stops the work early and checks that a waiting caller is released. In
 * the last two, Start comes before the first WaitFor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compare/DigestBatch.h"
#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FaultSeam.h"
#include "store/FileDigest.h"
#include "store/ParallelDigests.h"
#include "tests/support/DigestText.h"
#include "tests/support/FolderSwapper.h"
#include "tests/support/TempTree.h"

namespace {

// A table of the tree's files in a fixed order, as a walk would list them.
CItemTable TableOf(const TempTree& tree, const std::vector<std::string>& names)
{
    CItemTable table;
    for (const std::string& name : names) {
        CFindData entry;
        entry.name = CString::FromFileName(name);
        // The kind of a row follows from its name alone: a test that wants a folder or a FIFO in
        // the table must call it "folder" or "pipe".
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
    // An entry that cannot be hashed gives "none", which equals no digest text.
    unsigned char digest[16];
    return GetEntryDigest(tree.Text(name), false, digest, {}) == 0 ? DigestText(digest) : "none";
}

// Both digest readers (the walk's and the comparison's) while a racing
// process swaps a folder of the root for a link to a folder elsewhere: no
// digest is ever that of a file read through the link.
TEST(ParallelDigestsTest, AFolderSwappedForALinkIsNeverReadThrough)
{
    TempTree tree;
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("src/sub/f" + std::to_string(i));
        tree.File(names.back(), "public " + std::to_string(i));
        // The same file names exist in both folders, so a path followed through the swapped link
        // finds a file, and its content gives it away.
        tree.File("elsewhere/f" + std::to_string(i), "secret");
    }
    // All files elsewhere hold the same text, so this one digest stands for each of them.
    unsigned char secret[DIGEST_SIZE];
    ASSERT_TRUE(GetFileDigest(tree.Text("elsewhere/f0"), secret));
    const CString root = tree.Text("src");
    // Each call builds a new table or batch, so no digest of an earlier round can be mistaken for
    // a new one.
    const std::vector<std::pair<const char*, std::function<std::vector<std::string>()>>> readers = {
        {"walk", [&] {
             CItemTable table = TableOf(tree, names);
             CParallelDigests(table, root, 4, HasContentDigest, nullptr, nullptr).HashAll();
             std::vector<std::string> digests;
             for (const CAttributes& item : table)
                 digests.push_back(DigestText(item.m_Digest));
             return digests;
         }},
        {"comparison", [&] {
             CDigestBatch batch(root);
             for (const std::string& name : names)
                 batch.Add(tree.Text(name).Str(), false);
             batch.Compute([] {}, 4);
             std::vector<std::string> digests;
             unsigned char digest[DIGEST_SIZE];
             // A file that could not be read during a swap is an acceptable result here; only the
             // secret's digest is not.
             for (size_t slot = 0; slot < names.size(); ++slot)
                 digests.push_back(batch.Get(static_cast<int>(slot), digest) ? DigestText(digest) : "unread");
             return digests;
         }},
    };
    for (const auto& [reader, read] : readers) {
        int swaps = 0;
        for (int round = 0; round < 10; ++round) {
            const FolderSwapper swapper(tree.Path("src/sub"), tree.Path("elsewhere"));
            for (const std::string& digest : read())
                EXPECT_NE(digest, DigestText(secret)) << reader << ", round " << round;
            // Added while the round's swapper still exists, as it is destroyed at the end of the
            // round.
            swaps += swapper.Swaps();
        }
        // Without a single swap the checks above would pass and prove nothing.
        EXPECT_GT(swaps, 0) << reader << ": the race never ran";
    }
}

}  // namespace

TEST(ParallelDigestsTest, HelpersHashAheadOfACallerThatTakesEntriesInOrder)
{
    TempTree tree;
    // These take rows 0 to 2, so "f0" is row 3; the expectations below depend on this order.
    std::vector<std::string> names = {"folder", "pipe", "unreadable"};
    tree.Folder("folder");
    tree.Fifo("pipe");
    tree.File("unreadable", "x");
    for (int i = 0; i < 80; ++i) {
        // Sizes run from 0 to 395000 bytes, so jobs started together finish at different times.
        names.push_back("f" + std::to_string(i));
        tree.File(names.back(), PatternContent(static_cast<size_t>(i) * 5000, i));
    }
    const faults::ScopedFault fault(faults::Op::Open, tree.Text("unreadable"), EACCES);
    CItemTable table = TableOf(tree, names);
    // Row 3 is the empty file "f0", whose real digest differs from sixteen bytes of 7, so hashing
    // it by mistake would show.
    std::memset(table[3].m_Digest, 7, DIGEST_SIZE);  // has one already: left as it is
    std::atomic<uint64_t> lastTotal{0};
    bool rising = true;
    // The filter drops rows without content and rows that have a digest already. The stop callback
    // never asks for a stop, so Stopped() must be false at the end.
    CParallelDigests digests(
        table, tree.RootText(), 4, [](const CAttributes& item) { return HasContentDigest(item) && !item.HasDigest(); },
        [] { return false; },
        [&](uint64_t total) {
            rising = rising && total >= lastTotal;
            lastTotal = total;
        });
    digests.Start();
    for (int i = 0; i < table.GetSize(); ++i) {
        // Must return true for rows that get no digest as well, or a caller going through the
        // table would stop at the first folder.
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
        // Each file has four blocks, so the stop after three progress reports comes long before
        // the last file is due.
        tree.File(names.back(), PatternContent(4 * DIGEST_BLOCK, i));
    }
    CItemTable table = TableOf(tree, names);
    std::atomic<int> blocks{0};
    CParallelDigests digests(table, tree.RootText(), 2, HasContentDigest, [&] { return blocks.load() >= 3; },
                             [&](uint64_t) { ++blocks; });
    digests.Start();
    int reached = 0;
    // Ends when WaitFor returns false because of the stop. A stop that did not reach the waiting
    // caller would hang here.
    while (reached < table.GetSize() && digests.WaitFor(reached))
        ++reached;
    EXPECT_LT(reached, table.GetSize());
    EXPECT_TRUE(digests.Stopped());
    EXPECT_FALSE(table[table.GetSize() - 1].HasDigest());
}
