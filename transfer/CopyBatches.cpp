/*
 * Passes batches through two queues: m_waiting feeds the carrier threads, while m_out remembers
 * the order in which the job handed them over. Both hold the same shared entry, so a batch
 * finished early waits there until the job reaches it. The mutex guards m_waiting, m_bEnd and the
 * carried marks; m_out is used without it, so Hand, TakeOldest and Out belong to one thread.
 */
#include "transfer/CopyBatches.h"

CCopyBatches::CCopyBatches(unsigned threads, const CRootedFolder& source, const CRootedFolder& transfer,
                           const CarryRules& rules, std::function<bool()> stopRequested)
    : m_stopRequested(std::move(stopRequested))
{
    for (unsigned k = 0; k < std::max(threads, 1u); ++k)
        m_threads.emplace_back([this, &source, &transfer, rules] { Serve(source, transfer, rules); });
}

CCopyBatches::~CCopyBatches()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bEnd = true;
    }
    m_handed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void CCopyBatches::Hand(std::unique_ptr<CopyBatch> batch)
{
    auto handed = std::make_shared<Handed>();
    handed->batch = std::move(batch);
    m_out.push_back(handed);
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(handed));
    }
    m_handed.notify_one();
}

std::unique_ptr<CopyBatch> CCopyBatches::TakeOldest()
{
    if (m_out.empty())
        return nullptr;
    const std::shared_ptr<Handed> oldest = std::move(m_out.front());
    m_out.pop_front();
    std::unique_lock lock(m_mutex);
    // With A and B out and B carried first, this still waits for A.
    m_carried.wait(lock, [&] { return oldest->carried; });
    return std::move(oldest->batch);
}

void CCopyBatches::Serve(const CRootedFolder& source, const CRootedFolder& transfer, const CarryRules& rules)
{
    CSmallFileCarrier carrier(source, transfer, rules);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_handed.wait(lock, [this] { return m_bEnd || !m_waiting.empty(); });
        // The end counts only once the queue is empty, so batches still waiting are carried first.
        if (m_waiting.empty())
            return;
        const std::shared_ptr<Handed> handed = std::move(m_waiting.front());
        m_waiting.pop_front();
        lock.unlock();
        // Unlocked, so that several carriers work at once; the batch belongs to this one until
        // carried is set.
        CarryBatch(carrier, *handed->batch);
        lock.lock();
        handed->carried = true;
        m_carried.notify_all();
    }
}

void CCopyBatches::CarryBatch(CSmallFileCarrier& carrier, CopyBatch& batch)
{
    for (CopySlot& slot : batch.slots) {
        if (slot.byJob || slot.failed)
            continue;
        if (m_stopRequested())
            return;
        slot.started = true;
        carrier.Carry(slot.place, *slot.item, slot.carried);
    }
}
