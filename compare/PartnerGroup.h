#pragma once
// The group of entries that a walk of the comparison searches for partners:
// one run of siblings in an item table. Find gives the first entry of the run,
// in table order, whose mark byte is zero and whose name equals the given
// name code unit for code unit — the entry that a linear search from the
// run's start would find.
//
// Small runs are searched linearly, from the first entry not yet marked, so
// that two folders listed in the same order cost one comparison an entry.
// Larger ones get a hash index from name to
// that name's entries in table order, so that a folder of n entries on both
// sides costs O(n) instead of n × n name comparisons. The index relies on
// marks only ever being set while it is in use: an entry found marked is
// passed for good.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Attributes.h"

class CPartnerGroup {
public:
    // Runs of at most this many entries are searched linearly.
    static constexpr int LINEAR_LIMIT = 16;

    // The run that starts at `start` and goes on while the entry's parent is
    // `parent`, bounded by `count` (at most the table's size). A start that is
    // negative, not below `count`, or at an entry of another parent makes an
    // empty run. `forceIndex` builds the index for any size (for tests).
    void Reset(const CItemTable& table, int start, int parent, int count, bool forceIndex = false);

    // The partner's index, or -1. `marks` has one byte per table entry.
    int Find(std::u16string_view name, const uint8_t* marks);

    int Begin() const { return m_nBegin; }
    int End() const { return m_nEnd; }

private:
    struct NameSlot {
        int first;     // an entry with this name, to compare names against
        int head;      // first entry with this name not yet found marked; -1 when none is left
        uint32_t hash;
    };

    int FindLinear(std::u16string_view name, const uint8_t* marks);
    int FindIndexed(std::u16string_view name, const uint8_t* marks);
    void BuildIndex();
    // The bucket that holds `name`, or the empty bucket where it would go.
    size_t Probe(std::u16string_view name, uint32_t hash) const;
    std::u16string_view NameOf(int index) const { return m_pItems[index].NameView(); }

    const CAttributes* m_pItems = nullptr;
    int m_nBegin = 0;
    int m_nEnd = 0;
    int m_nFirstUnmarked = 0;  // every entry before it is marked: where a linear search may begin
    bool m_bIndexed = false;
    std::vector<NameSlot> m_slots;
    std::vector<int> m_buckets;  // slot numbers, -1 for an empty bucket; size a power of two
    std::vector<int> m_next;     // per run entry: the next entry of the same name, or -1
};
