/*
 * Accepts a text only if from_chars consumes it whole and the number is in range: "8x", "-1" and
 * "257" give nothing.
 */
#include "ui/windows/DigestThreadsSetting.h"

#include <charconv>

std::optional<unsigned> ParseDigestThreads(std::string_view value)
{
    unsigned count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || count > MAX_DIGEST_THREADS)
        return std::nullopt;
    return count;
}
