#pragma once
// Hands finished destination files to the system's write-back on a thread
// of its own: starting the write-back can wait while the disk's queue is
// full, and the copy must not wait with it. Many small files go as one:
// a flush of their whole file system on that thread, now and then, costs
// less than one start a file.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/platform/CString.h"

class CRootedFolder;

class CWriteBackQueue {
public:
    CWriteBackQueue();
    // Drops what is still queued (the final flush writes it) and ends the thread.
    ~CWriteBackQueue();
    CWriteBackQueue(const CWriteBackQueue&) = delete;
    CWriteBackQueue& operator=(const CWriteBackQueue&) = delete;

    void Add(CString path);
    // Flushes the file system of `tree`, which stays open while the queue
    // lives; asked again while one is on its way, it is done once more after it.
    void FlushSoon(const CRootedFolder& tree);

private:
    void StartEach();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<CString> m_paths;
    const CRootedFolder* m_pFlush = nullptr;
    bool m_bQuit = false;
    std::thread m_thread;  // last: it starts once the fields above exist
};
