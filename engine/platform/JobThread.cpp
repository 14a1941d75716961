#include "engine/platform/JobThread.h"

#include <sched.h>

#include <algorithm>

void CJobThread::Resume()
{
    m_thread = std::thread([this] {
        m_body();
        m_bEnded.store(true, std::memory_order_release);
    });
}

void CJobThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

unsigned AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}
