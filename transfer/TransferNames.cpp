/*
 * Picks the entries of a source table that need a substitute name on the medium and builds those
 * names. Assign walks the table once and stores a name only for such entries, so NameOf answers
 * null for the rest. The part arithmetic below also feeds that choice: a file that must be split
 * is renamed.
 */
#include "transfer/TransferNames.h"

#include <string>
#include <unordered_set>

#include "engine/Attributes.h"
#include "engine/CaseFold.h"
#include "engine/ReservedNames.h"
#include "transfer/MediumTraits.h"

namespace {

constexpr uint64_t kPartAlignment = uint64_t{1} << 17;  // whole copy blocks

CString Number(uint64_t value) { return CString::FromUtf8(std::to_string(value)); }

}  // namespace

CString TransferName(std::u16string_view name, int number, const MediumTraits& traits)
{
    std::u16string kept;
    for (const char16_t ch : name)
        kept += traits.HoldsName(std::u16string_view(&ch, 1)) ? ch : u'_';
    // Only the last character matters, a dot or blank further in stays: "a.." becomes "a._".
    if (!kept.empty() && (kept.back() == u'.' || kept.back() == u' '))
        kept.back() = u'_';
    const CString head = CString(TRANSFER_NAME_PREFIX) + Number(static_cast<uint64_t>(number)) + u'.';
    CString transfer = head + std::u16string_view(kept);
    // Cut at a whole character: never between the halves of a surrogate pair.
    while (transfer.ToFileName().size() > TRANSFER_NAME_MAX) {
        kept.pop_back();
        if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
            kept.pop_back();
        transfer = head + std::u16string_view(kept);
    }
    return transfer;
}

uint64_t PartSize(uint64_t largest)
{
    // A limit of 300000 gives parts of 262144 bytes. A limit below 131072 is used as it is, since
    // rounding it down would give 0, by which PartCount would divide.
    return largest >= kPartAlignment ? largest / kPartAlignment * kPartAlignment : largest;
}

uint64_t PartCount(uint64_t size, uint64_t largest)
{
    if (largest == 0 || size <= largest)
        return 0;
    const uint64_t part = PartSize(largest);
    // Rounds up: 600000 bytes in parts of 262144 make 3.
    return (size + part - 1) / part;
}

void CTransferNames::Assign(const CItemTable& items, const MediumTraits& traits)
{
    m_names.clear();
    if (traits.HoldsEverything())
        return;
    std::unordered_set<std::u16string> folded;  // the names of one folder so far
    int number = 0;
    for (int k = 0; k < items.GetSize(); ++k) {
        const CAttributes& item = items[k];
        // Counts on siblings standing in one unbroken run; a second run of the same folder would
        // start its numbers again.
        if (k == 0 || items[k - 1].m_nParent != item.m_nParent) {
            folded.clear();  // the next folder's run of entries
            number = 0;
        }
        const std::u16string_view name = item.NameView();
        bool renamed = !traits.HoldsName(name);
        // The first of "ReadMe" and "README" keeps its name, the later one is renamed.
        if (traits.caseBlind && !renamed)
            renamed = !folded.insert(FoldCase(name)).second;
        if (!item.IsFolder() && !item.IsLink() && PartCount(item.m_nSize, traits.largestFile) > 0)
            renamed = true;
        if (renamed)
            m_names.emplace(k, TransferName(name, ++number, traits));
    }
}

const CString* CTransferNames::NameOf(int index) const
{
    const auto found = m_names.find(index);
    return found == m_names.end() ? nullptr : &found->second;
}
