// RemoveFiles.sh run with sh on real trees: the target ends holding what the
// source holds, and nothing outside the vanished entries goes, inside or
// outside the target.

#include <gmock/gmock.h>

#include "tests/support/DeepChain.h"
#include "tests/transfer/ScriptFixture.h"

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

class ShellScriptRunTest : public ScriptFixture {
protected:
    ShellScriptRunTest()
    {
        snapshot = CDeclaredTable(tree.Text("target").Str());
        source = CDeclaredTable(tree.Text("src").Str());
        tree.Folder("elsewhere");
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
    std::string RunInTarget()
    {
        tree.File("target/RemoveFiles.sh", Shell());
        tree.File("target/RemoveFiles.bat", Batch());
        tree.File("target/RemoveFiles.tarvik-manifest", "manifest");
        EXPECT_TRUE(
            RunShell("cd '" + tree.Path("elsewhere") + "' && sh ../target/RemoveFiles.sh > ../output.txt 2>&1"));
        return tree.Read("output.txt");
    }
};

TEST_F(ShellScriptRunTest, RunFromAnotherFolderDeletesExactlyTheVanishedEntries)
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

TEST_F(ShellScriptRunTest, NeverDeletesThroughAFolderThatIsALinkOnTheTarget)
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

TEST_F(ShellScriptRunTest, DeletesPastPathMax)
{
    constexpr int kDepth = 2100;  // "d/" a level: the bottom lies past PATH_MAX
    tree.Folder("target");
    const DeepChain chain(tree.Path("target"), kDepth);
    chain.File(kDepth, "gone", "gone");
    chain.File(kDepth, "keep", "keep");
    chain.File(kDepth - 1, "x", "gone");
    std::string above;  // the path of the level above the bottom
    for (int level = 0; level < kDepth - 1; ++level)
        above += "d/";
    Saw(above + "d/gone");
    Saw(above + "d/keep");
    Saw(above + "x");
    Writes({above + "d/gone", above + "x"});

    EXPECT_EQ(RunInTarget(), "");
    // Two steps, each shorter than PATH_MAX.
    const std::string half = above.substr(0, kDepth);
    const std::string enter =
        "cd '" + tree.Path("target") + "' && cd -P " + half + " && cd -P " + above.substr(half.size());
    EXPECT_TRUE(RunShell(enter + " && test ! -e x && test -e d/keep && test ! -e d/gone"));
}

TEST_F(ShellScriptRunTest, CaseRenameDeletesOnlyWhereTheTwoNamesAreTwoEntries)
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

TEST_F(ShellScriptRunTest, KindChangesEndAsTheSourceHoldsThem)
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

}  // namespace
