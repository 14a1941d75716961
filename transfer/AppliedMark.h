#pragma once
// The mark of a transfer folder whose transfer has been applied: a small
// file beside the manifest (APPLIED_MARK_NAME) that holds the digest of the
// manifest it speaks for, so that it never speaks for a later transfer
// written into the same folder. An empty mark is one made by hand, after the
// transfer was applied with the scripts (cp -a, then sh RemoveFiles.sh).
//
// A copy into a folder whose transfer is pending refuses, unless the user
// asked for that transfer to be replaced: nothing that is still to reach the
// target is thrown away unasked.

#include <string>

#include "engine/platform/CString.h"

enum class TransferFolderState {
    NoTransfer,  // no manifest, or one that lists nothing: nothing that a copy could throw away
    Applied,     // a manifest and a mark that speaks for it
    Pending,     // a manifest without such a mark (also one that cannot be read)
    Unfinished,  // a manifest marked incomplete: no snapshot update ever counted on it
};

TransferFolderState FindTransferFolderState(const CString& folder);

// The MD5 of a file (a manifest) in lower-case hex, as the mark and the
// receipt hold it; empty when it cannot be read.
std::string DigestHexOf(const CString& file);

// Writes the mark for the folder's manifest (under a temporary name, then
// renamed into place). 0, or the errno value.
int MarkTransferApplied(const CString& folder);

// Removes the folder's mark; 0 when it is gone (or never was), else the errno value.
int RemoveAppliedMark(const CString& folder);
