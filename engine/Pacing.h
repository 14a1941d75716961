#pragma once
// Pacing of reports by the tick count, and progress in thousandths posted
// only on change.

#include <cstdint>
#include <optional>

#include "engine/platform/Ticks.h"

inline constexpr uint32_t PACE_RECORDS_MS = 100;  // load, save, copy
inline constexpr uint32_t PACE_DIGEST_MS = 250;   // digest phase of a walk
inline constexpr uint32_t PACE_COUNT_MS = 500;    // listing of a walk

class CReportClock {
public:
    CReportClock() : m_nLast(GetTickCount()) {}
    // True, and the stored tick renewed, when more than `interval` ms have passed.
    bool Due(uint32_t interval)
    {
        const uint32_t now = GetTickCount();
        if (static_cast<uint32_t>(now - m_nLast) <= interval)
            return false;
        m_nLast = now;
        return true;
    }
    void Renew() { m_nLast = GetTickCount(); }

private:
    uint32_t m_nLast;
};

// done / total * 1000 in double precision, truncated toward zero, and kept
// within 0 ... 1000: a file that grew since it was measured, or a total
// that holds only the low 32 bits of a size, must never ask for more (nor
// overflow the conversion).
inline int Thousandths(double done, double total)
{
    const double value = done / total * 1000.0;
    if (!(value > 0.0))
        return 0;  // also for NaN
    return value < 1000.0 ? static_cast<int>(value) : 1000;
}

class CProgressValue {
public:
    // The value to post, or nothing when total is 0 or the value is unchanged.
    std::optional<int> Next(double done, double total)
    {
        if (total == 0)
            return std::nullopt;
        return Changed(Thousandths(done, total));
    }
    std::optional<int> Changed(int value)
    {
        if (value == m_nLast)
            return std::nullopt;
        m_nLast = value;
        return value;
    }
    void Reset() { m_nLast = 0; }

private:
    int m_nLast = 0;
};
