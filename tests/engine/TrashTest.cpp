// The desktop's trash of the home volume: entries moved there with info
// files a file manager reads, names that meet, and every way a trash can be
// unfit, where the entry must stay where it was.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/RealPath.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/Trash.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempTree.h"
#include "tests/support/TrashView.h"

namespace {

// Fixture with the entries to be trashed under "t" and the home trash under "data" beside it.
// "data" is not made here, so a first move into the home trash has to create the folders it needs.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.Folder("t");
        // Links in the temporary path are resolved first, because Original builds the expected
        // paths from this root and they are compared as text with what the info files record.
        root = RealPathAsFarAsItExists(tree.Text("t"));
        ASSERT_TRUE(folder.Open(root));
    }

    TrashEnvironment Home() const { return {tree.Text("data"), static_cast<uint32_t>(getuid())}; }
    std::string HomeTrash() const { return tree.Path("data/Trash"); }
    std::string Original(const std::string& relative) const { return root.ToFileName() + "/" + relative; }

    // Moves an entry given relative to root and, on success, also checks that the trash reported
    // is the home trash. After a failure only problem is of use to the caller; where is dropped.
    bool Move(CTrash& trash, const std::string& relative, CString& problem)
    {
        CString where;
        const bool moved = trash.Move(folder, root, CString::FromFileName(relative), where, problem);
        if (moved) {
            EXPECT_EQ(where.ToFileName(), HomeTrash());
        }
        return moved;
    }

    // Declared first and so destroyed last, after the folder that is opened inside it.
    TempTree tree;
    CString root;
    CRootedFolder folder;
};

}  // namespace

TEST_F(TrashTest, EntriesGoToTheHomeTrashWithInfoFilesThatNameWhereTheyWere)
{
    tree.File("t/a/report.txt", "a's report");
    tree.File("t/b/report.txt", "b's report");
    tree.File("t/c/inside/deep.txt", "a folder goes whole");
    tree.File("t/a/Отчёт 100%.txt", "names of every kind");
    tree.Link("t/latest", "v1");
    CTrash trash(Home());
    for (const char* entry : {"a/report.txt", "b/report.txt", "c", "a/Отчёт 100%.txt", "latest"}) {
        CString problem;
        EXPECT_TRUE(Move(trash, entry, problem)) << entry << ": " << problem.ToFileName();
        EXPECT_FALSE(tree.Exists(std::string("t/") + entry)) << entry;
    }

    // lstat looks at the trash itself and would not follow a link in its place. The mask 07777
    // takes in the setuid, setgid and sticky bits, so the mode must be exactly 0700.
    struct stat st {};
    ASSERT_EQ(lstat(HomeTrash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const std::vector<TrashItem> items = TrashItems(HomeTrash());
    ASSERT_EQ(items.size(), 5u);
    for (const TrashItem& item : items) {
        EXPECT_TRUE(item.wellFormed) << item.name;
        EXPECT_TRUE(item.entryThere) << item.name;
    }
    // Looked up by original path, since the two reports share a name and only that path tells
    // which is which.
    const auto first = TrashItemOf(HomeTrash(), Original("a/report.txt"));
    const auto second = TrashItemOf(HomeTrash(), Original("b/report.txt"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "report.txt");
    EXPECT_EQ(second->name, "report.2.txt") << "the second of a name gets a number, its extension kept";
    EXPECT_EQ(tree.Read("data/Trash/files/report.2.txt"), "b's report");
    EXPECT_EQ(tree.Read("data/Trash/files/c/inside/deep.txt"), "a folder goes whole");
    EXPECT_TRUE(TrashItemOf(HomeTrash(), Original("a/Отчёт 100%.txt")));
    EXPECT_TRUE(TrashItemOf(HomeTrash(), Original("latest")));
}

// Encoding goes byte by byte: "ü" is the two UTF-8 bytes C3 BC and becomes "%C3%BC", and a lone
// 0xff becomes "%FF". Slashes stay, as they separate names, and "%" itself becomes "%25" so that
// decoding is unambiguous.
TEST_F(TrashTest, TheOriginalPathIsPercentEncoded)
{
    const struct {
        std::string path;
        std::string encoded;
    } cases[] = {
        {"/home/u/plain-name_1.txt", "/home/u/plain-name_1.txt"},
        {"/a b/c%d", "/a%20b/c%25d"},
        {"/ü", "/%C3%BC"},
        {"/tab\tnew\nline", "/tab%09new%0Aline"},
        {"/x?y#z&=+;[]", "/x%3Fy%23z%26%3D%2B%3B%5B%5D"},
        {std::string("/bad\xff"), "/bad%FF"},
    };
    for (const auto& [path, encoded] : cases)
        EXPECT_EQ(EscapeTrashPath(path), encoded) << path;
}

TEST_F(TrashTest, AnUnfitTrashLeavesTheEntryWhereItWas)
{
    const struct {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and get the tree as an argument.
        void (*make)(const TempTree&);
    } cases[] = {
        {"a file stands for the trash", [](const TempTree& t) { t.File("data/Trash", "not a folder"); }},
        {"a link stands for the trash",
         [](const TempTree& t) {
             t.Folder("elsewhere");
             t.Folder("data");
             t.Link("data/Trash", t.Path("elsewhere"));
         }},
        {"a link stands for its info folder",
         [](const TempTree& t) {
             // "files" is a proper folder here, so the link at "info" is the one thing that makes
             // this trash unfit.
             t.Folder("data/Trash/files");
             t.Folder("elsewhere");
             t.Link("data/Trash/info", t.Path("elsewhere"));
         }},
        {"the data folder cannot be made", [](const TempTree& t) { t.File("data", "a file"); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // What the case before left, a link or a file at "data" or below it, must go first, or the
        // next case could not lay out its own.
        tree.Remove("data");
        tree.Remove("elsewhere");
        make(tree);
        tree.File("t/kept.txt", "kept");
        CTrash trash(Home());
        CString problem;
        EXPECT_FALSE(Move(trash, "kept.txt", problem));
        EXPECT_FALSE(problem.IsEmpty());
        EXPECT_EQ(tree.Read("t/kept.txt"), "kept");
        // Had a link been followed, the entry or its info file would turn up here, outside the
        // trash.
        EXPECT_FALSE(tree.Exists("elsewhere/kept.txt"));
        EXPECT_FALSE(tree.Exists("elsewhere/kept.txt.trashinfo"));
    }
}

TEST_F(TrashTest, AMoveThatFailsTakesBackItsInfoFile)
{
    tree.File("t/x.txt", "stays");
    tree.File("t/taken.txt", "already there");
    CTrash trash(Home());
    CString problem;
    // This move succeeds and leaves one item, so the counts of 1 below show that the failed moves
    // added nothing and took nothing away.
    ASSERT_TRUE(Move(trash, "taken.txt", problem)) << problem.ToFileName();
    {
        // The trash on another device than the entry: a rename cannot cross.
        faults::ScopedFault crossing(faults::Op::Rename, CString::FromFileName(Original("x.txt")), EXDEV);
        EXPECT_FALSE(Move(trash, "x.txt", problem));
    }
    // This is the C library's text for EXDEV, so the cause given by the system reaches the user's
    // message.
    EXPECT_NE(problem.ToFileName().find("Invalid cross-device link"), std::string::npos) << problem.ToFileName();
    EXPECT_EQ(tree.Read("t/x.txt"), "stays");
    EXPECT_EQ(TrashItems(HomeTrash()).size(), 1u);
    EXPECT_FALSE(Move(trash, "gone.txt", problem)) << "a missing entry";
    EXPECT_EQ(TrashItems(HomeTrash()).size(), 1u) << "no info file for what never went";
}

TEST_F(TrashTest, FileManagersListWhatWentToTheTrash)
{
    tree.File("t/a/one.txt", "1");
    tree.File("t/b/one.txt", "2");
    CTrash trash(Home());
    CString problem;
    ASSERT_TRUE(Move(trash, "a/one.txt", problem));
    ASSERT_TRUE(Move(trash, "b/one.txt", problem));
    // nullopt means that gio could not list at all, which skips the test; a list that lacks an
    // entry fails it.
    const std::optional<std::string> listed = GioTrashList(tree.Path("data"));
    if (!listed)
        GTEST_SKIP() << "gio cannot list the trash here (gio, dbus-run-session and gvfs are needed)";
    // Each line pairs the name in the trash with the original path, separated by a tab. The
    // closing newline in the pattern keeps a longer path from matching.
    EXPECT_NE(listed->find("trash:///one.txt\t" + Original("a/one.txt") + "\n"), std::string::npos) << *listed;
    EXPECT_NE(listed->find("trash:///one.2.txt\t" + Original("b/one.txt") + "\n"), std::string::npos) << *listed;
}

// On a volume of its own a shared .Trash serves only as an administrator
// makes it: a real folder with the sticky bit; else the user's .Trash-UID.
TEST_F(TrashTest, ASharedTrashServesOnlyWhenItIsARealStickyFolder)
{
    const std::string uid = std::to_string(getuid());
    const struct {
        const char* name;
        void (*make)(const TempTree&);
        const char* kept;  // the trash used, below the volume's top, without the uid
    } cases[] = {
        {"a sticky .Trash", [](const TempTree& t) { t.Folder("t/vol/.Trash"); chmod(t.Path("t/vol/.Trash").c_str(), 01777); },
         ".Trash/"},
        {"a .Trash without the sticky bit",
         [](const TempTree& t) { t.Folder("t/vol/.Trash"); chmod(t.Path("t/vol/.Trash").c_str(), 0777); }, ".Trash-"},
        {"a .Trash that is a link to a sticky folder",
         [](const TempTree& t) {
             t.Folder("t/vol/shared");
             chmod(t.Path("t/vol/shared").c_str(), 01777);
             // The target does have the sticky bit, so a check that followed the link would
             // wrongly accept it.
             t.Link("t/vol/.Trash", "shared");
         },
         ".Trash-"},
        {"no .Trash", [](const TempTree&) {}, ".Trash-"},
    };
    for (const auto& [name, make, kept] : cases) {
        SCOPED_TRACE(name);
        tree.Folder("t/vol");
        SmallDisk volume(tree.Path("t/vol"));
        if (!volume.Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        // This has to come after the mount: a .Trash made earlier would lie in the folder
        // underneath, hidden by the mounted volume.
        make(tree);
        tree.File("t/vol/sub/x.txt", "x");
        CTrash trash(Home());
        CString where;
        CString problem;
        ASSERT_TRUE(trash.Move(folder, root, u"vol/sub/x.txt", where, problem)) << problem.ToFileName();
        // For uid 0 this ends in ".Trash/0" where the shared folder serves, and in ".Trash-0"
        // where the user's own is used.
        const std::string expected = root.ToFileName() + "/vol/" + kept + uid;
        EXPECT_EQ(where.ToFileName(), expected);
        // The info file names "sub/x.txt", not "vol/sub/x.txt", so the record does not depend on
        // where the volume is mounted.
        const auto item = TrashItemOf(expected, "sub/x.txt");
        ASSERT_TRUE(item) << "a path relative to the volume's top";
        EXPECT_TRUE(item->wellFormed && item->entryThere);
        struct stat st {};
        ASSERT_EQ(lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(tree.Exists("data/Trash")) << "the home trash is on another volume";
    }
}

TEST_F(TrashTest, AVolumeWhoseTrashCannotBeMadeKeepsItsEntries)
{
    tree.Folder("t/vol");
    SmallDisk volume(tree.Path("t/vol"));
    if (!volume.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // A plain file takes the name of the user's own trash and there is no shared .Trash, so this
    // volume has nowhere left to put an entry.
    tree.File("t/vol/.Trash-" + std::to_string(getuid()), "a file where the trash would be");
    tree.File("t/vol/x.txt", "stays");
    tree.File("t/home.txt", "goes");
    CTrash trash(Home());
    CString where;
    CString problem;
    EXPECT_FALSE(trash.Move(folder, root, u"vol/x.txt", where, problem));
    EXPECT_NE(problem.ToFileName().find("no trash to be had at " + root.ToFileName() + "/vol/.Trash-"), std::string::npos)
        << problem.ToFileName();
    EXPECT_EQ(tree.Read("t/vol/x.txt"), "stays");
    // The same CTrash object is used again on purpose: the failure on one volume must not stop
    // moves from another.
    EXPECT_TRUE(trash.Move(folder, root, u"home.txt", where, problem)) << "the other volumes' trash still serves";
}
