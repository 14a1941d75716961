// tarvik-cli: the engine's jobs from the command line.

#include <cstdio>
#include <string_view>

#include "cli/CliOutput.h"
#include "cli/Commands.h"

namespace {

struct Command {
    std::string_view name;
    int (*run)(const Arguments&);
    std::string_view usage;
};

constexpr Command kCommands[] = {
    {"scan", RunScanCommand, "scan [--checksums] FOLDER"},
    {"snapshot", RunSnapshotCommand, "snapshot [--no-checksums] FOLDER FILE.fsi"},
    {"show", RunShowCommand, "show [--entries] FILE.fsi"},
    {"compare", RunCompareCommand, "compare FILE.fsi [SOURCE]"},
    {"copy", RunCopyCommand, "copy [--no-checksums] [--no-delete-script] [--update-snapshot] FILE.fsi SOURCE DEST"},
};

int Usage()
{
    std::fputs("usage:\n", stderr);
    for (const Command& command : kCommands)
        std::fprintf(stderr, "  tarvik-cli %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string_view name = argv[1];
    for (const Command& command : kCommands) {
        if (command.name == name)
            return command.run(Arguments(argv + 2, argv + argc));
    }
    PrintError("unknown command \"" + std::string(name) + "\"");
    return Usage();
}
