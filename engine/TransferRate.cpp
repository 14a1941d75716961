/*
 * Estimates speed and remaining time from a short queue of samples. Begin puts in a zero sample as
 * the baseline, Note appends and drops old ones, and both estimates compare the front with the
 * back.
 */
#include "engine/TransferRate.h"

#include <cstdio>

void CTransferRate::Begin(uint64_t total, uint32_t nowMs)
{
    m_nTotal = total;
    m_samples.assign(1, {nowMs, 0});
}

void CTransferRate::Note(uint64_t done, uint32_t nowMs)
{
    if (m_samples.empty())
        Begin(m_nTotal, nowMs);
    // With samples at 0, 1000 and now 6000 ms, the second is 5000 ms old, so the first goes and
    // the rate counts from 1000.
    m_samples.emplace_back(nowMs, done);
    // The oldest sample kept is the last one at least a window before now.
    while (m_samples.size() > 2 && static_cast<uint32_t>(nowMs - m_samples[1].first) >= WINDOW_MS)
        m_samples.pop_front();
}

std::optional<double> CTransferRate::BytesPerSecond() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const auto& [firstMs, firstDone] = m_samples.front();
    const auto& [lastMs, lastDone] = m_samples.back();
    const uint32_t span = lastMs - firstMs;
    // A returned rate is thus above zero, which SecondsLeft relies on when it divides.
    if (span < FIRST_MS || lastDone <= firstDone)
        return std::nullopt;
    return static_cast<double>(lastDone - firstDone) * 1000.0 / span;
}

std::optional<uint64_t> CTransferRate::SecondsLeft() const
{
    const std::optional<double> rate = BytesPerSecond();
    if (!rate)
        return std::nullopt;
    const uint64_t done = m_samples.back().second;
    const uint64_t left = done < m_nTotal ? m_nTotal - done : 0;
    // Adding 0.5 rounds to the nearest second: 1500 bytes left at 1000 a second give 2.
    return static_cast<uint64_t>(static_cast<double>(left) / *rate + 0.5);
}

std::string ClockText(uint64_t seconds)
{
    const auto hours = static_cast<unsigned long long>(seconds / 3600);
    const auto minutes = static_cast<unsigned long long>(seconds / 60 % 60);
    const auto rest = static_cast<unsigned long long>(seconds % 60);
    char text[48];
    // 125 seconds give "2:05", 3725 give "1:02:05".
    if (hours == 0)
        std::snprintf(text, sizeof text, "%llu:%02llu", minutes, rest);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", hours, minutes, rest);
    return text;
}
