#include "engine/platform/JobThread.h"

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
