// Moves from the comparison to the target: a renamed folder, a renamed file
// and two swapped names carried as a transfer of a few bytes, applied by
// apply and by RemoveFiles.sh in dash, bash and busybox sh started in a
// hostile environment; the target then holds what the source holds. A
// target whose old file changed since its snapshot keeps it.

#include <gmock/gmock.h>

#include <algorithm>

#include "tests/transfer/ScriptFixture.h"
#include "transfer/ApplyJob.h"

using ::testing::HasSubstr;

namespace {

// "apply", or the shell that runs RemoveFiles.sh.
class MovesTransferTest : public ScriptFixture, public ::testing::WithParamInterface<const char*> {
protected:
    MovesTransferTest() { MakeHostileStartUp(); }

    bool ByApply() const { return std::string(GetParam()) == "apply"; }

    // What the route printed or reported as not moved.
    std::string ApplyTransfer()
    {
        if (ByApply()) {
            const ApplyOutcome outcome = CApplyJob(tree.Text("transfer"), tree.Text("target"), {}).Run();
            EXPECT_THAT(outcome.errors, ::testing::IsEmpty());
            moved = outcome.moved;
            std::string notMoved;
            for (const CString& line : outcome.notMoved)
                notMoved += Utf8(line) + "\n";
            return notMoved;
        }
        EXPECT_TRUE(RunShell("cp -a '" + tree.Path("transfer") + "/.' '" + tree.Path("target") + "/'"));
        EXPECT_TRUE(RunShell("cd '" + tree.Path("elsewhere") + "' && " + HostileEnvironment() + GetParam() + " -- '" +
                             tree.Path("target/RemoveFiles.sh") + "' > '" + tree.Path("output.txt") + "' 2>&1"));
        return tree.Read("output.txt");
    }

    int moved = -1;  // by apply
};

}  // namespace

TEST_P(MovesTransferTest, ARenamedFolderTravelsAsItsNameAndTheTargetEndsAsTheSource)
{
    MakeMovesTransfer();
    ASSERT_EQ(worker.state.m_Moves.size(), 2u);  // the folder, top-renamed.txt; the swap is two changed files
    // new.txt, swap1, swap2 and the scripts and manifest: none of the 160 KiB that moved.
    EXPECT_LT(BytesBelow(tree, "transfer"), 16u << 10);
    EXPECT_FALSE(tree.Exists("transfer/archive/2026/pictures"));

    const std::string output = ApplyTransfer();
    EXPECT_EQ(output, "");
    if (ByApply()) {
        EXPECT_EQ(moved, 2);  // the folder in one rename
    }
    EXPECT_EQ(ListTree(tree, "target"), ListTree(tree, "src"));
    EXPECT_TRUE(RunShell("diff -r '" + tree.Path("src") + "' '" + tree.Path("target") + "' >/dev/null"));
    EXPECT_EQ(tree.Read("target/swap1"), "second");
}

TEST_P(MovesTransferTest, AnOldFileChangedOnTheTargetKeepsItsChangeAndIsNamed)
{
    // Apply tells a change of the same size and time by its digest; the
    // script, by its size.
    const bool apply = ByApply();
    MakeMovesTransfer([&] {
        tree.File("target/photos/b.jpg", apply ? PatternContent(64 << 10, 9) : "edited on the target");
        tree.SetModified("target/photos/b.jpg", 1600000000);
    });
    const std::string output = ApplyTransfer();
    EXPECT_THAT(output, HasSubstr(apply ? "photos/b.jpg - not moved" : "photos/b.jpg - не перемещено"));
    EXPECT_EQ(tree.Read("target/photos/b.jpg"), apply ? PatternContent(64 << 10, 9) : "edited on the target");
    EXPECT_FALSE(tree.Exists("target/archive/2026/pictures/b.jpg"));
    // What was as recorded moved, one by one.
    EXPECT_EQ(tree.Read("target/archive/2026/pictures/a.jpg"), PatternContent(64 << 10, 1));
    EXPECT_EQ(tree.Read("target/archive/2026/pictures/raw/c.raw"), PatternContent(32 << 10, 3));
    EXPECT_FALSE(tree.Exists("target/photos/a.jpg"));
    EXPECT_EQ(tree.Read("target/top-renamed.txt"), PatternContent(3000, 4));
}

INSTANTIATE_TEST_SUITE_P(Routes, MovesTransferTest, ::testing::Values("apply", "dash", "bash", "busybox sh"),
                         [](const ::testing::TestParamInfo<const char*>& route) {
                             std::string name = route.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
