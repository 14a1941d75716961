#pragma once
// The thread of one job. Created stopped, so that its owner can store it
// before the job can run and end; HasEnded never waits.

#include <atomic>
#include <functional>
#include <thread>

class CJobThread {
public:
    explicit CJobThread(std::function<void()> body) : m_body(std::move(body)) {}
    ~CJobThread() { Join(); }
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    void Resume();
    bool HasEnded() const { return m_bEnded.load(std::memory_order_acquire); }
    void Join();

private:
    std::function<void()> m_body;
    std::thread m_thread;
    std::atomic<bool> m_bEnded{false};
};

// Processors this process may run on (its affinity, not the machine's count); at least 1.
unsigned AvailableProcessors();
