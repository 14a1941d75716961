#pragma once
// The subcommands of tarvik-cli. Each takes the words after its name and
// returns the process's exit code, one table for every command.

#include <string>
#include <string_view>
#include <vector>

using Arguments = std::vector<std::string>;

int RunScanCommand(const Arguments& args);
int RunSnapshotCommand(const Arguments& args);
int RunShowCommand(const Arguments& args);
int RunCompareCommand(const Arguments& args);
int RunCopyCommand(const Arguments& args);
int RunApplyCommand(const Arguments& args);

inline constexpr int EXIT_DONE = 0;         // done, nothing to report
inline constexpr int EXIT_PROBLEMS = 1;     // done, with error lines or warnings
inline constexpr int EXIT_USAGE = 2;        // the command line was wrong
inline constexpr int EXIT_INTERRUPTED = 3;  // SIGINT or SIGTERM
inline constexpr int EXIT_REFUSED = 4;      // refused before anything changed
inline constexpr int EXIT_TRANSFER_DAMAGED = 5;  // apply: the transfer is not as its manifest lists it; nothing changed
