#include "engine/platform/Ticks.h"

#include <time.h>

#include <atomic>

namespace {
std::atomic<TickSource> g_tickSource{nullptr};
}

uint32_t GetTickCount()
{
    if (const TickSource source = g_tickSource.load(std::memory_order_relaxed))
        return source();
    // The coarse clock is a few milliseconds fine and several times cheaper to
    // read, which matters to jobs that look at it after every entry.
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SetTickSourceForTests(TickSource source) { g_tickSource.store(source, std::memory_order_relaxed); }
