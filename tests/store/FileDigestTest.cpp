/*
 * Checks the digest calls on real files in a temporary tree, with md5sum as the independent answer
 * for contents and link texts. Failures come partly from the kind of entry asked for and partly
 * from the fault seam, which refuses an open or breaks a read at a chosen byte. The failure tests
 * fill the digest buffer with a marker first, so a partial result written to it would show. The
 * later tests cover the callback that can stop a hash and hashing from several threads at once.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/CFile.h"
#include "engine/platform/FaultSeam.h"
#include "store/FileDigest.h"
#include "tests/support/DigestText.h"
#include "tests/support/TempTree.h"

namespace {

// md5sum's answer for the same file, as an independent reference.
std::string Md5sumOf(const std::string& path)
{
    // The single quotes keep the shell from splitting or expanding the path, so the path itself
    // must not hold one.
    const std::string command = "md5sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // This text can never equal a digest of 32 hex digits, so the caller's comparison fails and
    // prints the cause.
    if (pipe == nullptr)
        return "popen failed";
    char line[64] = {};
    // md5sum prints 32 hex digits and then the file name, so only the digits are taken. If it
    // prints nothing, the string is empty and matches no digest.
    const size_t got = std::fread(line, 1, 32, pipe);
    ::pclose(pipe);
    return std::string(line, got);
}

// Fills digest buffers before calls that must fail; each of the 16 bytes is compared with it
// afterwards.
constexpr unsigned char kUntouched = 0xA5;

}  // namespace

TEST(FileDigestTest, MatchesMd5sumAcrossBlockEdges)
{
    TempTree tree;
    // The sizes lie on both sides of a block edge, where a loop over blocks goes wrong first. The
    // last one is 9 MiB, or 9437184 bytes.
    for (size_t size : {size_t{0}, size_t{1}, DIGEST_BLOCK - 1, DIGEST_BLOCK, DIGEST_BLOCK + 1, 3 * DIGEST_BLOCK,
                        5 * DIGEST_BLOCK + 4321, size_t{9} << 20}) {
        const std::string name = "f" + std::to_string(size);
        tree.File(name, PatternContent(size, static_cast<unsigned>(size)));
        unsigned char digest[16];
        ASSERT_TRUE(GetFileDigest(tree.Text(name), digest)) << size;
        EXPECT_EQ(DigestText(digest), Md5sumOf(tree.Path(name))) << size << " bytes";
    }
}

TEST(FileDigestTest, EmptyFileHasTheDigestOfEmptyInput)
{
    TempTree tree;
    tree.File("empty");
    unsigned char digest[16];
    ASSERT_TRUE(GetFileDigest(tree.Text("empty"), digest));
    EXPECT_EQ(DigestText(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(FileDigestTest, NoDigestLeavesTheBytesUntouched)
{
    TempTree tree;
    // Three whole blocks and a tail of 17 bytes, so the fault at 3 * DIGEST_BLOCK + 5 below falls
    // inside the tail.
    tree.File("data", PatternContent(3 * DIGEST_BLOCK + 17));
    tree.Folder("folder");
    tree.Fifo("fifo");
    const struct {
        const char* what;
        CString path;
        faults::Op op;
        uint64_t afterBytes;
    } cases[] = {
        {"missing file", tree.Text("missing"), faults::Op::Open, 0},
        {"folder", tree.Text("folder"), faults::Op::Open, 0},
        {"fifo", tree.Text("fifo"), faults::Op::Open, 0},
        {"open refused", tree.Text("data"), faults::Op::Open, 0},
        {"read fails at once", tree.Text("data"), faults::Op::Read, 0},
        {"read fails after one block", tree.Text("data"), faults::Op::Read, DIGEST_BLOCK},
        {"read fails in the last block", tree.Text("data"), faults::Op::Read, 3 * DIGEST_BLOCK + 5},
    };
    for (const auto& c : cases) {
        // Only the injected cases fail through the seam; the others fail for real.
        const bool inject = c.path == tree.Text("data");
        // A refused open reports EACCES and a broken read EIO. With afterBytes at DIGEST_BLOCK the
        // first block is already hashed when the error comes, and still nothing may reach the
        // buffer.
        if (inject)
            faults::Inject(c.op, c.path, c.op == faults::Op::Open ? EACCES : EIO, c.afterBytes);
        unsigned char digest[16];
        std::memset(digest, kUntouched, sizeof digest);
        EXPECT_FALSE(GetFileDigest(c.path, digest)) << c.what;
        for (unsigned char byte : digest)
            ASSERT_EQ(byte, kUntouched) << c.what;
        // Without this a fault on "data" would stay active for the next case and for the check
        // after the loop.
        faults::ClearAll();
    }
    // With the faults gone the same file hashes, which shows that the injected faults caused the
    // failures.
    unsigned char digest[16];
    EXPECT_TRUE(GetFileDigest(tree.Text("data"), digest)) << "the file itself is fine";
}

TEST(FileDigestTest, NullDigestIsRefused)
{
    TempTree tree;
    tree.File("data", "x");
    EXPECT_FALSE(GetFileDigest(tree.Text("data"), nullptr));
}

TEST(FileDigestTest, AFileBeingWrittenGetsNoDigestAndOneBeingReadGetsOne)
{
    TempTree tree;
    tree.File("data", "held");
    unsigned char digest[16] = {};
    {
        // Closed at the end of this scope, so only the writer below holds the file during the
        // second attempt.
        CFile reader;
        ASSERT_TRUE(reader.Open(tree.Text("data"), CFile::modeRead));
        EXPECT_TRUE(GetFileDigest(tree.Text("data"), digest));
    }
    CFile writer;
    ASSERT_TRUE(writer.Open(tree.Text("data"), CFile::modeWrite));
    EXPECT_FALSE(GetFileDigest(tree.Text("data"), digest));
}

TEST(FileDigestTest, EntryDigestsGiveTheReasonTheyFailed)
{
    TempTree tree;
    tree.File("data", PatternContent(3 * DIGEST_BLOCK + 17));
    tree.Folder("folder");
    tree.Fifo("fifo");
    tree.Link("link", "data");
    // Lets the first block through and fails in the second, so EIO arrives when part of the
    // content is already hashed.
    const faults::ScopedFault fault(faults::Op::Read, tree.Text("data"), EIO, DIGEST_BLOCK + 1);
    const struct {
        const char* path;
        // False asks for a file's content and refuses a link with ELOOP; true asks for a link's
        // own text and refuses a plain file with EINVAL.
        bool link;
        int error;
    } cases[] = {
        {"missing", false, ENOENT}, {"folder", false, EISDIR}, {"fifo", false, ENXIO},
        {"data", false, EIO},       {"link", false, ELOOP},    {"data", true, EINVAL},
        {"missing", true, ENOENT},
    };
    for (const auto& c : cases) {
        unsigned char digest[16];
        std::memset(digest, kUntouched, sizeof digest);
        EXPECT_EQ(GetEntryDigest(tree.Text(c.path), c.link, digest, {}), c.error) << c.path << " " << c.link;
        for (unsigned char byte : digest)
            ASSERT_EQ(byte, kUntouched) << c.path;
    }
    // The read fault on "data" is still active, so EINVAL instead of EIO shows that the null
    // buffer is what gets reported.
    EXPECT_EQ(GetEntryDigest(tree.Text("data"), false, nullptr, {}), EINVAL);
}

TEST(FileDigestTest, ALinksDigestIsThatOfItsTargetTextAsStored)
{
    TempTree tree;
    tree.File("big", PatternContent(DIGEST_BLOCK + 3));
    tree.Link("to-big", "big");
    // The byte 0xff is not valid UTF-8, so a target text converted on the way would give another
    // digest. The target does not exist, so the link cannot be followed either.
    tree.Link("dangling", "no such \xff/place");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {{"to-big", "big"}, {"dangling", "no such \xff/place"}};
    for (const auto& c : cases) {
        // Puts the expected target text into a file, because md5sum itself would follow the link.
        tree.File("text", c.target);
        unsigned char digest[16];
        ASSERT_EQ(GetEntryDigest(tree.Text(c.link), true, digest, {}), 0) << c.link;
        EXPECT_EQ(DigestText(digest), Md5sumOf(tree.Path("text"))) << c.link;
    }
}

TEST(FileDigestTest, BetweenBlocksIsAskedBetweenBlocksAndItsFalseStops)
{
    TempTree tree;
    const struct {
        size_t size;
        // A file of exactly one block needs a second read to find its end, hence one call. Three
        // blocks and 5 bytes take three full reads and a short one, hence three calls.
        int between;  // calls for a whole file: one fewer than its reads
    } cases[] = {{0, 0}, {DIGEST_BLOCK - 1, 0}, {DIGEST_BLOCK, 1}, {2 * DIGEST_BLOCK, 2}, {3 * DIGEST_BLOCK + 5, 3}};
    for (const auto& c : cases) {
        tree.File("f", PatternContent(c.size));
        int calls = 0;
        unsigned char digest[16];
        ASSERT_EQ(GetEntryDigest(tree.Text("f"), false, digest, [&] { return ++calls > 0; }), 0);
        EXPECT_EQ(calls, c.between) << c.size;
        EXPECT_EQ(DigestText(digest), Md5sumOf(tree.Path("f"))) << c.size;
    }

    tree.File("f", PatternContent(5 * DIGEST_BLOCK));
    const faults::ScopedCounter reads(faults::Op::Read);
    unsigned char digest[16];
    std::memset(digest, kUntouched, sizeof digest);
    int calls = 0;
    // The first call returns true (1 < 2) and the second false (2 < 2). One read comes before each
    // call, so two of the five blocks are read.
    EXPECT_EQ(GetEntryDigest(tree.Text("f"), false, digest, [&] { return ++calls < 2; }), ECANCELED);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(reads.Count(), 2u) << "no block read after the stop";
    for (unsigned char byte : digest)
        ASSERT_EQ(byte, kUntouched);
}

TEST(FileDigestTest, HardLinksHashedAtOnceOnManyThreadsAllGetTheirDigest)
{
    TempTree tree;
    constexpr int kPairs = 60;
    for (int i = 0; i < kPairs; ++i) {
        // Each pair has its own size, and each file fills at least one block.
        tree.File("a" + std::to_string(i), PatternContent(DIGEST_BLOCK + static_cast<size_t>(i), static_cast<unsigned>(i)));
        ASSERT_EQ(::link(tree.Path("a" + std::to_string(i)).c_str(), tree.Path("b" + std::to_string(i)).c_str()), 0);
    }
    // Sized before the threads start, so each job writes its own slot without a lock and nothing
    // is reallocated.
    std::vector<std::string> digests(2 * kPairs);
    std::atomic<int> next{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Taking a number and testing it is one step, so no job runs twice. Each thread ends
            // on the first number from 120 up.
            for (int k; (k = next++) < 2 * kPairs;) {
                // Jobs 6 and 7 are "a3" and "b3", two names of one file, and are likely to run at
                // the same moment on different threads.
                const std::string name = (k % 2 ? "b" : "a") + std::to_string(k / 2);  // both names of a pair close together
                unsigned char digest[16];
                if (GetEntryDigest(tree.Text(name), false, digest, [] { return true; }) != 0)
                    ++failures;
                digests[static_cast<size_t>(k)] = DigestText(digest);
            }
        });
    }
    // The slots may be read only after the joins, when no thread writes to them any more.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0) << "opens for reading never exclude each other";
    for (int i = 0; i < kPairs; ++i)
        EXPECT_EQ(digests[2 * static_cast<size_t>(i)], digests[2 * static_cast<size_t>(i) + 1]) << i;
}
