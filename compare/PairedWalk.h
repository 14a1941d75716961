#pragma once
// The walk that both passes of the comparison share: the entries of one group
// of the own table in table order, each paired with the first unmarked entry
// of the same name in the partner group, and depth first into the groups of
// the pairs that the caller enters.
//
// Bounds: every group stops at the tables' counts and at the first entry of
// another parent, so no entry outside the tables is read whatever the
// first-child values hold. The walk keeps its own stack instead of recursing,
// so a hostile snapshot with a chain of a million nested folders cannot
// overflow the thread's stack. Entering a folder's group takes a fresh mark
// (its partner's), so the stack never holds more than one frame per partner
// entry plus one and the walk always ends; as every entry has a single parent,
// a chain of folders can only lead back to the folder the walk began in, so
// from the root (parent -1) each entry is visited at most once.

#include <cstdint>
#include <vector>

#include "compare/PartnerGroup.h"
#include "engine/Attributes.h"

struct WalkTables {
    const CItemTable& own;
    int ownCount;
    const CItemTable& partners;
    int partnerCount;
    uint8_t* marks;  // one byte per partner entry
};

// `holdWhilePaused()` runs before each entry. `unmatched(own, partnerParent)`
// handles an entry without partner in the group of partner folder
// `partnerParent`; `paired(own, partner)` one whose partner was found and
// marked, and returns true to enter the two entries' groups (two folders).
template <class Hold, class Unmatched, class Paired>
void WalkPairs(const WalkTables& tables, int start, int partnerStart, int parent, int partnerParent,
               Hold holdWhilePaused, Unmatched unmatched, Paired paired)
{
    if (start < 0 || start >= tables.ownCount)
        return;
    struct Frame {
        int next;
        int parent;
        int partnerParent;
        CPartnerGroup partners;
    };
    std::vector<Frame> frames;  // frames[depth..] are kept for their buffers
    size_t depth = 0;
    const auto enter = [&](int groupStart, int groupParent, int partnerGroupStart, int partnerGroupParent) {
        if (depth == frames.size())
            frames.emplace_back();
        Frame& frame = frames[depth++];
        frame.next = groupStart;
        frame.parent = groupParent;
        frame.partnerParent = partnerGroupParent;
        frame.partners.Reset(tables.partners, partnerGroupStart, partnerGroupParent, tables.partnerCount);
    };
    enter(start, parent, partnerStart, partnerParent);
    while (depth > 0) {
        Frame& frame = frames[depth - 1];
        if (!InGroup(tables.own, frame.next, tables.ownCount, frame.parent)) {
            --depth;
            continue;
        }
        const int index = frame.next++;
        holdWhilePaused();
        const CAttributes& item = tables.own[index];
        const int partner = frame.partners.Find(item.NameView(), tables.marks);
        if (partner < 0) {
            unmatched(index, frame.partnerParent);
            continue;
        }
        tables.marks[partner] = 1;
        if (paired(index, partner) && item.m_nFirstChild >= 0 && item.m_nFirstChild < tables.ownCount)
            enter(item.m_nFirstChild, index, tables.partners[partner].m_nFirstChild, partner);
    }
}
