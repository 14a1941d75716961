#pragma once
// A transfer cut to a limit (copy --limit): the copy list's entries go in
// the comparison's order while their room (as the room check counts it:
// whole blocks, a block for every folder the transfer makes) fits, and
// stop at the first that does not. An entry that changes kind travels in
// one part with everything listed below it. Every new folder travels in
// the first part, empty if its files come later.
//
// A deletion travels only when nothing listed at its path or below it is
// left for a later part: a file replaced by a folder (or the other way
// round) stays on the target until its replacement arrives. The rest of
// the deletions travel in this part.
//
// For the snapshot update the worker then names what the target does not
// get yet (KeptEntries::notYet) and the snapshot entries that stay on it
// (a file whose new version comes later, a held-back deletion), so that
// the updated snapshot describes the target once this part is applied and
// the next comparison lists the rest.

#include <cstdint>
#include <optional>

#include "engine/platform/CString.h"

struct CopyLimit;
struct WorkerState;

// Cuts m_CopyList and m_DeleteList to what fits in `limit` bytes on a file
// system of `blockSize` blocks, and fills m_CopyPart and m_Kept. Nothing
// changes when everything fits. A refusal when not even the first entry fits.
std::optional<CString> LimitTransfer(WorkerState& state, uint64_t limit, uint64_t blockSize);

// What the destination's file system allows (--limit=fill): its free room
// with what a reused transfer folder gives back, less a reserve for the
// manifest and the scripts. Empty when it cannot tell its room.
struct FillRoom {
    uint64_t bytes = 0;
    uint64_t blockSize = 1;
};
std::optional<FillRoom> FindFillRoom(const WorkerState& state, const CString& destination);

// LimitTransfer with the limit the copy was given, on the destination's
// blocks (4 KiB where it cannot tell).
std::optional<CString> CutToCopyLimit(WorkerState& state, const CopyLimit& limit, const CString& destination);
