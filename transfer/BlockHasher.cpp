/*
 * Passes blocks through a single slot from the copying thread to a hashing thread; m_bInHand marks
 * the slot full, m_mutex guards it, and one condition variable wakes both sides, so each waiter
 * tests its own condition.
 */
#include "transfer/BlockHasher.h"

#include "store/Md5.h"

CBlockHasher::CBlockHasher() : m_thread([this] { HashBlocks(); }) {}

CBlockHasher::~CBlockHasher()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_bInHand; });
        m_bQuit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CBlockHasher::Add(CMd5& md5, const unsigned char* data, size_t size)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_bInHand; });
        m_pMd5 = &md5;
        m_pData = data;
        m_nSize = size;
        m_bInHand = true;
    }
    m_changed.notify_all();
}

void CBlockHasher::Wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_bInHand; });
}

void CBlockHasher::HashBlocks()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bInHand || m_bQuit; });
        if (!m_bInHand)
            return;
        CMd5& md5 = *m_pMd5;
        const unsigned char* const data = m_pData;
        const size_t size = m_nSize;
        // Hashing runs unlocked, yet m_bInHand stays set, so Add, Wait and the destructor keep
        // waiting until the digest has taken the block.
        lock.unlock();
        md5.Update(data, size);
        lock.lock();
        m_bInHand = false;
        m_changed.notify_all();
    }
}
