#pragma once
// Hashes the blocks of a copy on a thread of its own, so that the MD5 of one
// block and the reading and writing of the next run at the same time: with
// digests on, the copy then costs little more than hashing alone.
//
// The copy hands over one block at a time. A block must stay unchanged
// until the next Add or Wait has returned, so two buffers used in turn keep
// both threads busy.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class CMd5;

class CBlockHasher {
public:
    CBlockHasher();
    ~CBlockHasher();  // finishes the block in hand and ends the thread
    CBlockHasher(const CBlockHasher&) = delete;
    CBlockHasher& operator=(const CBlockHasher&) = delete;

    // Waits until the block handed over before is hashed, then hands over
    // this one, to be added to `md5`.
    void Add(CMd5& md5, const unsigned char* data, size_t size);
    // Waits until every block handed over is hashed.
    void Wait();

private:
    void HashBlocks();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    CMd5* m_pMd5 = nullptr;
    const unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
    bool m_bInHand = false;
    bool m_bQuit = false;
    std::thread m_thread;  // last: it starts once the fields above exist
};
