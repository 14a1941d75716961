#pragma once
// The words of one subcommand: its flags, numeric options (--name=N) and
// text options (--name=TEXT, each as often as given) first, then its operands. Anything else is a usage error, reported on
// stderr with the command's name.

#include <climits>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Commands.h"

struct CommandArguments {
    std::set<std::string, std::less<>> flags;
    std::map<std::string, unsigned, std::less<>> numbers;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> texts;  // name, value; in the order given
    bool Has(std::string_view flag) const { return flags.contains(flag); }
    std::optional<unsigned> Number(std::string_view option) const;
};

// An option given as --name=N, with the largest N it takes.
struct NumberOption {
    std::string_view name;  // "--max-delete"
    unsigned most = UINT_MAX;
};

struct CommandSyntax {
    std::string_view name;                         // "copy"
    std::vector<std::string_view> flags;           // "--no-checksums"
    std::vector<NumberOption> numbers;
    size_t minOperands;
    size_t maxOperands;
    std::string_view operandsText;                 // "FILE.fsi, SOURCE and DEST are needed"
    std::vector<std::string_view> textOptions = {};  // "--exclude"
};

// Nothing after a usage error, which has been printed.
std::optional<CommandArguments> ParseCommandArguments(const CommandSyntax& syntax, const Arguments& args);
