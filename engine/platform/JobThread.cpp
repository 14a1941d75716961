#include "engine/platform/JobThread.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <mutex>

namespace {

// Job threads allocate the tables (two text buffers per entry). A thread of
// its own would get its own malloc arena, which grows one page at a time by
// mprotect: about 100 ns per entry of a large table. With at most two
// threads the one shared arena costs nothing.
void ShareOneMallocArena()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
}

}  // namespace

void CJobThread::Resume()
{
    ShareOneMallocArena();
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
