#pragma once
// Hands each finished destination file to the system's write-back on a
// thread of its own: starting the write-back can wait while the disk's queue
// is full, and the copy must not wait with it.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/platform/CString.h"

class CWriteBackQueue {
public:
    CWriteBackQueue();
    // Drops what is still queued (the final flush writes it) and ends the thread.
    ~CWriteBackQueue();
    CWriteBackQueue(const CWriteBackQueue&) = delete;
    CWriteBackQueue& operator=(const CWriteBackQueue&) = delete;

    void Add(CString path);

private:
    void StartEach();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<CString> m_paths;
    bool m_bQuit = false;
    std::thread m_thread;  // last: it starts once the fields above exist
};
