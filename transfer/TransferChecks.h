#pragma once
// What a copy checks before it changes anything, and the hold on its
// destination while it runs. A refusal is one line for m_Errors that names
// the path and the reason; the copy then writes nothing at all.
//
// In this order: the destination text (empty, or the source root's own
// text); the real folders (the destination must not be the source, lie
// inside it or hold it); the reserved names of a transfer folder in the
// source and the snapshot; a transfer in the destination that was not
// applied (unless m_bReplaceTransfer); the room on the destination's file system; and
// last the lock on the destination folder, which the copy holds until its
// end, so that a second copy into the same folder is refused.

#include <cstdint>
#include <optional>

#include "engine/platform/CString.h"
#include "engine/platform/FolderHandle.h"

struct WorkerOptions;
struct WorkerState;

// Bytes that the listed entries of the copy will take on a file system whose
// files take whole blocks of `blockSize` bytes.
uint64_t BytesToCopy(const WorkerState& state, uint64_t blockSize);
// What the copy takes on such a file system, its folders counted.
uint64_t RoomToCopy(const WorkerState& state, uint64_t blockSize);

// Every check but the lock, and the lock tried and let go again when the
// destination exists: for a caller that wants to know before it starts the
// copy (which checks again). Nothing is created.
std::optional<CString> FindCopyRefusal(const WorkerState& state, const WorkerOptions& options, const CString& destination);

class CDestinationHold {
public:
    // Runs every check; on success the destination folder exists (it is
    // created when missing) and is locked until Release.
    std::optional<CString> Acquire(const WorkerState& state, const WorkerOptions& options, const CString& destination);
    // One flush of the destination's file system; false, last error set, on failure.
    bool Flush() { return m_folder.FlushFileSystem(); }
    void Release() { m_folder.Close(); }

private:
    CFolderHandle m_folder;
};
