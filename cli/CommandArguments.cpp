/*
 * Checks a command's arguments against its CommandSyntax in one pass and sorts them into flags,
 * numbers, texts and operands. Options count only before the first operand, and the first argument
 * that fits nowhere ends the parse. A caller that gets nullopt need only return its exit code,
 * since the usage error is already on stderr.
 */
#include "cli/CommandArguments.h"

#include <algorithm>
#include <charconv>

#include "cli/CliOutput.h"

namespace {

bool Listed(const std::vector<std::string_view>& list, std::string_view word)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

const NumberOption* FindNumberOption(const CommandSyntax& syntax, std::string_view name)
{
    const auto found = std::find_if(syntax.numbers.begin(), syntax.numbers.end(),
                                    [&](const NumberOption& option) { return option.name == name; });
    return found == syntax.numbers.end() ? nullptr : &*found;
}

// "--name=N" with a name of the syntax and N a whole number it takes.
bool ParseNumber(const CommandSyntax& syntax, const std::string& arg, CommandArguments& parsed)
{
    const size_t equals = arg.find('=');
    const NumberOption* option =
        equals == std::string::npos ? nullptr : FindNumberOption(syntax, std::string_view(arg).substr(0, equals));
    if (!option)
        return false;
    const char* first = arg.data() + equals + 1;
    const char* last = arg.data() + arg.size();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole rest must be digits: "--n=8" can pass, while "--n=", "--n=-1" and "--n=8x" fail. A
    // number too large for unsigned comes back as an error, not wrapped.
    if (first == last || error != std::errc() || end != last || value > option->most)
        return false;
    parsed.numbers[arg.substr(0, equals)] = value;
    return true;
}

// "--name=TEXT" with a text option of the syntax and a TEXT that is not empty.
bool ParseText(const CommandSyntax& syntax, const std::string& arg, CommandArguments& parsed)
{
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals + 1 == arg.size() ||
        !Listed(syntax.textOptions, std::string_view(arg).substr(0, equals)))
        return false;
    // Repeated text options are all kept in the order given, whereas a repeated number option
    // keeps its last value.
    parsed.texts.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
    return true;
}

}  // namespace

std::optional<unsigned> CommandArguments::Number(std::string_view option) const
{
    const auto found = numbers.find(option);
    if (found == numbers.end())
        return std::nullopt;
    return found->second;
}

std::optional<CommandArguments> ParseCommandArguments(const CommandSyntax& syntax, const Arguments& args)
{
    CommandArguments parsed;
    const std::string name(syntax.name);
    for (const std::string& arg : args) {
        // Looked up anew for each argument: in "--verify A --dry-run" the operand A has ended the
        // options, so "--dry-run" is refused.
        const bool beforeOperands = parsed.operands.empty();
        if (beforeOperands && Listed(syntax.flags, arg)) {
            parsed.flags.insert(arg);
        } else if (beforeOperands && arg.starts_with("--") &&
                   (ParseNumber(syntax, arg, parsed) || ParseText(syntax, arg, parsed))) {
            continue;
        } else if (!arg.starts_with("--") && parsed.operands.size() < syntax.maxOperands) {
            // Only a double dash marks an option, so "-x" is taken as an operand; one operand
            // beyond maxOperands falls through to the error.
            parsed.operands.push_back(arg);
        } else {
            UsageError(name + ": unexpected argument \"" + Printable(CString::FromFileName(arg).Str()) +
                       "\" (see tarvik-cli " + name + " --help)");
            return std::nullopt;
        }
    }
    if (parsed.operands.size() < syntax.minOperands) {
        UsageError(name + ": " + std::string(syntax.operandsText) + " (see tarvik-cli " + name + " --help)");
        return std::nullopt;
    }
    return parsed;
}
