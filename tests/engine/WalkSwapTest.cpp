// A source folder swapped for a link, or for another folder, while the walk
// runs is never walked into: the walk records it as a folder it could not
// list, and nothing of what the link points to comes into the table.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compare/FolderScanner.h"
#include "compare/ParallelListing.h"
#include "tests/engine/WalkTestSupport.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

namespace fs = std::filesystem;

namespace {

// A source whose folder `a` holds a folder named as one of the stand-in's,
// and beside it a folder standing in for /etc: nothing of it may be listed.
class SwapTree {
public:
    SwapTree()
    {
        m_tree.File("source/a/apt/kept", "x");
        m_tree.File("source/b/other", "y");
        m_tree.File("etc/apt/sources.list", "secret");
        m_tree.File("etc/shadow", "secret");
    }
    std::string Source() const { return m_tree.Path("source"); }
    CString SourceText() const { return m_tree.Text("source"); }
    std::string Path(const std::string& relative) const { return m_tree.Path("source/" + relative); }

    // The folder moved aside, a link to the stand-in in its place.
    void SwapForLink(const std::string& relative) const
    {
        fs::rename(Path(relative), Path(relative) + ".away");
        fs::create_symlink(m_tree.Path("etc"), Path(relative));
    }
    // The folder moved aside, the stand-in itself moved into its place.
    void SwapForFolder(const std::string& relative) const
    {
        fs::rename(Path(relative), Path(relative) + ".away");
        fs::rename(m_tree.Path("etc"), Path(relative));
    }
    void SwapBack(const std::string& relative) const
    {
        fs::remove(Path(relative));
        fs::rename(Path(relative) + ".away", Path(relative));
    }

private:
    TempTree m_tree;
};

// Every path of the table lies below the source and names nothing of the stand-in's.
void ExpectOnlySource(const CItemTable& table, const std::string& source)
{
    for (const CAttributes& item : table) {
        const std::string path = item.GetPath().ToFileName();
        EXPECT_EQ(path.rfind(source + "/", 0), 0u) << path;
        EXPECT_EQ(path.find("sources.list"), std::string::npos) << path;
        EXPECT_EQ(path.find("shadow"), std::string::npos) << path;
    }
}

std::vector<std::string> RowsBelow(const CItemTable& table, const std::string& source)
{
    std::vector<std::string> rows;
    for (const CAttributes& item : table)
        rows.push_back(item.GetPath().ToFileName().substr(source.size() + 1));
    return rows;
}

int IndexOf(const CItemTable& table, const std::string& path)
{
    for (int i = 0; i < table.GetSize(); ++i) {
        if (table[i].GetPath().ToFileName() == path)
            return i;
    }
    return -2;
}

}  // namespace

TEST(WalkSwapTest, AFolderSwappedAfterItWasListedIsAListingFailure)
{
    struct Case {
        const char* what;
        bool link;
        int error;
    };
    for (const Case& c : {Case{"a link", true, ENOTDIR}, Case{"another folder", false, ESTALE}}) {
        SCOPED_TRACE(c.what);
        const SwapTree tree;
        const FastClock clock;
        CWorker worker;
        // The count after the root's second entry: both folders are listed, neither is opened yet.
        ActingTarget target(WM_WORKER_COUNT, 2, [&] { c.link ? tree.SwapForLink("a") : tree.SwapForFolder("a"); });
        worker.Start(OP_SCAN_SOURCE, &target, tree.SourceText());
        worker.WaitForEnd();
        const CItemTable& table = worker.State().m_SourceItems;
        ExpectOnlySource(table, tree.Source());
        std::vector<std::string> rows = RowsBelow(table, tree.Source());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "b/other"}));
        ASSERT_EQ(worker.State().m_Source.m_Failures.size(), 1u);
        const WalkFailure& failure = worker.State().m_Source.m_Failures[0];
        EXPECT_EQ(failure.m_strPath.ToFileName(), tree.Path("a"));
        EXPECT_EQ(failure.m_nError, c.error);
        EXPECT_EQ(failure.m_nIndex, IndexOf(table, tree.Path("a")));
        EXPECT_TRUE(failure.m_bListing);
    }
}

TEST(WalkSwapTest, AFolderBelowIsOpenedFromItsListedParentOrNotAtAll)
{
    // One thread, a chain source/a/apt: the second count comes after `a`
    // was listed and before `apt` is opened. Held open, `a` is still the
    // folder listed, wherever it was moved; opened again from the root, the
    // link in its place fails. Either way the stand-in's `apt` is never listed.
    struct Case {
        const char* what;
        std::string swapped;
        bool link;
        int maxHeld;
        int aptError;  // 0: listed, with its own entry
    };
    const Case cases[] = {
        {"apt for a link", "a/apt", true, CParallelListing::MAX_HELD_FOLDERS, ENOTDIR},
        {"apt for a folder", "a/apt", false, CParallelListing::MAX_HELD_FOLDERS, ESTALE},
        {"a for a link, a held", "a", true, CParallelListing::MAX_HELD_FOLDERS, 0},
        {"a for a link, opened from the root", "a", true, 0, ENOTDIR},
        {"a for a folder, opened from the root", "a", false, 0, ESTALE},
        {"apt for a link, opened from the root", "a/apt", true, 0, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SwapTree tree;
        fs::remove_all(tree.Path("b"));
        const CString source = tree.SourceText();
        CListedFolder root;
        root.path = source.Str();
        bool swapped = false;
        CParallelListing lister(
            0, [] { return false; },
            [&](int listed) {
                if (listed == 2 && !std::exchange(swapped, true))
                    c.link ? tree.SwapForLink(c.swapped) : tree.SwapForFolder(c.swapped);
            },
            c.maxHeld);
        ASSERT_TRUE(lister.ListTree(root));
        ASSERT_TRUE(swapped);
        ASSERT_EQ(root.children.size(), 1u);
        ASSERT_EQ(root.children[0].children.size(), 1u);
        const CListedFolder& apt = root.children[0].children[0];
        EXPECT_TRUE(apt.listed);
        EXPECT_EQ(apt.listing.GetError(), c.aptError);
        ASSERT_EQ(apt.listing.Size(), c.aptError == 0 ? 1u : 0u);
        if (c.aptError == 0) {
            EXPECT_EQ(CString(apt.listing.Name(0)).ToFileName(), "kept");
        }
    }
}

TEST(WalkSwapTest, ARacingSwapNeverBringsWhatTheLinkPointsToIntoTheTable)
{
    const SwapTree tree;
    for (int i = 0; i < 40; ++i)
        fs::create_directories(tree.Path("a/apt/d" + std::to_string(i)));
    std::atomic<bool> racing{true};
    std::thread racer([&] {
        std::error_code ignored;
        while (racing) {
            fs::rename(tree.Path("a"), tree.Path("a.away"), ignored);
            fs::create_symlink(tree.Path("../etc"), tree.Path("a"), ignored);
            std::this_thread::yield();
            fs::remove(tree.Path("a"), ignored);
            fs::rename(tree.Path("a.away"), tree.Path("a"), ignored);
            std::this_thread::yield();
        }
    });
    for (int walk = 0; walk < 60; ++walk) {
        CWorker worker;
        RunJob(worker, OP_SCAN_SOURCE, tree.SourceText());
        ExpectOnlySource(worker.State().m_SourceItems, tree.Source());
        if (::testing::Test::HasFailure())
            break;
    }
    racing = false;
    racer.join();
}
