#pragma once
// The words of one subcommand: its flags first, then its operands. Anything
// else is a usage error, reported on stderr with the command's name.

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"

struct CommandArguments {
    std::set<std::string, std::less<>> flags;
    std::vector<std::string> operands;
    bool Has(std::string_view flag) const { return flags.contains(flag); }
};

struct CommandSyntax {
    std::string_view name;                       // "copy"
    std::initializer_list<std::string_view> flags;
    size_t minOperands;
    size_t maxOperands;
    std::string_view operandsText;               // "FILE.fsi, SOURCE and DEST are needed"
};

// Nothing after a usage error, which has been printed.
std::optional<CommandArguments> ParseCommandArguments(const CommandSyntax& syntax, const Arguments& args);
