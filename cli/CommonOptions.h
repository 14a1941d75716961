#pragma once
// Options that several commands share: the digest thread count and the
// options of the file decision.

#include <vector>
#include <string_view>

#include "cli/CommandArguments.h"
#include "worker/Worker.h"

// More threads than this only cost memory and system resources.
inline constexpr NumberOption DIGEST_THREADS_OPTION{"--digest-threads", 256};
inline constexpr std::string_view IGNORE_CREATION_TIME_FLAG = "--ignore-creation-time";
inline constexpr std::string_view SHORT_DIGESTS_FLAG = "--short-digests";
inline constexpr std::string_view BY_CONTENT_FLAG = "--by-content";

// The flags of the file decision, for the syntax of compare and copy.
std::vector<std::string_view> CompareFlags(std::vector<std::string_view> others);

// m_nDigestThreads from --digest-threads=N (0 or absent: one per processor).
void ApplyDigestThreads(const CommandArguments& args, CWorker& worker);
// m_CompareOptions from the comparison flags.
void ApplyCompareOptions(const CommandArguments& args, CWorker& worker);
