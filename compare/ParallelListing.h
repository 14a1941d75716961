#pragma once
// Lists a whole folder tree on several threads into a tree of listings, in
// any order; the walk then puts the breadth-first table together from it
// (compare/FolderScanner.h), so that the table is the same whatever the
// number of threads or the order they listed in.
//
// Every folder is opened relative to its parent's descriptor and only when
// it is the folder the parent's listing described (CFolderDescriptor): one
// swapped for a link or for another folder meanwhile is a listing failure,
// never a walk through the link. A folder that is one of its own ancestors
// (a bind mount, or a swap that brings an ancestor back) is never opened.
//
// The threads hold still while the job is paused (before every folder and
// every entry) and stop soon after a stop was asked; the folders they did
// not finish are left unlisted.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/platform/DirectoryListing.h"

// Storage for the listings of one thread, in large blocks that are all freed
// together: the threads never take the allocator's one lock per entry.
class CListingArena {
public:
    // Room for `count` objects of T, which must need no destructor.
    template <class T>
    T* Allocate(size_t count)
    {
        return static_cast<T*>(Room(count * sizeof(T), alignof(T)));
    }

private:
    static constexpr size_t BLOCK = size_t{1} << 20;
    void* Room(size_t bytes, size_t alignment);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_pCurrent = nullptr;  // the block small pieces come from
    size_t m_nUsed = 0;               // of it
};

// What a thread reuses from folder to folder while it lists.
struct CListingScratch;

// Whether an entry (its folder's path, its name, whether it is a folder) is
// taken into its folder's listing; one left out is never walked.
using EntryFilter = std::function<bool(std::u16string_view, std::u16string_view, bool)>;

// The whole listing of one folder, names kept one after the other, in an arena.
class CFolderListing {
public:
    struct Entry {
        uint32_t attrib;
        int error;
        uint64_t size;
        int64_t timeCreate;
        int64_t timeWrite;
        FileIdentity identity;
        size_t nameEnd;
        uint16_t mode;
    };

    // Lists `folder`, found at `path`, with the scratch's lister into
    // `arena`; `checkpoint` is asked after every entry with the number listed
    // so far, and its true ends the listing early (false returned). `filter`
    // (may be empty) decides which entries are kept.
    bool List(CListingScratch& scratch, CListingArena& arena, const CFolderDescriptor& folder,
              std::u16string_view path, const std::function<bool(size_t)>& checkpoint, const EntryFilter& filter = {});
    // The errno value of a folder that could not be opened or listed, or of a
    // listing that failed on the way (the entries before it are kept); 0 otherwise.
    int GetError() const { return m_nError; }
    void SetError(int error) { m_nError = error; }
    size_t Size() const { return m_nEntries; }
    // Entry k into `entry`, all but its name.
    void Get(size_t k, CFindData& entry) const;
    std::u16string_view Name(size_t k) const;
    bool IsFolder(size_t k) const;
    const FileIdentity& Identity(size_t k) const { return m_pEntries[k].identity; }

private:
    const Entry* m_pEntries = nullptr;
    size_t m_nEntries = 0;
    const char16_t* m_pNames = nullptr;
    int m_nError = 0;
};

struct CListingScratch {
    CDirectoryListing lister;
    CFindData entry;
    std::vector<CFolderListing::Entry> entries;
    std::u16string names;
};

// One folder of the tree and what was listed of it, all in the arenas of
// the listing (nothing to free one by one).
struct CListedFolder {
    std::u16string_view path;
    uint32_t nameLength = 0;  // the last name of `path`
    const CListedFolder* parent = nullptr;  // null for the root
    FileIdentity identity;
    CFolderListing listing;
    std::span<CListedFolder> children;  // its folders, in the listing's order
    bool listed = false;  // finished, failed or not (false: stopped before or during its listing)
    bool ownAncestor = false;  // the same folder as an ancestor: never listed

    std::u16string_view Name() const { return path.substr(path.size() - nameLength); }
};

class CParallelListing {
public:
    // Above this many folders held open for the folders below them, the
    // next ones are opened again from the root instead (deep, wide trees).
    static constexpr int MAX_HELD_FOLDERS = 256;

    // `checkpoint` is asked before every folder and after every entry on
    // every thread (it holds while the job is paused); its true stops the
    // listing. `onWalkThread` is called on the calling thread, with the
    // number of entries listed so far, after every entry it lists and now and
    // then while it waits (for the count reports).
    // `maxHeld` bounds the folders held open at once (tests take 0: every
    // folder is then opened from the root).
    CParallelListing(unsigned helpers, std::function<bool()> checkpoint, std::function<void(int)> onWalkThread,
                     int maxHeld = MAX_HELD_FOLDERS);
    CParallelListing(const CParallelListing&) = delete;
    CParallelListing& operator=(const CParallelListing&) = delete;

    // Lists everything below the folder at `root.path` (a failure to open or
    // list the root itself is its listing's error), on the calling thread and
    // the helpers. Returns false when stopped early. The tree below `root`
    // lives until the next ListTree or the end of this object.
    bool ListTree(CListedFolder& root);
    // Set before ListTree; called on every listing thread.
    void SetFilter(EntryFilter filter) { m_filter = std::move(filter); }
    // Entries listed so far, on all threads.
    int Listed() const { return m_nListed.load(std::memory_order_relaxed); }

private:
    struct Task {
        CListedFolder* folder;
        std::shared_ptr<const CFolderDescriptor> parent;  // null: open it from the root
    };
    using Held = std::shared_ptr<const CFolderDescriptor>;

    // What one thread lists with.
    struct Lister {
        CListingScratch scratch;
        CListingArena* arena;
        std::vector<Task> found;
    };

    void Work(CListingArena& arena, bool walkThread);
    // Moves a shared folder to `own`, waiting while others may still find
    // some; false at the end or on a stop.
    bool TakeShared(std::vector<Task>& own, bool walkThread);
    // Hands half of `own` over to the threads waiting for work.
    void Share(std::vector<Task>& own);
    // Lists one folder and adds the tasks of the folders in it to `lister.found`.
    void ListFolder(Lister& lister, Task task, const std::function<bool(size_t)>& checkpoint);
    // Opens `folder` step by step from the root, each step checked.
    bool OpenFromRoot(const CListedFolder& folder, CFolderDescriptor& out) const;
    void AddChildren(CListedFolder& folder, Held held, Lister& lister);
    Held Hold(std::unique_ptr<CFolderDescriptor> folder);
    bool Stopping();
    // The walk's thread's checkpoint: reports, then checks.
    bool ReportAndCheck(size_t listedHere);

    const unsigned m_nHelpers;
    const int m_nMaxHeld;
    const std::function<bool()> m_checkpoint;
    const std::function<void(int)> m_onWalkThread;
    EntryFilter m_filter;
    Held m_root;
    std::vector<std::unique_ptr<CListingArena>> m_arenas;  // one per thread
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Task> m_tasks;  // shared: a stack, the newest first, which keeps few folders open
    unsigned m_nBusy = 0;       // threads with folders of their own or one in hand
    std::atomic<unsigned> m_nSleeping{0};
    std::atomic<bool> m_bStopped{false};
    std::atomic<int> m_nListed{0};
    std::atomic<int> m_nHeld{0};
};
