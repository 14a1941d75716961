#pragma once
// The rate of a copy or an apply and the time it still needs, from the
// bytes done as they are reported with the time of each report. The rate is
// the one of the last seconds, so that a slow start (small files, a cold
// cache) or a stall of the medium does not stay in it for the whole job.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

class CTransferRate {
public:
    // A new job of `total` bytes, begun at `nowMs` (a millisecond clock that
    // may wrap: only differences are used).
    void Begin(uint64_t total, uint32_t nowMs);
    void Note(uint64_t done, uint32_t nowMs);

    // Nothing until a second has passed with bytes done.
    std::optional<double> BytesPerSecond() const;
    std::optional<uint64_t> SecondsLeft() const;

    static constexpr uint32_t WINDOW_MS = 5000;
    static constexpr uint32_t FIRST_MS = 1000;

private:
    uint64_t m_nTotal = 0;
    std::deque<std::pair<uint32_t, uint64_t>> m_samples;  // time, bytes done; oldest first
};

// "M:SS" or "H:MM:SS".
std::string ClockText(uint64_t seconds);
