#pragma once
// What `tarvik-cli --help` and `tarvik-cli COMMAND --help` print.

#include <string_view>

struct CommandHelp {
    std::string_view name;
    std::string_view usage;    // "scan [--checksums] FOLDER"
    std::string_view summary;  // one line
    std::string_view details;  // what it does, its options, what comes next
};

// The commands in the order the overview lists them; null for an unknown name.
const CommandHelp* FindCommandHelp(std::string_view name);

// The workflow, the commands and the exit codes, on stdout.
void PrintOverview();
// One command's help, then the exit codes, on stdout.
void PrintCommandHelp(const CommandHelp& help);
// The usage lines on stderr, for a wrong command line.
void PrintUsage();
