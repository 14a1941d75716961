#include "engine/platform/Ticks.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<TickSource> g_tickSource{nullptr};
}

uint32_t GetTickCount()
{
    if (const TickSource source = g_tickSource.load(std::memory_order_relaxed))
        return source();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSourceForTests(TickSource source) { g_tickSource.store(source, std::memory_order_relaxed); }
