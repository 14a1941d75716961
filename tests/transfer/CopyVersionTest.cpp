// A file written while it is copied: carried as one version that existed,
// with that version's size, time and digest in the table and the manifest,
// or named as an error that keeps the snapshot as it is.

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/Manifest.h"
#include "transfer/TransferOutcome.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr size_t kBlock = 131072;

// One pass of a writer: the whole file in one byte value.
std::string Pass(size_t size, int pass) { return std::string(size, static_cast<char>('a' + pass % 26)); }

// Whether `content` is a state that the file held while the writer below
// stood still: the start of one pass and, in place, the rest of the pass
// before; with truncation, the start of one pass alone. A writer put off the
// processor inside a write leaves its boundary anywhere, not only between
// two blocks.
bool IsWriterState(const std::string& content, size_t size, bool truncate)
{
    if (content.empty())
        return truncate;
    const size_t change = content.find_first_not_of(content[0]);
    if (change == std::string::npos)
        return truncate || content.size() == size;
    const char before = content[0] == 'a' ? 'z' : static_cast<char>(content[0] - 1);
    return !truncate && content.size() == size && content.find_first_not_of(before, change) == std::string::npos;
}

// Rewrites the file in place, pass after pass, until destroyed; with
// `truncate` each pass empties it first.
class RacingWriter {
public:
    RacingWriter(std::string path, size_t size, bool truncate)
        : m_thread([=, this](const std::stop_token& stop) {
              const int fd = ::open(path.c_str(), O_WRONLY);
              for (int pass = 1; fd >= 0 && !stop.stop_requested(); ++pass) {
                  const std::string content = Pass(size, pass);
                  if (truncate && ::ftruncate(fd, 0) != 0)
                      break;
                  for (size_t at = 0; at < size; at += kBlock)
                      (void)!::pwrite(fd, content.data() + at, std::min(kBlock, size - at), static_cast<off_t>(at));
                  ++m_passes;
              }
              ::close(fd);
          })
    {
    }
    int Passes() const { return m_passes.load(); }

private:
    std::atomic<int> m_passes{0};
    std::jthread m_thread;
};

class CopyVersionTest : public CopyFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The manifest's entry of the carried file.
    ManifestEntry ManifestEntryOf(std::string_view path)
    {
        Manifest manifest;
        CString problem;
        EXPECT_TRUE(ReadManifestFile(tree.Text("out/RemoveFiles.tarvik-manifest"), manifest, problem)) << Utf8(problem);
        for (const ManifestEntry& entry : manifest.entries) {
            if (entry.path == CString::FromFileName(std::string(path)))
                return entry;
        }
        ADD_FAILURE() << "no manifest entry for " << path;
        return {};
    }
    // What the table and the manifest say of big.bin match the bytes that arrived.
    void ExpectRecordsOfTheCarriedVersion()
    {
        const std::string carried = tree.Read("out/big.bin");
        const CAttributes& item = worker.state.m_SourceItems[IndexOf("src/big.bin")];
        struct stat st {};
        ASSERT_EQ(::lstat(tree.Path("out/big.bin").c_str(), &st), 0);
        EXPECT_EQ(item.m_nSize, carried.size());
        EXPECT_EQ(item.m_tModified, st.st_mtim.tv_sec);
        EXPECT_EQ(DigestOf(item), Md5Of(carried));
        const ManifestEntry entry = ManifestEntryOf("big.bin");
        EXPECT_EQ(entry.size, carried.size());
        EXPECT_TRUE(entry.hasDigest);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.digest), 16), Md5Of(carried));
    }
};

// Changed once while read (rewritten in place, or emptied and written
// shorter): read again, and the second version arrives whole.
TEST_P(CopyVersionTest, AFileChangedWhileReadIsReadAgain)
{
    const bool truncate = GetParam();
    ScanAndList({{"big.bin", Pass(4 * kBlock + 77, 0)}, {"a.txt", "alpha"}});
    const std::string second = truncate ? Pass(kBlock + 5, 1) : Pass(4 * kBlock + 77, 1);
    CopyPausedInsideTheBigFile(worker, tree.Text("out"), [&] {
        tree.File("src/big.bin", second);
        tree.SetModified("src/big.bin", 1'700'000'000);
        worker.control.SetPaused(false);
    });
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_TRUE(tree.Read("out/big.bin") == second);
    EXPECT_EQ(worker.state.m_SourceItems[IndexOf("src/big.bin")].m_tModified, 1'700'000'000);
    ExpectRecordsOfTheCarriedVersion();
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
}

// A writer rewriting the file all through the copy: the file arrives as
// one state it held between two writes (a whole pass, or where the writer
// stood still, never a mix of what a read met on its way), with that
// state's records, or it is named and nothing of it arrives, and the
// snapshot update is held back.
TEST_P(CopyVersionTest, AFileRewrittenThroughoutIsOneVersionOrAnError)
{
    const bool truncate = GetParam();
    constexpr size_t kSize = 48 * kBlock;
    ScanAndList({{"big.bin", Pass(kSize, 0)}, {"a.txt", "alpha"}});
    int raced = 0;
    for (int round = 0; round < 4; ++round) {
        tree.Remove("out");
        {
            const RacingWriter writer(tree.Path("src/big.bin"), kSize, truncate);
            while (writer.Passes() < 2)
                std::this_thread::yield();
            CopyTo();
            // A loaded machine may keep the writer off the processor for a whole copy.
            raced += writer.Passes() > 2 ? 1 : 0;
        }
        EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
        EXPECT_FALSE(tree.Exists("out/.~tarvik-part.big.bin"));
        if (!tree.Exists("out/big.bin")) {
            EXPECT_THAT(Errors(), ElementsAre(tree.Path("src/big.bin") + " - изменялся во время копирования"));
            EXPECT_EQ(FindUpdateBlock(worker.state, {}), UpdateBlock::Errors);
            continue;
        }
        EXPECT_THAT(Errors(), IsEmpty());
        const std::string carried = tree.Read("out/big.bin");
        EXPECT_TRUE(IsWriterState(carried, kSize, truncate))
            << "a mix of passes, " << carried.size() << " bytes, round " << round;
        ExpectRecordsOfTheCarriedVersion();
    }
    EXPECT_GT(raced, 0) << "the writer never ran during a copy";
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndTruncated, CopyVersionTest, ::testing::Bool());

}  // namespace
