/*
 * Exercises the file class on real files in a temporary tree: buffered writes and reads in pieces
 * of many sizes, truncation on create, locking between readers and a writer, and the kinds of file
 * that refuse to open. A failed Open returns false and leaves its reason in GetLastError, while
 * failed reads, writes and closes throw. Injected faults at chosen byte positions show at which
 * call a buffered error surfaces.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>

#include "engine/platform/CFile.h"
#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "tests/support/TempTree.h"

namespace {

// Reads until Read returns 0, which marks the end of the file. Only the bytes reported are
// appended, so a short last piece adds nothing from the previous round.
std::string ReadAll(CFile& file, size_t piece)
{
    std::string content, buffer(piece, '\0');
    for (size_t got; (got = file.Read(buffer.data(), piece)) > 0;)
        content.append(buffer.data(), got);
    return content;
}

}  // namespace

TEST(CFileTest, SmallAndLargeWritesAndReadsKeepEveryByte)
{
    TempTree tree;
    const std::string content = PatternContent(300000, 3);
    CFile out;
    ASSERT_TRUE(out.Open(tree.Text("f"), CFile::modeCreate | CFile::modeWrite));
    // Field-sized pieces, then a piece larger than the buffer, then the rest.
    size_t pos = 0;
    // These pieces add up to 100018 bytes, so the final write has to bring the remaining 199982.
    for (const size_t piece : {4, 8, 2, 1, 100000, 3}) {
        out.Write(content.data() + pos, piece);
        pos += piece;
    }
    out.Write(content.data() + pos, content.size() - pos);
    out.Close();
    EXPECT_EQ(tree.Read("f"), content);

    for (const size_t piece : {1, 4, 4096, 65536, 131072}) {
        CFile in;
        ASSERT_TRUE(in.Open(tree.Text("f"), CFile::modeRead));
        EXPECT_EQ(ReadAll(in, piece), content) << piece;
    }
}

TEST(CFileTest, CreatingEmptiesAnExistingFile)
{
    TempTree tree;
    tree.File("f", "old content");
    CFile out;
    ASSERT_TRUE(out.Open(tree.Text("f"), CFile::modeCreate | CFile::modeWrite));
    // Shorter than the old text on purpose: without truncation the file would read "new content".
    out.Write("new", 3);
    out.Close();
    EXPECT_EQ(tree.Read("f"), "new");
}

TEST(CFileTest, ReadersShareAFileAndAWriterHoldsItAlone)
{
    TempTree tree;
    tree.Folder("dir");
    tree.File("dir/f", "keep me");
    tree.Link("alias", tree.Path("dir"));
    ::link(tree.Path("dir/f").c_str(), tree.Path("hard").c_str());
    // The lock belongs to the file and not to its path, so a symbolic link to the folder and a
    // hard link both run into it.
    const unsigned write = CFile::modeCreate | CFile::modeWrite;
    {
        CFile first, second, third;
        ASSERT_TRUE(first.Open(tree.Text("dir/f"), CFile::modeRead));
        ASSERT_TRUE(second.Open(tree.Text("hard"), CFile::modeRead)) << "readers never exclude each other";
        // The same file under other names: refused before anything is truncated.
        for (const char* name : {"dir/f", "alias/f", "hard"}) {
            EXPECT_FALSE(third.Open(tree.Text(name), write)) << name;
            EXPECT_EQ(GetLastError(), EBUSY) << name;
        }
        // second still holds the file through its hard link, so one closed reader is not enough to
        // let a writer in.
        first.Close();
        EXPECT_FALSE(third.Open(tree.Text("dir/f"), write)) << "one reader still holds it";
        // The refused opens asked for modeCreate; intact content shows that the lock is tested
        // before the file is emptied.
        EXPECT_EQ(tree.Read("dir/f"), "keep me");
    }
    CFile writer, other;
    ASSERT_TRUE(writer.Open(tree.Text("hard"), write));
    // A writer shuts out readers and other writers alike, until its Close.
    for (const unsigned mode : {unsigned{CFile::modeRead}, write}) {
        EXPECT_FALSE(other.Open(tree.Text("dir/f"), mode));
        EXPECT_EQ(GetLastError(), EBUSY);
    }
    writer.Close();
    EXPECT_TRUE(other.Open(tree.Text("dir/f"), CFile::modeRead));
}

TEST(CFileTest, NoFollowRefusesALinkAndOpensTheFile)
{
    TempTree tree;
    tree.File("f", "x");
    tree.Link("link", tree.Path("f"));
    CFile file;
    EXPECT_TRUE(file.Open(tree.Text("link"), CFile::modeRead));
    EXPECT_FALSE(file.Open(tree.Text("link"), CFile::modeRead | CFile::modeNoFollow));
    EXPECT_EQ(GetLastError(), ELOOP);
    EXPECT_TRUE(file.Open(tree.Text("f"), CFile::modeRead | CFile::modeNoFollow));
}

TEST(CFileTest, OnlyRegularFilesOpenAndAFifoNeverBlocks)
{
    TempTree tree;
    tree.Folder("dir");
    tree.Fifo("pipe");
    CFile file;
    EXPECT_FALSE(file.Open(tree.Text("dir"), CFile::modeRead));
    EXPECT_EQ(GetLastError(), EISDIR);
    // Opening a FIFO normally waits for a process at the other end, so both attempts run in a
    // thread of their own under a time limit.
    auto opened = std::async(std::launch::async, [&] {
        CFile fifo;
        return fifo.Open(tree.Text("pipe"), CFile::modeRead) || fifo.Open(tree.Text("pipe"), CFile::modeCreate | CFile::modeWrite);
    });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    EXPECT_FALSE(file.Open(tree.Text("missing"), CFile::modeRead));
    EXPECT_EQ(GetLastError(), ENOENT);
}

TEST(CFileTest, APathWithANulNeverReachesTheSystem)
{
    TempTree tree;
    tree.File("a", "x");
    CFile file;
    // The length 2 keeps the NUL and the b in the view. Handed to the system, the path would end
    // at the NUL and name the existing file a, so the open would wrongly succeed.
    EXPECT_FALSE(file.Open(tree.Text("a") + std::u16string_view(u"\0b", 2), CFile::modeRead));
    EXPECT_EQ(GetLastError(), ENOENT);
}

TEST(CFileTest, InjectedFaultsFailAtTheirPlace)
{
    TempTree tree;
    const std::string content = PatternContent(200000);
    tree.File("f", content);
    {
        const faults::ScopedFault fault(faults::Op::Open, tree.Text("f"), EACCES);
        CFile file;
        EXPECT_FALSE(file.Open(tree.Text("f"), CFile::modeRead));
        EXPECT_EQ(GetLastError(), EACCES);
    }
    {
        // The fault sits at byte 150000: the first read ends at 131072 and succeeds in full, the
        // second runs across the fault and must throw.
        const faults::ScopedFault fault(faults::Op::Read, tree.Text("f"), EIO, 150000);
        CFile file;
        ASSERT_TRUE(file.Open(tree.Text("f"), CFile::modeRead));
        std::string buffer(131072, '\0');
        EXPECT_EQ(file.Read(buffer.data(), buffer.size()), buffer.size());
        try {
            file.Read(buffer.data(), buffer.size());
            FAIL() << "the read past the fault did not fail";
        } catch (const CFileException& error) {
            EXPECT_EQ(error.m_nError, EIO);
        }
    }
    {
        const faults::ScopedFault fault(faults::Op::Write, tree.Text("g"), ENOSPC, 1000);
        CFile file;
        ASSERT_TRUE(file.Open(tree.Text("g"), CFile::modeCreate | CFile::modeWrite));
        file.Write(content.data(), 900);  // buffered: fails only when it reaches the system
        EXPECT_THROW(file.Write(content.data(), content.size()), CFileException);
    }
    {
        const faults::ScopedFault fault(faults::Op::Write, tree.Text("h"), ENOSPC, 10);
        CFile file;
        ASSERT_TRUE(file.Open(tree.Text("h"), CFile::modeCreate | CFile::modeWrite));
        // 100 bytes fit in the buffer, so the fault at byte 10 is not met until Close writes them
        // out.
        file.Write(content.data(), 100);
        EXPECT_THROW(file.Close(), CFileException);
        // The file counts as closed even though Close threw.
        EXPECT_FALSE(file.IsOpen());
    }
}
