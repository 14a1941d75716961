/*
 * Builds the log's separator and its time prefix.
 */
#include "ui/windows/LogLine.h"

CString SeparatorLine()
{
    // The odd length puts a hyphen at both ends, indices 0 and 118.
    std::u16string line(119, u' ');
    for (size_t i = 0; i < line.size(); i += 2)
        line[i] = u'-';
    return CString(std::move(line));
}

CString TimeStamp(std::time_t moment)
{
    std::tm local{};
    if (!localtime_r(&moment, &local))
        return {};
    char text[16];
    const size_t length = std::strftime(text, sizeof text, "%H:%M:%S ", &local);
    return CString::FromUtf8({text, length});
}
