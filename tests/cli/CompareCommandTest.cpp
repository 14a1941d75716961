/*
 * Runs the compare command as a separate process and checks its listing, its error text and its
 * exit code. The fixture builds a target tree and saves its snapshot through the worker in this
 * process; a test then changes the tree or names another source and starts the program on the
 * snapshot file. The expected order of lines comes from the same jobs run in this process, the
 * expected paths from sorted lists written by hand. The snapshot has to be saved before the tree
 * is changed, or there is no difference to find.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

using Lines = std::vector<std::string>;

namespace {

// Writes the snapshot file of a folder as the snapshot command would.
void WriteSnapshot(const std::string& folder, const std::string& file)
{
    // Both jobs run on one worker, since the save job gets only a file name and writes the items
    // the scan left in the worker's state.
    CWorker worker;
    RunJob(worker, OP_SCAN_SNAPSHOT, CString::FromFileName(folder));
    // An empty scan ends the helper before anything is saved, so it serves only folders that have
    // content.
    ASSERT_GT(worker.State().m_SnapshotItems.GetSize(), 0);
    RunJob(worker, OP_SAVE_SNAPSHOT, CString::FromFileName(file));
    ASSERT_TRUE(worker.State().m_SnapshotFile.m_bOpened);
}

// Builds the listing of a compare without moves: the sum, the two counts, then each count once
// more as the heading of its list. One copy and no deletion give six lines: 1, 1, 0, heading 1,
// the path, heading 0.
Lines Expected(const Lines& copies, const Lines& deletions)
{
    // A file renamed under --no-moves stands in both lists and so counts twice here.
    const std::string changed = std::to_string(copies.size() + deletions.size());
    const std::string copyCount = std::to_string(copies.size()), deleteCount = std::to_string(deletions.size());
    Lines lines = {"Измененных файлов: " + changed, "Необходимо скопировать: " + copyCount,
                   "Необходимо удалить: " + deleteCount, "Необходимо скопировать: " + copyCount};
    lines.insert(lines.end(), copies.begin(), copies.end());
    lines.push_back("Необходимо удалить: " + deleteCount);
    lines.insert(lines.end(), deletions.begin(), deletions.end());
    return lines;
}

struct EngineResult {
    Lines copies;
    Lines deletions;
};

// The same three jobs in this process, for the order of the expected lines.
EngineResult CompareInProcess(const std::string& file, const std::string& source)
{
    CWorker worker;
    // The order matters: the comparison gets no argument of its own and works on what the two jobs
    // before it left in the worker.
    RunJob(worker, OP_LOAD_SNAPSHOT, CString::FromFileName(file));
    RunJob(worker, OP_SCAN_SOURCE, CString::FromFileName(source));
    RunJob(worker, OP_COMPARE, CString());
    EngineResult result;
    // Index 6 is the length of the list GetCopyPath reads, index 7 below that of the list
    // GetDeletePath reads.
    for (int k = 0; k < worker.GetCount(6); ++k)
        result.copies.push_back(worker.GetCopyPath(k).ToFileName());
    for (int k = 0; k < worker.GetCount(7); ++k)
        result.deletions.push_back(worker.GetDeletePath(k).ToFileName());
    return result;
}

// The lists of a compare, without the closing line that tells what comes next.
Lines Listing(const CliResult& result)
{
    Lines lines = result.Lines();
    // ADD_FAILURE instead of an ASSERT, because a function that returns a value cannot use the
    // fatal macros; the lines go back uncut so that the caller's comparison shows them as well.
    if (lines.empty() || !lines.back().starts_with("Next: ")) {
        ADD_FAILURE() << "no closing Next line:\n" << result.out;
        return lines;
    }
    lines.pop_back();
    return lines;
}

// Takes its own copy, so the caller's list keeps the order in which the engine gave it.
Lines Sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The snapshot file lies in a tree of its own: inside the target it would turn up as a new file in
// each comparison.
class CompareCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_target.File("keep.txt", "same");
        m_target.File("edit.txt", "short");
        m_target.File("gone.txt", "x");
        m_target.File("old folder/inner/a", "a");
        m_target.File("docs/readme.txt", "r");
        m_target.Folder("empty");
        m_file = m_files.Path("target.fsi");
        WriteSnapshot(m_target.Root(), m_file);
    }
    std::string Target(const std::string& relative) const { return m_target.Path(relative); }

    TempTree m_target;
    TempTree m_files;
    std::string m_file;
};

}  // namespace

TEST_F(CompareCommandTest, DefaultSourceIsTheSnapshotsRoot)
{
    // Ten bytes instead of five, so the edit shows in the size and does not depend on the clock.
    m_target.File("edit.txt", "longer now");
    m_target.Remove("gone.txt");
    m_target.Remove("old folder");
    m_target.File("new folder/inner/a", "a");
    m_target.File("docs/README.TXT", "r");
    // For a moment both spellings exist, which takes a file system that tells upper from lower
    // case. The pair must come out as one copy and one deletion.
    m_target.Remove("docs/readme.txt");
    m_target.File("docs/added", "n");
    // An empty new folder belongs in neither list: only files are listed for copying.
    m_target.Folder("empty/new and empty");

    // Without moves: a renamed file with the time it had would travel as a move.
    const CliResult result = RunCli({"compare", "--no-moves", m_file});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const EngineResult engine = CompareInProcess(m_file, m_target.Root());
    // This check fixes the order and the counts; the two after it fix the content, so that an
    // error shared by the program and the engine does not pass.
    EXPECT_EQ(Listing(result), Expected(engine.copies, engine.deletions));
    EXPECT_EQ(Sorted(engine.copies),
              (Lines{Target("docs/README.TXT"), Target("docs/added"), Target("edit.txt"), Target("new folder/inner/a")}));
    // A deleted folder is one line; its inner folder and file are not listed again.
    EXPECT_EQ(Sorted(engine.deletions), (Lines{Target("docs/readme.txt"), Target("gone.txt"), Target("old folder")}));
}

// A renamed folder and a renamed file, each with the time it had, travel as
// moves: counted, and listed as old -> new after the two lists.
TEST_F(CompareCommandTest, MovesArePrintedUnderTheirOwnHeading)
{
    TempTree target;
    target.File("old folder/inner/a", "a");
    target.File("name", "content");
    target.File("edited", "1");
    // One fixed time for the three files, set before the snapshot, lets the renamed ones keep
    // exactly the time the snapshot holds.
    for (const char* file : {"old folder/inner/a", "name", "edited"})
        target.SetModified(file, 1600000000);
    const std::string snapshot = m_files.Path("moves.fsi");
    WriteSnapshot(target.Root(), snapshot);
    std::filesystem::rename(target.Path("old folder"), target.Path("new folder"));
    std::filesystem::rename(target.Path("name"), target.Path("other name"));
    // Still one byte long, so the size cannot be what puts this file on the copy list.
    target.File("edited", "2");

    const CliResult result = RunCli({"compare", snapshot});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = Listing(result);
    // Four count lines, the copy heading with one path, the deletion heading, and the move heading
    // with two lines make ten. Only the last two, from index 8, are sorted, as their order is not
    // fixed here.
    ASSERT_EQ(lines.size(), 10u) << result.out;
    std::sort(lines.begin() + 8, lines.end());
    // The total is 1 copy + 0 deletions + 2 moves; the folder is one move whatever it contains.
    EXPECT_EQ(lines, (Lines{"Измененных файлов: 3", "Необходимо скопировать: 1", "Необходимо удалить: 0",
                            "Необходимо переместить: 2", "Необходимо скопировать: 1", target.Path("edited"),
                            "Необходимо удалить: 0", "Необходимо переместить: 2",
                            target.Path("name") + " -> " + target.Path("other name"),
                            target.Path("old folder") + " -> " + target.Path("new folder")}));
}

TEST_F(CompareCommandTest, NamesAreWrittenEscaped)
{
    m_target.File("tab\there", "t");
    m_target.File("not utf8 \xff", "b");
    // The source is given with a trailing slash, yet the expected paths have a single one after
    // the root.
    const CliResult result = RunCli({"compare", m_file, m_target.Root() + "/"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = Listing(result);
    // Four counts, two paths at indexes 4 and 5, and the deletion heading: only the paths may be
    // sorted, or the headings would move.
    ASSERT_EQ(lines.size(), 7u) << result.out;
    std::sort(lines.begin() + 4, lines.begin() + 6);
    EXPECT_EQ(lines, Expected({m_target.Root() + "/not utf8 \\xff", m_target.Root() + "/tab\\there"}, {}));
}

TEST_F(CompareCommandTest, AnotherSourceFolder)
{
    TempTree source;
    source.File("brand new", "n");
    const CliResult result = RunCli({"compare", m_file, source.Root()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const EngineResult engine = CompareInProcess(m_file, source.Root());
    EXPECT_EQ(Listing(result), Expected(engine.copies, engine.deletions));
    EXPECT_EQ(engine.copies, (Lines{source.Path("brand new")}));
    // Copies are named under the source, deletions under the snapshot's root. The source shares no
    // name with the target, so its six top entries go, the empty folder included.
    EXPECT_EQ(Sorted(engine.deletions), (Lines{Target("docs"), Target("edit.txt"), Target("empty"), Target("gone.txt"),
                                               Target("keep.txt"), Target("old folder")}));
}

TEST_F(CompareCommandTest, IdenticalTreePrintsTheCountsOnly)
{
    const CliResult result = RunCli({"compare", m_file});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Two empty lists still give five lines, each with a count of 0.
    EXPECT_EQ(Listing(result), Expected({}, {}));
}

TEST_F(CompareCommandTest, FailuresNameTheFileAndTheReason)
{
    struct Case {
        Lines args;
        int exitCode;
        std::string message;
    };
    const std::string missing = m_files.Path("missing.fsi");
    // One byte: the file opens, so the failure comes from its content and has another exit code
    // than a file that cannot be opened.
    m_files.File("short.fsi", "\x02");
    const std::string damaged = m_files.Path("short.fsi");
    // Exit code 1 stands for a path that cannot be opened or listed, 2 for wrong arguments, 4 for
    // a damaged snapshot.
    const Case cases[] = {
        {{"compare", missing}, 1, "tarvik-cli: cannot open snapshot \"" + missing + "\": No such file or directory\n"},
        {{"compare", m_files.Root()}, 1, "tarvik-cli: cannot open snapshot \"" + m_files.Root() + "\": Is a directory\n"},
        {{"compare", damaged}, 4, "tarvik-cli: snapshot \"" + damaged + "\" is damaged"},
        {{"compare", m_file, m_files.Path("nowhere")},
         1,
         "tarvik-cli: cannot list source folder \"" + m_files.Path("nowhere") + "\": No such file or directory\n"},
        {{"compare"}, 2, "tarvik-cli: compare: no FILE.fsi given (see tarvik-cli compare --help)\n"},
        {{"compare", m_file, m_target.Root(), "extra"}, 2, "tarvik-cli: compare: unexpected argument \"extra\""},
        {{"compare", "--all", m_file}, 2, "tarvik-cli: compare: unexpected argument \"--all\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        // Only the beginning is compared: a message that ends in a line break here fixes the whole
        // first line, the others leave the rest open.
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    }
}

TEST_F(CompareCommandTest, EmptySourceFolderDeletesNothingAndWarns)
{
    TempTree empty;
    const CliResult result = RunCli({"compare", m_file, empty.Root()});
    // The counts are still printed, but the exit code is 1, so a script that calls the program
    // does not take the result for a normal one.
    ASSERT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.out.find("папка источника пуста, удаления не записаны"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Необходимо удалить: 0"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("holds no entries: nothing is deleted"), std::string::npos) << result.err;
}

TEST_F(CompareCommandTest, AnEmptySnapshotListsEveryFileOfTheSource)
{
    TempTree target;
    const std::string file = target.Path("empty.fsi");
    target.Folder("root");
    // The snapshot command makes the file here, because WriteSnapshot stops at a folder without
    // entries.
    ASSERT_EQ(RunCli({"snapshot", target.Path("root"), file}).exitCode, 0);
    TempTree source;
    source.File("a.txt", "a");
    source.File("d/b.txt", "b");
    const CliResult result = RunCli({"compare", file, source.Root()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Two files, one of them in a new folder; the folder itself is not counted.
    EXPECT_NE(result.out.find("Необходимо скопировать: 2"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("holds no entries: every source file is new"), std::string::npos) << result.err;
}

TEST_F(CompareCommandTest, AnInterruptedComparisonListsNothingAndExitsWithThree)
{
    // There is something to list, so the empty output below can only come from the interruption.
    m_target.File("new.txt", "new");
    // The signal is there from the start; sent later, it could arrive after so short a comparison
    // had ended.
    const CliResult result = RunCliSignalledAtStart({"compare", m_file}, SIGTERM);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tarvik-cli: interrupted: nothing was compared\n");
}
