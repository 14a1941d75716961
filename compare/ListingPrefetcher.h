#pragma once
// Lists folders ahead of the walk on helper threads. The walk hands over
// every folder it finds, in table order, and takes the listings back in the
// same order; it appends the entries itself, so the table is exactly what a
// walk without helpers gives. A folder that no helper has started yet is
// listed by the walk itself, and while a helper lists the one it needs the
// walk lists a later one, so it never sleeps while there is work.
//
// The helpers work at most LISTINGS_AHEAD folders ahead of the walk, each
// into a slot of its own that is reused (no allocation once the slots have
// grown), and every hand-over wakes at most one thread, so that many helpers
// never crowd one another. A stopped walk holds little and the helpers soon
// stand still; while the job is paused they hold still at once (before every
// folder and every entry).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/DirectoryListing.h"

// The whole listing of one folder, names kept one after the other.
class CFolderListing {
public:
    // False, and nothing listed, when the folder cannot be listed (a link
    // at the path never is).
    // `checkpoint` (may be empty) is asked after every entry; its true ends
    // the listing early.
    bool List(const CString& path, const std::function<bool()>& checkpoint);
    // The errno value of a folder that could not be listed, or of a listing
    // that failed on the way (the entries before it are kept); 0 otherwise.
    int GetError() const { return m_nError; }
    size_t Size() const { return m_entries.size(); }
    // Entries listed so far; may be asked while another thread lists.
    size_t Listed() const { return m_nListed.load(std::memory_order_relaxed); }
    // Entry k into `entry`, all but its name.
    void Get(size_t k, CFindData& entry) const;
    std::u16string_view Name(size_t k) const;

private:
    struct Entry {
        uint32_t attrib;
        int error;
        uint64_t size;
        int64_t timeCreate;
        int64_t timeWrite;
        FileIdentity identity;
        size_t nameEnd;
    };
    std::vector<Entry> m_entries;
    std::u16string m_names;
    std::atomic<size_t> m_nListed{0};
    int m_nError = 0;
    CDirectoryListing m_listing;
    CFindData m_entry;
};

class CListingPrefetcher {
public:
    static constexpr size_t LISTINGS_AHEAD = 128;
    static constexpr size_t WAKE_ROOM = LISTINGS_AHEAD / 4;  // free slots that wake sleeping helpers
    static constexpr size_t FEW_HELPERS = 3;  // fewer: the walk lists ahead itself while it waits
    // A helper that lists no entry for this long is taken to have lost its processor.
    static constexpr std::chrono::microseconds STALL{500};

    // `holdWhilePaused` is where the helpers hold still while the job is paused.
    CListingPrefetcher(unsigned helpers, std::function<void()> holdWhilePaused);
    ~CListingPrefetcher();  // stops the helpers and waits for them
    CListingPrefetcher(const CListingPrefetcher&) = delete;
    CListingPrefetcher& operator=(const CListingPrefetcher&) = delete;

    // A folder the walk will come to, in table order.
    void Enqueue(const CString& path);
    // The listing of the next folder enqueued (they come in the order they
    // went in); valid until the next Take.
    const CFolderListing& Take();

private:
    struct Job {
        uint64_t sequence;
        CString path;
    };
    struct Slot {  // the flags under the lock
        CFolderListing listing;
        CString path;
        bool busy = false;       // being listed
        bool done = false;       // listed, for the walk to take
        bool abandoned = false;  // the walk listed it itself meanwhile
    };
    void Help();
    // Under the lock: wakes a sleeping helper when there is room for a batch.
    void WakeHelpers();
    // Under the lock: how many pending folders may be listed without leaving the window.
    size_t Room() const;
    // Lists the first pending folder into its slot; unlocks while it lists.
    void ListNext(std::unique_lock<std::mutex>& lock);
    // The walk lists a folder into its own listing; unlocks.
    const CFolderListing& ListOwn(std::unique_lock<std::mutex>& lock, const CString& path);
    // For the helpers: holds while paused, then tells whether to give up.
    bool Checkpoint();

    std::mutex m_mutex;
    std::condition_variable m_workChanged;    // helpers wait here
    std::condition_variable m_listingDone;    // the walk waits here
    std::deque<Job> m_pending;
    std::vector<Slot> m_slots;                // LISTINGS_AHEAD, by sequence number
    CFolderListing m_own;                     // what the walk lists itself
    uint64_t m_nEnqueued = 0;
    uint64_t m_nTaken = 0;                    // the walk holds slot m_nTaken - 1
    uint64_t m_nWaitingFor = UINT64_MAX;      // the sequence the walk sleeps on
    unsigned m_nSleeping = 0;                 // helpers waiting for the next wake-up round
    uint64_t m_nWakeRound = 0;
    bool m_bWakeAsked = false;                // one sleeper is to start the next round
    std::atomic<bool> m_bStopping{false};  // set under the lock, read without it
    const std::function<void()> m_holdWhilePaused;
    const std::function<bool()> m_checkpoint;
    std::vector<std::thread> m_helpers;
};
