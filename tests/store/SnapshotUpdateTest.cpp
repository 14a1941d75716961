// The file steps around a snapshot save: the check before a long walk, and
// an update that keeps exactly one backup, however often it runs.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/platform/FaultSeam.h"
#include "store/SnapshotNames.h"
#include "store/SnapshotUpdate.h"
#include "tests/support/TempTree.h"

namespace {

// Every file of a folder with its content: what a kill at that moment leaves.
using FolderState = std::map<std::string, std::string>;

// Does not descend into subfolders and reads each entry as a file, so it suits folders that hold
// files only. The map sorts by name, so comparing two states does not depend on the listing order.
FolderState StateOf(const TempTree& tree)
{
    FolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Root()))
        state[entry.path().filename().string()] = tree.Read(entry.path().filename().string());
    return state;
}

// A snapshot with a backup of the one before it and a saved update.
void MakeUpdateSetting(const TempTree& tree)
{
    // Each file has its own content, so afterwards the text under a name tells which file ended up
    // there.
    tree.File("work.fsi", "old");
    tree.File("~work.fsi", "older");
    tree.File(".~tarvik-new.work.fsi", "new");
}

// The setting above after one complete update: "older" is gone and the update's own name no longer
// exists.
const FolderState kUpdated = {{"work.fsi", "new"}, {"~work.fsi", "old"}};

}  // namespace

TEST(SnapshotUpdateTest, NamesBesideTheSnapshot)
{
    // The backup's name has two forms: a leading ~ when the path names a folder below the root,
    // otherwise the suffix .~tmp. The update's name keeps one form and stays in the snapshot's
    // folder.
    const struct {
        const char16_t* file;
        const char16_t* backup;
        const char16_t* update;
    } cases[] = {
        {u"/snaps/work.fsi", u"/snaps/~work.fsi", u"/snaps/.~tarvik-new.work.fsi"},
        {u"/work.fsi", u"/work.fsi.~tmp", u"/.~tarvik-new.work.fsi"},
        {u"work.fsi", u"work.fsi.~tmp", u".~tarvik-new.work.fsi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnapshotBackupName(CString(c.file)), CString(c.backup));
        EXPECT_EQ(SnapshotUpdateName(CString(c.file)), CString(c.update));
    }
    EXPECT_EQ(SnapshotTemporaryName(CString(u"/snaps/work.fsi")), CString(u"/snaps/.~tarvik-part.work.fsi"));
}

TEST(SnapshotUpdateTest, EveryUpdateKeepsTheSnapshotBeforeItAsTheOneBackup)
{
    TempTree tree;
    const CString file = tree.Text("work.fsi");
    tree.File("work.fsi", "cycle 0");
    // In cycle 2 the snapshot holds "cycle 1" and the backup "cycle 0"; afterwards they hold
    // "cycle 2" and "cycle 1", and "cycle 0" is gone.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // Written anew each time, because installing an update uses up its file.
        tree.File(".~tarvik-new.work.fsi", "cycle " + std::to_string(cycle));
        ASSERT_EQ(InstallSnapshotUpdate(file), 0);
        EXPECT_EQ(tree.Read("work.fsi"), "cycle " + std::to_string(cycle));
        EXPECT_EQ(tree.Read("~work.fsi"), "cycle " + std::to_string(cycle - 1));
        EXPECT_FALSE(tree.Exists(".~tarvik-new.work.fsi"));
    }
}

TEST(SnapshotUpdateTest, AnUpdateUnderANewNameLeavesNoBackup)
{
    TempTree tree;
    tree.File(".~tarvik-new.work.fsi", "update");
    // A missing old snapshot is not an error; there is just nothing to back up.
    ASSERT_EQ(InstallSnapshotUpdate(tree.Text("work.fsi")), 0);
    EXPECT_EQ(tree.Read("work.fsi"), "update");
    EXPECT_FALSE(tree.Exists("~work.fsi"));
    EXPECT_FALSE(tree.Exists(".~tarvik-new.work.fsi"));
}

TEST(SnapshotUpdateTest, AFailedUpdateLeavesTheSnapshotUnderItsName)
{
    TempTree tree;
    const CString file = tree.Text("work.fsi");
    tree.File("work.fsi", "current");
    EXPECT_EQ(InstallSnapshotUpdate(file), ENOENT) << "no saved update";
    EXPECT_EQ(tree.Read("work.fsi"), "current");

    // A folder in the backup's place: the snapshot cannot move there.
    tree.Folder("~work.fsi/in the way");
    // The folder is not empty, so a rename cannot replace it. The failed install is also expected
    // to remove this update and the half-made backup.
    tree.File(".~tarvik-new.work.fsi", "update");
    EXPECT_NE(InstallSnapshotUpdate(file), 0);
    EXPECT_EQ(tree.Read("work.fsi"), "current");
    EXPECT_FALSE(tree.Exists(".~tarvik-new.work.fsi"));
    EXPECT_FALSE(tree.Exists(".~tarvik-part.~work.fsi"));
}

// Each step of the update as a kill would leave it: the snapshot's name holds
// the old file or the new one, and the next update from there ends as one
// without a kill would. With hard links and without them (a copy).
TEST(SnapshotUpdateTest, AKillBetweenAnyTwoStepsLeavesASnapshotUnderItsName)
{
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        TempTree tree;
        MakeUpdateSetting(tree);
        const CString file = tree.Text("work.fsi");
        std::vector<FolderState> moments;
        {
            // Optional, because the fault may exist only in the pass without links. It ends with
            // the block, before the replays below install anything.
            std::optional<faults::ScopedFault> noLinks;
            if (!links)
                noLinks.emplace(faults::Op::Link, tree.Text(".~tarvik-part.~work.fsi"), EPERM);
            // Records the whole folder whenever an operation reaches the fault seam. It has to be
            // gone before the replays: their operations would append to the vector that the loop
            // is walking.
            const faults::ScopedObserver observer([&](faults::Op, const CString&) { moments.push_back(StateOf(tree)); });
            ASSERT_EQ(InstallSnapshotUpdate(file), 0);
        }
        // The finished state is added by hand, so it is checked along with the moments in between.
        moments.push_back(StateOf(tree));
        EXPECT_EQ(moments.back(), kUpdated);
        // Guards against an observer that was hardly called, which would leave the loop below with
        // little to prove.
        ASSERT_GE(moments.size(), 3u);
        for (const FolderState& moment : moments) {
            SCOPED_TRACE(::testing::PrintToString(moment));
            // Stops here if the name is missing, because at() would throw.
            ASSERT_TRUE(moment.contains("work.fsi"));
            EXPECT_TRUE(moment.at("work.fsi") == "old" || moment.at("work.fsi") == "new");
            // Killed there, then the copy and its update run again.
            TempTree again;
            for (const auto& [name, content] : moment)
                again.File(name, content);
            // Where the new file already has the name, the update is done; running it again would
            // push "new" into the backup.
            if (moment.at("work.fsi") == "old") {
                // The repeated save writes the update again, whatever the kill left of it. Other
                // leftovers of that moment, such as a half-made backup, stay in place and must not
                // disturb the second run.
                again.File(".~tarvik-new.work.fsi", "new");
                ASSERT_EQ(InstallSnapshotUpdate(again.Text("work.fsi")), 0);
                EXPECT_EQ(StateOf(again), kUpdated);
            }
        }
    }
}

// A step that fails leaves the snapshot as it was under its name, the saved
// update removed, and nothing else beside them.
TEST(SnapshotUpdateTest, AFailingStepLeavesTheSnapshotAsItWas)
{
    // The backup is made under this name first and then renamed over the older one, so a failure
    // while it is made leaves the older backup intact.
    const CString staged = u".~tarvik-part.~work.fsi";
    // The rows follow the order of the steps: link or copy the snapshot to the staged name, rename
    // that over the backup, rename the update over the snapshot. If the last one fails, the backup
    // has already been replaced, so both names hold "old". EPERM and EOPNOTSUPP from the link lead
    // to a copy, while EIO ends the update.
    const struct {
        const char* what;
        std::vector<std::tuple<faults::Op, CString, int>> faults;
        int result;
        FolderState after;
    } cases[] = {
        {"the link fails", {{faults::Op::Link, staged, EIO}}, EIO, {{"work.fsi", "old"}, {"~work.fsi", "older"}}},
        {"no links, the copy finds no room",
         {{faults::Op::Link, staged, EPERM}, {faults::Op::Write, staged, ENOSPC}},
         ENOSPC,
         {{"work.fsi", "old"}, {"~work.fsi", "older"}}},
        {"the older backup cannot be replaced",
         {{faults::Op::Rename, u"~work.fsi", EIO}},
         EIO,
         {{"work.fsi", "old"}, {"~work.fsi", "older"}}},
        {"the update cannot take the name",
         {{faults::Op::Rename, u"work.fsi", EROFS}},
         EROFS,
         {{"work.fsi", "old"}, {"~work.fsi", "old"}}},
        {"no links: the backup is a copy", {{faults::Op::Link, staged, EOPNOTSUPP}}, 0, kUpdated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        MakeUpdateSetting(tree);
        // Faults are matched by full path, so the bare names of the table get the tree's root in
        // front.
        for (const auto& [op, name, error] : c.faults)
            faults::Inject(op, tree.RootText() + u"/" + name, error);
        // EXPECT rather than ASSERT, since an early return would skip ClearAll and leave the
        // faults to later tests.
        EXPECT_EQ(InstallSnapshotUpdate(tree.Text("work.fsi")), c.result);
        faults::ClearAll();
        // Compares the whole folder, so a leftover staged file or update would fail the row too.
        EXPECT_EQ(StateOf(tree), c.after);
    }
}

// The sidecars go with their snapshots: the old one with the backup, the
// update's to the snapshot's name; a snapshot without one leaves none.
TEST(SnapshotUpdateTest, TheModesBesideTheSnapshotFollowItsUpdate)
{
    TempTree tree;
    MakeUpdateSetting(tree);
    tree.File("work.fsi.posix", "old modes");
    tree.File("~work.fsi.posix", "older modes");
    tree.File(".~tarvik-new.work.fsi.posix", "new modes");
    ASSERT_EQ(InstallSnapshotUpdate(tree.Text("work.fsi")), 0);
    EXPECT_EQ(StateOf(tree), (FolderState{{"work.fsi", "new"},
                                          {"work.fsi.posix", "new modes"},
                                          {"~work.fsi", "old"},
                                          {"~work.fsi.posix", "old modes"}}));

    // This update has no modes file. The one beside the snapshot must then go, or it would
    // describe a snapshot it does not belong to; "new modes" moves to the backup together with
    // "new".
    tree.File(".~tarvik-new.work.fsi", "newest, of an older program");
    ASSERT_EQ(InstallSnapshotUpdate(tree.Text("work.fsi")), 0);
    EXPECT_EQ(StateOf(tree), (FolderState{{"work.fsi", "newest, of an older program"},
                                          {"~work.fsi", "new"},
                                          {"~work.fsi.posix", "new modes"}}));
}

TEST(SnapshotUpdateTest, AMissingSnapshotIsReplacedByItsUpdateElseByItsBackup)
{
    // A saved update is preferred to the backup because it is the later state. While the snapshot
    // itself exists, or when neither of the others does, the answer is empty.
    const struct {
        std::vector<const char*> files;
        const char* replacement;
    } cases[] = {
        {{"~work.fsi", ".~tarvik-new.work.fsi"}, ".~tarvik-new.work.fsi"},
        {{"~work.fsi"}, "~work.fsi"},
        {{".~tarvik-new.work.fsi"}, ".~tarvik-new.work.fsi"},
        {{"work.fsi", "~work.fsi"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        TempTree tree;
        for (const char* name : c.files)
            tree.File(name, "x");
        // An empty replacement has to stay an empty text; passing it to Path would produce a name
        // inside the tree.
        const std::string expected = *c.replacement ? tree.Path(c.replacement) : "";
        EXPECT_EQ(FindSnapshotReplacement(tree.Text("work.fsi")), CString::FromFileName(expected))
            << ::testing::PrintToString(c.files);
    }
}

TEST(SnapshotUpdateTest, CreatableIsTriedWithoutLeavingAnything)
{
    TempTree tree;
    tree.Folder("folder.fsi");
    // The check may create something to find its answer, but neither the snapshot's name nor the
    // temporary one may exist afterwards.
    EXPECT_EQ(CheckSnapshotCreatable(tree.Text("new.fsi")), 0);
    EXPECT_FALSE(tree.Exists("new.fsi"));
    EXPECT_FALSE(tree.Exists(".~tarvik-part.new.fsi"));
    EXPECT_EQ(CheckSnapshotCreatable(tree.Text("folder.fsi")), EISDIR);
    EXPECT_EQ(CheckSnapshotCreatable(tree.Text("missing/new.fsi")), ENOENT);
}

namespace {

// A small FAT file system mounted through FUSE for one test: no hard links there.
class FatVolume {
public:
    FatVolume()
    {
        m_tree.Folder("mount");
        const std::string image = m_tree.Path("fat.img");
        // Each command runs only if the one before it succeeded, so a missing tool or a refused
        // mount just leaves the flag false and the test is skipped.
        m_bMounted = Run("truncate -s 4M '" + image + "' && mkfs.vfat '" + image + "'") &&
                     Run("fusefat -o rw+ '" + image + "' '" + m_tree.Path("mount") + "'");
    }
    // The body runs before m_tree is destroyed, so the volume is unmounted before the tree that
    // contains its mount point goes away.
    ~FatVolume()
    {
        if (m_bMounted)
            Run("fusermount -u '" + m_tree.Path("mount") + "'");
    }
    bool Mounted() const { return m_bMounted; }
    // Relative to the tree, not absolute: "work.fsi" becomes "mount/work.fsi", which the tree's
    // own methods then resolve.
    std::string Path(const std::string& name) const { return "mount/" + name; }
    const TempTree& Tree() const { return m_tree; }

private:
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    TempTree m_tree;
    bool m_bMounted = false;
};

}  // namespace

TEST(SnapshotUpdateTest, OnAFileSystemWithoutHardLinksTheBackupIsACopy)
{
    const FatVolume fat;
    if (!fat.Mounted())
        GTEST_SKIP() << "cannot make and mount a FAT image here (mkfs.vfat, fusefat and /dev/fuse are needed)";
    const TempTree& tree = fat.Tree();
    tree.File(fat.Path("work.fsi"), "cycle 0");
    // The first cycle creates the backup, the second has to replace one that exists. Both go
    // through the copy, as FAT has no hard links.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        tree.File(fat.Path(".~tarvik-new.work.fsi"), "cycle " + std::to_string(cycle));
        ASSERT_EQ(InstallSnapshotUpdate(tree.Text(fat.Path("work.fsi"))), 0);
        EXPECT_EQ(tree.Read(fat.Path("work.fsi")), "cycle " + std::to_string(cycle));
        EXPECT_EQ(tree.Read(fat.Path("~work.fsi")), "cycle " + std::to_string(cycle - 1));
        // The copy was made under the staged name, which has to be gone once it has become the
        // backup.
        EXPECT_FALSE(tree.Exists(fat.Path(".~tarvik-part.~work.fsi")));
    }
}
