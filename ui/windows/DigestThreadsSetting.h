#pragma once
// The window's digest thread count, which the command line takes from
// --digest-threads: the environment variable TARVIK_DIGEST_THREADS.

#include <optional>
#include <string_view>

inline constexpr unsigned MAX_DIGEST_THREADS = 256;

// The count a value of the variable gives: decimal digits up to
// MAX_DIGEST_THREADS (0: one per processor); nothing for any other text.
std::optional<unsigned> ParseDigestThreads(std::string_view value);
