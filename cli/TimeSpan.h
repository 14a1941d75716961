#pragma once
// The elapsed time of a job as the log shows it: "%H ч. %M мин. %S сек.",
// hours within a day (whole days are not shown), each as two digits.

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string FormatTimeSpan(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;  // a clock set back during the job
    char text[64];
    std::snprintf(text, sizeof text, "%02d ч. %02d мин. %02d сек.", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}
