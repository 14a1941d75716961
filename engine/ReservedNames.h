#pragma once
// Every name that a transfer folder reserves for itself: the deletion
// scripts, the manifest, the temporary names of files on their way and the
// staging names of entries that change kind. A source or snapshot that
// holds such a name at a place where the transfer needs it is refused.

#include <string_view>

#include "engine/CaseFold.h"
#include "engine/platform/CString.h"

inline constexpr char16_t BATCH_SCRIPT_NAME[] = u"RemoveFiles.bat";
inline constexpr char16_t SHELL_SCRIPT_NAME[] = u"RemoveFiles.sh";
inline constexpr char16_t MANIFEST_NAME[] = u"RemoveFiles.tarvik-manifest";
// While a copy runs: the manifest it would write if everything arrived. It
// names what a killed copy may have left (the next copy removes that), and
// its room is the room of the manifest written in its place at the end.
inline constexpr char16_t PLAN_NAME[] = u"RemoveFiles.tarvik-plan";
// The journal of the files a copy put in place (transfer/CopyJournal.h),
// left by a copy that did not end complete.
inline constexpr char16_t JOURNAL_NAME[] = u"RemoveFiles.tarvik-journal";
// Beside the manifest once its transfer was applied (transfer/AppliedMark.h).
inline constexpr char16_t APPLIED_MARK_NAME[] = u"RemoveFiles.tarvik-applied";
// Written by apply beside the manifest, what it did, for the way back to the
// source (transfer/Receipt.h): in the manifest's line format, and as text.
inline constexpr char16_t RECEIPT_NAME[] = u"RemoveFiles.tarvik-receipt";
inline constexpr char16_t RECEIPT_TEXT_NAME[] = u"RemoveFiles.tarvik-receipt.txt";
// A destination file is written as TEMP_PREFIX + name beside its final place.
inline constexpr char16_t TEMP_PREFIX[] = u".~tarvik-part.";
// An entry that replaces one of another kind travels as STAGING_PREFIX + name.
inline constexpr char16_t STAGING_PREFIX[] = u".~tarvik-new.";

// An entry whose name the medium cannot hold travels as
// TRANSFER_NAME_PREFIX + number + "." + what of its name the medium holds;
// the manifest gives its real name.
inline constexpr char16_t TRANSFER_NAME_PREFIX[] = u".~tarvik-name.";

inline CString TemporaryName(std::u16string_view name) { return CString(TEMP_PREFIX) + name; }
inline CString StagingName(std::u16string_view name) { return CString(STAGING_PREFIX) + name; }

// Names are matched ignoring letter case: a transfer carried on a vfat or
// exFAT drive, or applied on Windows, cannot hold two names that differ in
// case alone.
inline bool StartsWithIgnoringCase(std::u16string_view name, std::u16string_view prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (FoldCase(name[i]) != FoldCase(prefix[i]))
            return false;
    }
    return true;
}
inline bool EqualsIgnoringCase(std::u16string_view name, std::u16string_view reserved)
{
    return name.size() == reserved.size() && StartsWithIgnoringCase(name, reserved);
}

// True for a name at the root of a transfer that the transfer writes itself.
inline bool IsRootReservedName(std::u16string_view name)
{
    return EqualsIgnoringCase(name, BATCH_SCRIPT_NAME) || EqualsIgnoringCase(name, SHELL_SCRIPT_NAME) ||
           EqualsIgnoringCase(name, MANIFEST_NAME) || EqualsIgnoringCase(name, PLAN_NAME) ||
           EqualsIgnoringCase(name, APPLIED_MARK_NAME) || EqualsIgnoringCase(name, JOURNAL_NAME) ||
           EqualsIgnoringCase(name, RECEIPT_NAME) || EqualsIgnoringCase(name, RECEIPT_TEXT_NAME);
}
// True for a name, anywhere, of the temporary or staging pattern.
inline bool IsPatternReservedName(std::u16string_view name)
{
    return StartsWithIgnoringCase(name, TEMP_PREFIX) || StartsWithIgnoringCase(name, STAGING_PREFIX) ||
           StartsWithIgnoringCase(name, TRANSFER_NAME_PREFIX);
}
