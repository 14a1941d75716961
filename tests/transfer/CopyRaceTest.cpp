// The copy while a racing process swaps a folder of the source or of the
// destination for a link to a folder elsewhere (a stand-in for /etc):
// nothing from outside the source arrives, and nothing is written outside
// the destination, however the swaps fall.

#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/FolderSwapper.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kFiles = 150;
constexpr int kRounds = 8;
const std::string kSecret = "SECRET of the folder elsewhere";

class CopyRaceTest : public CopyFixture {
protected:
    // src/sub/fN hold "public"; elsewhere/fN, the same names, the secret.
    void MakeTrees()
    {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i);
            tree.File("src/sub/" + name, "public " + name);
            tree.File("elsewhere/" + name, kSecret);
        }
        ScanSource();
    }
    std::vector<std::string> EntriesElsewhere() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tree.Path("elsewhere")))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(CopyRaceTest, ASourceFolderSwappedForALinkIsNeverReadThrough)
{
    MakeTrees();
    int swaps = 0;
    for (int round = 0; round < kRounds; ++round) {
        tree.Remove("out");
        {
            const FolderSwapper swapper(tree.Path("src/sub"), tree.Path("elsewhere"));
            CopyTo();
            swaps += swapper.Swaps();
        }
        EXPECT_THAT(FilesHolding(tree.Path("out"), kSecret), IsEmpty()) << "round " << round;
        for (const CAttributes& item : worker.state.m_SourceItems)
            EXPECT_NE(DigestOf(item), Md5Of(kSecret)) << Utf8(item.GetPath());
    }
    EXPECT_GT(swaps, 0) << "the race never ran";
}

// Also while the copy clears what an interrupted copy left under temporary
// names: a file of that pattern elsewhere stays.
TEST_F(CopyRaceTest, ADestinationFolderSwappedForALinkIsNeverWrittenThrough)
{
    MakeTrees();
    tree.Remove("elsewhere");
    tree.File("elsewhere/.~tarvik-part.precious", kSecret);
    int swaps = 0;
    for (int round = 0; round < kRounds; ++round) {
        tree.Remove("out");
        tree.File("out/sub/.~tarvik-part.f1", "left by an interrupted copy");
        {
            // What stands at out/sub is moved aside, still within out, and a link takes its place.
            const FolderSwapper swapper(tree.Path("out/sub"), tree.Path("elsewhere"), true);
            CopyTo();
            swaps += swapper.Swaps();
        }
        EXPECT_THAT(EntriesElsewhere(), ElementsAre(".~tarvik-part.precious")) << "round " << round;
    }
    EXPECT_GT(swaps, 0) << "the race never ran";
}

}  // namespace
