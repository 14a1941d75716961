#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/platform/CFile.h"
#include "engine/platform/FaultSeam.h"
#include "store/FileDigest.h"
#include "tests/support/DigestText.h"
#include "tests/support/TempTree.h"

namespace {

// md5sum's answer for the same file, as an independent reference.
std::string Md5sumOf(const std::string& path)
{
    const std::string command = "md5sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    char line[64] = {};
    const size_t got = std::fread(line, 1, 32, pipe);
    ::pclose(pipe);
    return std::string(line, got);
}

constexpr unsigned char kUntouched = 0xA5;

}  // namespace

TEST(FileDigestTest, MatchesMd5sumAcrossBlockEdges)
{
    TempTree tree;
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
        if (inject)
            faults::Inject(c.op, c.path, c.op == faults::Op::Open ? EACCES : EIO, c.afterBytes);
        unsigned char digest[16];
        std::memset(digest, kUntouched, sizeof digest);
        EXPECT_FALSE(GetFileDigest(c.path, digest)) << c.what;
        for (unsigned char byte : digest)
            ASSERT_EQ(byte, kUntouched) << c.what;
        faults::ClearAll();
    }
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
        CFile reader;
        ASSERT_TRUE(reader.Open(tree.Text("data"), CFile::modeRead));
        EXPECT_TRUE(GetFileDigest(tree.Text("data"), digest));
    }
    CFile writer;
    ASSERT_TRUE(writer.Open(tree.Text("data"), CFile::modeWrite));
    EXPECT_FALSE(GetFileDigest(tree.Text("data"), digest));
}
