// RemoveFiles.bat run by a real command interpreter: wine's cmd, headless,
// in a private prefix. Wine decodes batch lines in the OEM code page and
// ignores CHCP, so it gets the script in CP866 under a Russian locale: the
// text that the Windows interpreter reads after CHCP 1251. A Cyrillic name
// among the deleted entries makes a run without that locale fail instead of
// deleting nothing quietly.
//
// Wine does not show every fault of the Windows interpreter: its DEL takes
// hidden files without /A, it reads on after the script deleted itself, and
// it acts on what a link points to. The script's text covers those.

#include <gmock/gmock.h>
#include <iconv.h>

#include <cstdlib>

#include "tests/support/JobFixture.h"
#include "tests/transfer/ScriptFixture.h"

using ::testing::UnorderedElementsAre;

namespace {

// The bytes in another code page; empty when a character has no byte there.
std::string Transcoded(const std::string& text, const char* from, const char* to)
{
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string in = text;
    std::string out(text.size() * 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const bool whole = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(converter);
    return whole ? out.substr(0, out.size() - outLeft) : std::string();
}

class BatchScriptWineTest : public ScriptFixture {
protected:
    BatchScriptWineTest()
    {
        snapshot = CDeclaredTable(tree.Text("target").Str());
        source = CDeclaredTable(tree.Text("src").Str());
    }

    // The environment of every wine command: a home, a prefix and a Russian locale of the test's own.
    std::string Environment() const
    {
        return "env -u DISPLAY HOME='" + tree.Root() + "' WINEPREFIX='" + tree.Path("wine") + "' LOCPATH='" +
               tree.Path("locale") + "' LC_ALL=ru_RU.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
    }

    void SetUpWine()
    {
        ASSERT_TRUE(RunShell("command -v wine >/dev/null && command -v localedef >/dev/null"))
            << "wine and localedef are missing: scripts/setup.sh installs them";
        tree.Folder("locale");
        RunShell("localedef -i ru_RU -f UTF-8 '" + tree.Path("locale/ru_RU.UTF-8") + "' >/dev/null 2>&1");
        ASSERT_TRUE(tree.Exists("locale/ru_RU.UTF-8/LC_CTYPE")) << "no Russian locale could be generated";
        ASSERT_TRUE(RunShell(Environment() + "wineboot -i >/dev/null 2>&1"));
    }

    void TearDown() override { RunShell(Environment() + "wineserver -k >/dev/null 2>&1"); }

    // Puts the script, in CP866, into the target with the shell script and
    // the manifest, and runs it there with wine's cmd.
    void RunInTarget()
    {
        tree.File("target/RemoveFiles.sh", Shell());
        tree.File("target/RemoveFiles.tarvik-manifest", "manifest");
        RunInTarget(Batch());
    }
    void RunInTarget(const std::string& batch)
    {
        const std::string oem = Transcoded(batch, "CP1251", "CP866");
        ASSERT_FALSE(oem.empty());
        tree.File("target/RemoveFiles.bat", oem);
        ASSERT_TRUE(RunShell("cd '" + tree.Path("target") + "' && " + Environment() +
                             "wine cmd /c RemoveFiles.bat </dev/null >'" + tree.Path("output.txt") + "' 2>&1"))
            << tree.Read("output.txt");
    }
};

TEST_F(BatchScriptWineTest, TheTargetEndsHoldingExactlyTheSourcesFiles)
{
    SetUpWine();
    // Vanished entries.
    for (const char* name : {"Фото/Old/a.jpg", "Фото/Old/.hidden.jpg", "Фото/Old/sub/b.jpg", "Docs/a.txt",
                             "100% done.txt", "Отчёт №1.txt", ".secret", "readonly.txt", "x", "y/f"})
        tree.File("target/" + std::string(name), "gone");
    RunShell("chmod 444 '" + tree.Path("target/readonly.txt") + "' '" + tree.Path("target/Фото/Old/a.jpg") + "'");
    // What the source still holds: a file named like a vanished folder, one beside a name
    // with a %, and a case rename that the copy brought: on a target that ignores case
    // the new content went into the file of the old name.
    for (const char* name : {"Фото/2023/Old", "Docs/Sub/a.txt", "100 done.txt", "readme.txt"})
        tree.File("target/" + std::string(name), "keep");
    // Kind changes as the copy staged them.
    tree.File("target/.~tarvik-new.x/in.txt", "new");
    tree.File("target/.~tarvik-new.y", "new");

    for (const char16_t* name : {u"Фото/Old/a.jpg", u"Фото/Old/.hidden.jpg", u"Фото/Old/sub/b.jpg", u"Фото/2023/Old",
                                 u"Docs/a.txt", u"Docs/Sub/a.txt", u"100% done.txt", u"100 done.txt", u"Отчёт №1.txt",
                                 u"readme.txt", u".secret", u"readonly.txt", u"x", u"y/f"})
        snapshot.Add(name);
    for (const char16_t* name : {u"Фото/2023/Old", u"Docs/Sub/a.txt", u"100 done.txt", u"README.TXT"})
        source.Add(name);
    source.Add(u"x", FOLDER, CHANGED_KIND).Add(u"x/in.txt").Add(u"y", 0, CHANGED_KIND);
    WriteScripts({u"Фото/Old", u"Docs/a.txt", u"100% done.txt", u"Отчёт №1.txt", u"readme.txt", u".secret",
                  u"readonly.txt", u"x", u"y"});
    ASSERT_THAT(Errors(), ::testing::IsEmpty());

    const auto expected = UnorderedElementsAre("Фото/", "Фото/2023/", "Фото/2023/Old", "Docs/", "Docs/Sub/",
                                               "Docs/Sub/a.txt", "100 done.txt", "readme.txt", "x/", "x/in.txt", "y");
    RunInTarget();
    EXPECT_THAT(ListTree(tree, "target"), expected) << tree.Read("output.txt");
    EXPECT_EQ(tree.Read("target/y"), "new");

    // Run again (by hand, or a second copy of the transfer): nothing else goes.
    RunInTarget();
    EXPECT_THAT(ListTree(tree, "target"), expected) << tree.Read("output.txt");
}

TEST_F(BatchScriptWineTest, AVanishedFolderGoesOnlyForWhatTheSnapshotRecorded)
{
    SetUpWine();
    for (const char* name : {"Old/a.txt", "Old/.hidden", "Old/sub/b.txt", "Фото/x.jpg"})
        tree.File("target/" + std::string(name), "gone");
    for (const char16_t* name : {u"Old/a.txt", u"Old/.hidden", u"Old/sub/b.txt", u"Фото/x.jpg"})
        snapshot.Add(name);
    // What the target gained since: a file in each folder, links to a folder and a file outside.
    tree.File("target/Old/mine.txt", "user");
    tree.File("target/Old/sub/mine2.txt", "user");
    tree.File("outside/precious", "keep");
    tree.File("outside/b.txt", "keep");
    tree.Link("target/Old/out", "../../outside");
    tree.Link("target/Old/sub/link.txt", "../../../outside/precious");
    WriteScripts({u"Old", u"Фото"});
    ASSERT_THAT(Errors(), ::testing::IsEmpty());

    RunInTarget();
    EXPECT_THAT(ListTree(tree, "target"),
                UnorderedElementsAre("Old/", "Old/mine.txt", "Old/out -> ../../outside", "Old/sub/", "Old/sub/mine2.txt",
                                     "Old/sub/link.txt -> ../../../outside/precious"))
        << tree.Read("output.txt");
    EXPECT_THAT(ListTree(tree, "outside"), UnorderedElementsAre("precious", "b.txt"));
    // The folders that stay are named, with what they hold.
    const std::string output = tree.Read("output.txt");
    EXPECT_THAT(output, ::testing::HasSubstr("\"Old\\sub\" - "));
    EXPECT_THAT(output, ::testing::HasSubstr("mine2.txt"));
    EXPECT_THAT(output, ::testing::HasSubstr("\"Old\" - "));
}

}  // namespace

// The transfer of a renamed folder, a renamed file and two swapped names,
// copied over the target by hand, then the batch script: its MOVE lines,
// checked by size, make the target hold what the source holds.
TEST_F(BatchScriptWineTest, MovesMakeTheTargetHoldWhatTheSourceHolds)
{
    SetUpWine();
    MakeMovesTransfer();
    ASSERT_EQ(worker.state.m_Moves.size(), 2u);
    ASSERT_TRUE(RunShell("cp -a '" + tree.Path("transfer") + "/.' '" + tree.Path("target") + "/'"));
    RunInTarget(tree.Read("transfer/RemoveFiles.bat"));
    // The shell script is the batch script's to remove; it has no lines of its own for wine.
    EXPECT_EQ(ListTree(tree, "target"), ListTree(tree, "src"));
    EXPECT_TRUE(RunShell("diff -r '" + tree.Path("src") + "' '" + tree.Path("target") + "' >/dev/null"));
}
