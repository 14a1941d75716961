#pragma once
// What the destination of a copy can hold, found by its file system's type
// and by trying, in the destination folder itself: links, permission bits,
// names that differ in letter case alone, the characters of a name, a name
// that ends in a dot or a blank, and the largest file. A POSIX file system
// (ext4, btrfs, xfs, tmpfs) holds everything; exFAT, FAT32 and NTFS through
// their FUSE drivers each lack some of it.

#include <cstdint>
#include <string>

#include "engine/platform/CString.h"

struct MediumTraits {
    CString typeName;          // as the mount table names it; may be empty
    bool holdsLinks = true;
    bool holdsModes = true;    // chmod works and the bits read back as set
    bool caseBlind = false;    // "a" and "A" are one name
    bool refusesTrailingDotOrBlank = false;
    bool refusesNonUtf8 = false;
    std::u16string refusedCharacters;  // each one refused anywhere in a name
    uint64_t largestFile = 0;  // 0: no limit
    bool sizeKnown = true;     // false for a driver that reports no size (fusefat)

    bool HoldsEverything() const
    {
        return holdsLinks && holdsModes && !caseBlind && !refusesTrailingDotOrBlank && !refusesNonUtf8 &&
               refusedCharacters.empty() && largestFile == 0;
    }
    // True when the medium can hold `name` as it is (letter case aside).
    bool HoldsName(std::u16string_view name) const;
};

// Tries each trait with small entries under temporary names in `folder`,
// which must exist, and removes them again. What cannot be tried is taken
// as held: the copy then reports the failure of the entry that needs it.
MediumTraits ProbeMedium(const CString& folder);
