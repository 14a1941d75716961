#pragma once
// The subcommands of tarvik-cli. Each takes the words after its name and
// returns the process's exit code: 0 done, 1 a failure the command reports
// on stderr, 2 a usage error.

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

int RunScanCommand(const Arguments& args);
int RunSnapshotCommand(const Arguments& args);
int RunShowCommand(const Arguments& args);
int RunCompareCommand(const Arguments& args);
int RunCopyCommand(const Arguments& args);

inline constexpr int EXIT_USAGE = 2;
