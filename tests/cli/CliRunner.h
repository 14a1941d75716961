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

CliResult RunCli(const std::vector<std::string>& args);
