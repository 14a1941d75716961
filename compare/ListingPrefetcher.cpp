#include "compare/ListingPrefetcher.h"

#include <utility>

#include "engine/platform/SystemError.h"

bool CFolderListing::List(const CString& path, const std::function<bool()>& checkpoint)
{
    m_entries.clear();
    m_names.clear();
    m_nListed.store(0, std::memory_order_relaxed);
    if (!m_listing.Open(path, false)) {
        m_nError = GetLastError();
        return false;
    }
    while (m_listing.Next(m_entry)) {
        m_names += m_entry.name.Str();
        m_entries.push_back({m_entry.attrib, m_entry.error, m_entry.size, m_entry.time_create, m_entry.time_write,
                             m_entry.identity, m_names.size()});
        m_nListed.store(m_entries.size(), std::memory_order_relaxed);
        if (checkpoint && checkpoint())
            break;
    }
    m_nError = m_listing.GetError();
    m_listing.Close();
    return true;
}

void CFolderListing::Get(size_t k, CFindData& entry) const
{
    const Entry& found = m_entries[k];
    entry.attrib = found.attrib;
    entry.error = found.error;
    entry.size = found.size;
    entry.time_create = found.timeCreate;
    entry.time_write = found.timeWrite;
    entry.identity = found.identity;
}

std::u16string_view CFolderListing::Name(size_t k) const
{
    const size_t nameStart = k == 0 ? 0 : m_entries[k - 1].nameEnd;
    return std::u16string_view(m_names).substr(nameStart, m_entries[k].nameEnd - nameStart);
}

CListingPrefetcher::CListingPrefetcher(unsigned helpers, std::function<void()> holdWhilePaused)
    : m_slots(LISTINGS_AHEAD), m_holdWhilePaused(std::move(holdWhilePaused)), m_checkpoint([this] { return Checkpoint(); })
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
    m_workChanged.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
}

void CListingPrefetcher::Enqueue(const CString& path)
{
    const std::lock_guard lock(m_mutex);
    m_pending.push_back({m_nEnqueued++, path});
    WakeHelpers();
}

const CFolderListing& CListingPrefetcher::Take()
{
    std::unique_lock lock(m_mutex);
    const uint64_t sequence = m_nTaken++;  // the slot read last is free again: the window moves on
    Slot& slot = m_slots[sequence % LISTINGS_AHEAD];
    WakeHelpers();
    if (!m_pending.empty() && m_pending.front().sequence == sequence) {
        const Job job = std::move(m_pending.front());  // nobody has started it: list it here
        m_pending.pop_front();
        return ListOwn(lock, job.path);
    }
    while (!slot.done) {
        // A helper has it in hand. Without enough helpers to keep ahead the
        // walk lists a later folder meanwhile rather than sleep.
        if (m_helpers.size() < FEW_HELPERS && Room() > 0) {
            ListNext(lock);
            continue;
        }
        const size_t listed = slot.listing.Listed();
        m_nWaitingFor = sequence;
        const bool done = m_listingDone.wait_for(lock, STALL, [&] { return slot.done; });
        m_nWaitingFor = UINT64_MAX;
        // A helper that got nowhere meanwhile has lost its processor (a busy
        // machine): rather than wait for it, list the folder here. Its own
        // listing is dropped when it ends.
        if (!done && slot.listing.Listed() == listed) {
            slot.abandoned = true;
            return ListOwn(lock, CString(slot.path));
        }
    }
    slot.done = false;
    return slot.listing;
}

const CFolderListing& CListingPrefetcher::ListOwn(std::unique_lock<std::mutex>& lock, const CString& path)
{
    lock.unlock();
    m_own.List(path, m_checkpoint);
    return m_own;
}

void CListingPrefetcher::WakeHelpers()
{
    // Sleeping helpers are woken together once there is room for a batch (a
    // wake-up for every folder would cost more than its listing). The walk
    // wakes one of them, which wakes the others.
    if (m_nSleeping > 0 && !m_bWakeAsked && Room() >= WAKE_ROOM) {
        m_bWakeAsked = true;
        m_workChanged.notify_one();
    }
}

size_t CListingPrefetcher::Room() const
{
    if (m_pending.empty())
        return 0;
    const uint64_t end = m_nTaken + LISTINGS_AHEAD - 1;  // the slot the walk holds stays its own
    const uint64_t next = m_pending.front().sequence;
    if (next >= end || m_slots[next % LISTINGS_AHEAD].busy)
        return 0;  // a dropped listing still being written holds its slot
    return static_cast<size_t>(end - next);
}

void CListingPrefetcher::ListNext(std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(m_pending.front());
    m_pending.pop_front();
    Slot& slot = m_slots[job.sequence % LISTINGS_AHEAD];
    slot.busy = true;
    slot.path.Str().swap(job.path.Str());
    lock.unlock();
    slot.listing.List(slot.path, m_checkpoint);
    lock.lock();
    slot.busy = false;
    if (std::exchange(slot.abandoned, false))
        return;
    slot.done = true;
    if (m_nWaitingFor == job.sequence)
        m_listingDone.notify_one();
}

bool CListingPrefetcher::Checkpoint()
{
    if (m_holdWhilePaused)
        m_holdWhilePaused();
    return m_bStopping.load(std::memory_order_relaxed);
}

void CListingPrefetcher::Help()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Awake, a helper lists while there is any room at all.
        while (!m_bStopping && Room() > 0) {
            lock.unlock();
            const bool stopping = Checkpoint();  // a paused job lists nothing ahead
            lock.lock();
            if (stopping)
                return;
            if (Room() > 0)
                ListNext(lock);
        }
        if (m_bStopping)
            return;
        ++m_nSleeping;
        const uint64_t round = m_nWakeRound;
        m_workChanged.wait(lock, [&] { return m_bStopping || m_bWakeAsked || m_nWakeRound != round; });
        if (m_nWakeRound == round && m_bWakeAsked) {
            m_bWakeAsked = false;
            m_nSleeping = 0;
            ++m_nWakeRound;
            m_workChanged.notify_all();
        }
    }
}
