/*
 * Lists a folder tree with several threads: the calling thread lists the root, then works through
 * the folders found below it together with the helpers. Each thread has its own task stack; it
 * gives the older half to a shared stack while others sleep and takes from there when its own is
 * empty. Listing a folder copies its entries into the thread's arena and makes tasks for the
 * folders among them. One mutex guards the shared stack and the busy count; the stop flag and the
 * counters are atomics. The work ends when nothing is shared and no thread is busy, or on a stop.
 */
#include "compare/ParallelListing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/platform/SystemError.h"

namespace {

// How often the walk's thread looks up from waiting for the helpers.
constexpr std::chrono::milliseconds kReportWait{50};

// Needs `parent` and `identity` filled in. The search runs up to and including the root, so it
// costs one comparison per level.
bool IsOwnAncestor(const CListedFolder& folder)
{
    for (const CListedFolder* up = folder.parent; up; up = up->parent) {
        if (up->identity == folder.identity)
            return true;
    }
    return false;
}

template <class T>
const T* CopyInto(CListingArena& arena, const T* from, size_t count)
{
    T* to = arena.Allocate<T>(count);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (count > 0)
        std::memcpy(to, from, count * sizeof(T));
    return to;
}

}  // namespace

// Hands out space by advancing an offset in the current block. Pieces are never given back one by
// one.
void* CListingArena::Room(size_t bytes, size_t alignment)
{
    // A block is 1 MiB, so this takes pieces above 256 KiB. Starting a new block for a smaller one
    // therefore leaves at most about a quarter of the old block unused.
    if (bytes > BLOCK / 4) {
        // A large listing gets a block of its own (new[] aligns for any entry).
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
        return m_blocks.back().get();
    }
    // Rounds the offset up to the alignment: with 13 bytes used and alignment 8, (13 + 7) / 8 * 8
    // gives 16.
    m_nUsed = (m_nUsed + alignment - 1) / alignment * alignment;
    if (!m_pCurrent || m_nUsed + bytes > BLOCK) {
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(BLOCK));
        m_pCurrent = m_blocks.back().get();
        m_nUsed = 0;
    }
    void* room = m_pCurrent + m_nUsed;
    m_nUsed += bytes;
    return room;
}

// Collects in the scratch buffers, whose capacity carries over to the next folder, and copies to
// the arena once the sizes are known. After a failure or a stop the entries found so far are still
// copied, so pointers and count agree.
bool CFolderListing::List(CListingScratch& scratch, CListingArena& arena, const CFolderDescriptor& folder,
                          std::u16string_view path, const std::function<bool(size_t)>& checkpoint,
                          const EntryFilter& filter)
{
    scratch.entries.clear();
    scratch.names.clear();
    m_nError = 0;
    bool stopped = false;
    if (!scratch.lister.Open(folder, CString(path))) {
        m_nError = GetLastError();
    } else {
        CFindData& entry = scratch.entry;
        while (!stopped && scratch.lister.Next(entry)) {
            if (filter && !filter(path, entry.name.Str(), (entry.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0))
                continue;
            scratch.names += entry.name.Str();
            // The name was appended just before, so the size is the offset where it ends: "ab" and
            // "cde" get 2 and 5. Offsets stay valid when the string grows and moves.
            scratch.entries.push_back({entry.attrib, entry.error, entry.size, entry.time_create, entry.time_write,
                                       entry.identity, scratch.names.size(), entry.mode});
            stopped = checkpoint(scratch.entries.size());
        }
        m_nError = scratch.lister.GetError();
        scratch.lister.Close();
    }
    m_nEntries = scratch.entries.size();
    m_pEntries = CopyInto(arena, scratch.entries.data(), m_nEntries);
    m_pNames = CopyInto(arena, scratch.names.data(), scratch.names.size());
    return !stopped;
}

void CFolderListing::Get(size_t k, CFindData& entry) const
{
    const Entry& found = m_pEntries[k];
    entry.attrib = found.attrib;
    entry.error = found.error;
    entry.size = found.size;
    entry.time_create = found.timeCreate;
    entry.time_write = found.timeWrite;
    entry.identity = found.identity;
    entry.mode = found.mode;
}

// A name starts where the one before it ends: with ends 2 and 5, entry 1 is the 3 units from
// offset 2.
std::u16string_view CFolderListing::Name(size_t k) const
{
    const size_t nameStart = k == 0 ? 0 : m_pEntries[k - 1].nameEnd;
    return std::u16string_view(m_pNames + nameStart, m_pEntries[k].nameEnd - nameStart);
}

// An entry with an error is not taken for a folder whatever its attributes say, so no task is made
// for it.
bool CFolderListing::IsFolder(size_t k) const
{
    return m_pEntries[k].error == 0 && (m_pEntries[k].attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CParallelListing::CParallelListing(unsigned helpers, std::function<bool()> checkpoint,
                                   std::function<void(int)> onWalkThread, int maxHeld)
    : m_nHelpers(helpers), m_nMaxHeld(maxHeld), m_checkpoint(std::move(checkpoint)), m_onWalkThread(std::move(onWalkThread))
{
}

// The root is listed before any helper starts, so that there are folders to hand out. A root that
// cannot be opened still returns true, with the error in its listing; false means only a stop.
bool CParallelListing::ListTree(CListedFolder& root)
{
    // Frees the tree of the call before; pointers and views into it are invalid from here on.
    m_arenas.clear();
    m_bStopped = false;
    m_nListed = 0;
    for (unsigned i = 0; i <= m_nHelpers; ++i)
        m_arenas.push_back(std::make_unique<CListingArena>());
    if (Stopping())
        return false;
    auto descriptor = std::make_unique<CFolderDescriptor>();
    // Holds for the failure return below. Once the root is open the flag goes back to false, as
    // ListFolder sets it only after a listing that was not stopped.
    root.listed = true;
    if (!descriptor->OpenRoot(CString(root.path))) {
        root.listing.SetError(GetLastError());
        return true;
    }
    root.identity = descriptor->GetIdentity();
    m_root = Hold(std::move(descriptor));
    root.listed = false;
    {
        // Arenas have no lock, so each belongs to one thread: 0 to the calling thread, here and in
        // Work, and i + 1 to helper i.
        Lister lister{{}, m_arenas[0].get(), {}};
        ListFolder(lister, {&root, nullptr}, [this](size_t here) { return ReportAndCheck(here); });
        m_tasks = std::move(lister.found);
    }
    // Counted before the first helper starts: the helpers take from the stack at once.
    const unsigned count = m_tasks.empty() ? 0 : m_nHelpers;
    // Every thread counts as busy from the start, the calling one included, and gives that up in
    // its first TakeShared. With 3 helpers this is 4, so a quick thread cannot take the others'
    // slow start for the end.
    m_nBusy = count + 1;
    std::vector<std::thread> helpers;
    for (unsigned i = 0; i < count; ++i)
        helpers.emplace_back([this, i] { Work(*m_arenas[i + 1], false); });
    Work(*m_arenas[0], true);
    for (std::thread& helper : helpers)
        helper.join();
    // After a stop, tasks may be left that still hold their parents' descriptors.
    m_tasks.clear();
    m_root.reset();
    return !m_bStopped;
}

// Takes the newest own folder first, so the walk goes deep and lets go of parent descriptors
// early.
void CParallelListing::Work(CListingArena& arena, bool walkThread)
{
    // The thread's own folders are the stack of what it found itself: it
    // takes the lock only when it runs dry or when others wait for work.
    Lister lister{{}, &arena, {}};
    using Checkpoint = std::function<bool(size_t)>;
    const Checkpoint checkpoint = walkThread ? Checkpoint([this](size_t here) { return ReportAndCheck(here); })
                                             : Checkpoint([this](size_t) { return Stopping(); });
    std::vector<Task>& own = lister.found;
    while (!own.empty() || TakeShared(own, walkThread)) {
        Task task = std::move(own.back());
        own.pop_back();
        // After a stop the own tasks are still popped one by one, but their folders stay unlisted.
        if (!Stopping())
            ListFolder(lister, std::move(task), checkpoint);
        // The count is read without the lock and is only a hint: an old value merely delays the
        // sharing. A single task is kept, since giving it away would leave this thread without
        // work.
        if (own.size() > 1 && m_nSleeping.load(std::memory_order_relaxed) > 0)
            Share(own);
    }
}

// Called with an empty own stack, so the thread stops being busy on entry and is busy again only
// with a task in hand. An empty shared stack with nobody busy means that no folder can turn up any
// more.
bool CParallelListing::TakeShared(std::vector<Task>& own, bool walkThread)
{
    std::unique_lock lock(m_mutex);
    --m_nBusy;
    while (m_tasks.empty() && m_nBusy > 0 && !m_bStopped) {
        m_nSleeping.fetch_add(1, std::memory_order_relaxed);  // under the lock: a sharer that sees it wakes us
        if (walkThread)
            m_changed.wait_for(lock, kReportWait);
        else
            m_changed.wait(lock);
        m_nSleeping.fetch_sub(1, std::memory_order_relaxed);
        if (!walkThread)
            continue;
        // The callback runs without the lock, so the helpers can go on meanwhile; the loop then
        // checks its condition afresh.
        lock.unlock();
        m_onWalkThread(Listed());
        lock.lock();
    }
    // Setting the stop flag wakes nobody. A thread that had work runs through its stack and
    // arrives here, and its notification frees the helpers still waiting.
    if (m_tasks.empty() || m_bStopped) {
        m_changed.notify_all();  // the end: no waiter misses it
        return false;
    }
    own.push_back(std::move(m_tasks.back()));
    m_tasks.pop_back();
    ++m_nBusy;
    return true;
}

void CParallelListing::Share(std::vector<Task>& own)
{
    // The oldest half: the folders nearest the root, with the most below them.
    const auto half = own.begin() + static_cast<std::ptrdiff_t>(own.size() / 2);
    size_t wake = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Wakes no more threads than there are tasks or sleepers: of 5 own tasks 2 are handed
        // over, so with 3 asleep 2 are woken.
        wake = std::min<size_t>(static_cast<size_t>(half - own.begin()), m_nSleeping.load(std::memory_order_relaxed));
        m_tasks.insert(m_tasks.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(half));
    }
    own.erase(own.begin(), half);
    for (size_t i = 0; i < wake; ++i)
        m_changed.notify_one();
}

// A folder that cannot be opened ends as listed with an error, and a stopped one stays unlisted. A
// listing that failed on the way still counts, and the folders it did find are walked.
void CParallelListing::ListFolder(Lister& lister, Task task, const std::function<bool(size_t)>& checkpoint)
{
    CListedFolder& folder = *task.folder;
    auto descriptor = std::make_unique<CFolderDescriptor>();
    const CFolderDescriptor* open = m_root.get();
    if (folder.parent) {
        const bool opened = task.parent ? descriptor->OpenChild(*task.parent, folder.Name(), folder.identity)
                                        : OpenFromRoot(folder, *descriptor);
        task.parent.reset();  // the parent stays open only while folders in it wait
        if (!opened) {
            folder.listing.SetError(GetLastError());
            folder.listed = true;
            return;
        }
        open = descriptor.get();
    }
    if (!folder.listing.List(lister.scratch, *lister.arena, *open, folder.path, checkpoint, m_filter))
        return;  // stopped in the middle: left unlisted
    m_nListed.fetch_add(static_cast<int>(folder.listing.Size()), std::memory_order_relaxed);
    folder.listed = true;
    AddChildren(folder, folder.parent ? Hold(std::move(descriptor)) : m_root, lister);
}

// Needs a folder below the root. `way` collects the folders between, nearest first, and is walked
// backwards: for a/b/c it holds b, a, so a is opened, then b, then c into `out`.
bool CParallelListing::OpenFromRoot(const CListedFolder& folder, CFolderDescriptor& out) const
{
    std::vector<const CListedFolder*> way;
    for (const CListedFolder* step = folder.parent; step->parent; step = step->parent)
        way.push_back(step);
    std::unique_ptr<CFolderDescriptor> at;
    const CFolderDescriptor* parent = m_root.get();
    for (auto step = way.rbegin(); step != way.rend(); ++step) {
        auto next = std::make_unique<CFolderDescriptor>();
        if (!next->OpenChild(*parent, (*step)->Name(), (*step)->identity))
            return false;
        // The old parent is let go only now, after the next folder was opened relative to it.
        at = std::move(next);
        parent = at.get();
    }
    return out.OpenChild(*parent, folder.Name(), folder.identity);
}

// Counts the folders first so that the children get one array of fixed size: tasks and deeper
// folders keep pointers into it, so it must never move.
void CParallelListing::AddChildren(CListedFolder& folder, Held held, Lister& lister)
{
    const CFolderListing& listing = folder.listing;
    size_t folders = 0;
    for (size_t k = 0; k < listing.Size(); ++k)
        folders += listing.IsFolder(k) ? 1 : 0;
    if (folders == 0)
        return;
    CListingArena& arena = *lister.arena;
    CListedFolder* children = arena.Allocate<CListedFolder>(folders);
    // The arena gives raw bytes; this applies the member defaults, such as `listed` being false.
    std::uninitialized_default_construct_n(children, folders);
    folder.children = {children, folders};
    // Tasks with a null parent are opened from the root later. The root's own descriptor stays
    // open through m_root anyway, so dropping it here would gain nothing.
    if (m_nHeld.load(std::memory_order_relaxed) > m_nMaxHeld && held != m_root)
        held.reset();
    CListedFolder* child = children;
    for (size_t k = 0; k < listing.Size(); ++k) {
        if (!listing.IsFolder(k))
            continue;
        const std::u16string_view name = listing.Name(k);
        // Room for the parent's path, a separator and the name, without a terminator: 2 + 1 + 3
        // units for "/d" and "abc". The copy below skips the separator's place, which is filled
        // after it.
        char16_t* path = arena.Allocate<char16_t>(folder.path.size() + 1 + name.size());
        std::copy(name.begin(), name.end(), std::copy(folder.path.begin(), folder.path.end(), path) + 1);
        path[folder.path.size()] = PATH_SEPARATOR;
        child->path = {path, folder.path.size() + 1 + name.size()};
        child->nameLength = static_cast<uint32_t>(name.size());
        child->parent = &folder;
        child->identity = listing.Identity(k);
        child->ownAncestor = IsOwnAncestor(*child);
        if (child->ownAncestor)
            child->listed = true;  // listed as an entry, never walked into
        else
            lister.found.push_back({child, held});
        ++child;
    }
}

// The count falls when the last task or caller lets go of the folder. The deleter uses this
// object, so no Held may outlive it.
CParallelListing::Held CParallelListing::Hold(std::unique_ptr<CFolderDescriptor> folder)
{
    m_nHeld.fetch_add(1, std::memory_order_relaxed);
    return Held(folder.release(), [this](const CFolderDescriptor* held) {
        delete held;
        m_nHeld.fetch_sub(1, std::memory_order_relaxed);
    });
}

// The entries of the folder in hand reach m_nListed only when its listing ends, so they are added
// here.
bool CParallelListing::ReportAndCheck(size_t listedHere)
{
    m_onWalkThread(Listed() + static_cast<int>(listedHere));
    return Stopping();
}

// Once set, the flag stays until the next ListTree and the checkpoint is not asked again. Several
// threads may be inside m_checkpoint at once, so it must allow that.
bool CParallelListing::Stopping()
{
    if (!m_bStopped.load(std::memory_order_relaxed) && m_checkpoint())
        m_bStopped.store(true, std::memory_order_relaxed);
    return m_bStopped.load(std::memory_order_relaxed);
}
