// tarvik-cli: the engine's jobs from the command line.

#include <algorithm>
#include <string_view>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/StopSignals.h"

namespace {

struct Command {
    std::string_view name;
    int (*run)(const Arguments&);
};

// A new command needs its row here and also a help entry that FindCommandHelp finds by the same
// name, since main dereferences that result.
constexpr Command kCommands[] = {
    {"scan", RunScanCommand},       {"snapshot", RunSnapshotCommand}, {"show", RunShowCommand},
    {"compare", RunCompareCommand}, {"copy", RunCopyCommand},         {"apply", RunApplyCommand},
};

bool IsHelpWord(std::string_view word) { return word == "--help" || word == "-h" || word == "help"; }

bool AsksForHelp(const Arguments& args)
{
    // Looks at all arguments, so a request for help wins wherever it stands, even among options
    // the command would refuse.
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage();
        return EXIT_USAGE;
    }
    const std::string_view name = argv[1];
    const Arguments args(argv + 2, argv + argc);
    if (IsHelpWord(name)) {
        // "help copy" prints the help of copy; no further word, or one that names no command,
        // gives the overview.
        const CommandHelp* help = args.empty() ? nullptr : FindCommandHelp(args.front());
        help ? PrintCommandHelp(*help) : PrintOverview();
        return EXIT_DONE;
    }
    for (const Command& command : kCommands) {
        if (command.name != name)
            continue;
        if (AsksForHelp(args)) {
            PrintCommandHelp(*FindCommandHelp(name));
            return EXIT_DONE;
        }
        // Installed just before the command runs, so that a signal during its early checks is
        // already remembered for the first job.
        InstallStopSignals();
        return command.run(args);
    }
    PrintError("unknown command \"" + Printable(CString::FromFileName(name).Str()) + "\"");
    PrintUsage();
    return EXIT_USAGE;
}
