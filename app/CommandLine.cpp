/*
 * Joins the arguments into one line; a blank inside an argument then looks like a separating one.
 */
#include "app/CommandLine.h"

#include <algorithm>

CString CommandLine(std::span<char* const> arguments)
{
    CString line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += u' ';
        line.AppendFileName(arguments[i]);
    }
    std::erase(line.Str(), u'"');
    return line;
}
