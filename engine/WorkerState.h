#pragma once
// The options a caller sets before a job and the state the jobs write (see
// engine/Job.h for who may write what, and when).

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Attributes.h"
#include "engine/EntryMove.h"
#include "engine/Exclusions.h"
#include "engine/platform/CString.h"

// The POSIX sidecar of a snapshot file (store/PosixSidecar.h).
enum class SidecarState {
    None,       // there is none (a snapshot of an older program, or of a table without modes)
    Read,       // load: the modes are in the table
    Foreign,    // load: it belongs to another snapshot file, and is ignored
    Damaged,    // load: not a sidecar as the writer writes it, and ignored
    Unwritten,  // save: it could not be written (m_nSidecarError)
    Written,    // save
};

// How the last load or save of a snapshot file ended, for callers that
// report failures (the command line); the jobs themselves post only their
// reports. Filled by store/SnapshotFile.h's jobs, see store/SnapshotFormat.h.
struct SnapshotFileResult {
    bool m_bOpened = false;  // false: the open or create failed, m_nError says why
    int m_nError = 0;        // errno of the failed open, read or write; 0 when none
    bool m_bDamaged = false; // load: not a file as the writer writes it
    int m_nRecordsRead = 0;  // load: whole records read from the file
    bool m_bStopped = false; // save: stopped before the file was whole (m_nError ECANCELED); nothing replaced
    SidecarState m_eSidecar = SidecarState::None;
    int m_nSidecarError = 0;
};

// Options of the file decision beyond the default rules (command line only).
struct CompareOptions {
    bool m_bIgnoreCreationTime = false;  // size, attributes and last-write time decide
    bool m_bShortDigests = false;        // a stored four-byte digest decides against the first four bytes
    bool m_bContent = false;             // equal sizes: the content decides, whatever the times say
    bool m_bMoves = false;               // vanished files found again elsewhere travel as moves (compare/Moves.h)
    // Times (last-write and creation) that differ by at most this many seconds are equal.
    unsigned m_nModifyWindow = 0;
    // So are times that differ by a whole number of hours up to this many,
    // within the window: FAT keeps local time, which daylight saving shifts.
    unsigned m_nTimeShiftHours = 0;
};

// Listed files that differ from their snapshot partners by times alone, by
// what would make them equal (compare/FileDecision.h): the outcome's hints.
struct TimeHints {
    int creationOnly = 0;    // by their creation times alone
    int lastWrite = 0;       // by last-write times a second or whole hours apart, maybe creation times too
    bool second = false;     // those need a window of a second
    bool hours = false;      // those need a shift of whole hours
    bool creation = false;   // those need creation times left out
};

// The snapshot entries that a comparison found excluded by the source's
// rules (compare/TargetExclusions.h): they stay on the target, and an update
// of the snapshot keeps them.
struct KeptEntry {
    int sourceFolder;  // the source folder (-1: the root) whose partner holds it
    int snapshot;
};
struct KeptEntries {
    std::vector<KeptEntry> tops;
    std::vector<uint8_t> rows;  // one a snapshot entry: 1 for each that stays, below the tops too
    // One a source entry: 1 for each that the target does not get yet (a
    // later part of a partial transfer brings it); empty: none.
    std::vector<uint8_t> notYet;
    bool NotYet(int source) const
    {
        return source >= 0 && static_cast<size_t>(source) < notYet.size() && notYet[static_cast<size_t>(source)] != 0;
    }
};

// A copy under a limit (transfer/PartialTransfer.h): this transfer is one
// part, and later ones bring the rest.
struct CopyPart {
    bool partial = false;
    int laterFiles = 0;       // listed entries left for later parts
    uint64_t laterBytes = 0;  // their bytes
    int laterDeletions = 0;   // deletions held back until what replaces them travels
};

// What a copy may carry at most (copy --limit); neither set: everything.
struct CopyLimit {
    bool fill = false;   // what the destination's file system has free
    uint64_t bytes = 0;  // else this many
    bool IsSet() const { return fill || bytes != 0; }
};

// What the jobs read and the caller sets before it starts one; a job reads
// the copy taken when it started, so a change meanwhile waits for the next.
struct WorkerOptions {
    bool m_bChecksums = true;
    bool m_bDeleteScript = true;
    // The copy writes one archive of the transfer (zstd-compressed with m_bCompress) instead of the files.
    bool m_bOneFile = false;
    bool m_bCompress = false;
    // The copy may delete a transfer in its destination that was not applied.
    bool m_bReplaceTransfer = false;
    CopyLimit m_CopyLimit;
    CompareOptions m_CompareOptions;
    // Rules every walk leaves entries out by, after those of the root's ignore file.
    CExclusions m_Exclusions;
    // Threads that hash files in the walk and the save; 0: one per processor
    // the process may use.
    unsigned m_nDigestThreads = 0;
};

// The tables with their summaries, the comparison's lists and what the
// jobs found; written only by a running job.
struct WorkerState {
    FolderSummary m_Source;
    FolderSummary m_Snapshot;
    CItemTable m_SourceItems;
    CItemTable m_SnapshotItems;
    CIndexList m_CopyList;
    CIndexList m_DeleteList;
    // With m_CompareOptions.m_bMoves: what moved, taken out of both lists.
    CMoveList m_Moves;
    // Set by the comparison.
    KeptEntries m_Kept;
    // Set by the copy where a limit cut the copy lists.
    CopyPart m_CopyPart;
    TimeHints m_TimeHints;
    CStringList m_Errors;
    // The comparison's own warnings (kept apart from m_Errors, which the copy
    // empties): what the source walk could not see, digests that could not
    // be read. Any of them blocks a snapshot update.
    CStringList m_Warnings;
    // The snapshot file the snapshot table was loaded from; empty for a
    // folder's snapshot. The manifest records its fingerprint.
    CString m_strSnapshotFile;
    SnapshotFileResult m_SnapshotFile;
    int m_nCopied = 0;
    // Of m_nCopied: files an earlier, unfinished copy of the same cycle left whole, kept as they were.
    int m_nKept = 0;
    // Set by the copy: false when it was stopped or a listed file did not
    // arrive. The scripts then hold back their deletions.
    bool m_bTransferComplete = true;
    // Set by the copy for the scripts, paths below the root with '/' between
    // names: each entry that travels under a transfer name (its path, then
    // where it lies once its folders are in place), parents first, and the
    // empty folders the transfer brings.
    std::vector<std::pair<CString, CString>> m_TransferNames;
    std::vector<CString> m_EmptyFolders;
    // Set by the copy: entries that a copy of the transfer by hand cannot
    // restore exactly, only apply (a link the medium cannot hold, a file in
    // parts, a mode or time the medium does not keep).
    int m_nApplyOnly = 0;
    // Set by the copy when it refused before changing anything (overlapping
    // folders, a locked destination, a reserved name, no room); m_Errors
    // holds the reason.
    bool m_bCopyRefused = false;
    // The names of the one-file archive's parts in the transfer folder, once the copy wrote it.
    std::vector<CString> m_ArchiveParts;
};
