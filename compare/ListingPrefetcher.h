#pragma once
// Lists folders ahead of the walk on helper threads. The walk hands over
// every folder it finds, in table order, and takes the listings back in the
// same order; it appends the entries itself, so the table is exactly what a
// walk without helpers gives. A folder that no helper has started yet is
// listed by the walk itself, and while a helper lists the one it needs the
// walk lists a later one, so it never sleeps while there is work.
//
// The helpers work at most LISTINGS_AHEAD folders ahead of the walk, so a
// stopped walk holds little and the helpers soon stand still; while the job
// is paused they hold still at once (before every folder and every entry).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/platform/DirectoryListing.h"

// The whole listing of one folder, names kept one after the other.
class CFolderListing {
public:
    // False, and nothing listed, when the folder cannot be listed.
    // `checkpoint` (may be empty) is asked after every entry; its true ends
    // the listing early.
    bool List(const CString& path, const std::function<bool()>& checkpoint);
    // The errno value of a folder that could not be listed, or of a listing
    // that failed on the way (the entries before it are kept); 0 otherwise.
    int GetError() const { return m_nError; }
    size_t Size() const { return m_entries.size(); }
    // Entry k, its name included, into `entry` (whose storage is reused).
    void Get(size_t k, CFindData& entry) const;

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
    int m_nError = 0;
};

class CListingPrefetcher {
public:
    static constexpr size_t LISTINGS_AHEAD = 64;

    // `holdWhilePaused` is where the helpers hold still while the job is paused.
    CListingPrefetcher(unsigned helpers, std::function<void()> holdWhilePaused);
    ~CListingPrefetcher();  // stops the helpers and waits for them
    CListingPrefetcher(const CListingPrefetcher&) = delete;
    CListingPrefetcher& operator=(const CListingPrefetcher&) = delete;

    // A folder the walk will come to, in table order.
    void Enqueue(int index, const CString& path);
    // The listing of folder `index`, which must be the lowest one enqueued
    // and not yet taken. False when the folder cannot be listed.
    bool Take(int index, const CString& path, CFolderListing& listing);

private:
    struct Job {
        int index;
        CString path;
    };
    struct Done {
        bool opened;
        CFolderListing listing;
    };
    void Help();
    bool HasRoom() const;  // under the lock
    // Lists the first pending folder into m_done; unlocks while it lists.
    void ListNext(std::unique_lock<std::mutex>& lock, CFolderListing& scratch);
    // For the helpers: holds while paused, then tells whether to give up.
    bool Checkpoint();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_pending;
    std::unordered_map<int, Done> m_done;
    size_t m_nInHand = 0;
    std::atomic<bool> m_bStopping{false};
    const std::function<void()> m_holdWhilePaused;
    const std::function<bool()> m_checkpoint;
    std::vector<std::thread> m_helpers;
};
