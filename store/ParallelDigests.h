#pragma once
// Hashes the entries of an item table on several threads: the walk's digest
// phase and the digests that a save fills in. Threads take entries in table
// order, one whole entry at a time, each through its own buffer, so every
// digest is what one thread would compute; an entry that cannot be read
// keeps sixteen zero bytes and costs nothing else.
//
// Between blocks and before every entry each thread passes the check point,
// which holds it still while the job is paused and tells it to stop; a stop
// ends the work at the next block of every thread. The block hook gets the
// bytes hashed by all threads so far; its calls are serialised and see a
// rising total. A thread that finds it busy does not wait for it, so
// HashAll calls it once more at the end with the whole total.
//
// Two ways to use it:
//   HashAll()  - the caller's thread hashes too, until every entry is done.
//   Start(), then WaitFor(i) for i = 0, 1, ... - helper threads hash ahead
//                of a caller that takes the entries in table order (a save
//                writing its records).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Attributes.h"

class CRootedFolder;


class CParallelDigests {
public:
    // True: stop. Holds while the job is paused.
    using Checkpoint = std::function<bool()>;
    using BlockHook = std::function<void(uint64_t hashedSoFar)>;
    using Wanted = std::function<bool(const CAttributes&)>;

    // `threads` counts every thread that hashes (0 is taken as 1). The table
    // must not change size while this lives. Its entries are read only
    // below `root`, folder by folder, never through a link.
    CParallelDigests(CItemTable& table, const CString& root, unsigned threads, Wanted wanted, Checkpoint checkpoint,
                     BlockHook afterBlock);
    ~CParallelDigests();  // stops the helpers and waits for them
    CParallelDigests(const CParallelDigests&) = delete;
    CParallelDigests& operator=(const CParallelDigests&) = delete;

    // False when a stop was asked.
    bool HashAll();

    // Starts `threads` helpers hashing in table order.
    void Start();
    // Waits until entry `index` is hashed or passed over; false when a stop
    // was asked before it was.
    bool WaitFor(int index);

    bool Stopped() const { return m_bStopped.load(std::memory_order_acquire); }

private:
    void Work();
    // True, and the work stopped, when the check point asks for a stop.
    bool AskCheckpoint();
    void Stop();
    void HashOne(CAttributes& item, const CRootedFolder& tree, CString& path, unsigned char* buffer);
    bool AfterBlock(size_t got);
    void MarkDone(int index);

    CItemTable& m_table;
    const CString m_strRoot;
    const unsigned m_nThreads;
    const Wanted m_wanted;
    const Checkpoint m_checkpoint;
    const BlockHook m_afterBlock;
    std::atomic<int> m_nNext{0};
    std::atomic<uint64_t> m_nHashed{0};
    std::atomic<bool> m_bStopped{false};
    std::mutex m_hookMutex;  // serialises the block hook
    // For WaitFor: which entries are done, and a wake-up when one is.
    std::unique_ptr<std::atomic<uint8_t>[]> m_done;
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    std::atomic<int> m_nWaitingFor{-1};  // the entry the caller sleeps on
    std::vector<std::thread> m_helpers;
};

// Files and links have digests; folders and the special entries of a walk
// (FIFOs, sockets, devices) have none and are never opened.
bool HasContentDigest(const CAttributes& item);

// The digest threads a job uses: `setting` (WorkerOptions::m_nDigestThreads), or
// one per processor the process may use when it is 0.
unsigned DigestThreadCount(unsigned setting);
