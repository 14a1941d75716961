#pragma once
// What a copy came to, decided once from the job's results for both
// programs: how it ended, whether the snapshot may follow it and why not,
// and how the transfer reaches the target. The window and the command line
// only put it into their words.

#include <vector>

#include "engine/Job.h"
#include "transfer/AppliedMark.h"

// What the caller knows of a copy beyond the job's results.
struct TransferFacts {
    bool stopped = false;            // the user stopped the copy
    bool deleteScript = true;        // the scripts were asked for
    int deletions = 0;               // CountDeletedEntries
    bool deletionsAccepted = false;  // a limit the user set allows them all (--max-delete)
    bool userConfirmsUpdate = false; // the user is asked about the update after the outcome (the window)
    // Before the copy: what its destination held. Pending only where the
    // user let the copy replace that transfer (else the copy refuses).
    TransferFolderState earlier = TransferFolderState::NoTransfer;
    CString snapshotFile;  // the snapshot file the comparison loaded; empty for a folder's snapshot
};

// Why the snapshot must not follow a copy. The update must describe the
// target once the transfer is applied, so it follows only a complete copy
// without error lines and without comparison warnings, whose deletions (if
// any) are in the script and are not most of the snapshot unless the user
// accepted that, and that changes something.
// EarlierReplaced: the copy replaced a transfer that was never applied,
// while the snapshot had been updated by an earlier copy: the snapshot may
// count on changes that the target never gets, and its backup is the way
// back.
enum class UpdateBlock {
    None,
    Refused,
    Stopped,
    Errors,
    Warnings,
    NoDeletionScript,
    MostDeleted,
    EarlierReplaced,
    NothingChanged
};
UpdateBlock FindUpdateBlock(const WorkerState& state, const TransferFacts& facts);

// How many snapshot entries the deletion script removes: each listed entry
// and, for a folder, everything below it, but for what moves away.
int CountDeletedEntries(const WorkerState& state);
// More than half of the snapshot's entries: mostly a wrong or empty source
// folder (an unmounted drive) rather than what the user meant.
bool DeletesMostOfTheSnapshot(const WorkerState& state, int deletions);

// How the copy ended; the first that applies.
enum class CopyEnd {
    Refused,        // before anything changed; m_Errors holds the reason
    Stopped,        // by the user: incomplete, its deletions held back
    WithErrors,     // error lines, or a listed entry that did not arrive
    NothingToDo,    // nothing copied and nothing to delete
    OnlyDeletions,  // nothing to copy, entries to delete or move
    Copied,
};

// Where the transfer is to be applied.
enum class ApplyTarget {
    None,     // nothing to apply: refused, stopped before a file arrived, or nothing to do
    Unknown,  // the snapshot holds the source's folder (an updated snapshot)
    Posix,    // the snapshot's folder
    Windows,  // the snapshot's folder is another system's: copied by hand, then RemoveFiles.bat
};

// An earlier transfer that an updated snapshot may count on.
enum class EarlierTransfer {
    None,          // the snapshot was not updated by a copy, or that transfer was applied
    MaybePending,  // updated by a copy whose transfer may still be on its way to the target
    Replaced,      // updated, and this copy replaced a transfer in its folder that was not applied
};

// True when `snapshotFile` was written by an update after a copy: its
// backup is beside it and it holds the source's folder.
bool SnapshotFromUpdate(const WorkerState& state, const CString& snapshotFile);

struct TransferOutcome {
    CopyEnd end = CopyEnd::NothingToDo;
    int copied = 0;
    int kept = 0;  // of `copied`: files an earlier, unfinished copy left whole, not copied again
    int errors = 0;
    int deletions = 0;        // entries the comparison found vanished, folders with their content
    int moves = 0;            // the comparison's moves: the target's entries take new names, no content travels
    int scriptDeletions = 0;  // what the written script deletes: 0 without a script or when held back
    bool deleteScript = true;
    bool mostDeleted = false;      // more than half of the snapshot, and no limit of the user allows it
    bool mayBeIncomplete = false;  // usable, but with error lines or comparison warnings
    UpdateBlock update = UpdateBlock::None;
    ApplyTarget apply = ApplyTarget::None;
    CString transfer;  // the transfer folder
    CString target;    // the snapshot's folder, for Posix and Windows
    EarlierTransfer earlier = EarlierTransfer::None;
    CString snapshotFile;  // as the facts give it
    // Entries that only apply restores exactly (the medium lacks links,
    // modes or exact times for them, or holds them in parts): a copy of the
    // transfer by hand leaves them as the medium holds them.
    int applyOnly = 0;
    // A one-file transfer: its archive's parts, in order (one when whole), and whether zstd-compressed.
    std::vector<CString> archive;
    bool compressed = false;
};

TransferOutcome DecideTransferOutcome(const JobResults& copy, const TransferFacts& facts);

// The copy's own lines, as the window logs them and the command line repeats
// them: success, or the problems with their count and the error lines, or
// the stop. Nothing for a copy that found nothing to copy.
enum class ReportLineKind { Info, Warning, Error };
struct CopyReportLine {
    CString text;
    bool timeStamp = false;
    ReportLineKind kind = ReportLineKind::Info;
};
std::vector<CopyReportLine> CopyReportLines(const TransferOutcome& outcome, const CStringList& errors);
