/*
 * Looks up siblings by name, passing over those already marked. Reset finds the end of the run and
 * chooses between a linear scan and a hash index, and Find follows that choice. In the index,
 * buckets lead to one slot per distinct name, and each slot heads a chain of that name's entries.
 * The table's data pointer is kept, so the table must not reallocate between Reset and the last
 * Find.
 */
#include "compare/PartnerGroup.h"

#include <bit>
#include <functional>

namespace {

// Folds the upper half into the 32 bits that are kept, so that both halves count.
uint32_t HashName(std::u16string_view name)
{
    const size_t hash = std::hash<std::u16string_view>{}(name);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

void CPartnerGroup::Reset(const CItemTable& table, int start, int parent, int count, bool forceIndex)
{
    m_pItems = table.GetData();
    m_nBegin = start;
    m_nEnd = start;
    m_nFirstUnmarked = start;
    if (start >= 0) {
        while (m_nEnd < count && m_pItems[m_nEnd].m_nParent == parent)
            ++m_nEnd;
    }
    m_bIndexed = m_nEnd - m_nBegin > (forceIndex ? 0 : LINEAR_LIMIT);
    if (m_bIndexed)
        BuildIndex();
}

int CPartnerGroup::Find(std::u16string_view name, const uint8_t* marks)
{
    return m_bIndexed ? FindIndexed(name, marks) : FindLinear(name, marks);
}

int CPartnerGroup::FindLinear(std::u16string_view name, const uint8_t* marks)
{
    // Passes only the marked entries at the front; marked ones further on are skipped in the loop
    // below.
    while (m_nFirstUnmarked < m_nEnd && marks[m_nFirstUnmarked])
        ++m_nFirstUnmarked;
    for (int i = m_nFirstUnmarked; i < m_nEnd; ++i) {
        if (!marks[i] && NameOf(i) == name)
            return i;
    }
    return -1;
}

int CPartnerGroup::FindIndexed(std::u16string_view name, const uint8_t* marks)
{
    const int slotNumber = m_buckets[Probe(name, HashName(name))];
    if (slotNumber < 0)
        return -1;
    NameSlot& slot = m_slots[slotNumber];
    // The head moves on for good, so each chain link is followed at most once between two Resets.
    while (slot.head >= 0 && marks[slot.head])
        slot.head = m_next[slot.head - m_nBegin];
    return slot.head;
}

void CPartnerGroup::BuildIndex()
{
    const size_t size = static_cast<size_t>(m_nEnd - m_nBegin);
    m_slots.clear();
    // At least two buckets per entry, so an empty one is always left to end a probe: 17 entries
    // get bit_ceil(34) = 64.
    m_buckets.assign(std::bit_ceil(size * 2), -1);
    m_next.assign(size, -1);
    // From the back, so that each name's chain comes out in table order.
    for (int i = m_nEnd - 1; i >= m_nBegin; --i) {
        const std::u16string_view name = NameOf(i);
        const uint32_t hash = HashName(name);
        int& bucket = m_buckets[Probe(name, hash)];
        if (bucket < 0) {
            bucket = static_cast<int>(m_slots.size());
            m_slots.push_back({i, i, hash});
        } else {
            NameSlot& slot = m_slots[bucket];
            m_next[i - m_nBegin] = slot.head;
            slot.head = i;
        }
    }
}

// Tries bucket after bucket, wrapping round at the end. Names are compared against `first`, as
// `head` may already be -1.
size_t CPartnerGroup::Probe(std::u16string_view name, uint32_t hash) const
{
    const size_t mask = m_buckets.size() - 1;
    for (size_t bucket = hash & mask;; bucket = (bucket + 1) & mask) {
        const int slotNumber = m_buckets[bucket];
        if (slotNumber < 0)
            return bucket;
        const NameSlot& slot = m_slots[slotNumber];
        if (slot.hash == hash && NameOf(slot.first) == name)
            return bucket;
    }
}
