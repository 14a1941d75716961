// What a new user reads: the overview, each command's help, and that every
// option a help text names is one the command takes.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"

namespace {

// Both the overview test and the test of each command's help loop over this list, so a command is
// covered by them only once it is named here.
const std::vector<std::string> kCommands = {"scan", "snapshot", "show", "compare", "copy"};

// Operands that make each command fail quickly for want of its input.
std::vector<std::string> FailingOperands(const std::string& command)
{
    // The number of operands has to suit the command. A wrong number would end in exit code 2,
    // which the caller takes as a sign that the option under test was refused.
    if (command == "scan")
        return {"/nonexistent/folder"};
    if (command == "snapshot")
        return {"/nonexistent/folder", "/nonexistent/x.fsi"};
    if (command == "copy")
        return {"/nonexistent/x.fsi", "/nonexistent/source", "/nonexistent/dest"};
    // Reached by show and compare, which get a snapshot path alone.
    return {"/nonexistent/x.fsi"};
}

}  // namespace

TEST(HelpTest, OverviewTellsTheWorkflowTheCommandsAndTheExitCodes)
{
    const CliResult help = RunCli({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // The other two spellings must print the same text as --help, byte for byte.
    for (const std::vector<std::string>& same : std::vector<std::vector<std::string>>{{"-h"}, {"help"}}) {
        const CliResult other = RunCli(same);
        EXPECT_EQ(other.exitCode, 0);
        EXPECT_EQ(other.out, help.out) << same[0];
    }
    for (const std::string& part : {std::string("tarvik-cli snapshot TARGET target.fsi"),
                                    std::string("tarvik-cli copy --update-snapshot target.fsi SOURCE TRANSFER"),
                                    std::string("cp -a TRANSFER/. TARGET/"), std::string("sh TARGET/RemoveFiles.sh"),
                                    std::string("~target.fsi"), std::string("Exit codes"),
                                    std::string("3  interrupted"), std::string("4  refused")})
        EXPECT_TRUE(Contains(help.out, part)) << part;
    // The line break, the two spaces and the space after the name tie the match to a line of the
    // command list; a command mentioned in the middle of a sentence does not count.
    for (const std::string& command : kCommands)
        EXPECT_TRUE(Contains(help.out, "\n  " + command + " ")) << command;
}

TEST(HelpTest, EachCommandExplainsItselfAndTakesEveryOptionItNames)
{
    // The options list: lines that begin with an option.
    const std::regex option("\n +(--[a-z][a-z-]*(=[A-Z]+)?)");
    for (const std::string& command : kCommands) {
        SCOPED_TRACE(command);
        const CliResult help = RunCli({command, "--help"});
        ASSERT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.starts_with("Usage: tarvik-cli " + command + " ")) << help.out;
        EXPECT_TRUE(Contains(help.out, "Exit codes"));
        EXPECT_EQ(RunCli({"help", command}).out, help.out);
        EXPECT_EQ(RunCli({command, "-h"}).out, help.out);

        // The text from "Exit codes" on is left out, so that only options listed before it are
        // gathered.
        const std::string own = help.out.substr(0, help.out.find("Exit codes"));
        // A set, so an option listed twice is tried once.
        std::set<std::string> named;
        for (auto it = std::sregex_iterator(own.begin(), own.end(), option); it != std::sregex_iterator(); ++it)
            named.insert((*it)[1].str());
        // With --help the command would print its help instead of running, and that has been
        // checked above.
        named.erase("--help");
        // Should the pattern stop matching the layout of the help, the loop below would have
        // nothing to try and would pass; this catches that.
        EXPECT_FALSE(named.empty());
        EXPECT_TRUE(command == "show" || named.contains("--digest-threads=N")) << "every walk takes a thread count";
        // Taken by value, because the placeholder in the name is replaced below.
        for (std::string name : named) {
            // A number for a count or a span, a word for a pattern or a file.
            if (const size_t equals = name.find('='); equals != std::string::npos) {
                const std::string value = name.substr(equals + 1);
                // The placeholder after the equals sign gives way to a usable value:
                // "--digest-threads=N" is run as "--digest-threads=1", while a PATTERN or FILE
                // becomes "x".
                name.replace(equals + 1, std::string::npos, value == "PATTERN" || value == "FILE" ? "x" : "1");
            }
            std::vector<std::string> args = {command, name};
            if (name == "--compress")
                args.push_back("--one-file");  // compression is of the one-file archive only
            for (const std::string& operand : FailingOperands(command))
                args.push_back(operand);
            const CliResult run = RunCli(args);
            // The run is expected to fail over its missing paths. Only exit code 2, the one for a
            // wrong command line, would mean that the option named in the help is not taken.
            EXPECT_NE(run.exitCode, 2) << name << ": " << run.err;
            EXPECT_FALSE(Contains(run.err, "unexpected argument")) << name;
        }
    }
}

TEST(HelpTest, AWrongCommandLinePointsToTheHelp)
{
    const CliResult none = RunCli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(Contains(none.err, "tarvik-cli --help")) << none.err;
    const CliResult unknown = RunCli({"sync", "a"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(Contains(unknown.err, "unknown command \"sync\"")) << unknown.err;
    // A negative number, no number, a number beyond the range and a number with a letter behind
    // it: none of them may be cut down or read in part.
    for (const std::string wrong : {"--max-delete=-1", "--max-delete=", "--digest-threads=257", "--digest-threads=2x"}) {
        // copy gets its three operands, so the option is the only thing wrong with the command
        // line.
        const CliResult wrongOption = RunCli({"copy", wrong, "a", "b", "c"});
        EXPECT_EQ(wrongOption.exitCode, 2) << wrong;
        EXPECT_TRUE(Contains(wrongOption.err, "unexpected argument \"" + wrong + "\" (see tarvik-cli copy --help)"))
            << wrongOption.err;
    }
}
