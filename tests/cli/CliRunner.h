#pragma once
// Runs the built tarvik-cli with arguments and collects what it printed.

#include <string>
#include <vector>

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> Lines() const;  // standard output, line by line
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

CliResult RunCli(const std::vector<std::string>& args);
// Starts the program, waits until something is created in the existing
// folder `watched`, then sends it `signal` and collects its result.
CliResult RunCliSignalledOnCreation(const std::vector<std::string>& args, const std::string& watched, int signal);
// The same once `creations` entries were created there (a file written
// under a temporary name and renamed counts once).
CliResult RunCliSignalledOnCreations(const std::vector<std::string>& args, const std::string& watched, int creations,
                                     int signal);
// Runs the program with standard error on a pseudo-terminal; `err` holds
// what the terminal received.
CliResult RunCliOnTerminal(const std::vector<std::string>& args);
// Runs the program as the unprivileged user nobody, for files that root
// could read whatever their permissions.
CliResult RunCliAsNobody(const std::vector<std::string>& args);
// Starts the program with `signal` already sent to it (held back until the
// program is ready for it).
CliResult RunCliSignalledAtStart(const std::vector<std::string>& args, int signal);
// The same, started in the folder `directory`.
CliResult RunCliIn(const std::string& directory, const std::vector<std::string>& args);
