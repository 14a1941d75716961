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
#include <cstdint>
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
    // Lists `folder` with `lister`; `checkpoint` is asked after every entry
    // with the number listed so far, and its true ends the listing early
    // (false returned).
    bool List(CDirectoryListing& lister, const CFolderDescriptor& folder, const CString& path,
              const std::function<bool(size_t)>& checkpoint);
    // The errno value of a folder that could not be opened or listed, or of a
    // listing that failed on the way (the entries before it are kept); 0 otherwise.
    int GetError() const { return m_nError; }
    void SetError(int error) { m_nError = error; }
    size_t Size() const { return m_entries.size(); }
    // Entry k into `entry`, all but its name.
    void Get(size_t k, CFindData& entry) const;
    std::u16string_view Name(size_t k) const;
    bool IsFolder(size_t k) const;
    const FileIdentity& Identity(size_t k) const { return m_entries[k].identity; }
    // Frees the entries (the walk has taken them).
    void Release();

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

// One folder of the tree and what was listed of it.
struct CListedFolder {
    CString path;
    int32_t nameLength = 0;  // the last name of `path`
    const CListedFolder* parent = nullptr;  // null for the root
    FileIdentity identity;
    CFolderListing listing;
    std::vector<CListedFolder> children;  // its folders, in the listing's order
    bool listed = false;  // finished, failed or not (false: stopped before or during its listing)
    bool ownAncestor = false;  // the same folder as an ancestor: never listed

    CString Name() const { return path.Mid(path.GetLength() - nameLength); }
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
    // the helpers. Returns false when stopped early.
    bool ListTree(CListedFolder& root);
    // Entries listed so far, on all threads.
    int Listed() const { return m_nListed.load(std::memory_order_relaxed); }

private:
    struct Task {
        CListedFolder* folder;
        std::shared_ptr<const CFolderDescriptor> parent;  // null: open it from the root
    };
    using Held = std::shared_ptr<const CFolderDescriptor>;

    void Work(bool walkThread);
    // Lists one folder and adds the tasks of the folders in it to `found`.
    void ListFolder(CDirectoryListing& lister, Task task, const std::function<bool(size_t)>& checkpoint,
                    std::vector<Task>& found);
    // Opens `folder` step by step from the root, each step checked.
    bool OpenFromRoot(const CListedFolder& folder, CFolderDescriptor& out) const;
    void AddChildren(CListedFolder& folder, Held held, std::vector<Task>& found);
    Held Hold(std::unique_ptr<CFolderDescriptor> folder);
    bool Stopping();
    // The walk's thread's checkpoint: reports, then checks.
    bool ReportAndCheck(size_t listedHere);

    const unsigned m_nHelpers;
    const int m_nMaxHeld;
    const std::function<bool()> m_checkpoint;
    const std::function<void(int)> m_onWalkThread;
    Held m_root;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Task> m_tasks;  // a stack: the newest first, which keeps few folders open
    unsigned m_nBusy = 0;
    unsigned m_nSleeping = 0;
    std::atomic<bool> m_bStopped{false};
    std::atomic<int> m_nListed{0};
    std::atomic<int> m_nHeld{0};
};
