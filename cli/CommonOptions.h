#pragma once
// Options that the walking commands share: the settings file
// (settings/SettingsFile.h) and, over it, the digest thread count, the
// options of the file decision and the exclusions of the command line.

#include <vector>
#include <string_view>

#include "cli/CommandArguments.h"
#include "settings/SettingsFile.h"
#include "worker/Worker.h"

inline constexpr NumberOption DIGEST_THREADS_OPTION{"--digest-threads", MAX_DIGEST_THREADS};
inline constexpr std::string_view IGNORE_CREATION_TIME_FLAG = "--ignore-creation-time";
inline constexpr std::string_view SHORT_DIGESTS_FLAG = "--short-digests";
inline constexpr std::string_view BY_CONTENT_FLAG = "--by-content";
inline constexpr std::string_view NO_MOVES_FLAG = "--no-moves";
inline constexpr std::string_view NO_SETTINGS_FLAG = "--no-settings";
inline constexpr NumberOption MODIFY_WINDOW_OPTION{"--modify-window", MAX_MODIFY_WINDOW};
inline constexpr NumberOption TIME_SHIFT_OPTION{"--time-shift", MAX_TIME_SHIFT_HOURS};
inline constexpr std::string_view EXCLUDE_OPTION = "--exclude";
inline constexpr std::string_view EXCLUDE_FROM_OPTION = "--exclude-from";
inline const std::vector<std::string_view> EXCLUSION_OPTIONS{EXCLUDE_OPTION, EXCLUDE_FROM_OPTION};

// The flags of every walking command, for its syntax.
std::vector<std::string_view> WalkFlags(std::vector<std::string_view> others);
// Those and the flags of the file decision, for the syntax of compare and copy.
std::vector<std::string_view> CompareFlags(std::vector<std::string_view> others);

// The settings file unless --no-settings, then what the command line gives
// over it: --digest-threads, the file decision's flags and numbers where the
// command compares, and the exclusions in the order given, after the file's.
// False after a message on stderr: a settings file or a file of rules that
// cannot be used.
bool ApplyWalkOptions(const CommandArguments& args, CWorker& worker, bool compares);
