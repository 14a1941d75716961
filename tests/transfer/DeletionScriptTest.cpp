// The deletion scripts: RemoveFiles.bat byte for byte, RemoveFiles.sh run
// for real with sh, the entries no script can name, and the failures.

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/ShellScript.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class DeletionScriptTest : public CopyFixture {
protected:
    void Vanished(std::u16string_view path, bool folder = false)
    {
        CAttributes entry;
        entry.SetPath(path);
        entry.m_dwAttributes = folder ? 0x10 : 0;
        worker.m_DeleteList.Add(worker.m_SnapshotItems.Add(entry));
    }
    void WriteScripts(std::u16string_view root)
    {
        worker.m_Source.m_strPath = CString(root);
        worker.m_Snapshot.m_strPath = CString(root);
        worker.m_strPath = tree.Text("out");
        tree.Folder("out");
        worker.WriteDeleteScript();
    }
    std::string ScriptLine(std::string_view path) const { return std::string(path) + " - путь нельзя записать в скрипт удаления"; }
};

TEST_F(DeletionScriptTest, EmptyListGivesTheThreeLinesOnly)
{
    WriteScripts(u"/data/src");
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"), "CHCP 1251\r\nDEL RemoveFiles.bat\r\npause");
    EXPECT_EQ(tree.Read("out/RemoveFiles.sh"), "#!/bin/sh\nset -u\nrm -f -- 'RemoveFiles.bat' 'RemoveFiles.sh'\n");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(DeletionScriptTest, BatchScriptIsExactWindows1251WithCrLfAndPathsBelowTheLeadingRoot)
{
    Vanished(u"/data/src/Docs/Old", true);
    Vanished(u"/data/src/Docs/a.txt");
    Vanished(u"/data/src/Отчёт №1.txt");
    Vanished(u"/data/src/100% done");
    Vanished(u"/other/x.txt");
    Vanished(u"/data/src/b/data/src/c.txt");
    Vanished(u"/data/srcx/y.txt");
    Vanished(u"/data/src/it's (1).txt");
    WriteScripts(u"/data/src");

    // Outside both roots: the batch script names the absolute path, the shell
    // script, which runs in the target root, leaves it out.
    EXPECT_THAT(Errors(), ElementsAre(ScriptLine("/other/x.txt"), ScriptLine("/data/srcx/y.txt")));
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"),
              "CHCP 1251\r\n"
              "DEL /F /S /Q \"Docs/Old\"\r\n"
              "RMDIR /S /Q \"Docs/Old\"\r\n"
              "DEL /F /Q \"Docs/a.txt\"\r\n"
              "DEL /F /Q \"\xCE\xF2\xF7\xB8\xF2 \xB9\x31.txt\"\r\n"
              "DEL /F /Q \"100%% done\"\r\n"
              "DEL /F /Q \"/other/x.txt\"\r\n"
              "DEL /F /Q \"b/data/src/c.txt\"\r\n"
              "DEL /F /Q \"/data/srcx/y.txt\"\r\n"
              "DEL /F /Q \"it's (1).txt\"\r\n"
              "DEL RemoveFiles.bat\r\n"
              "pause");
    EXPECT_EQ(tree.Read("out/RemoveFiles.sh"),
              "#!/bin/sh\nset -u\n"
              "rm -rf -- 'Docs/Old'\n"
              "rm -f -- 'Docs/a.txt'\n"
              "rm -f -- 'Отчёт №1.txt'\n"
              "rm -f -- '100% done'\n"
              "rm -f -- 'b/data/src/c.txt'\n"
              "rm -f -- 'it'\\''s (1).txt'\n"
              "rm -f -- 'RemoveFiles.bat' 'RemoveFiles.sh'\n");
}

TEST_F(DeletionScriptTest, EntriesTheBatchScriptCannotNameAreLeftOutWithALineEach)
{
    const std::u16string unnameable[] = {
        u"/r/say \"hi\"", u"/r/star*", u"/r/what?", u"/r/a<b",   u"/r/a>b",       u"/r/a|b",
        u"/r/line\nbreak", u"/r/tab\t", u"/r/ü.txt", u"/r/smile \U0001F600", u"/r/bad\xDCFF"};
    Vanished(u"/r/keep before");
    for (const std::u16string& path : unnameable)
        Vanished(path);
    Vanished(u"/r/keep after", true);
    WriteScripts(u"/r");

    std::vector<std::string> expected;
    for (const std::u16string& path : unnameable)
        expected.push_back(ScriptLine(Utf8(CString(path))));
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"),
              "CHCP 1251\r\n"
              "DEL /F /Q \"keep before\"\r\n"
              "DEL /F /S /Q \"keep after\"\r\n"
              "RMDIR /S /Q \"keep after\"\r\n"
              "DEL RemoveFiles.bat\r\n"
              "pause");
    // A POSIX target can name them all.
    const std::string shell = tree.Read("out/RemoveFiles.sh");
    EXPECT_THAT(shell, ::testing::HasSubstr("rm -f -- 'line\nbreak'\n"));
    EXPECT_THAT(shell, ::testing::HasSubstr("rm -f -- 'bad\xFF'\n"));
    EXPECT_THAT(shell, ::testing::HasSubstr("rm -f -- 'star*'\n"));
}

TEST_F(DeletionScriptTest, ShellScriptStaysInsideTheTargetWhenTheSourceIsAnotherFolder)
{
    Vanished(u"/data/target/Docs/a.txt");
    worker.m_Source.m_strPath = u"/work/src";
    worker.m_Snapshot.m_strPath = u"/data/target";
    worker.m_strPath = tree.Text("out");
    tree.Folder("out");
    worker.WriteDeleteScript();
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"),
              "CHCP 1251\r\nDEL /F /Q \"/data/target/Docs/a.txt\"\r\nDEL RemoveFiles.bat\r\npause");
    EXPECT_EQ(tree.Read("out/RemoveFiles.sh"),
              "#!/bin/sh\nset -u\nrm -f -- 'Docs/a.txt'\nrm -f -- 'RemoveFiles.bat' 'RemoveFiles.sh'\n");
}

TEST_F(DeletionScriptTest, PathsThatCouldReachOutsideTheTargetAreLeftOut)
{
    // Only a crafted snapshot file holds such paths; a listing never names "." or "..".
    // Each is left out of the script it could escape from: a backslash separates only for the
    // batch script's interpreter, and only the shell script must stay in the target root.
    const std::u16string outside[] = {u"/r/../../etc", u"/r/a/./b", u"/r/..", u"/r/a\\..\\..\\x", u"/elsewhere/x"};
    for (const std::u16string& path : outside)
        Vanished(path, true);
    Vanished(u"/r/..fine", true);
    WriteScripts(u"/r");

    std::vector<std::string> expected;
    for (const std::u16string& path : outside)
        expected.push_back(ScriptLine(Utf8(CString(path))));
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"),
              "CHCP 1251\r\n"
              "DEL /F /S /Q \"/elsewhere/x\"\r\n"
              "RMDIR /S /Q \"/elsewhere/x\"\r\n"
              "DEL /F /S /Q \"..fine\"\r\n"
              "RMDIR /S /Q \"..fine\"\r\n"
              "DEL RemoveFiles.bat\r\n"
              "pause");
    EXPECT_EQ(tree.Read("out/RemoveFiles.sh"),
              "#!/bin/sh\nset -u\nrm -rf -- 'a\\..\\..\\x'\nrm -rf -- '..fine'\nrm -f -- 'RemoveFiles.bat' 'RemoveFiles.sh'\n");
}

TEST(ShellScriptTest, PosixRootsAreAllButWindowsOnes)
{
    for (const char16_t* root : {u"/data", u"", u"target", u"./x", u"ab:c"})
        EXPECT_TRUE(IsPosixRoot(root)) << CString(root).ToFileName();
    for (const char16_t* root : {u"C:", u"d:\\Work", u"\\\\server\\share", u"\\Data"})
        EXPECT_FALSE(IsPosixRoot(root)) << CString(root).ToFileName();
}

TEST_F(DeletionScriptTest, WindowsSnapshotGetsNoShellScript)
{
    Vanished(u"C:\\Data\\a.txt");
    worker.m_Source.m_strPath = tree.Text("src");
    worker.m_Snapshot.m_strPath = u"C:\\Data";
    worker.m_strPath = tree.Text("out");
    tree.Folder("out");
    worker.WriteDeleteScript();
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"), "CHCP 1251\r\nDEL /F /Q \"C:\\Data\\a.txt\"\r\nDEL RemoveFiles.bat\r\npause");
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.sh"));
}

TEST_F(DeletionScriptTest, ExistingScriptsAreReplaced)
{
    tree.File("out/RemoveFiles.bat", std::string(5000, 'x'));
    tree.File("out/RemoveFiles.sh", std::string(5000, 'y'));
    WriteScripts(u"/data/src");
    EXPECT_EQ(tree.Read("out/RemoveFiles.bat"), "CHCP 1251\r\nDEL RemoveFiles.bat\r\npause");
    EXPECT_EQ(tree.Read("out/RemoveFiles.sh").substr(0, 10), "#!/bin/sh\n");
}

TEST_F(DeletionScriptTest, ScriptThatCannotBeCreatedGivesItsLineAndTheCopiedFilesStay)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    worker.m_Snapshot.m_strPath = tree.Text("src");
    const CString batch = tree.Text("out/RemoveFiles.bat");
    faults::ScopedFault refused(faults::Op::Open, batch, EACCES);
    CopyTo();
    EXPECT_THAT(Errors(), ElementsAre("Ошибка при создании скрипта удаления: " + Utf8(batch) + " " +
                                      Utf8(FormatSystemError(EACCES))));
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.bat"));
    EXPECT_TRUE(tree.Exists("out/RemoveFiles.sh"));
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    EXPECT_EQ(worker.m_nCopied, 1);
}

TEST_F(DeletionScriptTest, ShellScriptRunInTheTargetDeletesExactlyTheVanishedEntries)
{
    const std::vector<std::string> gone = {"Docs/a.txt", "Old", "star*.txt", "it's \"q\"\n.txt", "bad\xff.bin",
                                           "-dash.txt",  "Папка/100% done"};
    const std::vector<std::string> kept = {"Docs/Sub/a.txt", "starZ.txt", "keep.txt", "Папка/other"};
    for (const std::string& name : kept)
        tree.File("target/" + name, "keep");
    for (const std::string& name : gone) {
        if (name != "Old")
            tree.File("target/" + name, "gone");
    }
    tree.File("target/Old/x/y.txt", "gone");
    RunJob(worker, OP_SCAN_SNAPSHOT, tree.Text("target"));
    for (int i = 0; i < worker.m_SnapshotItems.GetSize(); ++i) {
        const std::string path = Utf8(worker.m_SnapshotItems[i].GetPath());
        for (const std::string& name : gone) {
            if (path == tree.Path("target/" + name))
                worker.m_DeleteList.Add(i);
        }
    }
    ASSERT_EQ(worker.m_DeleteList.GetSize(), static_cast<int>(gone.size()));
    worker.m_Source.m_strPath = worker.m_Snapshot.m_strPath;
    worker.m_strPath = tree.Text("out");
    tree.Folder("out");
    worker.WriteDeleteScript();
    tree.File("target/RemoveFiles.sh", tree.Read("out/RemoveFiles.sh"));
    tree.File("target/RemoveFiles.bat", tree.Read("out/RemoveFiles.bat"));

    ASSERT_EQ(std::system(("cd '" + tree.Path("target") + "' && sh RemoveFiles.sh").c_str()), 0);
    for (const std::string& name : gone)
        EXPECT_FALSE(tree.Exists("target/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(tree.Read("target/" + name), "keep") << name;
    EXPECT_FALSE(tree.Exists("target/RemoveFiles.sh"));
    EXPECT_FALSE(tree.Exists("target/RemoveFiles.bat"));
}

}  // namespace
