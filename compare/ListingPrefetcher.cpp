#include "compare/ListingPrefetcher.h"

#include "engine/platform/SystemError.h"

bool CFolderListing::List(const CString& path, const std::function<bool()>& checkpoint)
{
    m_entries.clear();
    m_names.clear();
    CDirectoryListing listing;
    if (!listing.Open(path)) {
        m_nError = GetLastError();
        return false;
    }
    CFindData entry;
    while (listing.Next(entry)) {
        m_names += entry.name.Str();
        m_entries.push_back({entry.attrib, entry.error, entry.size, entry.time_create, entry.time_write, entry.identity, m_names.size()});
        if (checkpoint && checkpoint())
            break;
    }
    m_nError = listing.GetError();
    return true;
}

void CFolderListing::Get(size_t k, CFindData& entry) const
{
    const Entry& found = m_entries[k];
    const size_t nameStart = k == 0 ? 0 : m_entries[k - 1].nameEnd;
    entry.attrib = found.attrib;
    entry.error = found.error;
    entry.size = found.size;
    entry.time_create = found.timeCreate;
    entry.time_write = found.timeWrite;
    entry.identity = found.identity;
    entry.name.Str().assign(m_names, nameStart, found.nameEnd - nameStart);
}

CListingPrefetcher::CListingPrefetcher(unsigned helpers, std::function<void()> holdWhilePaused)
    : m_holdWhilePaused(std::move(holdWhilePaused)), m_checkpoint([this] { return Checkpoint(); })
{
    for (unsigned i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { Help(); });
}

CListingPrefetcher::~CListingPrefetcher()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_changed.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
}

void CListingPrefetcher::Enqueue(int index, const CString& path)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back({index, path});
    }
    m_changed.notify_one();
}

bool CListingPrefetcher::Take(int index, const CString& path, CFolderListing& listing)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_pending.empty() && m_pending.front().index == index) {
            m_pending.pop_front();  // nobody has started it: list it here
            lock.unlock();
            return listing.List(path, {});
        }
        if (auto done = m_done.extract(index)) {
            lock.unlock();
            m_changed.notify_all();  // room for the helpers to go on
            listing = std::move(done.mapped().listing);
            return done.mapped().opened;
        }
        // A helper has it in hand: list a later folder meanwhile rather than sleep.
        if (HasRoom() && !m_pending.empty())
            ListNext(lock, listing);
        else
            m_changed.wait(lock);
    }
}

bool CListingPrefetcher::HasRoom() const { return m_done.size() + m_nInHand < LISTINGS_AHEAD; }

void CListingPrefetcher::ListNext(std::unique_lock<std::mutex>& lock, CFolderListing& scratch)
{
    Job job = std::move(m_pending.front());
    m_pending.pop_front();
    ++m_nInHand;
    lock.unlock();
    const bool opened = scratch.List(job.path, m_checkpoint);
    lock.lock();
    --m_nInHand;
    m_done.emplace(job.index, Done{opened, std::move(scratch)});
    m_changed.notify_all();
}

bool CListingPrefetcher::Checkpoint()
{
    if (m_holdWhilePaused)
        m_holdWhilePaused();
    return m_bStopping.load(std::memory_order_relaxed);
}

void CListingPrefetcher::Help()
{
    CFolderListing scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_bStopping || (!m_pending.empty() && HasRoom()); });
        if (m_bStopping)
            return;
        lock.unlock();
        const bool stopping = Checkpoint();  // a paused job lists nothing ahead
        lock.lock();
        if (stopping)
            return;
        if (!m_pending.empty() && HasRoom())
            ListNext(lock, scratch);
    }
}
