// RemoveFiles.sh run on real trees by dash, bash and busybox sh, each
// started as a hostile environment would start it: the target ends holding
// what the source holds, and nothing outside the vanished entries goes,
// inside or outside the target.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/platform/RealPath.h"
#include "tests/support/DeepChain.h"
#include "tests/support/JobFixture.h"
#include "tests/support/TrashView.h"
#include "tests/transfer/ScriptFixture.h"

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

constexpr char kNoGio[] = "gio не найден: удаляемое удаляется безвозвратно, а не в корзину\n";

// gio on the PATH the script takes (the system's), or empty.
std::string SystemGio()
{
    std::string path;
    if (FILE* found = popen("PATH=$(command -p getconf PATH) command -v gio 2>/dev/null", "r")) {
        char line[4096] = {};
        if (fgets(line, sizeof line, found))
            path = line;
        pclose(found);
    }
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

// What the script says of entries it deleted for good: each named where
// gio could not move it to the trash, or once that there is no gio.
std::string GoneForGood(const std::vector<std::string>& paths)
{
    if (SystemGio().empty())
        return kNoGio;
    std::string lines;
    for (const std::string& path : paths)
        lines += path + " - удалено безвозвратно: в корзину не перемещается\n";
    return lines;
}

class ShellScriptRunTest : public ScriptFixture, public ::testing::WithParamInterface<const char*> {
protected:
    ShellScriptRunTest()
    {
        snapshot = CDeclaredTable(tree.Text("target").Str());
        source = CDeclaredTable(tree.Text("src").Str());
        tree.Folder("elsewhere");
        MakeHostileStartUp();
        // gio's trash: this test's own.
        setenv("XDG_DATA_HOME", tree.Path("data").c_str(), 1);
    }
    // Makes files below tree/target: path and content.
    void Files(std::initializer_list<std::pair<const char*, const char*>> files)
    {
        for (const auto& [path, content] : files)
            tree.File("target/" + std::string(path), content);
    }
    // Declares a snapshot entry by its name bytes.
    void Saw(std::string_view relative, uint32_t attributes = 0)
    {
        snapshot.Add(CString::FromFileName(relative).Str(), attributes);
    }
    void Writes(const std::vector<std::string>& vanished)
    {
        std::vector<std::u16string> paths;
        for (const std::string& path : vanished)
            paths.push_back(CString::FromFileName(path).Str());
        WriteScripts(paths);
        ASSERT_THAT(Errors(), ::testing::IsEmpty());
    }
    // Puts the scripts into the target, as the transfer's content, and runs
    // the shell script from another folder; what it printed.
    // `wrapper` runs the shell: a command that ends in its arguments.
    std::string RunInTarget(const std::string& wrapper = {})
    {
        return Run("target", "elsewhere", "../target/RemoveFiles.sh", wrapper);
    }
    // Puts the scripts into tree/`target` and runs `script` from tree/`start`.
    std::string Run(const std::string& target, const std::string& start, const std::string& script,
                    const std::string& wrapper = {})
    {
        tree.File(target + "/RemoveFiles.sh", Shell());
        tree.File(target + "/RemoveFiles.bat", Batch());
        tree.File(target + "/RemoveFiles.tarvik-manifest", "manifest");
        EXPECT_TRUE(RunShell("cd '" + tree.Path(start) + "' && " + wrapper + HostileEnvironment() + GetParam() + " -- " +
                             script + " > '" + tree.Path("output.txt") + "' 2>&1"))
            << tree.Read("output.txt");
        return tree.Read("output.txt");
    }

};

TEST_P(ShellScriptRunTest, RunFromAnotherFolderDeletesExactlyTheVanishedEntries)
{
    const std::vector<std::string> gone = {"Docs/a.txt", "star*.txt", "it's \"q\"\n.txt", "bad\xff.bin", "-dash.txt",
                                           "100% done", "Фото/Old/x.jpg"};
    for (const std::string& name : gone)
        tree.File("target/" + name, "gone");
    for (const char* name : {"Docs/Sub/a.txt", "Фото/2023/Old", "starZ.txt", "100 done", "keep.txt"})
        tree.File("target/" + std::string(name), "keep");
    tree.Link("target/link", "keep.txt");
    tree.Link("target/dangling", "nowhere");
    tree.File("outside/precious", "keep");
    tree.Folder("target/Old2");
    tree.Link("target/Old2/out", "../../outside");
    tree.File("elsewhere/Docs/a.txt", "keep");  // where the script is started from
    for (const std::string& name : gone)
        Saw(name);
    Saw("Docs/Sub/a.txt");
    Saw("Фото/2023/Old");
    Saw("link", LINK);
    Saw("dangling", LINK);
    Saw("Old2/out", LINK);
    Writes({"Docs/a.txt", "star*.txt", "it's \"q\"\n.txt", "bad\xff.bin", "-dash.txt", "100% done", "Фото/Old", "link",
            "dangling", "Old2"});

    EXPECT_EQ(RunInTarget(), "");
    EXPECT_THAT(ListTree(tree, "target"),
                UnorderedElementsAre("Docs/", "Docs/Sub/", "Docs/Sub/a.txt", "Фото/", "Фото/2023/", "Фото/2023/Old",
                                     "starZ.txt", "100 done", "keep.txt"));
    EXPECT_THAT(ListTree(tree, "outside"), UnorderedElementsAre("precious"));
    EXPECT_THAT(ListTree(tree, "elsewhere"), UnorderedElementsAre("Docs/", "Docs/a.txt"));
}

TEST_P(ShellScriptRunTest, NeverDeletesThroughAFolderThatIsALinkOnTheTarget)
{
    // The snapshot saw real folders; on the target they are links now.
    tree.File("elsewhere/photos/p1", "keep");
    tree.File("elsewhere/photos/p2", "keep");
    tree.File("elsewhere/b2/c/d/e", "keep");
    tree.Folder("target");
    tree.Link("target/photos", "../elsewhere/photos");
    tree.Folder("target/a");
    tree.Link("target/a/b", "../../elsewhere/b2");
    tree.File("target/plain/gone.txt", "gone");
    Saw("photos/p2");
    Saw("a/b/c/d/e");
    Saw("plain/gone.txt");
    Writes({"photos/p2", "a/b/c/d", "plain/gone.txt"});

    const std::string output = RunInTarget();
    EXPECT_THAT(output, HasSubstr("photos/p2 - не удалено: папка photos - символическая ссылка\n"));
    EXPECT_THAT(output, HasSubstr("a/b/c/d - не удалено: папка a/b - символическая ссылка\n"));
    EXPECT_THAT(ListTree(tree, "elsewhere"), UnorderedElementsAre("photos/", "photos/p1", "photos/p2", "b2/", "b2/c/",
                                                                  "b2/c/d/", "b2/c/d/e"));
    EXPECT_THAT(ListTree(tree, "target"), UnorderedElementsAre("photos -> ../elsewhere/photos", "a/",
                                                               "a/b -> ../../elsewhere/b2", "plain/"));
}

TEST_P(ShellScriptRunTest, DeletesPastPathMax)
{
    // Long names, few levels: bash's cd is slow past PATH_MAX for each level.
    constexpr int kDepth = 20;
    const std::string name(250, 'd');  // the bottom lies past PATH_MAX
    tree.Folder("target");
    const DeepChain chain(tree.Path("target"), kDepth, name);
    chain.File(kDepth, "gone", "gone");
    chain.File(kDepth, "keep", "keep");
    chain.File(kDepth - 1, "x", "gone");
    std::string half;  // the paths of the first half of the levels above the bottom, and of the rest
    std::string rest;
    for (int level = 0; level < kDepth - 1; ++level)
        (level < kDepth / 2 ? half : rest) += name + "/";
    const std::string above = half + rest;
    Saw(above + name + "/gone");
    Saw(above + name + "/keep");
    Saw(above + "x");
    Writes({above + name + "/gone", above + "x"});

    // gio cannot reach so deep a file: both are deleted instead, and named.
    EXPECT_EQ(RunInTarget(), GoneForGood({above + name + "/gone", above + "x"}));
    // Two steps, each shorter than PATH_MAX.
    const std::string enter = "cd '" + tree.Path("target") + "' && cd -P " + half + " && cd -P " + rest;
    EXPECT_TRUE(RunShell(enter + " && test ! -e x && test -e " + name + "/keep && test ! -e " + name + "/gone"));
}

TEST_P(ShellScriptRunTest, CaseRenameDeletesOnlyWhereTheTwoNamesAreTwoEntries)
{
    // A drive that ignores case shows one entry under both names: a hard link and a
    // folder link stand in for it here.
    Files({{"readme.txt", "new"}, {"other.txt", "old"}, {"OTHER.TXT", "new"}, {"docs/a.txt", "new"},
           {"docs/old.txt", "old"}, {"pics/p.jpg", "old"}, {"Pics/p.jpg", "new"}});
    RunShell("ln '" + tree.Path("target/readme.txt") + "' '" + tree.Path("target/README.TXT") + "'");
    tree.Link("target/Docs", "docs");
    for (const char* name : {"readme.txt", "other.txt", "docs/a.txt", "docs/old.txt", "pics/p.jpg"})
        Saw(name);
    for (const char16_t* name : {u"README.TXT", u"OTHER.TXT", u"Docs/a.txt", u"Pics/p.jpg"})
        source.Add(name);
    Writes({"readme.txt", "other.txt", "docs", "pics"});

    EXPECT_EQ(RunInTarget(), "");
    EXPECT_THAT(ListTree(tree, "target"), UnorderedElementsAre("readme.txt", "README.TXT", "OTHER.TXT", "docs/",
                                                               "docs/a.txt", "Docs -> docs", "Pics/", "Pics/p.jpg"));
}

TEST_P(ShellScriptRunTest, KindChangesEndAsTheSourceHoldsThem)
{
    Files({{"keep.txt", "keep"}, {"x", "old file"}, {"y/f", "old folder"}, {"m", "old file"}, {"n", "old file"}});
    tree.Link("target/l", "keep.txt");
    // What the copy staged (n became an empty folder, which a transfer does not carry).
    Files({{".~tarvik-new.x/in.txt", "new"}, {".~tarvik-new.y", "new file"}, {".~tarvik-new.l", "new file"}});
    tree.Link("target/.~tarvik-new.m", "keep.txt");
    for (const char* name : {"keep.txt", "x", "y/f", "m", "n"})
        Saw(name);
    Saw("l", LINK);
    source.Add(u"keep.txt").Add(u"x", FOLDER, CHANGED_KIND).Add(u"x/in.txt").Add(u"y", 0, CHANGED_KIND);
    source.Add(u"l", 0, CHANGED_KIND).Add(u"m", LINK, CHANGED_KIND).Add(u"n", FOLDER, CHANGED_KIND);
    Writes({"x", "y", "l", "m", "n"});

    EXPECT_EQ(RunInTarget(), "");
    EXPECT_THAT(ListTree(tree, "target"),
                UnorderedElementsAre("keep.txt", "x/", "x/in.txt", "y", "l", "m -> keep.txt"));
    EXPECT_EQ(tree.Read("target/y"), "new file");
}

TEST_P(ShellScriptRunTest, AVanishedFolderGoesOnlyForWhatTheSnapshotRecorded)
{
    Files({{"Old/a.txt", "gone"}, {"Old/.hidden", "gone"}, {"Old/sub/b.txt", "gone"}, {"Gone/x", "gone"},
           {"Gone/y/z", "gone"}});
    tree.Link("target/Gone/l", "x");
    for (const char* name : {"Old/a.txt", "Old/.hidden", "Old/sub/b.txt", "Gone/x", "Gone/y/z", "Many/f"})
        Saw(name);
    Saw("Gone/l", LINK);
    // What the target gained since: files, a link to a folder outside, a dozen in one folder.
    Files({{"Old/sub/mine.txt", "user"}, {"Old/.mine", "user"}});
    tree.File("outside/precious", "keep");
    tree.Link("target/Old/out", "../../outside");
    for (int i = 1; i <= 12; ++i)
        Files({{(std::string(i < 10 ? "Many/f0" : "Many/f") + std::to_string(i)).c_str(), "user"}});
    Writes({"Old", "Gone", "Many"});

    EXPECT_EQ(RunInTarget(), "Old/sub - папка не удалена, в ней то, чего не было в снимке: mine.txt\n"
                             "Old - папка не удалена, в ней то, чего не было в снимке: out, sub, .mine\n"
                             "Many - папка не удалена, в ней то, чего не было в снимке: f01, f02, f03, f04, f05, f06, "
                             "f07, f08, f09, f10 и ещё 2\n");
    std::set<std::string> expected = {"Old/", "Old/sub/", "Old/sub/mine.txt", "Old/.mine", "Old/out -> ../../outside",
                                      "Many/"};
    for (int i = 1; i <= 12; ++i)
        expected.insert(std::string(i < 10 ? "Many/f0" : "Many/f") + std::to_string(i));
    EXPECT_EQ(ListTree(tree, "target"), expected);
    EXPECT_THAT(ListTree(tree, "outside"), UnorderedElementsAre("precious"));
}

TEST_P(ShellScriptRunTest, TheFilesOfAFolderGoAHundredToALineAndOnlyAsFiles)
{
    for (int i = 0; i < 250; ++i) {
        const std::string name = "Big/f" + std::to_string(i);
        tree.File("target/" + name, "gone");
        Saw(name);
    }
    // Recorded as files, now a link to a file outside and a folder with a file of the user's.
    Saw("Big/-now link");
    Saw("Big/now folder");
    tree.File("outside/precious", "keep");
    tree.Link("target/Big/-now link", "../../outside/precious");
    tree.File("target/Big/now folder/mine", "user");
    Writes({"Big"});
    const std::vector<std::string> body = ShellBody(Shell());
    EXPECT_EQ(std::count_if(body.begin(), body.end(), [](const std::string& line) { return line.starts_with("files 'Big' "); }),
              3);

    EXPECT_EQ(RunInTarget(), "Big - папка не удалена, в ней то, чего не было в снимке: -now link, now folder\n");
    EXPECT_THAT(ListTree(tree, "target"), UnorderedElementsAre("Big/", "Big/-now link -> ../../outside/precious",
                                                               "Big/now folder/", "Big/now folder/mine"));
    EXPECT_THAT(ListTree(tree, "outside"), UnorderedElementsAre("precious"));
}

TEST_P(ShellScriptRunTest, NamesThatLookLikeOptionsOrTheLastFolderAreOnlyNames)
{
    // "-" alone is the last folder to cd, and CDPATH and OLDPWD lead to the decoys.
    const std::vector<std::string> names = {"-", "--", "-P", "-L", "-e", " lead", "trail ", "new\nline", "Docs"};
    std::vector<std::string> vanished;
    std::vector<std::string> kept = {"Old/", "Old/gone"};
    tree.File("elsewhere/Old/gone", "decoy");
    for (const std::string& name : names) {
        tree.File("target/" + name + "/Old/gone", "gone");
        tree.File("target/" + name + "/keep", "keep");
        tree.File("elsewhere/" + name + "/Old/gone", "decoy");
        Saw(name + "/Old/gone");
        Saw(name + "/keep");
        vanished.push_back(name + "/Old");
        kept.insert(kept.end(), {name + "/", name + "/Old/", name + "/Old/gone"});
    }
    Writes(vanished);

    EXPECT_EQ(RunInTarget(), "");
    std::set<std::string> expected;
    for (const std::string& name : names)
        expected.insert({name + "/", name + "/keep"});
    EXPECT_EQ(ListTree(tree, "target"), expected);
    EXPECT_EQ(ListTree(tree, "elsewhere"), std::set<std::string>(kept.begin(), kept.end()));
}

TEST_P(ShellScriptRunTest, AScriptStartedAsDashSomethingFindsItsOwnFolder)
{
    // Started from its parent as "-/RemoveFiles.sh": its folder is named "-".
    snapshot = CDeclaredTable(tree.Text("-").Str());
    tree.File("-/gone.txt", "gone");
    tree.File("-/keep.txt", "keep");
    tree.File("elsewhere/gone.txt", "decoy");
    Saw("gone.txt");
    Saw("keep.txt");
    Writes({"gone.txt"});

    EXPECT_EQ(Run("-", ".", "-/RemoveFiles.sh"), "");
    EXPECT_THAT(ListTree(tree, "-"), UnorderedElementsAre("keep.txt"));
    EXPECT_THAT(ListTree(tree, "elsewhere"), UnorderedElementsAre("gone.txt"));
}

// The vanished entries of the fixture below, and what the target keeps.
void MakeVanishing(const TempTree& tree, const std::function<void(std::string_view, uint32_t)>& saw)
{
    for (const char* name : {"Docs/a.txt", "Old/a.txt", "Old/sub/b.txt", "keep.txt"}) {
        tree.File("target/" + std::string(name), name);
        saw(name, 0);
    }
    tree.Link("target/link", "keep.txt");
    saw("link", LINK);
}

TEST_P(ShellScriptRunTest, TheVanishedEntriesGoToTheTrashWhereGioIsThere)
{
    if (SystemGio().empty())
        GTEST_SKIP() << "no gio on the system's PATH (libglib2.0-bin)";
    MakeVanishing(tree, [this](std::string_view name, uint32_t attributes) { Saw(name, attributes); });
    Writes({"Docs/a.txt", "Old", "link"});

    EXPECT_EQ(RunInTarget(), "");
    EXPECT_THAT(ListTree(tree, "target"), UnorderedElementsAre("Docs/", "keep.txt"));
    const std::string target = RealPathAsFarAsItExists(tree.Text("target")).ToFileName();
    const std::vector<TrashItem> items = TrashItems(tree.Path("data/Trash"));
    std::vector<std::string> paths;
    for (const TrashItem& item : items) {
        EXPECT_TRUE(item.wellFormed && item.entryThere) << item.name;
        paths.push_back(item.path);
    }
    EXPECT_THAT(paths, UnorderedElementsAre(target + "/Docs/a.txt", target + "/Old/a.txt", target + "/Old/sub/b.txt",
                                            target + "/Old/sub", target + "/Old", target + "/link"));
    EXPECT_EQ(tree.Read("data/Trash/files/b.txt"), "Old/sub/b.txt");
}

TEST_P(ShellScriptRunTest, WhatCannotGoToTheTrashIsDeletedAndNamed)
{
    if (SystemGio().empty())
        GTEST_SKIP() << "no gio on the system's PATH (libglib2.0-bin)";
    tree.File("data/Trash", "no trash can be made here");
    MakeVanishing(tree, [this](std::string_view name, uint32_t attributes) { Saw(name, attributes); });
    Writes({"Docs/a.txt", "Old", "link"});

    EXPECT_EQ(RunInTarget(), GoneForGood({"Docs/a.txt", "Old/a.txt", "Old/sub/b.txt", "Old/sub", "Old", "link"}));
    EXPECT_THAT(ListTree(tree, "target"), UnorderedElementsAre("Docs/", "keep.txt"));
}

TEST_P(ShellScriptRunTest, WithoutGioItDeletesAndSaysSoOnce)
{
    const std::string gio = SystemGio();
    // Hidden from this run alone: a private mount of /dev/null over it, which is no program.
    const std::string hide =
        gio.empty() ? std::string() : "unshare -m sh -c 'mount --bind /dev/null \"$0\" && exec \"$@\"' '" + gio + "' ";
    if (!gio.empty() && !RunShell(hide + "true"))
        GTEST_SKIP() << "cannot hide gio in a mount namespace of its own here (unshare -m needs root)";
    MakeVanishing(tree, [this](std::string_view name, uint32_t attributes) { Saw(name, attributes); });
    Writes({"Docs/a.txt", "Old", "link"});

    EXPECT_EQ(RunInTarget(hide), kNoGio);
    EXPECT_THAT(ListTree(tree, "target"), UnorderedElementsAre("Docs/", "keep.txt"));
    EXPECT_FALSE(tree.Exists("data/Trash"));
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellScriptRunTest, ::testing::Values("dash", "bash", "busybox sh"),
                         [](const ::testing::TestParamInfo<const char*>& shell) {
                             return std::string(shell.param).substr(0, std::string(shell.param).find(' '));
                         });

}  // namespace
