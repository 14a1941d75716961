// The POSIX sidecar beside a snapshot file: written with the snapshot,
// read with it, and ignored (the table then knows no modes) when it belongs
// to another snapshot file or is damaged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/platform/FreeSpace.h"
#include "store/Md5.h"
#include "store/PosixSidecar.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The mode of the entry named `name` in the snapshot table.
uint16_t ModeOf(const JobFixture& worker, std::u16string_view name)
{
    for (const CAttributes& item : worker.state.m_SnapshotItems) {
        if (item.NameView() == name)
            return item.m_nMode;
    }
    return 0xffff;
}

}  // namespace

TEST(PosixSidecarTest, ModesTravelWithTheSnapshotUnlessTheSidecarIsNotItsOwn)
{
    const struct {
        const char* what;
        std::function<void(const TempTree&)> afterSave;
        SidecarState state;
    } cases[] = {
        {"its own sidecar", [](const TempTree&) {}, SidecarState::Read},
        {"none (an older program's snapshot)", [](const TempTree& t) { t.Remove("snap.fsi.posix"); },
         SidecarState::None},
        {"the snapshot changed since",
         [](const TempTree& t) { ASSERT_EQ(Shell("printf x >> '" + t.Path("snap.fsi") + "'"), 0); },
         SidecarState::Foreign},
        {"a byte of a mode damaged",
         [](const TempTree& t) {
             ASSERT_EQ(Shell("printf '\\377' | dd of='" + t.Path("snap.fsi.posix") +
                             "' bs=1 seek=44 conv=notrunc status=none"),
                       0);
         },
         SidecarState::Damaged},
        {"cut short", [](const TempTree& t) { ASSERT_EQ(Shell("truncate -s 20 '" + t.Path("snap.fsi.posix") + "'"), 0); },
         SidecarState::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.File("tree/run.sh", "#!/bin/sh\n");
        tree.File("tree/data.txt", "data");
        ASSERT_EQ(Shell("chmod 4751 '" + tree.Path("tree/run.sh") + "' && chmod 600 '" + tree.Path("tree/data.txt") + "'"), 0);
        JobFixture worker;
        RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("tree"));
        RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("snap.fsi"));
        ASSERT_EQ(worker.state.m_SnapshotFile.m_eSidecar, SidecarState::Written);
        c.afterSave(tree);
        JobFixture loaded;
        RunJob(loaded, OP_LOAD_SNAPSHOT, tree.Text("snap.fsi"));
        EXPECT_EQ(loaded.state.m_SnapshotFile.m_eSidecar, c.state);
        const bool read = c.state == SidecarState::Read;
        EXPECT_EQ(ModeOf(loaded, u"run.sh"), read ? MODE_KNOWN | 04751 : 0);
        EXPECT_EQ(ModeOf(loaded, u"data.txt"), read ? MODE_KNOWN | 0600 : 0);
    }
}

// A table without modes (one loaded from an older snapshot) leaves no
// sidecar, and takes away the one of an earlier snapshot of that name.
TEST(PosixSidecarTest, ATableWithoutModesLeavesNoSidecar)
{
    TempTree tree;
    tree.File("tree/a.txt", "a");
    JobFixture worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("tree"));
    RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("snap.fsi"));
    ASSERT_TRUE(tree.Exists("snap.fsi.posix"));
    for (CAttributes& item : worker.state.m_SnapshotItems)
        item.m_nMode = 0;
    worker.state.m_Snapshot.m_strFileSystem.Empty();  // as an older snapshot knows none
    RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("snap.fsi"));
    EXPECT_EQ(worker.state.m_SnapshotFile.m_eSidecar, SidecarState::None);
    EXPECT_FALSE(tree.Exists("snap.fsi.posix"));
}

// The sidecar records the file system the snapshot was taken on, for the
// comparison on the source; one of the first version (without it) still
// gives its modes.
TEST(PosixSidecarTest, TheRootsFileSystemTravelsAndTheFirstVersionStillReads)
{
    TempTree tree;
    tree.File("tree/a.txt", "a");
    JobFixture worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("tree"));
    VolumeType type;
    ASSERT_TRUE(GetVolumeType(tree.Text("tree"), type));
    ASSERT_FALSE(type.format.IsEmpty());
    EXPECT_EQ(worker.state.m_Snapshot.m_strFileSystem, type.format);
    RunJob(worker, OP_SAVE_SNAPSHOT, tree.Text("snap.fsi"));
    JobFixture loaded;
    RunJob(loaded, OP_LOAD_SNAPSHOT, tree.Text("snap.fsi"));
    EXPECT_EQ(loaded.state.m_SnapshotFile.m_eSidecar, SidecarState::Read);
    EXPECT_EQ(loaded.state.m_Snapshot.m_strFileSystem, type.format);

    // Version 1: no format between the modes and the digest.
    std::string bytes = tree.Read("snap.fsi.posix");
    const size_t format = type.format.ToFileName().size();
    bytes[8] = 1;
    bytes.erase(bytes.size() - 16 - 4 - format);
    CMd5 md5;
    md5.Update(bytes.data(), bytes.size());
    unsigned char digest[16];
    md5.Final(digest);
    bytes.append(reinterpret_cast<const char*>(digest), sizeof digest);
    tree.File("snap.fsi.posix", bytes);
    JobFixture older;
    RunJob(older, OP_LOAD_SNAPSHOT, tree.Text("snap.fsi"));
    EXPECT_EQ(older.state.m_SnapshotFile.m_eSidecar, SidecarState::Read);
    EXPECT_EQ(ModeOf(older, u"a.txt") & MODE_KNOWN, MODE_KNOWN);
    EXPECT_TRUE(older.state.m_Snapshot.m_strFileSystem.IsEmpty());
}
