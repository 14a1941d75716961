/*
 * A single thread takes paths and flush requests under the mutex and carries them out with it
 * released, so Add and FlushSoon do not wait for the disk.
 */
#include "transfer/WriteBackQueue.h"

#include <utility>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/WriteBack.h"

CWriteBackQueue::CWriteBackQueue() : m_thread([this] { StartEach(); }) {}

CWriteBackQueue::~CWriteBackQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bQuit = true;
        m_paths.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void CWriteBackQueue::Add(CString path)
{
    {
        const std::lock_guard lock(m_mutex);
        m_paths.push_back(std::move(path));
    }
    m_changed.notify_all();
}

void CWriteBackQueue::FlushSoon(const CRootedFolder& tree)
{
    {
        const std::lock_guard lock(m_mutex);
        // One slot: requests made before the thread takes it merge into one flush.
        m_pFlush = &tree;
    }
    m_changed.notify_all();
}

void CWriteBackQueue::StartEach()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bQuit || !m_paths.empty() || m_pFlush; });
        if (m_bQuit)
            return;
        // The slot is emptied before the flush starts, so a request that arrives meanwhile fills
        // it again and is not lost.
        if (const CRootedFolder* tree = std::exchange(m_pFlush, nullptr)) {
            lock.unlock();
            tree->FlushFileSystem();  // a failure shows in the final flush
            lock.lock();
            continue;
        }
        const CString path = std::move(m_paths.front());
        m_paths.pop_front();
        lock.unlock();
        StartWriteBack(path);
        lock.lock();
    }
}
