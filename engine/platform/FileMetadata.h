#pragma once
// Entries as the copy reads and makes them: what a source entry is (never
// through a link), the permission bits and last-write time a copy is given,
// links made with a given target text, and the move of a finished copy over
// whatever stands at its final name (a link there is replaced, not followed).
// Each call returns false with the last error set when it fails; paths of
// any length work.

#include <cstddef>
#include <cstdint>

#include "engine/platform/CString.h"

// The longest name of one entry, in bytes.
inline constexpr size_t ENTRY_NAME_MAX = 255;

enum class EntryKind { File, Folder, Link, Special };

struct EntryMetadata {
    EntryKind kind = EntryKind::File;
    // Read, write and execute bits of owner, group and others, and the sticky
    // bit. Set-user and set-group bits never travel: the copy belongs to
    // whoever runs it, not to the source's owner.
    uint32_t permissions = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
};

// Describes the entry itself (a link is not followed).
bool ReadEntryMetadata(const CString& path, EntryMetadata& metadata);

// Gives the entry the last-write time of `metadata`; a link gets the time
// itself, not its target. The access time stays as it is.
bool SetModifiedTime(const CString& path, const EntryMetadata& metadata);

// Gives a file or folder the permission bits of `metadata`. Never call it
// on a link (the system would change the link's target).
bool SetPermissions(const CString& path, const EntryMetadata& metadata);

// Makes a link at `path` whose target text is `target`, byte for byte (a
// target that holds a NUL fails with ENOENT).
bool CreateSymbolicLink(const CString& target, const CString& path);

// Moves `from` to `to`, replacing a file or link at `to` in one step.
bool ReplaceEntry(const CString& from, const CString& to);
