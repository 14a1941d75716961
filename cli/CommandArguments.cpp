#include "cli/CommandArguments.h"

#include <algorithm>

#include "cli/CliOutput.h"

std::optional<CommandArguments> ParseCommandArguments(const CommandSyntax& syntax, const Arguments& args)
{
    CommandArguments parsed;
    const std::string name(syntax.name);
    for (const std::string& arg : args) {
        const bool isFlag = std::find(syntax.flags.begin(), syntax.flags.end(), arg) != syntax.flags.end();
        if (isFlag && parsed.operands.empty()) {
            parsed.flags.insert(arg);
        } else if (!arg.starts_with("--") && parsed.operands.size() < syntax.maxOperands) {
            parsed.operands.push_back(arg);
        } else {
            UsageError(name + ": unexpected argument \"" + arg + "\"");
            return std::nullopt;
        }
    }
    if (parsed.operands.size() < syntax.minOperands) {
        UsageError(name + ": " + std::string(syntax.operandsText));
        return std::nullopt;
    }
    return parsed;
}
