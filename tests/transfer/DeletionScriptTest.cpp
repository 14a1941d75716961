// The deletion scripts' text: what each vanished entry gets in
// RemoveFiles.bat and RemoveFiles.sh, the entries no script may name, and
// the failures to write them.

#include <gmock/gmock.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/ScriptFixture.h"
#include "transfer/DeletionScript.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Declares a snapshot table and, where it matters, a source table, names the vanished entries to
// WriteScripts, and compares the error lines and the text of both scripts. The expected batch
// lines are built by small helpers and joined in the order they must stand in, what a folder holds
// before the folder itself. BatchBody and ShellBody leave out the fixed opening and closing lines,
// which the first test spells out. Errors gather in worker.state, so a test that writes scripts
// more than once has to clear them before it expects a new list.
constexpr uint32_t FOLDER_LINK = FOLDER | LINK;

// The error line for an entry below the snapshot's root that the batch script cannot hold, because
// of its characters or its length. It names the full path, root included, while the scripts' own
// lines start below the root.
std::string Unnameable(std::string_view path)
{
    return std::string(path) + " - путь нельзя записать в скрипт удаления";
}
// The error line for a path that is not below the snapshot's root, or that has an empty, "." or
// ".." part on its way.
std::string Outside(std::string_view path)
{
    return std::string(path) + " - путь вне папки снимка, не записан в скрипт удаления";
}

// The batch script's lines for a file or file link, a folder link, a folder
// (once what it held is gone: it stays, and is named, when it is not empty).
using Lines = std::vector<std::string>;
// DEL on a folder's name would delete the files inside it, so the guard lets the line act only
// where no folder stands under that name. /A also takes hidden and system files, /F read-only
// ones.
Lines File(const std::string& r) { return {"IF NOT EXIST \"" + r + "\\*\" DEL /F /Q /A \"" + r + "\""}; }
// RMDIR without /S takes away the link itself and leaves the folder it points to with its
// contents.
Lines FolderLink(const std::string& r) { return {"IF EXIST \"" + r + "\\*\" RMDIR \"" + r + "\""}; }
Lines Folder(const std::string& r)
{
    // "папка не удалена, в ней то, чего не было в снимке:" in Windows-1251
    const std::string kept = "\xEF\xE0\xEF\xEA\xE0 \xED\xE5 \xF3\xE4\xE0\xEB\xE5\xED\xE0, \xE2 \xED\xE5\xE9 \xF2\xEE, "
                             "\xF7\xE5\xE3\xEE \xED\xE5 \xE1\xFB\xEB\xEE \xE2 \xF1\xED\xE8\xEC\xEA\xE5:";
    // RMDIR without /S fails on a folder that still holds something, and 2>nul hides its message.
    // The two lines after it ask again whether the folder is there: if so, one names it and the
    // other lists what is left in it, hidden entries too.
    return {"IF EXIST \"" + r + "\\*\" RMDIR \"" + r + "\" 2>nul", "IF EXIST \"" + r + "\\*\" ECHO \"" + r + "\" - " + kept,
            "IF EXIST \"" + r + "\\*\" DIR /B /A \"" + r + "\""};
}
// Takes the left list by value and appends to it, so a chain of File and Folder reads in the order
// of the script's lines.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DeletionScriptTest : public ScriptFixture {
protected:
    // Puts a new, empty table in place of the old one, so it has to come before the entries are
    // declared. With such a root no shell script is written.
    void UseWindowsRoot() { snapshot = CDeclaredTable(u"C:\\Data", u'\\'); }
};

TEST_F(DeletionScriptTest, EmptyListGivesTheOpeningAndClosingLinesOnly)
{
    WriteScripts({});
    // CHCP comes first because the names below are Windows-1251 bytes, and delayed expansion is
    // off so that a "!" in a name stays as it is. After PUSHD the script looks for itself, to be
    // sure it reached its own folder before it deletes by relative paths. The closing commands
    // share one line because the script deletes itself there: cmd has read that line whole, and
    // (goto) ends the batch without reading on in a file that is gone.
    EXPECT_EQ(Batch(),
              "CHCP 1251\r\n"
              "SETLOCAL ENABLEEXTENSIONS DISABLEDELAYEDEXPANSION\r\n"
              "PUSHD \"%~dp0\"\r\n"
              "IF NOT EXIST \"%~nx0\" (ECHO \xCF\xE0\xEF\xEA\xE0 \xF1\xEA\xF0\xE8\xEF\xF2\xE0 "
              "\xED\xE5\xE4\xEE\xF1\xF2\xF3\xEF\xED\xE0, \xED\xE8\xF7\xE5\xE3\xEE \xED\xE5 "
              "\xF3\xE4\xE0\xEB\xE5\xED\xEE & pause & EXIT /B 1)\r\n"
              "IF EXIST \"RemoveFiles.sh\" DEL /F /Q /A \"RemoveFiles.sh\"\r\n"
              "IF EXIST \"RemoveFiles.tarvik-manifest\" DEL /F /Q /A \"RemoveFiles.tarvik-manifest\"\r\n"
              "pause & DEL /F /Q /A \"%~nx0\" & POPD & (goto) 2>nul");
    const std::string shell = Shell();
    EXPECT_TRUE(shell.starts_with("#!/bin/sh\n"
                                  "unalias -a 2>/dev/null\n"
                                  "unset -f cd dirname pwd printf rm rmdir mv chmod stat test '[' gio 2>/dev/null\n"
                                  "unset CDPATH ENV BASH_ENV\n"
                                  "IFS=$(printf ' \\t\\n_')\n"
                                  "IFS=${IFS%_}\n"
                                  "LC_ALL=C\n"
                                  "export LC_ALL\n"
                                  "PATH=$(command -p getconf PATH 2>/dev/null) && [ -n \"$PATH\" ] || PATH=/usr/bin:/bin\n"
                                  "export PATH\n"
                                  "set -u +e +f\n"
                                  "here=$(dirname -- \"$0\" && echo x) || exit 1\n"
                                  "here=${here%??}\n"
                                  "case $here in\n"
                                  "/*) ;;\n"
                                  "*) here=./$here ;;\n"
                                  "esac\n"
                                  "cd -P -- \"$here\" || exit 1\n"))
        << shell;
    // The rm line follows straight after the brace and blank line that end the opening, so no
    // entry's line stands between them.
    EXPECT_TRUE(shell.ends_with("}\n\nrm -f -- 'RemoveFiles.bat' 'RemoveFiles.sh' 'RemoveFiles.tarvik-manifest' 'RemoveFiles.tarvik-applied' 'RemoveFiles.tarvik-journal' 'RemoveFiles.tarvik-receipt' 'RemoveFiles.tarvik-receipt.txt'\n"));
    EXPECT_THAT(ShellBody(shell), IsEmpty());
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(DeletionScriptTest, WindowsSnapshotLinesReachOnlyTheVanishedEntries)
{
    UseWindowsRoot();
    snapshot.Add(u"Фото/Old/a.jpg").Add(u"Фото/2023/Old").Add(u"Docs/a.txt").Add(u"Docs/Sub/a.txt");
    snapshot.Add(u"100% done.txt").Add(u"Отчёт №1.txt").Add(u"shortcut.lnk", LINK);
    // A walk on Windows follows folder links: entries below one are in the table.
    snapshot.Add(u"Junction", FOLDER_LINK).Add(u"Junction/inner.txt");
    snapshot.Add(u"Mixed/file.txt").Add(u"Mixed/l", LINK).Add(u"Mixed/sub/j", FOLDER_LINK).Add(u"Mixed/sub/j/x");
    WriteScripts({u"Фото/Old", u"Docs/a.txt", u"100% done.txt", u"Отчёт №1.txt", u"shortcut.lnk", u"Junction",
                  u"Junction/inner.txt", u"Mixed"});

    // Deleting Junction\inner.txt by its path would reach into the folder the link points to, so
    // naming it as vanished is an error. Mixed\sub\j\x also lies behind a link but comes up only
    // as part of the vanished Mixed, and is passed over without an error.
    EXPECT_THAT(
        Errors(),
        ElementsAre("C:\\Data\\Junction\\inner.txt - путь проходит через ссылку, не записан в скрипт удаления"));
    // The lines follow the order of the vanished list, each folder after its contents.
    // Фото\2023\Old stays although its last part matches, since only Фото\Old vanished. A "%" is
    // doubled because a batch file would otherwise take it for the start of a variable. The 1
    // after the byte B9 is written \x31, or the compiler would read it as a further digit of the
    // escape.
    EXPECT_EQ(BatchBody(Batch()), File("\xD4\xEE\xF2\xEE\\Old\\a.jpg") + Folder("\xD4\xEE\xF2\xEE\\Old") +
                                      File("Docs\\a.txt") + File("100%% done.txt") +
                                      File("\xCE\xF2\xF7\xB8\xF2 \xB9\x31.txt") + File("shortcut.lnk") +
                                      FolderLink("Junction") + File("Mixed\\file.txt") + File("Mixed\\l") +
                                      FolderLink("Mixed\\sub\\j") + Folder("Mixed\\sub") + Folder("Mixed"));
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.sh"));
    EXPECT_THAT(Batch(), ::testing::Not(::testing::HasSubstr("RemoveFiles.sh")));
}

TEST_F(DeletionScriptTest, PosixSnapshotNamesPathsBelowItsOwnRootInBothScripts)
{
    // The source root lies above the snapshot's: paths still start below the snapshot's root.
    source = CDeclaredTable(u"/data");
    snapshot.Add(u"Docs/Old/x").Add(u"Docs/a.txt").Add(u"it's (1).txt").Add(u"-dash").Add(u"link", LINK);
    snapshot.Add(u"withlink/l", LINK).Add(u"back\\slash");
    WriteScripts({u"Docs/Old", u"Docs/a.txt", u"it's (1).txt", u"-dash", u"link", u"withlink", u"back\\slash"});

    EXPECT_THAT(Errors(), IsEmpty());
    // Links, and folders that hold them, are the shell script's alone; so is a name with a backslash.
    EXPECT_EQ(BatchBody(Batch()), File("Docs\\Old\\x") + Folder("Docs\\Old") + File("Docs\\a.txt") +
                                      File("it's (1).txt") + File("-dash"));
    // The plain files of a vanished folder share one "files" line, with names relative to that
    // folder, while a link gets a line of its own. An apostrophe closes the quotes, stands
    // escaped, and opens them again; a backslash needs nothing inside single quotes.
    EXPECT_THAT(ShellBody(Shell()),
                ElementsAre("files 'Docs/Old' 'x'", "remove folder 'Docs/Old'", "remove file 'Docs/a.txt'",
                            "remove file 'it'\\''s (1).txt'", "remove file '-dash'", "remove link 'link'",
                            "remove link 'withlink/l'", "remove folder 'withlink'", "remove file 'back\\slash'"));
}

TEST_F(DeletionScriptTest, EntriesTheBatchScriptCannotNameAreAnErrorOnlyForAWindowsRoot)
{
    // Quotes, wildcards, redirections, the colon and control characters cannot stand in a Windows
    // file name; ü and the emoji have no Windows-1251 byte; a dot or blank at the end is dropped
    // by Windows, so the line would reach another name. U+DCFF is a lone surrogate that carries
    // the raw byte FF of a POSIX name, as the shell script's line shows.
    const std::u16string names[] = {u"say \"hi\"", u"star*",       u"what?", u"a<b",     u"a>b",   u"a|b",
                                    u"a:b",        u"line\nbreak", u"tab\t", u"del\x7F", u"ü.txt", u"smile \U0001F600",
                                    u"bad\xDCFF",  u"dot.",        u"blank "};
    for (const bool windows : {true, false}) {
        SCOPED_TRACE(windows ? "Windows root" : "POSIX root");
        worker.state.m_Errors.RemoveAll();
        snapshot = windows ? CDeclaredTable(u"C:\\Data", u'\\') : CDeclaredTable(u"/data/target");
        std::vector<std::u16string> vanished = {u"keep before"};
        vanished.insert(vanished.end(), std::begin(names), std::end(names));
        vanished.push_back(u"keep after");
        for (const std::u16string& name : vanished)
            snapshot.Add(name);
        WriteScripts(vanished);

        std::vector<std::string> expected;
        for (const std::u16string& name : names)
            expected.push_back(Unnameable(Utf8(CString(snapshot.Root() + (windows ? u"\\" : u"/") + name))));
        // With a POSIX root the shell script can name all fifteen, so leaving them out of the
        // batch script is no error there.
        EXPECT_EQ(Errors(), windows ? expected : std::vector<std::string>());
        EXPECT_EQ(BatchBody(Batch()), File("keep before") + File("keep after"));
        if (!windows) {
            const std::vector<std::string> shell = ShellBody(Shell());
            // Fifteen names and the two kept ones make 17 entries, hence 18 lines.
            EXPECT_EQ(shell.size(), vanished.size() + 1);  // the line break splits one line in two
            EXPECT_THAT(Shell(), ::testing::HasSubstr("remove file 'line\nbreak'\n"));
            EXPECT_THAT(Shell(), ::testing::HasSubstr("remove file 'bad\xFF'\n"));
        }
    }
}

TEST_F(DeletionScriptTest, AnEntryInAVanishedFolderThatCannotBeNamedKeepsOnlyItselfAndTheFolder)
{
    UseWindowsRoot();
    // The name alone is as long as the longest line allowed, so no command fits around it.
    const std::u16string tooLong(8191, u'l');
    snapshot.Add(u"Old/ok.txt").Add(u"Old/bad*.txt").Add(u"Old/sub/" + tooLong).Add(u"Old/sub/ok2.txt");
    WriteScripts({u"Old"});

    EXPECT_THAT(Errors(), ElementsAre(Unnameable("C:\\Data\\Old\\bad*.txt"),
                                      Unnameable("C:\\Data\\Old\\sub\\" + std::string(8191, 'l'))));
    // The folders keep their lines although an entry in each is left out: at run time RMDIR fails
    // on a folder that is not empty, and the lines after it list what remains.
    EXPECT_EQ(BatchBody(Batch()), File("Old\\ok.txt") + File("Old\\sub\\ok2.txt") + Folder("Old\\sub") + Folder("Old"));
}

TEST_F(DeletionScriptTest, PathsOutsideTheSnapshotRootGetNoLineInEitherScript)
{
    // Only a crafted or damaged snapshot file holds such paths.
    struct Case {
        std::u16string root;
        std::vector<std::u16string> outside;
    };
    // C:\Database\y and /data/targetx/y begin with the root's text but not with the root as a
    // whole folder, so comparing prefixes alone would let them through. The root itself is no
    // entry below it either.
    const Case cases[] = {
        {u"C:\\Data", {u"C:\\Windows\\win.ini", u"\\\\server\\share\\x", u"D:\\Other\\a.txt", u"C:\\Database\\y",
                       u"C:\\Data", u"C:\\Data\\", u"C:\\Data\\..\\x", u"C:\\Data\\a\\.\\b", u"C:\\Data\\a\\\\b"}},
        {u"/data/target", {u"/other/x.txt", u"/data/targetx/y", u"/data/target/../x", u"/data/target/a/./b",
                           u"/data/target//b", u"/data/target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.root).ToFileName());
        worker.state.m_Errors.RemoveAll();
        // The delete list holds what m_SnapshotItems.Add returned, so the two have to be emptied
        // together.
        worker.state.m_SnapshotItems.RemoveAll();
        worker.state.m_DeleteList.RemoveAll();
        std::vector<std::string> expected;
        for (const std::u16string& path : c.outside) {
            CAttributes entry;
            // The path is set directly because the declared tables build paths below their root,
            // and these must lie elsewhere.
            entry.SetPath(path);
            entry.m_dwAttributes = FOLDER;
            worker.state.m_DeleteList.Add(worker.state.m_SnapshotItems.Add(entry));
            expected.push_back(Outside(Utf8(CString(path))));
        }
        worker.state.m_Snapshot.m_strPath = c.root;
        worker.state.m_Source.m_strPath = c.root;
        worker.path = tree.Text("out");
        tree.Folder("out");
        CDeletionScripts(worker.Context()).Write();
        EXPECT_EQ(Errors(), expected);
        EXPECT_THAT(BatchBody(Batch()), IsEmpty());
        if (c.root.starts_with(u"/")) {
            EXPECT_THAT(ShellBody(Shell()), IsEmpty());
        }
    }
}

TEST_F(DeletionScriptTest, LinesLongerThanTheInterpreterReadsAreLeftOut)
{
    // IF NOT EXIST "R\*" DEL /F /Q /A "R": 33 characters and the name twice.
    const std::u16string fits = std::u16string(4079, u'a');
    // Nine characters of the 4080 are the ending, text that would be a command if it came to stand
    // outside the quotes.
    const std::u16string tooLong = std::u16string(4080 - 9, u'b') + u"& mkdir X";
    // With the eight digits the name has only 4048 characters, which would fit, but each "%"
    // counts double: 8088 characters, used twice, make a line of 16209. The length has to be
    // measured after the doubling.
    const std::u16string percents = std::u16string(4040, u'%');  // each written twice
    for (const bool windows : {true, false}) {
        worker.state.m_Errors.RemoveAll();
        snapshot = windows ? CDeclaredTable(u"C:\\Data", u'\\') : CDeclaredTable(u"/data/target");
        snapshot.Add(fits).Add(tooLong).Add(percents + u"12345678");
        WriteScripts({fits, tooLong, percents + u"12345678"});
        const std::string separator = windows ? "\\" : "/";
        const std::string root = Utf8(CString(snapshot.Root())) + separator;
        std::vector<std::string> expected;
        // The shell script has no such limit, so with a POSIX root these names are no error.
        if (windows)
            expected = {Unnameable(root + Utf8(CString(tooLong))),
                        Unnameable(root + Utf8(CString(percents + u"12345678")))};
        EXPECT_EQ(Errors(), expected);
        EXPECT_EQ(BatchBody(Batch()), File(std::string(4079, 'a')));
        EXPECT_EQ(BatchBody(Batch()).at(0).size(), 8191u);
    }
}

TEST_F(DeletionScriptTest, CaseRenamesAreLeftToTheCopyWhereTheTargetIgnoresCase)
{
    // Each name differs from the snapshot's in case alone, except that KIND is now a folder where
    // the snapshot has a file.
    source.Add(u"README.TXT").Add(u"фото.JPG").Add(u"KIND/x").Add(u"Docs/a.txt").Add(u"Docs/SUB/b.txt");
    // Fills whichever table stands in snapshot at the time, so it runs again after each new root.
    const auto declare = [this] {
        snapshot.Add(u"readme.txt").Add(u"ФОТО.jpg").Add(u"kind");
        snapshot.Add(u"docs/a.txt")
            .Add(u"docs/old.txt")
            .Add(u"docs/Sub/b.txt")
            .Add(u"docs/Sub/gone.txt")
            .Add(u"docs/Gone/x");
    };
    const std::vector<std::u16string> vanished = {u"readme.txt", u"ФОТО.jpg", u"kind", u"docs"};
    UseWindowsRoot();
    declare();
    WriteScripts(vanished);
    EXPECT_THAT(Errors(), IsEmpty());
    // A file that became a folder is another entry, whatever the case.
    EXPECT_EQ(BatchBody(Batch()), File("kind") + File("docs\\old.txt") + File("docs\\Sub\\gone.txt") +
                                      File("docs\\Gone\\x") + Folder("docs\\Gone"));

    snapshot = CDeclaredTable(u"/data/target");
    declare();
    WriteScripts(vanished);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(BatchBody(Batch()), File("kind") + File("docs\\old.txt") + File("docs\\Sub\\gone.txt") +
                                      File("docs\\Gone\\x") + Folder("docs\\Gone"));
    // Whether the target ignores case is known only when the script runs, so -ef asks there if
    // both names reach the same entry. If they do, the renamed entries stay and just the vanished
    // ones go, as in the batch script. If not, docs is a separate, old folder, and the else branch
    // removes it with all the snapshot has in it; docs/Sub gets the same choice inside the first
    // branch.
    EXPECT_THAT(
        ShellBody(Shell()),
        ElementsAre("[ 'readme.txt' -ef 'README.TXT' ] || remove file 'readme.txt'",
                    "[ 'ФОТО.jpg' -ef 'фото.JPG' ] || remove file 'ФОТО.jpg'", "remove file 'kind'",
                    "if [ 'docs' -ef 'Docs' ]; then", "[ 'docs/a.txt' -ef 'Docs/a.txt' ] || remove file 'docs/a.txt'",
                    "remove file 'docs/old.txt'", "if [ 'docs/Sub' -ef 'Docs/SUB' ]; then",
                    "[ 'docs/Sub/b.txt' -ef 'Docs/SUB/b.txt' ] || remove file 'docs/Sub/b.txt'",
                    "remove file 'docs/Sub/gone.txt'", "else", "files 'docs/Sub' 'b.txt' 'gone.txt'",
                    "remove folder 'docs/Sub'", "fi", "files 'docs/Gone' 'x'", "remove folder 'docs/Gone'", "else",
                    "files 'docs' 'a.txt' 'old.txt'", "files 'docs/Sub' 'b.txt' 'gone.txt'", "files 'docs/Gone' 'x'",
                    "remove folder 'docs/Gone'", "remove folder 'docs/Sub'", "remove folder 'docs'", "fi"));
}

TEST_F(DeletionScriptTest, KindChangesAreMovedIntoPlaceAfterTheDeletions)
{
    // Here a file becomes a folder (p/x), a folder a file (y) or a link (z), and a link a file
    // (l).
    snapshot.Add(u"p/x").Add(u"y/f").Add(u"l", LINK).Add(u"gone.txt").Add(u"z/in");
    source.Add(u"p/x", FOLDER, CHANGED_KIND).Add(u"p/x/in.txt").Add(u"y", 0, CHANGED_KIND).Add(u"l", 0, CHANGED_KIND);
    source.Add(u"z", LINK, CHANGED_KIND).Add(u"new.txt");
    WriteScripts({u"p/x", u"y", u"l", u"z", u"gone.txt"});
    EXPECT_THAT(Errors(), IsEmpty());
    // The new entry waits under a ".~tarvik-new." name beside its place, since the old one still
    // holds the name. It moves only if it arrived and the old one is gone: when y stays because
    // something unknown is in it, the new y stays waiting too.
    const Lines moves = {"IF EXIST \".~tarvik-new.y\" IF NOT EXIST \"y\" MOVE \".~tarvik-new.y\" \"y\"",
                            "IF EXIST \".~tarvik-new.l\" IF NOT EXIST \"l\" MOVE \".~tarvik-new.l\" \"l\"",
                            "IF EXIST \"p\\.~tarvik-new.x\" IF NOT EXIST \"p\\x\" MOVE \"p\\.~tarvik-new.x\" \"p\\x\""};
    // No line deletes the link l and none moves the new link z, because links are left to the
    // shell script. The move of l is still written, and its guard holds it back while the old link
    // can be seen.
    EXPECT_EQ(BatchBody(Batch()), File("p\\x") + File("y\\f") + Folder("y") + File("z\\in") + Folder("z") +
                                      File("gone.txt") + moves);
    // The moves come after the last deletion, those at the root before the one inside p, although
    // p/x was declared first.
    EXPECT_THAT(ShellBody(Shell()),
                ElementsAre("remove file 'p/x'", "files 'y' 'f'", "remove folder 'y'", "remove link 'l'",
                            "files 'z' 'in'", "remove folder 'z'",
                            "remove file 'gone.txt'", "place '.~tarvik-new.y' 'y'", "place '.~tarvik-new.l' 'l'",
                            "place '.~tarvik-new.z' 'z'", "place 'p/.~tarvik-new.x' 'p/x'"));
}

TEST_F(DeletionScriptTest, IncompleteTransferHoldsBackDeletionsAndMoves)
{
    snapshot.Add(u"gone.txt").Add(u"x");
    source.Add(u"x", FOLDER, CHANGED_KIND).Add(u"x/in.txt");
    worker.state.m_bTransferComplete = false;
    WriteScripts({u"gone.txt", u"x"});
    // One line speaks for everything held back, here two deletions and a move.
    EXPECT_THAT(Errors(), ElementsAre("Удаление отложено: передача неполная, скрипт удаления записан без удалений"));
    EXPECT_THAT(BatchBody(Batch()), IsEmpty());
    EXPECT_THAT(ShellBody(Shell()), IsEmpty());
    // The script still ends by deleting itself, though it has no other work on the entries.
    EXPECT_TRUE(Batch().ends_with("pause & DEL /F /Q /A \"%~nx0\" & POPD & (goto) 2>nul"));

    // Nothing to hold back: nothing to say.
    worker.state.m_Errors.RemoveAll();
    // The changed kind of x has to go from the source as well, so that neither a deletion nor a
    // move is left to put off.
    source = CDeclaredTable(u"/data/source");
    WriteScripts({});
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(DeletionScriptTest, ExistingScriptsAreReplaced)
{
    // Longer than the whole new batch script with its one deletion, so old text that was not cut
    // off would remain behind the new.
    tree.File("out/RemoveFiles.bat", std::string(5000, 'x'));
    tree.File("out/RemoveFiles.sh", std::string(5000, 'y'));
    snapshot.Add(u"a.txt");
    WriteScripts({u"a.txt"});
    EXPECT_TRUE(Batch().starts_with("CHCP 1251\r\n"));
    EXPECT_EQ(BatchBody(Batch()), File("a.txt"));
    EXPECT_THAT(ShellBody(Shell()), ElementsAre("remove file 'a.txt'"));
}

TEST_F(DeletionScriptTest, ScriptThatCannotBeCreatedGivesItsLineAndTheCopiedFilesStay)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    // A POSIX root, so that a shell script is due as well and can show that it does not depend on
    // the batch script.
    worker.state.m_Snapshot.m_strPath = tree.Text("src");
    const CString batch = tree.Text("out/RemoveFiles.bat");
    // Has to stand before CopyTo and stays in force to the end of the test. Only opening the batch
    // script is refused, so the copy itself and the shell script run as usual.
    faults::ScopedFault refused(faults::Op::Open, batch, EACCES);
    CopyTo();
    EXPECT_THAT(Errors(), ElementsAre("Ошибка при создании скрипта удаления: " + Utf8(batch) + " " +
                                      Utf8(FormatSystemError(EACCES))));
    EXPECT_FALSE(tree.Exists("out/RemoveFiles.bat"));
    EXPECT_TRUE(tree.Exists("out/RemoveFiles.sh"));
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    EXPECT_EQ(worker.state.m_nCopied, 1);
}

}  // namespace
