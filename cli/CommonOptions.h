#pragma once
// Options that several commands share: the digest thread count, the
// options of the file decision and the exclusions.

#include <vector>
#include <string_view>

#include "cli/CommandArguments.h"
#include "worker/Worker.h"

// More threads than this only cost memory and system resources.
inline constexpr NumberOption DIGEST_THREADS_OPTION{"--digest-threads", 256};
inline constexpr std::string_view IGNORE_CREATION_TIME_FLAG = "--ignore-creation-time";
inline constexpr std::string_view SHORT_DIGESTS_FLAG = "--short-digests";
inline constexpr std::string_view BY_CONTENT_FLAG = "--by-content";
inline constexpr std::string_view NO_MOVES_FLAG = "--no-moves";

// A day, and a day's hours: beyond these a time is no longer nearly equal.
inline constexpr NumberOption MODIFY_WINDOW_OPTION{"--modify-window", 86400};
inline constexpr NumberOption TIME_SHIFT_OPTION{"--time-shift", 24};
inline constexpr std::string_view EXCLUDE_OPTION = "--exclude";
inline constexpr std::string_view EXCLUDE_FROM_OPTION = "--exclude-from";
inline const std::vector<std::string_view> EXCLUSION_OPTIONS{EXCLUDE_OPTION, EXCLUDE_FROM_OPTION};

// The flags of the file decision, for the syntax of compare and copy.
std::vector<std::string_view> CompareFlags(std::vector<std::string_view> others);

// m_nDigestThreads from --digest-threads=N (0 or absent: one per processor).
void ApplyDigestThreads(const CommandArguments& args, CWorker& worker);
// m_CompareOptions from the comparison flags and the time tolerance.
void ApplyCompareOptions(const CommandArguments& args, CWorker& worker);
// m_Exclusions from --exclude=PATTERN and --exclude-from=FILE, in the order
// given. False after a message on stderr: a file that cannot be read.
bool ApplyExclusions(const CommandArguments& args, CWorker& worker);
