// The trash of a drive that is not the home volume: at the drive's top
// folder, as .Trash-UID (a .Trash that is no administrator's sticky folder
// is passed over), with paths relative to that top folder so that the drive
// restores wherever it is mounted next.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/Trash.h"
#include "tests/support/MountedMedium.h"
#include "tests/support/TempTree.h"
#include "tests/support/TrashView.h"

namespace {

class TrashMediumTest : public ::testing::TestWithParam<MediumKind> {
protected:
    TempTree home;
    MountedMedium medium{GetParam()};
};

}  // namespace

TEST_P(TrashMediumTest, EntriesGoToTheTrashAtTheTopOfTheirDrive)
{
    MEDIUM_OR_SKIP(medium);
    const std::string uid = std::to_string(getuid());
    const std::string trashFolder = medium.Path(".Trash-" + uid);
    std::filesystem::create_directories(medium.Path("work/sub"));
    std::filesystem::create_directories(medium.Path(".Trash"));  // no sticky bit: not to be used
    for (const char* name : {"work/sub/a.txt", "work/b.txt"})
        std::ofstream(medium.Path(name)) << name;

    CRootedFolder target;
    const CString root = CString::FromFileName(medium.Path("work"));
    ASSERT_TRUE(target.Open(root));
    CTrash trash({home.Text("data"), static_cast<uint32_t>(getuid())});
    for (const char* entry : {"sub/a.txt", "b.txt"}) {
        CString where;
        CString problem;
        EXPECT_TRUE(trash.Move(target, root, CString::FromUtf8(entry), where, problem)) << problem.ToFileName();
        EXPECT_EQ(where.ToFileName(), trashFolder);
    }
    EXPECT_FALSE(home.Exists("data/Trash")) << "the home trash is on another volume";
    EXPECT_TRUE(std::filesystem::is_empty(medium.Path(".Trash")));
    const std::vector<TrashItem> items = TrashItems(trashFolder);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, "work/b.txt");
    EXPECT_EQ(items[1].path, "work/sub/a.txt");
    for (const TrashItem& item : items)
        EXPECT_TRUE(item.wellFormed && item.entryThere) << item.name;
    EXPECT_FALSE(std::filesystem::exists(medium.Path("work/sub/a.txt")));

    // A file manager finds them by the drive's mount. gvfs lists every
    // mounted drive's trash, and while other tests keep their FUSE drives
    // busy it now and then shows an entry without its original path: ask
    // again before judging.
    const std::string expected = "\t" + medium.Path("work/sub/a.txt") + "\n";
    std::optional<std::string> listed;
    for (int attempt = 0; attempt < 5; ++attempt) {
        listed = GioTrashList(home.Path("data"));
        if (!listed || listed->find(expected) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (!listed)
        GTEST_SKIP() << "gio cannot list the trash here (gio, dbus-run-session and gvfs are needed)";
    EXPECT_NE(listed->find(expected), std::string::npos) << *listed;
}

INSTANTIATE_TEST_SUITE_P(Media, TrashMediumTest,
                         ::testing::Values(MediumKind::Exfat, MediumKind::Fat32, MediumKind::Ntfs),
                         [](const ::testing::TestParamInfo<MediumKind>& kind) { return MediumName(kind.param); });
