#pragma once
// The names that entries of a source table have on a medium that cannot
// hold their own: a name with a character the medium refuses, a name that
// ends in a dot or a blank where it drops them, the second of two names
// that differ in letter case alone on a case-blind medium, and a file too
// large for the medium (it travels in parts named after its transfer name).
// Each gets TRANSFER_NAME_PREFIX + a number unique in its folder + what of
// its name the medium holds, short enough for any medium.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "engine/Attributes.h"
#include "engine/platform/CString.h"

struct MediumTraits;

// The longest transfer name, in bytes: room is left for the temporary
// prefix and a part's number.
inline constexpr size_t TRANSFER_NAME_MAX = 200;

class CTransferNames {
public:
    void Assign(const CItemTable& items, const MediumTraits& traits);
    // Null when entry `index` travels under its own name.
    const CString* NameOf(int index) const;
    size_t Count() const { return m_names.size(); }

private:
    std::unordered_map<int, CString> m_names;
};

// The transfer name with `number` for `name`.
CString TransferName(std::u16string_view name, int number, const MediumTraits& traits);
// The number of parts a file of `size` bytes travels in on a medium whose
// largest file is `largest` (0: no limit): 0 when it travels whole.
uint64_t PartCount(uint64_t size, uint64_t largest);
// The size of each part but the last.
uint64_t PartSize(uint64_t largest);
